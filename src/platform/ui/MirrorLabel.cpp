/*
 * Keeps a label's text, a flip flag and an optional fade mask on MirrorLabel, and draws them in
 * MirrorLabelWidget, which reads those fields through its owner pointer each time it paints. Each
 * setter only stores its value and asks the widget to repaint, so the picture always follows the
 * latest state. Painting renders the text into a transparent image, cuts the gradient mask into
 * that image, and then draws the image, turned upside down when flipped. The first MirrorLabel
 * built installs an accessibility factory, and its interface hides the label from screen readers
 * while it is flipped.
 */
#include "platform/ui/MirrorLabel.h"

#include "platform/ui/AccessibleFactory.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

namespace platform::ui {

class MirrorLabelWidget : public QWidget {
    Q_OBJECT

public:
    // owner_ is a plain back pointer to the label; once detach() clears it, paintEvent draws
    // nothing and isReflection() answers false.
    explicit MirrorLabelWidget(MirrorLabel* owner) : owner_(owner) {}
    void detach() { owner_ = nullptr; }
    bool isReflection() const { return owner_ && owner_->flipped_; }

protected:
    void paintEvent(QPaintEvent*) override {
        // Nothing is drawn without an owner or with an empty area, so the image below is never
        // made with a zero size.
        if (!owner_ || width() <= 0 || height() <= 0)
            return;
        // Draw into an image first so that the mask fades the text, not what lies behind it.
        QImage layer(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        // The image is sized in device pixels but painted in widget units: a 100x20 widget at
        // ratio 2 gets a 200x40 image that the painter still addresses as 100x20.
        layer.setDevicePixelRatio(devicePixelRatioF());
        // Pixels without text must stay fully transparent, so that only the glyphs reach the
        // widget.
        layer.fill(Qt::transparent);
        {
            QPainter lp(&layer);
            lp.setFont(font());
            lp.setPen(QPen(palette().brush(QPalette::WindowText), 1));
            lp.drawText(rect(), Qt::AlignCenter, QString::fromStdString(owner_->text_));
            if (owner_->mask_) {
                const auto [start, end] = *owner_->mask_;
                // The mask ends are given in unit coordinates and are scaled to the widget here:
                // start (0,0) and end (0,1) on a 100x20 label give a gradient from (0,0) to
                // (0,20).
                QLinearGradient gradient(start.x * width(), start.y * height(), end.x * width(),
                                         end.y * height());
                gradient.setColorAt(0, QColor(255, 255, 255, 255));
                gradient.setColorAt(1, QColor(255, 255, 255, 0));
                // DestinationIn keeps each drawn pixel scaled by the gradient's alpha and ignores
                // its colour, so the white only carries alpha, from 255 down to 0.
                lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                lp.fillRect(rect(), gradient);
            }
        }
        QPainter p(this);
        // Translating by the height and then scaling y by -1 maps y to height - y. The mask was
        // cut before this step, so a mask that is opaque at the top of the layer shows opaque at
        // the bottom on screen.
        if (owner_->flipped_) {
            p.translate(0, height());
            p.scale(1, -1);
        }
        p.drawImage(rect(), layer);
    }

private:
    MirrorLabel* owner_;
};

namespace {

// The label reads as the text it shows, not as an empty panel. Drawn mirrored it is the
// reflection of a text shown above it, which a screen reader would otherwise read twice: then
// it is left out, as the decoration it is.
class MirrorAccessible : public AccessibleWidget {
public:
    explicit MirrorAccessible(MirrorLabelWidget* w) : AccessibleWidget(w, QAccessible::StaticText) {}
    // A flipped label reports itself as invisible, so screen readers skip it.
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (isReflection())
            s.invisible = true;
        return s;
    }
    // A flipped label also answers every text query with an empty string.
    QString text(QAccessible::Text t) const override {
        return isReflection() ? QString() : QAccessibleWidget::text(t);
    }

private:
    bool isReflection() const {
        const auto* w = static_cast<const MirrorLabelWidget*>(widget());
        return w && w->isReflection();
    }
};

QAccessibleInterface* mirrorFactory(const QString& classname, QObject* object) {
    if (auto* w = ownWidget<MirrorLabelWidget>(classname, object))
        return new MirrorAccessible(w);
    return nullptr;
}

} // namespace

// The function-local static runs its initializer only once, so the factory is installed on the
// first construction and never again.
MirrorLabel::MirrorLabel() : View(new MirrorLabelWidget(this)) {
    static const bool installed = [] {
        QAccessible::installFactory(mirrorFactory);
        return true;
    }();
    (void)installed;
}

MirrorLabelWidget* MirrorLabel::labelWidget() const {
    return static_cast<MirrorLabelWidget*>(widget());
}

void MirrorLabel::setText(const std::string& text) {
    text_ = text;
    if (QWidget* w = widget()) {
        // The accessible name carries the text, and MirrorAccessible's unflipped text answers are
        // taken from it.
        w->setAccessibleName(QString::fromStdString(text));
        w->update();
    }
}

void MirrorLabel::setFlippedVertically(bool flipped) {
    flipped_ = flipped;
    if (QWidget* w = widget())
        w->update();
}

void MirrorLabel::setFadeMask(Point start, Point end) {
    mask_ = std::make_pair(start, end);
    if (QWidget* w = widget())
        w->update();
}

void MirrorLabel::removeFadeMask() {
    mask_.reset();
    if (QWidget* w = widget())
        w->update();
}

} // namespace platform::ui

#include "MirrorLabel.moc"
