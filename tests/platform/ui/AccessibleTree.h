#pragma once
// Walks what a screen reader sees: the QAccessible tree below an interface, reached only through
// child(i), as an assistive technology reaches it over AT-SPI. Main thread only.
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QWidget>

#include "platform/foundation/MainQueue.h"
#include <functional>
#include <string>
#include <vector>

namespace a11y {

inline std::string text(QAccessibleInterface* iface, QAccessible::Text t = QAccessible::Name) {
    return iface ? iface->text(t).toStdString() : std::string();
}

inline bool shown(QAccessibleInterface* iface) {
    return iface && !iface->state().invisible;
}

// The interface and everything below it, depth first; hidden branches are skipped when
// shownOnly is set (a screen reader does not announce them).
inline void collect(QAccessibleInterface* iface, bool shownOnly, std::vector<QAccessibleInterface*>& out) {
    if (!iface || (shownOnly && !shown(iface)))
        return;
    out.push_back(iface);
    for (int i = 0; i < iface->childCount(); ++i)
        collect(iface->child(i), shownOnly, out);
}

inline std::vector<QAccessibleInterface*> tree(QObject* root, bool shownOnly = true) {
    std::vector<QAccessibleInterface*> out;
    collect(QAccessible::queryAccessibleInterface(root), shownOnly, out);
    return out;
}

// The first shown node with that role and name, or null.
inline QAccessibleInterface* find(QObject* root, QAccessible::Role role, const std::string& name) {
    for (QAccessibleInterface* iface : tree(root))
        if (iface->role() == role && text(iface) == name)
            return iface;
    return nullptr;
}

// Names of the shown nodes with that role, in tree order.
inline std::vector<std::string> names(QObject* root, QAccessible::Role role) {
    std::vector<std::string> out;
    for (QAccessibleInterface* iface : tree(root))
        if (iface->role() == role)
            out.push_back(text(iface));
    return out;
}

// Presses what the interface stands for, as a screen reader's "activate" does, and runs the
// main loop until `done` holds (Qt's buttons click a moment after the request). False when the
// node offers no press or `done` never came.
inline bool press(QAccessibleInterface* iface, const std::function<bool()>& done) {
    QAccessibleActionInterface* actions = iface ? iface->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(QAccessibleActionInterface::pressAction()))
        return false;
    actions->doAction(QAccessibleActionInterface::pressAction());
    return platform::runMainLoopUntil(done, 30.0);
}

// What a screen reader could not announce on a shown screen: buttons without a name and
// labels whose shown text is not what they expose. Each entry describes one fault.
inline std::vector<std::string> silentControls(QObject* root) {
    std::vector<std::string> faults;
    for (QAccessibleInterface* iface : tree(root)) {
        QObject* object = iface->object();
        const std::string name = text(iface);
        const std::string where = object ? std::string(object->metaObject()->className()) + " '" +
                                               object->objectName().toStdString() + "'"
                                         : std::string("?");
        if (qobject_cast<QAbstractButton*>(object) || iface->role() == QAccessible::Button ||
            iface->role() == QAccessible::PushButton) {
            if (name.empty())
                faults.push_back("unnamed button " + where);
        } else if (auto* label = qobject_cast<QLabel*>(object)) {
            if (!label->text().isEmpty() && name.empty())
                faults.push_back("label without name: " + label->text().toStdString());
        }
    }
    return faults;
}

} // namespace a11y
