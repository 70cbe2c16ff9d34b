/*
 * Counts the live blockers and, while any lives, keeps one application-wide event filter that
 * swallows user-input events. Blockers given a give-up callback also push it onto a stack. The
 * filter runs the top callback when the window layer's hook recognises the give-up key. The
 * waiting display is switched on by the first such blocker and off by the last.
 */
#include "platform/foundation/UserInputBlocker.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <utility>
#include <vector>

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
    case QEvent::InputMethod: // text that an input method makes of the keys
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

UserInputBlocker::WaitHooks& hooks() {
    static UserInputBlocker::WaitHooks h;
    return h;
}

// The waits the user may give up, innermost last.
std::vector<std::function<void()>>& giveUps() {
    static std::vector<std::function<void()>> g;
    return g;
}

class InputFilter : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!isUserInput(event->type()))
            return QObject::eventFilter(watched, event);
        // Without an isGiveUpKey hook or an open give-up wait, no event ever gives up; the input
        // event is dropped either way.
        if (!giveUps().empty() && hooks().isGiveUpKey && hooks().isGiveUpKey(*event)) {
            // Once, for the innermost wait; it ends when its owner sees it has been given up.
            auto giveUp = std::exchange(giveUps().back(), nullptr);
            // A second press of the give-up key finds the emptied entry and runs nothing.
            if (giveUp)
                giveUp();
        }
        return true;
    }
};

int gBlockers = 0;
InputFilter* gFilter = nullptr;

} // namespace

UserInputBlocker::UserInputBlocker() {
    // The filter is installed only when the count rises from zero and an application object
    // exists; nested blockers only add to the count.
    if (gBlockers++ == 0 && QCoreApplication::instance()) {
        gFilter = new InputFilter;
        QCoreApplication::instance()->installEventFilter(gFilter);
    }
}

UserInputBlocker::UserInputBlocker(std::function<void()> giveUp) : UserInputBlocker() {
    giveUp_ = std::move(giveUp);
    if (!giveUp_)
        return;
    giveUps().push_back(giveUp_);
    if (giveUps().size() == 1 && hooks().showWaiting)
        hooks().showWaiting(true);
}

UserInputBlocker::~UserInputBlocker() {
    if (giveUp_) {
        // pop_back removes the innermost entry, so blockers with a give-up must end in the reverse
        // order of their creation.
        giveUps().pop_back();
        if (giveUps().empty() && hooks().showWaiting)
            hooks().showWaiting(false);
    }
    if (--gBlockers == 0) {
        delete gFilter; // removes itself from the application's filters
        gFilter = nullptr;
    }
}

bool UserInputBlocker::isBlocking() {
    return gBlockers > 0;
}

void UserInputBlocker::setWaitHooks(WaitHooks h) {
    hooks() = std::move(h);
}

void UserInputBlocker::dropQueuedInput() {
    // A temporary blocker keeps the filter installed while processEvents delivers the queue, so
    // the input among it is swallowed.
    UserInputBlocker blocker;
    QCoreApplication::processEvents();
}

} // namespace platform
