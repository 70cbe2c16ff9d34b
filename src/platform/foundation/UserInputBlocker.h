#pragma once
// Drops the user's input (mouse buttons, wheel, keys, touch, context menus) to the whole program
// while a blocker lives, instead of letting it wait: a click made while a screen loads or slides
// is not carried out afterwards on whatever then lies under the pointer. Pointer movement still
// arrives, so hover and cursors stay right. Blockers nest. Main thread only.
namespace platform {

class UserInputBlocker {
public:
    UserInputBlocker();
    ~UserInputBlocker();
    UserInputBlocker(const UserInputBlocker&) = delete;
    UserInputBlocker& operator=(const UserInputBlocker&) = delete;

    static bool isBlocking();
    // Delivers what the desktop has queued up so far and drops the input among it (for input
    // that was held back while the program waited without handling input).
    static void dropQueuedInput();
};

} // namespace platform
