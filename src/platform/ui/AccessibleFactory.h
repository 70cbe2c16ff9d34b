#pragma once
// What our accessibility interfaces and factories share.
//
// Qt asks every installed factory about every object a screen reader touches, including objects
// of other libraries (the web engine's are built without run-time type information, so a
// dynamic_cast on them crashes) and widgets still being built or already half torn down. A
// factory therefore matches only the class name Qt hands it, which is our own class's name
// exactly when the object is one of ours and fully built.
#include <QAccessibleWidget>
#include <QList>
#include <QWidget>
#include <QObject>
#include <QString>

namespace platform::ui {

template <class Widget> Widget* ownWidget(const QString& classname, QObject* object) {
    if (!object || classname != QLatin1StringView(Widget::staticMetaObject.className()))
        return nullptr;
    return qobject_cast<Widget*>(object);
}

// Whether a screen reader is offered this child widget at all. Qt offers hidden children too,
// marked invisible, and everything below a hidden widget reads as invisible with it; a reader
// skips the branch. A web page's nodes are the engine's own, though: they report the page's
// state, which does not follow the view's, so the buttons of a page hidden behind a list still
// read as showing (and hiding them by a page script does not reach a reader either while the
// view is hidden). A web view that is not on screen, itself or through a hidden view around it,
// is therefore left out, page and all, until it shows again. (Besides, as Qt's own widget
// interface does: no windows, focus frames, menus, rubber bands or a spin box's line edit.)
inline bool offeredToScreenReaders(const QWidget* w) {
    if (w->isWindow() || w->inherits("QFocusFrame") || w->inherits("QMenu") ||
        w->objectName() == QLatin1StringView("qt_rubberband") ||
        w->objectName() == QLatin1StringView("qt_spinbox_lineedit"))
        return false;
    return w->isVisible() || !w->inherits("QWebEngineView");
}

// The interface of our widgets. A screen reader asks for a child by the index it computed from
// the child count a moment earlier, over the accessibility bus; by then a push or pop may have
// taken children away. Qt's own widget interface reads past the end of the children then; this
// one answers "no such child". Its children are those offeredToScreenReaders().
class AccessibleWidget : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;
    int childCount() const override { return int(offeredChildren().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> children = offeredChildren();
        if (index < 0 || index >= children.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(children.at(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        QObject* object = child ? child->object() : nullptr;
        if (!object || !object->isWidgetType())
            return -1;
        return int(offeredChildren().indexOf(static_cast<QWidget*>(object)));
    }

private:
    QList<QWidget*> offeredChildren() const {
        QList<QWidget*> out;
        if (!widget())
            return out;
        for (QObject* o : widget()->children())
            if (o->isWidgetType() && offeredToScreenReaders(static_cast<QWidget*>(o)))
                out.append(static_cast<QWidget*>(o));
        return out;
    }
};

} // namespace platform::ui
