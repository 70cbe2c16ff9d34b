#pragma once
// The controller of one screen.
//
// Life cycle: the view is loaded the first time view() is asked for: loadView() builds it (a
// screen overrides loadView() to build its interface and connect its outlets; the default is
// an empty View), then viewDidLoad() runs, once. A container (the window or a navigation
// controller) calls viewWillAppear / viewDidAppear when the view comes on screen and
// viewWillDisappear / viewDidDisappear when it leaves; overrides call the base first.
//
// Ownership: controllers are held by std::shared_ptr (containers keep their children);
// navigationController() is a non-owning back reference, valid while the controller is on
// that stack. Main thread only.
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace platform::ui {

class NavigationController;

class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    ViewController();
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // Loads the view when needed (loadView, then viewDidLoad once).
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    // For loadView(): installs the view the screen built.
    void setView(std::shared_ptr<View> view) { view_ = std::move(view); }

    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}

    // True during the disappear calls of a controller being popped off its stack, and during
    // the appear calls of one being pushed.
    bool isMovingFromParentViewController() const { return movingFromParent_; }
    bool isMovingToParentViewController() const { return movingToParent_; }

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);

    NavigationItem& navigationItem() { return navigationItem_; }
    const NavigationItem& navigationItem() const { return navigationItem_; }
    NavigationController* navigationController() const { return navigationController_; }

private:
    friend class NavigationController;
    void navigationChanged();

    std::shared_ptr<View> view_;
    bool loading_ = false;
    std::string title_;
    NavigationItem navigationItem_;
    NavigationController* navigationController_ = nullptr; // set by the stack holding us
    bool movingFromParent_ = false;
    bool movingToParent_ = false;
};

} // namespace platform::ui
