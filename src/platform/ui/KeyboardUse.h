#pragma once
// What every screen shares for keyboard users, installed once for the whole application:
//
// - Return and Enter press the focused button, as Space does: push buttons (also those that are
//   not a dialog's default), image buttons, sheet and toolbar buttons alike. A text field keeps
//   its own Return.
// - A focused control shows a ring that can be seen on light and dark backgrounds alike: a
//   yellow band inside a dark edge. The application's style draws it on push buttons, sliders
//   and tabs; our own painted controls draw it with paintFocusRing().
//
// installKeyboardUse() needs the QApplication to exist; calling it again does nothing.
// Main thread only.
#include <QPushButton>

class QPainter;
class QRect;
class QWidget;

namespace platform::ui {

void installKeyboardUse();

// Draws the focus ring inside rect.
void paintFocusRing(QPainter& painter, const QRect& rect);

// A push button with a look of its own (a style sheet, which the application's style does not
// draw under) that still shows the application's ring when focused. Its look must leave 4 px
// inside its edge clear of text, where the ring goes: focus then changes nothing else.
class RingedPushButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The ring's colours, for tests and for controls that draw it their own way.
constexpr unsigned kFocusRingColor = 0xffd54a; // yellow
constexpr unsigned kFocusRingEdgeColor = 0x101010;

} // namespace platform::ui
