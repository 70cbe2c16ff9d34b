#pragma once
// A stack of view controllers under a navigation bar.
//
// The bar shows the top controller's title, its left and right bar buttons, and, when the
// stack holds more than one controller and the top has no left button, a back button titled
// with the previous controller's title ("Back" when that is empty) that pops the top.
//
// Appearance calls, while the navigation controller itself is on screen:
//   push: top.viewWillDisappear, new.viewWillAppear, [slide], top.viewDidDisappear,
//         new.viewDidAppear
//   pop:  top.viewWillDisappear, below.viewWillAppear, [slide], top.viewDidDisappear,
//         below.viewDidAppear   (the popped one answers isMovingFromParentViewController)
// With animated = true the did-calls come when the slide ends; a push or pop during a slide
// completes the running one first. The user's clicks and keys during a slide are dropped (a
// double-click pushes one screen, not two). After a transition the new top screen's list has the
// keyboard focus; Escape and Alt+Left go back. Off screen the stack changes without appearance calls.
//
// Ownership: holds its controllers; each one's navigationController() points back here while
// it is on the stack (and until its viewDidDisappear after a pop). Main thread only.
#include "platform/ui/ViewController.h"

#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class UserInputBlocker;
}

namespace platform::ui {

class NavigationController : public ViewController {
public:
    NavigationController() = default;
    explicit NavigationController(std::shared_ptr<ViewController> root);
    ~NavigationController() override;

    void pushViewController(std::shared_ptr<ViewController> viewController, bool animated);
    // Answers the popped controller; none when only the root is left.
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    // Answers the popped controllers, bottom first.
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    std::shared_ptr<ViewController> topViewController() const;
    bool isTransitioning() const { return static_cast<bool>(pendingFinish_); }

    // What the bar shows now (for tests and accessibility checks).
    std::string navigationBarTitle() const;
    bool isBackButtonVisible() const;
    std::string backButtonTitle() const;
    std::string leftButtonTitle() const;  // empty when there is none
    std::string rightButtonTitle() const; // empty when there is none
    // Taps the bar's buttons as a user would.
    void tapBackButton();
    void tapLeftButton();
    void tapRightButton();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Redraws the bar from the top controller (called when a title or bar button changes).
    void updateNavigationBar();

    // Length of the slide of an animated push or pop, in milliseconds.
    static constexpr int kSlideMilliseconds = 250;

    // The top screen's list (or first control, or else the back button) gets the keyboard focus.
    void focusTopView();

private:
    void showChildView(const std::shared_ptr<ViewController>& vc);
    void hideChildView(const std::shared_ptr<ViewController>& vc);
    void slide(QWidget* moving, int fromX, int toX, bool animated);
    void finishTransition();
    std::vector<std::shared_ptr<ViewController>> stack_;
    bool onScreen_ = false;
    QPointer<QWidget> content_;
    QPointer<QLabel> titleLabel_;
    QPointer<QPushButton> backButton_;
    QPointer<QPushButton> leftButton_;
    QPointer<QPushButton> rightButton_;
    QPointer<QPropertyAnimation> animation_;
    std::function<void()> pendingFinish_; // the did-calls of the running transition
    std::unique_ptr<UserInputBlocker> slideInput_; // while a slide runs
};

} // namespace platform::ui
