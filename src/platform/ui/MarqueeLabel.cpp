#include "platform/ui/MarqueeLabel.h"

#include "platform/ui/AccessibleFactory.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <vector>
#include <QWidget>
#include <cmath>

namespace platform::ui {

class MarqueeWidget;

// One frame clock for every scrolling marquee: their frames are painted in the same turn of the
// loop, so the window is drawn once per frame, not once per marquee (each time the window is
// drawn costs a full composition once a web view has made Qt compose it through OpenGL).
class MarqueeFrameClock {
public:
    static MarqueeFrameClock& shared() {
        static MarqueeFrameClock clock;
        return clock;
    }
    void add(MarqueeWidget* widget);
    void remove(MarqueeWidget* widget);

private:
    MarqueeFrameClock() {
        timer_.setInterval(33);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { tick(); });
    }
    void tick();
    QTimer timer_;
    std::vector<MarqueeWidget*> widgets_;
};

// Paints the text at the offset of the current moment in the cycle; the frame clock drives it
// only while the text scrolls and the widget is visible, and a frame whose text stands where it
// stood (the pause at the start of each cycle) is not drawn again.
class MarqueeWidget : public QWidget {
    Q_OBJECT

public:
    MarqueeWidget() = default;
    ~MarqueeWidget() override { MarqueeFrameClock::shared().remove(this); }

    void setText(const QString& text) {
        text_ = text;
        setAccessibleName(text);
        clock_.restart();
        refresh();
    }

    const QString& text() const { return text_; }
    double textWidth() const { return QFontMetricsF(font()).horizontalAdvance(text_); }
    bool scrolls() const { return textWidth() > width(); }

    double offset() const {
        if (!scrolls() || !clock_.isValid())
            return 0;
        const double travel = textWidth() + MarqueeLabel::kGapPoints;
        const double cycle = MarqueeLabel::kPauseSeconds + travel / MarqueeLabel::kPointsPerSecond;
        const double t = std::fmod(clock_.elapsed() / 1000.0, cycle);
        return t <= MarqueeLabel::kPauseSeconds
                   ? 0
                   : (t - MarqueeLabel::kPauseSeconds) * MarqueeLabel::kPointsPerSecond;
    }

    // A frame of the clock: drawn when the text has moved by a pixel or more since the last.
    void frame() {
        const long position = std::lround(offset());
        if (position == paintedPosition_)
            return;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font());
        p.setPen(QPen(palette().brush(QPalette::WindowText), 1));
        p.setClipRect(rect());
        if (!scrolls()) {
            paintedPosition_ = 0;
            p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text_);
            return;
        }
        const double x = -offset();
        paintedPosition_ = std::lround(-x);
        const double w = textWidth();
        p.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
        p.drawText(QRectF(x + w + MarqueeLabel::kGapPoints, 0, w + 1, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text_);
    }
    void resizeEvent(QResizeEvent*) override { refresh(); }
    void showEvent(QShowEvent*) override { refresh(); }
    void hideEvent(QHideEvent*) override { MarqueeFrameClock::shared().remove(this); }
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::FontChange)
            refresh();
        QWidget::changeEvent(e);
    }

private:
    void refresh() {
        if (scrolls() && isVisible())
            MarqueeFrameClock::shared().add(this);
        else
            MarqueeFrameClock::shared().remove(this);
        paintedPosition_ = -1;
        update();
    }

    QString text_;
    QElapsedTimer clock_;
    long paintedPosition_ = -1;
};

void MarqueeFrameClock::add(MarqueeWidget* widget) {
    if (std::find(widgets_.begin(), widgets_.end(), widget) == widgets_.end())
        widgets_.push_back(widget);
    if (!timer_.isActive())
        timer_.start();
}

void MarqueeFrameClock::remove(MarqueeWidget* widget) {
    std::erase(widgets_, widget);
    if (widgets_.empty())
        timer_.stop();
}

void MarqueeFrameClock::tick() {
    for (MarqueeWidget* widget : std::vector<MarqueeWidget*>(widgets_))
        widget->frame();
}

namespace {

// Screen readers read the marquee as static text: the whole text, wherever the picture stands.
class MarqueeAccessible : public AccessibleWidget {
public:
    explicit MarqueeAccessible(MarqueeWidget* w) : AccessibleWidget(w, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override {
        const QString own = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && own.isEmpty())
            return static_cast<const MarqueeWidget*>(widget())->text();
        return own;
    }
};

QAccessibleInterface* marqueeFactory(const QString& classname, QObject* object) {
    if (auto* w = ownWidget<MarqueeWidget>(classname, object))
        return new MarqueeAccessible(w);
    return nullptr;
}

} // namespace

MarqueeLabel::MarqueeLabel() : View(new MarqueeWidget) {
    static const bool installed = [] {
        QAccessible::installFactory(marqueeFactory);
        return true;
    }();
    (void)installed;
}

MarqueeWidget* MarqueeLabel::marqueeWidget() const {
    return static_cast<MarqueeWidget*>(widget());
}

void MarqueeLabel::setText(const std::string& text) {
    text_ = text;
    if (MarqueeWidget* w = marqueeWidget())
        w->setText(QString::fromStdString(text));
}

bool MarqueeLabel::isScrolling() const {
    MarqueeWidget* w = marqueeWidget();
    return w && w->scrolls();
}

double MarqueeLabel::scrollOffset() const {
    MarqueeWidget* w = marqueeWidget();
    return w ? w->offset() : 0;
}

double MarqueeLabel::textWidth() const {
    MarqueeWidget* w = marqueeWidget();
    return w ? w->textWidth() : 0;
}

} // namespace platform::ui

#include "MarqueeLabel.moc"
