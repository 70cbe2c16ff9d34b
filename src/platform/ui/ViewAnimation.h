#pragma once
// Animated changes of views' opacity and frame, always on the ease-in curve.
//
// animateWithDuration() takes each listed view from the value it has now to the value given,
// over `duration` seconds after `delay` seconds, then calls the completion once with
// finished = true. A later animation of the same property of the same view replaces the running
// one: the earlier one leaves that property (an animation already under way first jumps to its
// end value, one still in its delay leaves the view as it is) and, when it has no property left,
// ends at once with finished = false. Completions always run from the main loop, never inside
// animateWithDuration(), so a completion may start the next animation of the same view.
//
// Threads: main thread only. A view that goes away simply stops being animated.
#include "platform/ui/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::ui {

class View;

struct ViewChange {
    std::shared_ptr<View> view;
    std::optional<double> alpha;
    std::optional<Rect> frame;
};

void animateWithDuration(double duration, double delay, std::vector<ViewChange> changes,
                         std::function<void(bool finished)> completion = {});

// Whether an animation (running or in its delay) still drives a property of the view.
bool isAnimating(const View& view);

} // namespace platform::ui
