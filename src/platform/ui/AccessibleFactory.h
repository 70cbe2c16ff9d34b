#pragma once
// What our accessibility interfaces and factories share.
//
// Qt asks every installed factory about every object a screen reader touches, including objects
// of other libraries (the web engine's are built without run-time type information, so a
// dynamic_cast on them crashes) and widgets still being built or already half torn down. A
// factory therefore matches only the class name Qt hands it, which is our own class's name
// exactly when the object is one of ours and fully built.
#include <QAccessibleWidget>
#include <QObject>
#include <QString>

namespace platform::ui {

template <class Widget> Widget* ownWidget(const QString& classname, QObject* object) {
    if (!object || classname != QLatin1StringView(Widget::staticMetaObject.className()))
        return nullptr;
    return qobject_cast<Widget*>(object);
}

// The interface of our widgets. A screen reader asks for a child by the index it computed from
// the child count a moment earlier, over the accessibility bus; by then a push or pop may have
// taken children away. Qt's own widget interface reads past the end of the children then; this
// one answers "no such child".
class AccessibleWidget : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        return QAccessibleWidget::child(index);
    }
};

} // namespace platform::ui
