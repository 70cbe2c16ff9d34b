#pragma once
// A button of the navigation bar (or, later, of a toolbar): a title and the action it runs
// when tapped. Main thread only.
#include <functional>
#include <memory>
#include <string>

namespace platform::ui {

class BarButtonItem {
public:
    BarButtonItem(std::string title, std::function<void()> action)
        : title_(std::move(title)), action_(std::move(action)) {}

    const std::string& title() const { return title_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    // Runs the action (what a tap does); nothing when disabled.
    void trigger() const {
        if (enabled_ && action_)
            action_();
    }

private:
    std::string title_;
    std::function<void()> action_;
    bool enabled_ = true;
};

} // namespace platform::ui
