#include "platform/ui/KeyboardUse.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QWidget>

namespace platform::ui {

namespace {

// Return and Enter on a focused button press it. Qt's push buttons take Return only as a
// dialog's default button, and our own buttons not at all; a keyboard user expects Return to
// do what Space does on whatever button has the focus.
class ReturnPressesButtons : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !button->hasFocus() || !button->isEnabled() || !button->isVisible())
            return false;
        // A held key presses once, as a held Space does.
        if (!key->isAutoRepeat())
            button->click(); // may close the button's window or delete the button
        return true;
    }
};

bool focused(const QStyleOption* option, const QWidget* widget) {
    return option && (option->state & QStyle::State_HasFocus) && widget && widget->hasFocus();
}

// The desktop's own style with a focus ring that stands out on the skins' light and dark
// backgrounds; the stock styles mark focus with a thin line in the highlight colour only.
class FocusRingStyle : public QProxyStyle {
public:
    explicit FocusRingStyle(const QString& baseKey) : QProxyStyle(baseKey) {}

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        QProxyStyle::drawControl(element, option, painter, widget);
        if ((element == CE_PushButton || element == CE_CheckBox || element == CE_RadioButton) &&
            focused(option, widget))
            paintFocusRing(*painter, option->rect);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if ((control == CC_Slider || control == CC_ComboBox || control == CC_SpinBox ||
             control == CC_ToolButton) &&
            focused(option, widget))
            paintFocusRing(*painter, option->rect);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element == PE_PanelLineEdit && focused(option, widget))
            paintFocusRing(*painter, option->rect);
    }
};

} // namespace

void installKeyboardUse() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    static QPointer<QApplication> installedOn;
    if (installedOn == app)
        return;
    installedOn = app;
    app->installEventFilter(new ReturnPressesButtons(app));
    QApplication::setStyle(new FocusRingStyle(QApplication::style()->name()));
}

void RingedPushButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    if (hasFocus()) {
        QPainter p(this);
        paintFocusRing(p, rect());
    }
}

void paintFocusRing(QPainter& painter, const QRect& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    // A dark edge outside and inside a yellow band: one of the two contrasts with any background.
    const QRect outer = rect.adjusted(0, 0, -1, -1);
    painter.setPen(QPen(QColor::fromRgb(kFocusRingEdgeColor), 1));
    painter.drawRect(outer);
    painter.setPen(QPen(QColor::fromRgb(kFocusRingColor), 1));
    painter.drawRect(outer.adjusted(1, 1, -1, -1));
    painter.drawRect(outer.adjusted(2, 2, -2, -2));
    painter.setPen(QPen(QColor::fromRgb(kFocusRingEdgeColor), 1));
    painter.drawRect(outer.adjusted(3, 3, -3, -3));
    painter.restore();
}

} // namespace platform::ui
