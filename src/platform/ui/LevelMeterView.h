#pragma once
// A level meter: a plain coloured bar whose opacity (View::alpha) is the level, 0 to 1. Screen
// readers read the level as the meter's value (QAccessibleValueInterface, 0..1), under the
// accessible name the screen gives it. Main thread only.
#include "platform/ui/View.h"

namespace platform::ui {

class LevelMeterView : public View {
public:
    LevelMeterView();
    // The level shown: the view's opacity.
    double level() const { return alpha(); }
};

} // namespace platform::ui
