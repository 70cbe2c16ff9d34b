#include "platform/ui/MapView.h"

#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QWidget>
#include <cmath>

namespace platform::ui {

class MapWidget : public QWidget {
public:
    explicit MapWidget(MapView* owner) : owner_(owner) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(222, 230, 214));
        // A light grid so the panel reads as a map.
        p.setPen(QColor(200, 210, 192));
        for (int x = 0; x < width(); x += 40)
            p.drawLine(x, 0, x, height());
        for (int y = 0; y < height(); y += 40)
            p.drawLine(0, y, width(), y);

        const auto& annotations = owner_->annotations_;
        std::optional<Coordinate> origin;
        if (!annotations.empty())
            origin = annotations.front()->coordinate();
        else if (owner_->userLocation_)
            origin = owner_->userLocation_;
        // Ten points per hundredth of a degree around the centre.
        auto place = [&](const Coordinate& c) {
            const double dx = (c.longitude - origin->longitude) * 1000.0;
            const double dy = (origin->latitude - c.latitude) * 1000.0;
            return QPointF(width() / 2.0 + dx, height() / 2.0 + dy);
        };

        if (owner_->showsUserLocation_ && owner_->userLocation_ && origin) {
            const QPointF at = place(*owner_->userLocation_);
            p.setPen(QPen(Qt::white, 2));
            p.setBrush(QColor(30, 120, 255));
            p.drawEllipse(at, 6, 6);
        }
        for (const auto& annotation : annotations) {
            const QPointF at = place(annotation->coordinate());
            // The pin: a purple head on a short needle whose tip marks the place.
            p.setPen(QPen(QColor(90, 90, 90), 1.5));
            p.drawLine(at, at - QPointF(0, 18));
            p.setPen(QPen(QColor(80, 20, 90), 1));
            p.setBrush(QColor(150, 60, 190));
            p.drawEllipse(at - QPointF(0, 22), 6, 6);
            // The callout above it.
            const QString title = QString::fromStdString(annotation->title());
            const QString subtitle = QString::fromStdString(annotation->subtitle());
            QFont bold = font();
            bold.setBold(true);
            const QFontMetrics fmTitle(bold), fmSub(font());
            const int w = std::max(fmTitle.horizontalAdvance(title), fmSub.horizontalAdvance(subtitle)) + 16;
            const int h = fmTitle.height() + fmSub.height() + 10;
            QRectF box(at.x() - w / 2.0, at.y() - 34 - h, w, h);
            QPainterPath path;
            path.addRoundedRect(box, 6, 6);
            p.setPen(QPen(QColor(0, 0, 0, 80), 1));
            p.setBrush(QColor(255, 255, 255, 235));
            p.drawPath(path);
            p.setPen(Qt::black);
            p.setFont(bold);
            p.drawText(box.adjusted(8, 4, -8, 0), Qt::AlignLeft | Qt::AlignTop, title);
            p.setFont(font());
            p.setPen(QColor(70, 70, 70));
            p.drawText(box.adjusted(8, 4 + fmTitle.height(), -8, 0), Qt::AlignLeft | Qt::AlignTop, subtitle);
        }
    }

private:
    MapView* owner_;
};

MapView::MapView() : View(new MapWidget(this)) {
    widget()->setAccessibleName("Map");
}

void MapView::changed() {
    QWidget* w = widget();
    if (!w)
        return;
    QStringList lines;
    for (const auto& a : annotations_)
        lines << QString::fromStdString(a->title() + ", " + a->subtitle());
    if (showsUserLocation_ && userLocation_)
        lines << "Your location";
    w->setAccessibleDescription(lines.join("; "));
    w->update();
}

void MapView::addAnnotation(std::shared_ptr<MapAnnotation> annotation) {
    if (!annotation)
        return;
    annotations_.push_back(std::move(annotation));
    changed();
}

void MapView::removeAnnotations() {
    annotations_.clear();
    changed();
}

void MapView::setShowsUserLocation(bool shows) {
    showsUserLocation_ = shows;
    changed();
}

void MapView::setUserLocation(std::optional<Coordinate> location) {
    userLocation_ = location;
    changed();
}

} // namespace platform::ui
