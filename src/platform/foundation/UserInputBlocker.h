#pragma once
// Drops the user's input (mouse buttons, wheel, keys, touch, context menus) to the whole program
// while a blocker lives, instead of letting it wait: a click made while a screen loads or slides
// is not carried out afterwards on whatever then lies under the pointer. Pointer movement still
// arrives, so hover and cursors stay right. Blockers nest. Main thread only.
//
// A blocker made for a wait the user may give up (a load from a server that does not answer)
// lets the give-up key end it: `giveUp` runs on the key's press (the input is still dropped), and
// while such a wait lasts the desktop shows that the program is busy. Which key gives up and how
// the wait is shown are the window layer's (setWaitHooks); without hooks nothing gives up.
#include <functional>

class QEvent;

namespace platform {

class UserInputBlocker {
public:
    UserInputBlocker();
    explicit UserInputBlocker(std::function<void()> giveUp);
    ~UserInputBlocker();
    UserInputBlocker(const UserInputBlocker&) = delete;
    UserInputBlocker& operator=(const UserInputBlocker&) = delete;

    static bool isBlocking();
    // Delivers what the desktop has queued up so far and drops the input among it (for input
    // that was held back while the program waited without handling input).
    static void dropQueuedInput();

    struct WaitHooks {
        std::function<bool(const QEvent&)> isGiveUpKey;
        std::function<void(bool waiting)> showWaiting;
    };
    static void setWaitHooks(WaitHooks hooks);

private:
    std::function<void()> giveUp_;
};

} // namespace platform
