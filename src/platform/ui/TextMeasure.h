#pragma once
// Text measuring in the system font, for screens that size table rows to their text.
//
// One point is one device-independent pixel (see Geometry.h), so the system font of N points is
// the application's default font family at a pixel size of N. The cells of TableView draw their
// text labels in the same font, so a measured height matches what is drawn.
// Main thread only (needs the QGuiApplication's font database).
//
// heightOfText() is called for every row of a list on each reload, so it remembers its answers
// (per font, width and text, forgotten when the application font changes) and answers a text
// that surely fits on one line without laying it out; either way the answer is what a full
// layout of the text gives.
#include <QFont>
#include <string>

namespace platform::ui {

// The application's default font family at `points` pixels, bold or regular.
QFont systemFontOfSize(double points, bool bold = false);

// Height in points of `text` drawn in the system font of `points` (bold or not), wrapped by
// words within `width` points and unlimited in height. The empty text is 0 points high.
double heightOfText(const std::string& text, double points, bool bold, double width);

} // namespace platform::ui
