#pragma once
// A button of the navigation bar or of a toolbar: a title, a style and the action it runs when
// tapped. The bar that shows the item is told of every change of title, style or enabled state,
// so a visible button is redrawn at once. Main thread only.
#include <functional>
#include <memory>
#include <string>

namespace platform::ui {

// Bordered: an ordinary button; Done: the emphasised look of a button whose action is under way
// or is the main one.
enum class BarButtonItemStyle { Plain, Bordered, Done };

class BarButtonItem {
public:
    BarButtonItem(std::string title, std::function<void()> action,
                  BarButtonItemStyle style = BarButtonItemStyle::Bordered)
        : title_(std::move(title)), action_(std::move(action)), style_(style) {}

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title) {
        title_ = title;
        changed();
    }
    BarButtonItemStyle style() const { return style_; }
    void setStyle(BarButtonItemStyle style) {
        style_ = style;
        changed();
    }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) {
        enabled_ = enabled;
        changed();
    }
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    // Runs the action (what a tap does); nothing when disabled.
    void trigger() const {
        if (enabled_ && action_)
            action_();
    }

    // Set by the bar that shows the item (one bar at a time).
    void setChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }

private:
    void changed() {
        if (onChange_)
            onChange_();
    }
    std::string title_;
    std::function<void()> action_;
    BarButtonItemStyle style_;
    bool enabled_ = true;
    std::function<void()> onChange_;
};

} // namespace platform::ui
