#pragma once
// A one-line label whose text scrolls sideways when it is wider than the view: it rests for
// kPauseSeconds, then moves left at kPointsPerSecond until the copy that follows kGapPoints
// behind it stands where the text began, and starts over. Text that fits stands still at the
// left. Setting the text (even to the same value) starts the cycle again from rest.
//
// Screen readers read it as static text named by the whole text, wherever the moving picture
// stands (its QAccessibleInterface is registered with QAccessible::installFactory).
// Main thread only.
#include "platform/ui/View.h"

#include <string>

namespace platform::ui {

class MarqueeWidget;

class MarqueeLabel : public View {
public:
    static constexpr double kPointsPerSecond = 30.0;
    static constexpr double kPauseSeconds = 0.5;
    static constexpr double kGapPoints = 20.0;

    MarqueeLabel();

    std::string text() const { return text_; }
    void setText(const std::string& text);

    // The text is wider than the view, so it scrolls.
    bool isScrolling() const;
    // How far the text has moved left now, in points.
    double scrollOffset() const;
    // Width of the text in the label's font, in points.
    double textWidth() const;

private:
    MarqueeWidget* marqueeWidget() const;
    std::string text_;
};

} // namespace platform::ui
