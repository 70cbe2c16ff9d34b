#pragma once
// The application's window: a resizable desktop window, phone-shaped by default (the main
// screen's size from Device.h), that shows its root view controller's view.
//
// The window reports being hidden, minimised, shown again and closed to the application
// object, which turns them into life-cycle calls (Application.h).
//
// Ownership: holds its root controller; its host widget is deleted with it. Main thread only.
#include <memory>

class QWidget;

namespace platform::ui {

class ViewController;
class WindowHost;

class Window {
public:
    Window();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    std::shared_ptr<ViewController> rootViewController() const { return root_; }
    void setRootViewController(std::shared_ptr<ViewController> root);

    // Shows the window, raises it and gives it the focus; the root controller appears.
    void makeKeyAndVisible();
    bool isKeyWindow() const { return keyWindow() == this; }
    bool isVisible() const;
    // The window last made key and still alive, or null.
    static Window* keyWindow();

    QWidget* widget() const;

private:
    friend class WindowHost;
    void hostEvent(int event); // a LifecycleEvent from the host widget

    std::unique_ptr<WindowHost> host_;
    std::shared_ptr<ViewController> root_;
    bool rootAppeared_ = false;
};

} // namespace platform::ui
