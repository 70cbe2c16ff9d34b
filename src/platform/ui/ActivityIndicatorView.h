#pragma once
// A small busy indicator: shown and moving while animating, hidden when stopped. Screen readers
// hear it as a busy progress bar named "Loading". Main thread only.
#include "platform/ui/View.h"

namespace platform::ui {

class ActivityIndicatorView : public View {
public:
    ActivityIndicatorView();
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

private:
    bool animating_ = false;
};

} // namespace platform::ui
