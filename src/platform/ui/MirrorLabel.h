#pragma once
// A one-line label that can be drawn mirrored (flipped vertically) and faded by a linear
// gradient mask: what a clock's reflection under the clock needs. The mask runs from opaque at
// maskStart to clear at maskEnd, both in unit coordinates of the label's bounds (0,0 top left,
// 1,1 bottom right) before the flip. Screen readers read it as static text named by its text;
// flipped, it is a reflection and hidden from them.
// Main thread only.
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

#include <optional>
#include <string>

namespace platform::ui {

class MirrorLabelWidget;

class MirrorLabel : public View {
public:
    MirrorLabel();

    std::string text() const { return text_; }
    void setText(const std::string& text);

    void setFlippedVertically(bool flipped);
    bool isFlippedVertically() const { return flipped_; }

    // A fading mask from opaque at start to clear at end; none shows the text as it is.
    void setFadeMask(Point start, Point end);
    void removeFadeMask();
    bool hasFadeMask() const { return mask_.has_value(); }

private:
    friend class MirrorLabelWidget;
    MirrorLabelWidget* labelWidget() const;
    std::string text_;
    bool flipped_ = false;
    std::optional<std::pair<Point, Point>> mask_;
};

} // namespace platform::ui
