#include "platform/ui/Button.h"

#include "platform/foundation/Paths.h"
#include "platform/ui/KeyboardUse.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPixmap>
#include <QVariantAnimation>
#include <numbers>

namespace platform::ui {

// Draws the image (scaled into the button, keeping its aspect) or the title, turned by angle.
// A title is drawn on a plate that sets it off from whatever lies behind (a skin, a form): a
// light plate under dark text, a dark one under light text, so that the text keeps its contrast
// on any background. A focused button shows the focus ring.
class ButtonWidget : public QAbstractButton {
public:
    QPixmap image;
    double angle = 0;
    QColor platePicked; // invalid: the plate follows the text colour

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        if (!image.isNull()) {
            p.save();
            const QSize s = image.size().scaled(size(), Qt::KeepAspectRatio);
            p.translate(width() / 2.0, height() / 2.0);
            p.rotate(angle * 180.0 / std::numbers::pi);
            p.drawPixmap(QRectF(-s.width() / 2.0, -s.height() / 2.0, s.width(), s.height()), image,
                         QRectF(image.rect()));
            p.restore();
        } else if (!text().isEmpty()) {
            const QColor textColor = palette().color(QPalette::ButtonText);
            const bool darkText = textColor.lightnessF() < 0.5;
            QColor plate = darkText ? QColor(255, 255, 255, 222) : QColor(0, 0, 0, 160);
            if (isDown())
                plate = darkText ? QColor(200, 200, 200, 235) : QColor(0, 0, 0, 210);
            if (platePicked.isValid())
                plate = isDown() ? platePicked.darker(130) : platePicked;
            p.setPen(QPen(darkText ? QColor(0x76, 0x76, 0x76) : QColor(255, 255, 255, 110), 1));
            p.setBrush(plate);
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            p.setPen(isEnabled() ? textColor : (darkText ? QColor(0x59, 0x59, 0x59) : QColor(0xb0, 0xb0, 0xb0)));
            p.drawText(rect(), Qt::AlignCenter, text());
        }
        if (hasFocus())
            paintFocusRing(p, rect());
    }
};

Button::Button() : View(new ButtonWidget) {
    QObject::connect(buttonWidget(), &QAbstractButton::clicked, [this] {
        // Qt turns a checkable button over at each click; what it stands for is the screen's
        // to say (through setSelected in the action).
        if (ButtonWidget* w = buttonWidget(); w && w->isCheckable())
            w->setChecked(selected_);
        sendAction();
    });
}

void Button::setSelected(bool selected) {
    selected_ = selected;
    if (ButtonWidget* w = buttonWidget()) {
        w->setCheckable(true);
        w->setChecked(selected);
    }
}

Button::~Button() {
    // A turn still running must not report to a screen that is going away.
    spinCompletion_ = nullptr;
    delete spin_.data();
}

void Button::setTitlePlateColor(const Color& color) {
    if (ButtonWidget* w = buttonWidget()) {
        w->platePicked = color.alpha > 0 ? QColor::fromRgbF(float(color.red), float(color.green), float(color.blue),
                                                            float(color.alpha))
                                         : QColor();
        w->update();
    }
}

ButtonWidget* Button::buttonWidget() const {
    return static_cast<ButtonWidget*>(widget());
}

void Button::setImage(const std::string& imageName) {
    imageName_ = imageName;
    if (ButtonWidget* w = buttonWidget()) {
        w->image = imageName.empty() ? QPixmap() : QPixmap(QString::fromStdString(resourcePath(imageName)));
        w->update();
    }
}

void Button::setImageData(const std::string& pngBytes) {
    imageName_.clear();
    if (ButtonWidget* w = buttonWidget()) {
        w->image = QPixmap();
        w->image.loadFromData(reinterpret_cast<const uchar*>(pngBytes.data()), uint(pngBytes.size()));
        w->update();
    }
}

bool Button::hasImage() const {
    ButtonWidget* w = buttonWidget();
    return w && !w->image.isNull();
}

void Button::setTitle(const std::string& title) {
    title_ = title;
    if (ButtonWidget* w = buttonWidget()) {
        w->setText(QString::fromStdString(title));
        w->setAccessibleName(w->text());
    }
}

void Button::sendAction() {
    if (auto action = action_) // the action may replace itself
        action();
}

void Button::addRotationAnimation(double durationSeconds, std::function<void(bool)> completion) {
    removeAllAnimations();
    auto* animation = new QVariantAnimation;
    animation->setStartValue(0.0);
    animation->setEndValue(2.0 * std::numbers::pi);
    animation->setDuration(int(durationSeconds * 1000.0));
    animation->setEasingCurve(QEasingCurve::Linear);
    QObject::connect(animation, &QVariantAnimation::valueChanged, [this](const QVariant& value) {
        if (ButtonWidget* w = buttonWidget()) {
            w->angle = value.toDouble();
            w->update();
        }
    });
    QObject::connect(animation, &QVariantAnimation::finished, [this, animation] {
        if (spin_ != animation)
            return;
        spin_ = nullptr;
        animation->deleteLater();
        if (ButtonWidget* w = buttonWidget()) {
            w->angle = 0;
            w->update();
        }
        auto done = std::move(spinCompletion_);
        spinCompletion_ = nullptr;
        if (done)
            done(true); // may start the next turn
    });
    spin_ = animation;
    spinCompletion_ = std::move(completion);
    animation->start();
}

void Button::removeAllAnimations() {
    if (!spin_)
        return;
    QVariantAnimation* animation = spin_;
    spin_ = nullptr;
    animation->stop();
    animation->deleteLater();
    if (ButtonWidget* w = buttonWidget()) {
        w->angle = 0;
        w->update();
    }
    auto done = std::move(spinCompletion_);
    spinCompletion_ = nullptr;
    if (done)
        done(false);
}

bool Button::isAnimating() const {
    return spin_ != nullptr;
}

double Button::rotationAngle() const {
    ButtonWidget* w = buttonWidget();
    return w ? w->angle : 0.0;
}

} // namespace platform::ui
