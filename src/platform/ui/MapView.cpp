#include "platform/ui/MapView.h"

#include "platform/ui/ImageDecoding.h"
#include "platform/ui/MapGeometry.h"

#include "platform/foundation/Log.h"
#include "platform/ui/KeyboardUse.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/URLLoader.h"
#include "platform/foundation/URLRequest.h"
#include "platform/foundation/URLResponse.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/location/LocationManager.h"

#include <QCache>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineF>
#include <QPointer>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace platform::ui {

namespace {

constexpr int kTileSize = MapGeometry::kTileSize;
constexpr double kDefaultSpanDegrees = 0.05;
constexpr double kDropSeconds = 0.4;

QPointF toQt(const MapPoint& point) {
    return {point.x, point.y};
}

QColor pinColour(PinColor c) {
    switch (c) {
    case PinColor::Green:
        return QColor(60, 170, 70);
    case PinColor::Purple:
        return QColor(150, 60, 190);
    case PinColor::Red:
    default:
        return QColor(215, 50, 45);
    }
}

QString cacheRoot() {
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + "/.cache";
    return base + "/corvane/tiles";
}

} // namespace

// Tiles in memory, on disk and on their way. Fetches run on the background queue; their
// results come back on the main queue to a store that may be gone by then (held weakly).
//
// A tile is decoded on the background thread, at tile size and within a pixel budget (a tile
// server can send a small file that declares thousands of pixels a side), and memory holds a
// bounded number of tiles, the least recently drawn going first. Loads under way belong to the
// map on screen: hiding the map or dropping the store cancels them.
class TileStore : public std::enable_shared_from_this<TileStore> {
public:
    // Tiles kept in memory at the least; more when the map is so large that it shows more.
    static constexpr int kMinimumTilesKept = 64;
    // Most pixels a tile may declare: 1024 x 1024 (a tile is 256 x 256, 512 x 512 for sharp ones).
    static constexpr qint64 kMaximumTilePixels = qint64(1024) * 1024;

    explicit TileStore(std::string urlTemplate)
        : template_(std::move(urlTemplate)), cancellation_(std::make_shared<platform::LoadCancellation>()) {
        images_.setMaxCost(kMinimumTilesKept);
    }
    ~TileStore() { cancellation_->cancel(); }

    const std::string& urlTemplate() const { return template_; }
    size_t loaded() const { return loaded_; }
    size_t pending() const { return size_t(pending_.size()); }
    size_t kept() const { return size_t(images_.size()); }
    qint64 keptBytes() const {
        qint64 bytes = 0;
        for (const QString& key : images_.keys())
            bytes += images_.object(key)->sizeInBytes();
        return bytes;
    }
    void setChangedHandler(std::function<void()> handler) { changed_ = std::move(handler); }
    // Makes room for at least this many tiles (the map shows that many at once).
    void keepAtLeast(int tiles) { images_.setMaxCost(std::max(kMinimumTilesKept, tiles)); }

    // Ends the loads under way; their tiles are asked for again when next drawn.
    void cancelLoads() {
        if (pending_.isEmpty())
            return;
        cancellation_->cancel();
        cancellation_ = std::make_shared<platform::LoadCancellation>();
        pending_.clear();
    }

    // The tile if it is at hand; otherwise starts fetching it (once) and answers null.
    const QImage* tile(int z, int x, int y) {
        const QString key = QString("%1/%2/%3").arg(z).arg(x).arg(y);
        if (const QImage* image = images_.object(key))
            return image->isNull() ? nullptr : image;
        if (pending_.contains(key) || template_.empty())
            return nullptr;
        pending_.insert(key);
        std::string url = template_;
        auto put = [&url](const std::string& name, int value) {
            for (size_t at; (at = url.find(name)) != std::string::npos;)
                url.replace(at, name.size(), std::to_string(value));
        };
        put("{z}", z);
        put("{x}", x);
        put("{y}", y);
        const QString file = cacheRoot() + "/" +
                             QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromStdString(template_),
                                                                          QCryptographicHash::Sha1)
                                                     .toHex()
                                                     .left(16)) +
                             "/" + key + ".png";
        std::weak_ptr<TileStore> weak = weak_from_this();
        platform::dispatchBackground([weak, key, url, file, cancellation = cancellation_] {
            const QImage image = fetch(url, file, cancellation);
            const bool cancelled = cancellation->isCancelled();
            platform::dispatchMain([weak, key, image, cancelled, cancellation] {
                if (auto self = weak.lock())
                    self->arrived(key, image, cancelled, cancellation.get());
            });
        });
        return nullptr;
    }

