#include "platform/ui/View.h"

#include "platform/ui/AccessibleFactory.h"
#include "platform/ui/ViewWidget.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QWidget>
#include <algorithm>

namespace platform::ui {

namespace {

QAccessibleInterface* viewFactory(const QString& classname, QObject* object) {
    if (auto* w = ownWidget<ViewWidget>(classname, object))
        return new AccessibleWidget(w);
    // Qt's own scroll-area interface reads past its children when a scroll bar came or went.
    if (auto* w = ownWidget<ScrollFrame>(classname, object))
        return new AccessibleWidget(w);
    return nullptr;
}

// w or a widget inside it can take the keyboard.
bool hasControls(const QWidget* w) {
    if (w->focusPolicy() != Qt::NoFocus)
        return true;
    for (const QObject* child : w->children())
        if (child->isWidgetType() && hasControls(static_cast<const QWidget*>(child)))
            return true;
    return false;
}

bool takesTab(const QWidget* w) {
    return !w->isWindow() && !w->focusProxy() && (w->focusPolicy() & Qt::TabFocus);
}

// The widgets of w's subtree (w included) that Tab can reach, in the order they were added.
void tabStopsIn(QWidget* w, QList<QWidget*>& stops) {
    if (takesTab(w))
        stops.append(w);
    for (QObject* child : w->children())
        if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow())
            tabStopsIn(static_cast<QWidget*>(child), stops);
}

} // namespace

// Tab follows the order in which the views were added, also for a view added after the screen
// was built (a page made when its panel is first shown, a control put into its holder later):
// Qt appends a newly parented widget to the end of its window's Tab chain, which would make it
// the screen's last stop wherever it stands.
void View::placeInTabOrder(QWidget* added) {
    QList<QWidget*> stops;
    tabStopsIn(added, stops);
    if (stops.isEmpty())
        return;
    QWidget* anchor = nullptr;
    for (QWidget* w = added; w && !anchor && !w->isWindow(); w = w->parentWidget()) {
        QWidget* parent = w->parentWidget();
        if (!parent)
            break;
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.indexOf(w) - 1; i >= 0 && !anchor; --i) {
            if (!siblings[i]->isWidgetType() || static_cast<QWidget*>(siblings[i])->isWindow())
                continue;
            QList<QWidget*> before;
            tabStopsIn(static_cast<QWidget*>(siblings[i]), before);
            if (!before.isEmpty())
                anchor = before.last();
        }
        if (!anchor && takesTab(parent))
            anchor = parent;
    }
    if (!anchor || anchor->window() != added->window())
        return;
    for (QWidget* stop : stops) {
        QWidget::setTabOrder(anchor, stop);
        anchor = stop;
    }
}

void View::setTabOrder(std::initializer_list<const View*> views) {
    QList<QWidget*> stops;
    for (const View* view : views)
        if (view && view->widget_)
            tabStopsIn(view->widget_, stops);
    for (qsizetype i = 1; i < stops.size(); ++i)
        if (stops[i - 1]->window() == stops[i]->window())
            QWidget::setTabOrder(stops[i - 1], stops[i]);
}

View::View() : View(new ViewWidget) {}

View::View(QWidget* widget) : widget_(widget) {
    static const bool installed = [] {
        QAccessible::installFactory(viewFactory);
        return true;
    }();
    (void)installed;
}

View::~View() {
    for (auto& subview : subviews_)
        subview->superview_ = nullptr;
    subviews_.clear(); // their widgets go first, while ours still exists
    delete widget_.data();
}

Rect View::frame() const {
    if (!widget_)
        return {};
    const QRect g = widget_->geometry();
    return {double(g.x()), double(g.y()), double(g.width()), double(g.height())};
}

void View::setFrame(const Rect& frame) {
    if (widget_)
        widget_->setGeometry(int(frame.x), int(frame.y), int(frame.width), int(frame.height));
}

Rect View::bounds() const {
    const Rect f = frame();
    return {0, 0, f.width, f.height};
}

void View::setAlpha(double alpha) {
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    if (!widget_)
        return;
    // A view with controls drawn fully transparent is not on screen: it takes no focus and no
    // click, and screen readers do not read it (a faded-out panel would otherwise keep its
    // buttons in the Tab order, focused where nothing shows). Views without controls stay as
    // they are (the level meters, whose opacity is their level, are read at level 0 too).
    // (A widget not yet put into a superview is never shown here: it would become a window.)
    if (alpha_ <= 0) {
        if (hasControls(widget_))
            widget_->setVisible(false);
    } else if (!hidden_ && widget_->parentWidget() && widget_->isHidden()) {
        widget_->setVisible(true);
    }
    applyAlpha();
}

void View::applyAlpha() {
    if (!opacity_) {
        if (alpha_ >= 1.0)
            return;
        opacity_ = new QGraphicsOpacityEffect(widget_);
        widget_->setGraphicsEffect(opacity_);
    }
    opacity_->setOpacity(alpha_);
    // Qt cannot draw a translucent widget inside another translucent one (both effects would
    // paint the same device at once), so a fully opaque view switches its effect off: only
    // views that really are see-through keep one.
    opacity_->setEnabled(alpha_ < 1.0);
}

void View::setHidden(bool hidden) {
    hidden_ = hidden;
    if (widget_)
        widget_->setVisible(!hidden && (alpha_ > 0 || !hasControls(widget_)));
}

void View::addSubview(const std::shared_ptr<View>& view) {
    if (!view || view.get() == this)
        return;
    auto keep = view;
    if (view->superview_)
        view->removeFromSuperview();
    view->superview_ = this;
    subviews_.push_back(view);
    if (widget_ && view->widget_) {
        view->widget_->setParent(widget_);
        view->widget_->setVisible(!view->hidden_ && (view->alpha_ > 0 || !hasControls(view->widget_)));
        placeInTabOrder(view->widget_);
    }
}

void View::removeFromSuperview() {
    View* parent = superview_;
    if (!parent)
        return;
    auto keep = shared_from_this();
    superview_ = nullptr;
    auto& list = parent->subviews_;
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    if (widget_) {
        widget_->hide();
        widget_->setParent(nullptr);
    }
}

void View::setAccessibilityLabel(const std::string& label) {
    if (widget_)
        widget_->setAccessibleName(QString::fromStdString(label));
}

std::string View::accessibilityLabel() const {
    return widget_ ? widget_->accessibleName().toStdString() : std::string();
}

} // namespace platform::ui
