#pragma once
// The application's window: a desktop window of the main screen's size (Device.h; phone-shaped
// by default) that shows its root view controller's view at exactly that size. No page can
// widen it and the desktop cannot make it larger; when the desktop makes it smaller, the screen
// scrolls inside it.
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
    QWidget* screen_ = nullptr; // inside host_'s scroll frame; holds the root view
    std::shared_ptr<ViewController> root_;
    bool rootAppeared_ = false;
};

} // namespace platform::ui
