/*
 * Loads a controller's view on first request and passes title and navigation item changes to the
 * navigation controller holding it, if any.
 */
#include "platform/ui/ViewController.h"

#include "platform/ui/NavigationController.h"

namespace platform::ui {

ViewController::ViewController() {
    navigationItem_.setChangeHandler([this] { navigationChanged(); });
}

ViewController::~ViewController() = default;

std::shared_ptr<View> ViewController::view() {
    // loading_ stops re-entry: during loadView or viewDidLoad, view() returns the current view_,
    // which may still be null.
    if (!view_ && !loading_) {
        // A screen's loadView or viewDidLoad may ask for view() again; it gets what exists.
        loading_ = true;
        loadView();
        // An override of loadView that installs no view still leaves an empty View.
        if (!view_)
            view_ = std::make_shared<View>();
        viewDidLoad();
        loading_ = false;
    }
    return view_;
}

void ViewController::loadView() {
    view_ = std::make_shared<View>();
}

void ViewController::setTitle(const std::string& title) {
    title_ = title;
    navigationChanged();
}

void ViewController::navigationChanged() {
    if (navigationController_)
        navigationController_->updateNavigationBar();
}

} // namespace platform::ui
