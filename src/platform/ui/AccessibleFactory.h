#pragma once
// What our accessibility factories use to recognise the widgets they were written for.
//
// Qt asks every installed factory about every object a screen reader touches, including objects
// of other libraries (the web engine's are built without run-time type information, so a
// dynamic_cast on them crashes) and widgets still being built or already half torn down. A
// factory therefore matches only the class name Qt hands it, which is our own class's name
// exactly when the object is one of ours and fully built.
#include <QObject>
#include <QString>

namespace platform::ui {

template <class Widget> Widget* ownWidget(const QString& classname, QObject* object) {
    if (!object || classname != QLatin1StringView(Widget::staticMetaObject.className()))
        return nullptr;
    return qobject_cast<Widget*>(object);
}

} // namespace platform::ui