private:
    // Background thread: the tile from the disk cache, else from the server; null when neither
    // gives one (or the load was cancelled).
    static QImage fetch(const std::string& url, const QString& file,
                        const std::shared_ptr<platform::LoadCancellation>& cancellation) {
        if (cancellation->isCancelled())
            return {};
        const ImageBudget budget{QSize(kTileSize, kTileSize), kMaximumTilePixels, false};
        QFile cached(file);
        if (cached.open(QIODevice::ReadOnly) &&
            cached.size() <= qint64(platform::URLRequest::imageBodyLimit)) {
            const QImage image = decodeImage(cached.readAll().toStdString(), budget);
            if (!image.isNull())
                return image;
        }
        platform::URLResponse response;
        std::string error;
        platform::URLRequest request(url, 20.0);
        request.maximumBodyLength = platform::URLRequest::imageBodyLimit;
        request.cancellation = cancellation;
        auto body = platform::URLLoader::sendSynchronousRequest(request, &response, &error);
        if (cancellation->isCancelled())
            return {};
        QImage image;
        if (body && response.statusCode == 200)
            image = decodeImage(*body, budget, &error);
        if (image.isNull()) {
            platform::logLine("Map tile not loaded: " + url + (error.empty() ? "" : " (" + error + ")"));
            return {};
        }
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(body->data(), qint64(body->size()));
        return image;
    }

    void arrived(const QString& key, const QImage& image, bool cancelled,
                 const platform::LoadCancellation* from) {
        // A load cancelled since: its tile is asked for again when next drawn.
        if (from != cancellation_.get())
            return;
        pending_.remove(key);
        if (cancelled)
            return;
        images_.insert(key, new QImage(image)); // a null image: failed, not asked again while kept
        if (!image.isNull())
            ++loaded_;
        if (changed_)
            changed_();
    }

    std::string template_;
    QCache<QString, QImage> images_; // one unit of cost per tile
    QSet<QString> pending_;
    std::shared_ptr<platform::LoadCancellation> cancellation_; // of the loads under way
    size_t loaded_ = 0;
    std::function<void()> changed_;
};

// The location service's answers, put on the map.
class MapLocationWatch : public platform::location::LocationManagerDelegate {
public:
    explicit MapLocationWatch(MapView* map) : map_(map) {
        manager_.setDelegate(this);
        manager_.setDesiredAccuracy(platform::location::LocationManager::kLocationAccuracyKilometer);
        manager_.startUpdatingLocation();
    }
    ~MapLocationWatch() override { manager_.setDelegate(nullptr); }

    void didUpdateToLocation(platform::location::LocationManager&, const platform::location::Location& location,
                             const std::optional<platform::location::Location>&) override {
        map_->setUserLocation(Coordinate{location.latitude, location.longitude});
    }
    void didFailWithError(platform::location::LocationManager&, const std::string& error) override {
        platform::logLine("Map: no location (" + error + ")");
    }

private:
    MapView* map_;
    platform::location::LocationManager manager_;
};

// A pin as the keyboard and screen readers meet it: a button over the pin's head, named by its
// annotation's title. Return, Space, a click or a screen reader's press opens its callout (and
// closes it again); Escape closes it.
class PinButton : public QAbstractButton {
public:
    PinButton(MapView* owner, std::weak_ptr<MapAnnotation> annotation, QWidget* parent)
        : QAbstractButton(parent), annotation(std::move(annotation)), owner_(owner) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        QObject::connect(this, &QAbstractButton::clicked, this, [this] { toggle(); });
    }
    std::weak_ptr<MapAnnotation> annotation;

protected:
    // The pin itself is drawn by the map (it may be dropping); the button shows the focus.
    void paintEvent(QPaintEvent*) override {
        if (!hasFocus())
            return;
        QPainter p(this);
        paintFocusRing(p, rect());
    }
    void keyPressEvent(QKeyEvent* event) override {
        const bool plain = !(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier));
        if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            click();
            return;
        }
        if (plain && event->key() == Qt::Key_Escape && owner_->selectedAnnotation() == annotation.lock()) {
            owner_->deselectAnnotation();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

    bool event(QEvent* event) override {
        // Escape first closes the open callout, before it means "back".
        if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            owner_->selectedAnnotation() == annotation.lock() && owner_->isCalloutShown()) {
            event->accept();
            return true;
        }
        return QAbstractButton::event(event);
    }

