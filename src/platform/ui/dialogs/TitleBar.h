#pragma once
// Dialogs are windows of their own, titled by the desktop's title bar, which cuts a title that
// is wider than the window ("Statio… ound"). A dialog made at least this wide shows its whole
// title, with room for the bar's own buttons. Main thread only.
class QString;

namespace platform::ui {

int widthForTitleBar(const QString& title);

} // namespace platform::ui
