#pragma once
// A row of segments of which one is selected (a tab bar): the user picks a segment with the
// mouse or, once the control has focus, with the arrow keys; screen readers see a page-tab list
// with one named tab per segment.
//
// selectedSegmentIndex() is what the control passes to its action. Choosing a segment sends the
// action; setting the index from code does not (the screen applies the matching state itself).
// An index outside the segments may be set from code (it then selects no segment on screen).
// Main thread only.
#include "platform/ui/View.h"

#include <functional>
#include <string>
#include <vector>

class QTabBar;

namespace platform::ui {

class SegmentedControl : public View {
public:
    explicit SegmentedControl(const std::vector<std::string>& titles);

    int numberOfSegments() const { return static_cast<int>(titles_.size()); }
    const std::string& titleForSegment(int index) const { return titles_.at(static_cast<size_t>(index)); }

    int selectedSegmentIndex() const { return selected_; }
    void setSelectedSegmentIndex(int index);

    // Runs when the user chooses a segment (value changed), after the index has changed.
    void setAction(std::function<void(SegmentedControl&)> action) { action_ = std::move(action); }
    // Chooses a segment as the user does: sets the index and sends the action.
    void selectSegment(int index);

private:
    QTabBar* tabBar() const;
    std::vector<std::string> titles_;
    int selected_ = 0;
    bool settingFromCode_ = false;
    std::function<void(SegmentedControl&)> action_;
};

} // namespace platform::ui