private:
    void toggle() {
        auto a = annotation.lock();
        if (!a)
            return;
        if (owner_->selectedAnnotation() == a && owner_->isCalloutShown())
            owner_->deselectAnnotation();
        else
            owner_->selectAnnotation(a);
    }
    MapView* owner_;
};

// The callout over the selected pin: its title and subtitle as plain text, so screen readers
// read what the user sees.
class Callout : public QFrame {
public:
    explicit Callout(QWidget* parent) : QFrame(parent) {
        setObjectName(QStringLiteral("callout"));
        setStyleSheet(QStringLiteral("#callout { background: rgba(255,255,255,240); border: 1px solid rgba(0,0,0,80);"
                                     " border-radius: 6px; }"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(8, 4, 8, 4);
        column->setSpacing(0);
        for (QLabel** label : {&title, &subtitle}) {
            *label = new QLabel(this);
            (*label)->setTextFormat(Qt::PlainText);
            column->addWidget(*label);
        }
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        title->setStyleSheet(QStringLiteral("color: black"));
        subtitle->setStyleSheet(QStringLiteral("color: rgb(70,70,70)"));
    }
    void show(const QString& titleText, const QString& subtitleText) {
        title->setText(titleText);
        subtitle->setText(subtitleText);
        subtitle->setHidden(subtitleText.isEmpty());
        setAccessibleName(subtitleText.isEmpty() ? titleText : titleText + QStringLiteral(", ") + subtitleText);
        adjustSize();
        setVisible(true);
    }
    QLabel* title = nullptr;
    QLabel* subtitle = nullptr;
};

class MapWidget : public QWidget {
public:
    explicit MapWidget(MapView* owner) : owner_(owner) {
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(false);
        callout_ = new Callout(this);
        callout_->hide();
    }

    // One button per pin (and the user's dot while it shows), named by its annotation.
    void syncPins() {
        std::vector<std::shared_ptr<MapAnnotation>> wanted(owner_->annotations_.begin(), owner_->annotations_.end());
        if (owner_->showsUserLocation_ && owner_->userLocation_)
            wanted.push_back(owner_->userAnnotation_);
        while (pins_.size() > wanted.size()) {
            delete pins_.back().data();
            pins_.pop_back();
        }
        for (size_t i = 0; i < wanted.size(); ++i) {
            if (i == pins_.size() || !pins_[i]) {
                auto* pin = new PinButton(owner_, wanted[i], this);
                if (i == pins_.size())
                    pins_.push_back(pin);
                else
                    pins_[i] = pin;
                pin->show();
            }
            pins_[i]->annotation = wanted[i];
            const QString title = QString::fromStdString(wanted[i]->title());
            pins_[i]->setAccessibleName(title.isEmpty() ? QStringLiteral("Pin") : title);
            pins_[i]->setAccessibleDescription(QString::fromStdString(wanted[i]->subtitle()));
        }
        // Tab goes from the map to its pins, in order, before anything after the map.
        QWidget* previous = this;
        for (const auto& pin : pins_)
            if (pin) {
                QWidget::setTabOrder(previous, pin);
                previous = pin;
            }
        callout_->raise();
        update();
    }

    // Pins not yet dropped drop when the map is next on screen.
    void resetDrop() {
        dropped_ = false;
        if (isVisible())
            startDrop();
    }

protected:
    // Tiles on their way are of no use to a map no one sees (its panel or its screen was left).
    void hideEvent(QHideEvent*) override {
        if (owner_->tiles_)
            owner_->tiles_->cancelLoads();
    }

    void showEvent(QShowEvent*) override {
        if (!dropped_)
            startDrop();
        owner_->startLocating();
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.fillRect(rect(), QColor(222, 230, 214));

        const MapGeometry geometry = mapGeometry(owner_->region(), width(), height(), kDefaultSpanDegrees);
        auto place = [&](const Coordinate& c) { return toQt(geometry.place(c)); };

        drawTiles(p, geometry);

        // Where each pin's button goes (the head) and where a callout's tip points.
        struct Placed {
            const MapAnnotation* annotation;
            QRect button;
            QPointF tip;
        };
        std::vector<Placed> placed;
        if (owner_->showsUserLocation_ && owner_->userLocation_) {
            const QPointF at = place(*owner_->userLocation_);
            p.setPen(QPen(Qt::white, 2));
            p.setBrush(QColor(30, 120, 255));
            p.drawEllipse(at, 6, 6);
            placed.push_back({owner_->userAnnotation_.get(), QRect(int(at.x()) - 11, int(at.y()) - 11, 22, 22),
                              at - QPointF(0, 10)});
        }

        const double drop = dropProgress();
        for (const auto& annotation : owner_->annotations_) {
            auto view = owner_->viewForAnnotation(*annotation);
            QPointF at = place(annotation->coordinate());
            const bool drops = !view || view->animatesDrop();
            if (drops && drop < 1.0)
                at.ry() -= (1.0 - drop * drop) * (at.y() + 30);
            // The pin: a coloured head on a short needle whose tip marks the place.
            p.setPen(QPen(QColor(90, 90, 90), 1.5));
            p.drawLine(at, at - QPointF(0, 18));
            const QColor colour = pinColour(view ? view->pinColor() : PinColor::Red);
            p.setPen(QPen(colour.darker(160), 1));
            p.setBrush(colour);
            p.drawEllipse(at - QPointF(0, 22), 6, 6);
            placed.push_back({annotation.get(), QRect(int(at.x()) - 11, int(at.y()) - 33, 22, 36), at - QPointF(0, 30)});
        }
        placeOverlays(placed);
        // The ring every other control shows: the highlight colour is pale on the light tiles.
        if (hasFocus())
            paintFocusRing(p, rect());
    }

    bool event(QEvent* event) override {
        // Escape first closes the open callout, before it means "back".
        if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            owner_->isCalloutShown()) {
            event->accept();
            return true;
        }
        return QWidget::event(event);
    }

    void mousePressEvent(QMouseEvent* event) override {
        const auto hit = pinAt(event->position());
        if (hit)
            owner_->selectAnnotation(hit);
        else
            owner_->deselectAnnotation();
    }

    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space: {
            // Steps through the pins' callouts, then none.
            const auto& all = owner_->annotations_;
            auto current = owner_->selectedAnnotation();
            auto it = std::find(all.begin(), all.end(), current);
            if (it == all.end())
                it = all.begin();
            else
                ++it;
            if (it == all.end())
                owner_->deselectAnnotation();
            else
                owner_->selectAnnotation(*it);
            return;
        }
        case Qt::Key_Escape:
            owner_->deselectAnnotation();
            return;
        default:
            QWidget::keyPressEvent(event);
        }
    }

