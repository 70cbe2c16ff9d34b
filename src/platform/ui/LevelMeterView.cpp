/*
 * Draws a level meter as a green, yellow and red gradient across the widget's width, painted at
 * the view's alpha as opacity, and gives that same level to screen readers. applyAlpha copies the
 * view's alpha into the widget's level and repaints only when it changes. The accessible interface
 * reads the level back from the widget through widgetLevel. The first meter made registers the
 * accessibility factory.
 */
#include "platform/ui/LevelMeterView.h"

#include "platform/ui/AccessibleFactory.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

namespace platform::ui {

namespace {

class MeterWidget : public QWidget {
    Q_OBJECT
public:
    double level = 1.0;

protected:
    void paintEvent(QPaintEvent*) override {
        // At level 0 or below, nothing is drawn at all.
        if (level <= 0)
            return;
        QPainter p(this);
        p.setOpacity(level);
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, QColor(40, 200, 60));
        // The yellow stop at 0.75 keeps the red to the last quarter of the bar.
        g.setColorAt(0.75, QColor(230, 220, 40));
        g.setColorAt(1, QColor(230, 50, 40));
        p.fillRect(rect(), g);
    }
};

double widgetLevel(const QWidget* w) {
    // Only called on widgets that meterFactory matched as MeterWidget, so the static cast holds.
    return static_cast<const MeterWidget*>(w)->level;
}

class MeterAccessible : public AccessibleWidget, public QAccessibleValueInterface {
public:
    explicit MeterAccessible(QWidget* w) : AccessibleWidget(w, QAccessible::Indicator) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return QString::number(widgetLevel(widget()), 'f', 2);
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return widgetLevel(widget()); }
    void setCurrentValue(const QVariant&) override {} // read-only
    QVariant maximumValue() const override { return 1.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.0; }
};

QAccessibleInterface* meterFactory(const QString& classname, QObject* object) {
    if (auto* w = ownWidget<MeterWidget>(classname, object))
        return new MeterAccessible(w);
    return nullptr;
}

} // namespace

LevelMeterView::LevelMeterView() : View(new MeterWidget) {
    static const bool installed = [] {
        QAccessible::installFactory(meterFactory);
        return true;
    }();
    (void)installed;
}

void LevelMeterView::applyAlpha() {
    auto* meter = static_cast<MeterWidget*>(widget());
    if (meter->level == alpha())
        return;
    meter->level = alpha();
    meter->update();
}

} // namespace platform::ui

#include "LevelMeterView.moc"
