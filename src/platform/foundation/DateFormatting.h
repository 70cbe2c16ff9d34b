#pragma once
// Dates and times as the user's locale writes them, in the styles the program names (medium:
// "Mar 4, 2026, 5:06:07 PM" in en_US, "04.03.2026, 17:06:07" in de_DE).
//
// Qt knows only long and short styles, so the locale's own patterns come from ICU, which
// holds the same locale data (CLDR) that desktops use.
//
// Threads: any.
#include <QDateTime>
#include <string>

namespace platform {

// The date and the time of `when` (shown in its own time zone), both in the medium style of
// the locale named (an ICU or POSIX name such as "de_DE" or "de_DE.UTF-8@euro"); an empty name
// means the user's locale for times (LC_ALL, LC_TIME, LANG). The narrow no-break space that
// recent locale data puts before "AM"/"PM" is written as an ordinary space, so that a name made
// from it can be typed again.
std::string mediumDateTime(const QDateTime& when, const std::string& localeName = {});

} // namespace platform
