#pragma once
// What a view controller shows in the navigation bar while it is on top: a left and a right
// bar button. (The bar's title is the controller's title.) The owning controller is told of
// every change so that a visible bar is redrawn at once. Main thread only.
#include "platform/ui/BarButtonItem.h"

#include <functional>
#include <memory>

namespace platform::ui {

class NavigationItem {
public:
    std::shared_ptr<BarButtonItem> leftBarButtonItem() const { return left_; }
    std::shared_ptr<BarButtonItem> rightBarButtonItem() const { return right_; }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) {
        left_ = std::move(item);
        changed();
    }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) {
        right_ = std::move(item);
        changed();
    }

    // Set by the owning view controller.
    void setChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }

private:
    void changed() {
        if (onChange_)
            onChange_();
    }
    std::shared_ptr<BarButtonItem> left_;
    std::shared_ptr<BarButtonItem> right_;
    std::function<void()> onChange_;
};

} // namespace platform::ui
