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

protected:
    // The bar paints itself at the level's opacity: ten levels a second, each without a picture
    // drawn for an opacity effect first.
    void applyAlpha() override;
};

} // namespace platform::ui
