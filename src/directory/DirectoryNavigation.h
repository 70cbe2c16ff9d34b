#pragma once
// The moves on the navigation stack that several directory screens make the same way: back to the
// menu at the stack's root, the "Menu" button that does it, and putting a fresh copy of the top
// screen in its place (a refreshed station list, the state screen in its other mode).
//
// Each does nothing when the screen is on no stack. Main thread only.
#include <memory>

namespace platform::ui {
class ViewController;
} // namespace platform::ui

namespace DirectoryNavigation {

// Pops the screen's stack to its root, the menu, in one animated step.
void backToMenu(platform::ui::ViewController& screen);

// Sets the right button of the screen's bar to "Menu", going back to the menu. The button holds
// the screen weakly: the screen owns its bar.
void addMenuButton(platform::ui::ViewController& screen);

// Pops `screen`, the top one, and pushes `next`, both without animation, so that `next` stands
// where `screen` stood (the back button still leads where it did).
void replaceTopScreen(platform::ui::ViewController& screen,
                      std::shared_ptr<platform::ui::ViewController> next);

} // namespace DirectoryNavigation