private:
    void drawTiles(QPainter& p, const MapGeometry& geometry) {
        TileStore* store = owner_->tiles_.get();
        const QPointF origin = toQt(geometry.origin);
        const int tileZoom = geometry.tileZoom;
        const double drawn = kTileSize * geometry.tileScale;
        if (!store || store->urlTemplate().empty()) {
            // A light grid so the panel reads as a map.
            p.setPen(QColor(200, 210, 192));
            const double startX = -std::fmod(origin.x(), 40.0);
            const double startY = -std::fmod(origin.y(), 40.0);
            for (double x = startX; x < width(); x += 40)
                p.drawLine(QPointF(x, 0), QPointF(x, height()));
            for (double y = startY; y < height(); y += 40)
                p.drawLine(QPointF(0, y), QPointF(width(), y));
            return;
        }
        const int count = 1 << tileZoom;
        const int firstX = int(std::floor(origin.x() / drawn));
        const int firstY = int(std::floor(origin.y() / drawn));
        const int lastX = int(std::floor((origin.x() + width()) / drawn));
        const int lastY = int(std::floor((origin.y() + height()) / drawn));
        // Room for what one paint shows, twice over, so drawing never evicts its own tiles.
        store->keepAtLeast(2 * (lastX - firstX + 1) * (lastY - firstY + 1));
        for (int ty = std::max(firstY, 0); ty <= std::min(lastY, count - 1); ++ty) {
            for (int tx = firstX; tx <= lastX; ++tx) {
                const int wrapped = ((tx % count) + count) % count;
                const QRectF target(tx * drawn - origin.x(), ty * drawn - origin.y(), drawn, drawn);
                if (const QImage* image = store->tile(tileZoom, wrapped, ty))
                    p.drawImage(target, *image);
            }
        }
    }

    // Moves the pins' buttons onto the pins and the callout over the selected one. Only what
    // moved is touched, so painting does not start itself again.
    template <typename Placed>
    void placeOverlays(const std::vector<Placed>& placed) {
        auto selected = owner_->selectedAnnotation();
        const bool callout = selected && owner_->isCalloutShown();
        bool calloutPlaced = false;
        for (const Placed& at : placed) {
            for (const auto& pin : pins_)
                if (pin && pin->annotation.lock().get() == at.annotation && pin->geometry() != at.button)
                    pin->setGeometry(at.button);
            if (!callout || selected.get() != at.annotation)
                continue;
            const QString title = QString::fromStdString(selected->title());
            const QString subtitle =
                selected == owner_->userAnnotation_ ? QString() : QString::fromStdString(selected->subtitle());
            if (!callout_->isVisible() || callout_->title->text() != title || callout_->subtitle->text() != subtitle)
                callout_->show(title, subtitle);
            // Above the pin's tip, kept inside the map where it can be.
            const QSize size = callout_->size();
            QPoint topLeft(int(at.tip.x() - size.width() / 2.0), int(at.tip.y()) - 6 - size.height());
            topLeft.setX(std::clamp(topLeft.x(), 2, std::max(2, width() - size.width() - 2)));
            topLeft.setY(std::max(topLeft.y(), 2));
            if (callout_->pos() != topLeft)
                callout_->move(topLeft);
            calloutPlaced = true;
        }
        if (!calloutPlaced && callout_->isVisible())
            callout_->hide();
    }

    std::shared_ptr<MapAnnotation> pinAt(const QPointF& point) {
        const MapGeometry geometry = mapGeometry(owner_->region(), width(), height(), kDefaultSpanDegrees);
        for (auto it = owner_->annotations_.rbegin(); it != owner_->annotations_.rend(); ++it) {
            const QPointF at = toQt(geometry.place((*it)->coordinate()));
            if (QRectF(at.x() - 10, at.y() - 30, 20, 32).contains(point))
                return *it;
        }
        if (owner_->showsUserLocation_ && owner_->userLocation_) {
            const QPointF at = toQt(geometry.place(*owner_->userLocation_));
            if (QLineF(at, point).length() < 10)
                return owner_->userAnnotation_;
        }
        return nullptr;
    }

    void startDrop() {
        dropped_ = true;
        dropClock_.start();
        tick();
    }
    double dropProgress() const {
        if (!dropClock_.isValid())
            return 1.0;
        return std::min(1.0, dropClock_.elapsed() / 1000.0 / kDropSeconds);
    }
    void tick() {
        update();
        if (dropProgress() < 1.0)
            QTimer::singleShot(16, this, [this] { tick(); });
    }

    MapView* owner_;
    bool dropped_ = false;
    QElapsedTimer dropClock_;
    std::vector<QPointer<PinButton>> pins_;
    Callout* callout_ = nullptr; // a child: goes with the widget
};

