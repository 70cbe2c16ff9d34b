#include "platform/ui/MapView.h"

#include "platform/foundation/Log.h"
#include "platform/ui/KeyboardUse.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/URLLoader.h"
#include "platform/foundation/URLRequest.h"
#include "platform/foundation/URLResponse.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/location/LocationManager.h"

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

constexpr int kTileSize = 256;
constexpr int kMaxZoom = 19;
constexpr double kDefaultSpanDegrees = 0.05;
constexpr double kDropSeconds = 0.4;
constexpr double kMaxLatitude = 85.05112878;

// World pixel position at zoom 0 (0..256), Web Mercator.
QPointF project(const Coordinate& c) {
    const double lat = std::clamp(c.latitude, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180.0;
    const double x = (c.longitude + 180.0) / 360.0 * kTileSize;
    const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / std::numbers::pi) / 2.0 * kTileSize;
    return {x, y};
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
class TileStore : public std::enable_shared_from_this<TileStore> {
public:
    explicit TileStore(std::string urlTemplate) : template_(std::move(urlTemplate)) {}

    const std::string& urlTemplate() const { return template_; }
    size_t loaded() const { return loaded_; }
    size_t pending() const { return size_t(pending_.size()); }
    void setChangedHandler(std::function<void()> handler) { changed_ = std::move(handler); }

    // The tile if it is at hand; otherwise starts fetching it (once) and answers null.
    const QImage* tile(int z, int x, int y) {
        const QString key = QString("%1/%2/%3").arg(z).arg(x).arg(y);
        if (auto it = images_.constFind(key); it != images_.constEnd())
            return it->isNull() ? nullptr : &*it;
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
        platform::dispatchBackground([weak, key, url, file] {
            QImage image;
            if (QFile::exists(file))
                image.load(file);
            if (image.isNull()) {
                platform::URLResponse response;
                std::string error;
                platform::URLRequest request(url, 20.0);
                request.maximumBodyLength = platform::URLRequest::imageBodyLimit;
                auto body = platform::URLLoader::sendSynchronousRequest(request, &response, &error);
                if (body && response.statusCode == 200 &&
                    image.loadFromData(reinterpret_cast<const uchar*>(body->data()), int(body->size()))) {
                    QDir().mkpath(QFileInfo(file).path());
                    QFile out(file);
                    if (out.open(QIODevice::WriteOnly))
                        out.write(body->data(), qint64(body->size()));
                } else {
                    platform::logLine("Map tile not loaded: " + url + (error.empty() ? "" : " (" + error + ")"));
                }
            }
            platform::dispatchMain([weak, key, image] {
                if (auto self = weak.lock())
                    self->arrived(key, image);
            });
        });
        return nullptr;
    }

private:
    void arrived(const QString& key, const QImage& image) {
        pending_.remove(key);
        images_.insert(key, image); // a null image: failed, not asked again
        if (!image.isNull())
            ++loaded_;
        if (changed_)
            changed_();
    }

    std::string template_;
    QHash<QString, QImage> images_;
    QSet<QString> pending_;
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

        const CoordinateRegion region = owner_->region();
        const double lonDelta = std::max(region.span.longitudeDelta, 1e-6);
        const double worldWidth = width() * 360.0 / lonDelta; // pixels for the whole world
        const double zoom = std::clamp(std::log2(worldWidth / kTileSize), 0.0, double(kMaxZoom));
        const int tileZoom = int(std::lround(zoom));
        const double worldScale = std::pow(2.0, zoom);      // world pixels per zoom-0 pixel
        const double tileScale = std::pow(2.0, zoom - tileZoom); // drawn size of one tile / 256
        const QPointF centre = project(region.center) * worldScale;
        const QPointF origin = centre - QPointF(width() / 2.0, height() / 2.0); // world pixel at (0,0)
        auto place = [&](const Coordinate& c) { return project(c) * worldScale - origin; };

        drawTiles(p, origin, tileZoom, tileScale);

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
    void drawTiles(QPainter& p, const QPointF& origin, int tileZoom, double tileScale) {
        TileStore* store = owner_->tiles_.get();
        const double drawn = kTileSize * tileScale;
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
        const CoordinateRegion region = owner_->region();
        const double worldWidth = width() * 360.0 / std::max(region.span.longitudeDelta, 1e-6);
        const double worldScale = std::pow(2.0, std::clamp(std::log2(worldWidth / kTileSize), 0.0, double(kMaxZoom)));
        const QPointF origin = project(region.center) * worldScale - QPointF(width() / 2.0, height() / 2.0);
        for (auto it = owner_->annotations_.rbegin(); it != owner_->annotations_.rend(); ++it) {
            const QPointF at = project((*it)->coordinate()) * worldScale - origin;
            if (QRectF(at.x() - 10, at.y() - 30, 20, 32).contains(point))
                return *it;
        }
        if (owner_->showsUserLocation_ && owner_->userLocation_) {
            const QPointF at = project(*owner_->userLocation_) * worldScale - origin;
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

} // namespace platform::ui
