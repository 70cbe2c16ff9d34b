#include "platform/ui/Window.h"

#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/KeyboardUse.h"
#include "platform/ui/LifecycleTracker.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewWidget.h"

#include "platform/ui/AccessibleFactory.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace platform::ui {

namespace {
Window* gKeyWindow = nullptr;
}

// The top-level widget. Showing, hiding, minimising and closing are what the desktop tells
// us about the window being on screen.
class WindowHost : public QWidget {
    Q_OBJECT

public:
    explicit WindowHost(Window* owner) : owner_(owner) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* frame = new ScrollFrame;
        frame->setFrameShape(QFrame::NoFrame);
        frame->setWidgetResizable(false);
        // The frame only scrolls the screen; it is no stop of its own for the keyboard (the
        // focus there would sit on the bare window).
        frame->setFocusPolicy(Qt::NoFocus);
        frame->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        screen = new ViewWidget;
        auto* column = new QVBoxLayout(screen);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        frame->setWidget(screen);
        layout->addWidget(frame);
    }
    ViewWidget* screen = nullptr; // the main screen, always its full size
    void detach() { owner_ = nullptr; }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (!isMinimized())
            report(LifecycleEvent::Shown);
    }
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        report(LifecycleEvent::Hidden);
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange)
            report(isMinimized() ? LifecycleEvent::Hidden : LifecycleEvent::Shown);
    }
    // With CORVANE_TRACE_FIRST_PAINT set (benchmarks), the wall-clock time at which the window's
    // first frame has been drawn and handed to the display is written to standard error, so that
    // a benchmark can measure from the moment it started the program.
    bool event(QEvent* event) override {
        const bool handled = QWidget::event(event);
        static bool traced = !std::getenv("CORVANE_TRACE_FIRST_PAINT");
        if (!traced && event->type() == QEvent::UpdateRequest) {
            traced = true; // the update request paints every widget of the window and flushes
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            std::fprintf(stderr, "corvane: first paint at %lld.%06ld\n", static_cast<long long>(now.tv_sec),
                         now.tv_nsec / 1000);
        }
        return handled;
    }
    void closeEvent(QCloseEvent* event) override {
        // Closing the window quits the program: terminate before the hide that follows
        // could be taken for a trip to the background.
        report(LifecycleEvent::Quit);
        QWidget::closeEvent(event);
    }

private:
    void report(LifecycleEvent event) {
        if (owner_)
            owner_->hostEvent(static_cast<int>(event));
    }
    Window* owner_;
};

namespace {

// The main window reads as the application's frame, as a desktop's windows do.
QAccessibleInterface* windowFactory(const QString& classname, QObject* object) {
    if (auto* w = ownWidget<WindowHost>(classname, object))
        return new AccessibleWidget(w, QAccessible::Window);
    return nullptr;
}

} // namespace

Window::Window() : host_(std::make_unique<WindowHost>(this)) {
    static const bool installed = [] {
        QAccessible::installFactory(windowFactory);
        return true;
    }();
    (void)installed;
    installKeyboardUse();
    const Rect screen = mainScreenBounds();
    const QSize size(int(screen.width), int(screen.height));
    screen_ = host_->screen;
    screen_->setFixedSize(size);
    host_->setMaximumSize(size);
    host_->setMinimumSize(std::min(size.width(), 120), std::min(size.height(), 120));
    host_->resize(size);
    host_->setWindowTitle("Corvane");
}

Window::~Window() {
    host_->detach();
    if (gKeyWindow == this)
        gKeyWindow = nullptr;
    // The root's view widget lives in our layout; hand it back before the host goes.
    if (root_ && root_->isViewLoaded())
        if (QWidget* w = root_->view()->widget())
            w->setParent(nullptr);
    host_.reset();
}

QWidget* Window::widget() const {
    return host_.get();
}

Window* Window::keyWindow() {
    return gKeyWindow;
}

bool Window::isVisible() const {
    return host_->isVisible();
}

void Window::setRootViewController(std::shared_ptr<ViewController> root) {
    if (root == root_)
        return;
    auto old = root_;
    const bool visible = host_->isVisible();
    if (old && visible && rootAppeared_)
        old->viewWillDisappear(false);
    root_ = std::move(root);
    if (old && old->isViewLoaded())
        if (QWidget* w = old->view()->widget()) {
            screen_->layout()->removeWidget(w);
            w->hide();
            w->setParent(nullptr);
        }
    if (old && visible && rootAppeared_)
        old->viewDidDisappear(false);
    rootAppeared_ = false;
    if (!root_)
        return;
    if (visible)
        root_->viewWillAppear(false);
    if (QWidget* w = root_->view()->widget()) {
        screen_->layout()->addWidget(w);
        w->show();
    }
    if (visible) {
        root_->viewDidAppear(false);
        rootAppeared_ = true;
    }
}

void Window::makeKeyAndVisible() {
    gKeyWindow = this;
    const bool appearing = root_ && !rootAppeared_;
    if (appearing)
        root_->viewWillAppear(false);
    host_->show();
    host_->raise();
    host_->activateWindow();
    // The keyboard starts on the screen's list.
    if (root_ && root_->isViewLoaded())
        focusFirstTableOrControl(root_->view()->widget());
    if (appearing) {
        root_->viewDidAppear(false);
        rootAppeared_ = true;
    }
}

void Window::hostEvent(int event) {
    if (Application* app = Application::shared())
        app->handleLifecycleEvent(static_cast<LifecycleEvent>(event));
}

} // namespace platform::ui

#include "Window.moc"