MapView::MapView() : View(new MapWidget(this)) {
    widget()->setAccessibleName("Map");
    userAnnotation_ = std::make_shared<UserLocationAnnotation>();
    std::string tileURL = platform::UserDefaults::standard().stringForKey(kTileURLKey);
    if (tileURL.empty())
        if (const char* fromEnvironment = std::getenv(kTileURLEnvironment))
            tileURL = fromEnvironment;
    tiles_ = std::make_shared<TileStore>(tileURL);
    // The widget belongs to this view: it is gone before the store's handler could outlive it.
    tiles_->setChangedHandler([w = QPointer<QWidget>(widget())] {
        if (w)
            w->update();
    });
}

MapView::~MapView() {
    location_.reset();
    tiles_->setChangedHandler(nullptr);
}

void MapView::changed() {
    QWidget* w = widget();
    if (!w)
        return;
    QStringList lines;
    for (const auto& a : annotations_)
        lines << QString::fromStdString(a->title() + ", " + a->subtitle());
    if (showsUserLocation_ && userLocation_)
        lines << QString::fromStdString(userLocationAnnotation()->title());
    if (auto selected = selectedAnnotation(); selected && isCalloutShown())
        lines << QString::fromStdString("Shown: " + selected->title());
    w->setAccessibleDescription(lines.join("; "));
    static_cast<MapWidget*>(w)->syncPins();
}

