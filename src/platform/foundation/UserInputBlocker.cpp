#include "platform/foundation/UserInputBlocker.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace platform {

namespace {

bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

class InputFilter : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        return isUserInput(event->type()) || QObject::eventFilter(watched, event);
    }
};

int gBlockers = 0;
InputFilter* gFilter = nullptr;

} // namespace

UserInputBlocker::UserInputBlocker() {
    if (gBlockers++ == 0 && QCoreApplication::instance()) {
        gFilter = new InputFilter;
        QCoreApplication::instance()->installEventFilter(gFilter);
    }
}

UserInputBlocker::~UserInputBlocker() {
    if (--gBlockers == 0) {
        delete gFilter; // removes itself from the application's filters
        gFilter = nullptr;
    }
}

bool UserInputBlocker::isBlocking() {
    return gBlockers > 0;
}

void UserInputBlocker::dropQueuedInput() {
    UserInputBlocker blocker;
    QCoreApplication::processEvents();
}

} // namespace platform
