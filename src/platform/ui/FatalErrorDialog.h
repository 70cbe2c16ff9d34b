#pragma once
// The dialog that tells the user why the program has to end (a store file it cannot use, for
// example) before it ends: the program is often started from the desktop's menu, where nobody
// reads standard error.
//
// Main thread only; needs a QApplication.
#include <string>

namespace platform::ui {

// Whether there is a screen to show a dialog on (not the offscreen or minimal platform).
bool hasDisplay();

// Shows the text in a modal error dialog titled "Corvane" and returns when it is closed.
void presentFatalError(const std::string& text);

// Makes presentFatalError the way assertion failures reach the user, when hasDisplay().
void installFatalErrorDialog();

} // namespace platform::ui
