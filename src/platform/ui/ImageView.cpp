/*
 * Shows one image in a widget that stretches it over its whole area, ignoring the aspect ratio.
 * The widget keeps one scaled copy, so most repaints only draw. ImageView records the name of a
 * bundle image, or clears it when the picture comes from bytes or a decoded QImage. Each setter
 * replaces the widget's pixmap and schedules a repaint. The first ImageView constructed registers
 * an accessibility factory that presents the widget as a graphic.
 */
#include "platform/ui/ImageView.h"

#include "platform/foundation/Paths.h"

#include "platform/ui/AccessibleFactory.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace platform::ui {

class ImageWidget : public QWidget {
    Q_OBJECT

public:
    QPixmap image;

protected:
    // The picture is scaled to the view once, not at every paint: a background under meters and
    // scrolling text is painted again for each of their frames.
    void paintEvent(QPaintEvent*) override {
        if (image.isNull())
            return;
        const qreal ratio = devicePixelRatioF();
        // The copy is kept in device pixels: a 100 x 50 view at ratio 2 scales to 200 x 100 and is
        // tagged with ratio 2, so it covers the 100 x 50 points exactly.
        const QSize target = (QSizeF(size()) * ratio).toSize();
        if (target.isEmpty())
            return;
        // Rescaled only when the picture's cacheKey or the target size changes; a picture already
        // at the target size is used as it is.
        if (scaled_.isNull() || scaledFrom_ != image.cacheKey() || scaled_.size() != target) {
            scaled_ = image.size() == target
                          ? image
                          : image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            scaled_.setDevicePixelRatio(ratio);
            scaledFrom_ = image.cacheKey();
        }
        QPainter p(this);
        p.drawPixmap(0, 0, scaled_);
    }

private:
    QPixmap scaled_;
    // The cacheKey of the pixmap that scaled_ was made from; 0 until the first scaling.
    qint64 scaledFrom_ = 0;
};

namespace {

// A picture: screen readers announce it by the name the screen gives it (e.g. "Album art").
QAccessibleInterface* imageFactory(const QString& classname, QObject* object) {
    if (auto* w = ownWidget<ImageWidget>(classname, object))
        return new AccessibleWidget(w, QAccessible::Graphic);
    return nullptr;
}

} // namespace

ImageView::ImageView() : View(new ImageWidget) {
    // A function-local static runs the installation once per process, however many views are made.
    static const bool installed = [] {
        QAccessible::installFactory(imageFactory);
        return true;
    }();
    (void)installed;
}

ImageView::ImageView(const std::string& imageName) : ImageView() {
    setImage(imageName);
}

ImageWidget* ImageView::imageWidget() const {
    return static_cast<ImageWidget*>(widget());
}

void ImageView::setImage(const std::string& imageName) {
    imageName_ = imageName;
    if (ImageWidget* w = imageWidget()) {
        w->image = imageName.empty() ? QPixmap() : QPixmap(QString::fromStdString(resourcePath(imageName)));
        w->update();
    }
}

bool ImageView::setImageData(const std::string& pngBytes) {
    imageName_.clear();
    ImageWidget* w = imageWidget();
    if (!w)
        return false;
    // Cleared first, so bytes that fail to load leave the view empty rather than showing the
    // previous picture.
    w->image = QPixmap();
    const bool ok =
        w->image.loadFromData(reinterpret_cast<const uchar*>(pngBytes.data()), uint(pngBytes.size()));
    w->update();
    return ok;
}

void ImageView::setDecodedImage(const QImage& image) {
    imageName_.clear();
    if (ImageWidget* w = imageWidget()) {
        w->image = QPixmap::fromImage(image);
        w->update();
    }
}

bool ImageView::hasImage() const {
    ImageWidget* w = imageWidget();
    return w && !w->image.isNull();
}

Size ImageView::imageSize() const {
    ImageWidget* w = imageWidget();
    if (!w || w->image.isNull())
        return {};
    return {double(w->image.width()), double(w->image.height())};
}

} // namespace platform::ui

#include "ImageView.moc"