std::shared_ptr<PinAnnotationView> MapView::makeView(const std::shared_ptr<MapAnnotation>& annotation) {
    std::shared_ptr<PinAnnotationView> view;
    if (delegate_)
        view = delegate_->viewForAnnotation(*this, *annotation);
    if (view)
        view->setAnnotation(annotation);
    return view;
}

void MapView::addAnnotation(std::shared_ptr<MapAnnotation> annotation) {
    if (!annotation)
        return;
    annotations_.push_back(annotation);
    views_.push_back(nullptr);
    if (auto* w = static_cast<MapWidget*>(widget()))
        w->resetDrop();
    changed();
}

void MapView::removeAnnotations() {
    for (auto& v : views_)
        if (v)
            reusable_.push_back(v);
    annotations_.clear();
    views_.clear();
    selected_.reset();
    changed();
}

std::shared_ptr<PinAnnotationView> MapView::viewForAnnotation(const MapAnnotation& annotation) {
    if (&annotation == userAnnotation_.get()) {
        if (!userViewAsked_) {
            userViewAsked_ = true;
            userView_ = makeView(userAnnotation_);
        }
        return userView_;
    }
    for (size_t i = 0; i < annotations_.size(); ++i) {
        if (annotations_[i].get() != &annotation)
            continue;
        if (!views_[i])
            views_[i] = makeView(annotations_[i]);
        return views_[i];
    }
    return nullptr;
}

std::shared_ptr<PinAnnotationView> MapView::dequeueReusableAnnotationViewWithIdentifier(const std::string& identifier) {
    auto it = std::find_if(reusable_.begin(), reusable_.end(),
                           [&](const auto& v) { return v->reuseIdentifier() == identifier; });
    if (it == reusable_.end())
        return nullptr;
    auto view = *it;
    reusable_.erase(it);
    return view;
}

void MapView::setShowsUserLocation(bool shows) {
    showsUserLocation_ = shows;
    if (!shows)
        location_.reset();
    else if (widget() && widget()->isVisible())
        startLocating();
    changed();
}

void MapView::startLocating() {
    if (showsUserLocation_ && !location_)
        location_ = std::make_unique<MapLocationWatch>(this);
}

void MapView::setUserLocation(std::optional<Coordinate> location) {
    userLocation_ = location;
    if (location)
        userAnnotation_->coordinate_ = *location;
    // The delegate names the user's location when it is first known.
    if (location && showsUserLocation_)
        viewForAnnotation(*userAnnotation_);
    changed();
}

const std::shared_ptr<UserLocationAnnotation>& MapView::userLocationAnnotation() {
    return userAnnotation_;
}

void MapView::setRegion(const CoordinateRegion& region) {
    region_ = region;
    changed();
}

CoordinateRegion MapView::region() const {
    if (region_)
        return *region_;
    CoordinateRegion r;
    r.span = {kDefaultSpanDegrees, kDefaultSpanDegrees};
    if (!annotations_.empty())
        r.center = annotations_.front()->coordinate();
    else if (userLocation_)
        r.center = *userLocation_;
    return r;
}

void MapView::selectAnnotation(const std::shared_ptr<MapAnnotation>& annotation) {
    selected_ = annotation;
    changed();
}

void MapView::deselectAnnotation() {
    selected_.reset();
    changed();
}

bool MapView::isCalloutShown() const {
    auto selected = selected_.lock();
    if (!selected)
        return false;
    if (selected == userAnnotation_)
        return true;
    auto self = const_cast<MapView*>(this);
    auto view = self->viewForAnnotation(*selected);
    return !view || view->canShowCallout();
}

const std::string& MapView::tileURLTemplate() const {
    return tiles_->urlTemplate();
}

size_t MapView::tilesLoaded() const {
    return tiles_->loaded();
}

size_t MapView::tilesPending() const {
    return tiles_->pending();
}

size_t MapView::tilesKept() const {
    return tiles_->kept();
}

long long MapView::tileMemoryBytes() const {
    return tiles_->keptBytes();
}

} // namespace platform::ui
