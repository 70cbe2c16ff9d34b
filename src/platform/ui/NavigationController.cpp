/*
 * Runs a stack of view controllers under a navigation bar. loadView builds a host widget that
 * holds the bar and a ContentArea, in which each child's widget is stacked. A push or pop first
 * settles any running transition and updates stack_ and the bar. When on screen, it then makes the
 * will-calls, shows the incoming widget, and stores the did-calls in pendingFinish_, which
 * finishTransition runs when the slide ends or when it is cut short. onScreen_, set by the
 * controller's own appearance calls, decides whether a change is silent or animated and announced.
 */
#include "platform/ui/NavigationController.h"

#include "platform/foundation/UserInputBlocker.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewWidget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QShortcut>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QWidget>

namespace platform::ui {

namespace {

// Keeps every child view as large as the content area; their x position is left alone so
// that a slide can move them.
class ContentArea : public ViewWidget {
protected:
    // Only the size is forced here; x stays free, so a widget that is mid-slide keeps its offset
    // while the area resizes.
    void resizeEvent(QResizeEvent* event) override {
        ViewWidget::resizeEvent(event);
        for (QObject* child : children())
            if (auto* w = qobject_cast<QWidget*>(child))
                w->resize(size());
    }
};

std::string titleOrBack(const std::shared_ptr<ViewController>& vc) {
    return vc->title().empty() ? std::string("Back") : vc->title();
}

} // namespace

// The view is not loaded yet, so this push only fills the stack; updateNavigationBar returns
// because there is no bar yet.
NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
    if (root)
        pushViewController(std::move(root), false);
}

NavigationController::~NavigationController() {
    // Stopping the slide here does not run pendingFinish_, so no appearance call reaches a
    // half-destroyed controller.
    if (animation_)
        animation_->stop();
    slideInput_.reset();
    // Children may outlive this controller, so their back pointers are cleared and none is left
    // pointing at freed memory.
    for (auto& vc : stack_)
        vc->navigationController_ = nullptr;
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

void NavigationController::loadView() {
    auto* host = new ViewWidget;
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new ViewWidget;
    bar->setObjectName("navigationBar");
    bar->setAccessibleName("Navigation bar");
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 4, 6, 4);
    backButton_ = new QPushButton;
    leftButton_ = new QPushButton;
    rightButton_ = new QPushButton;
    titleLabel_ = new QLabel;
    titleLabel_->setTextFormat(Qt::PlainText); // screens are titled with names from lists
    titleLabel_->setAlignment(Qt::AlignCenter);
    QFont bold = titleLabel_->font();
    bold.setBold(true);
    titleLabel_->setFont(bold);
    row->addWidget(backButton_);
    row->addWidget(leftButton_);
    row->addWidget(titleLabel_, 1);
    row->addWidget(rightButton_);
    // host is the context of these connections, so they are dropped when the host widget is
    // destroyed.
    QObject::connect(backButton_, &QPushButton::clicked, host, [this] { tapBackButton(); });
    QObject::connect(leftButton_, &QPushButton::clicked, host, [this] { tapLeftButton(); });
    QObject::connect(rightButton_, &QPushButton::clicked, host, [this] { tapRightButton(); });
    // Back from the keyboard, as the desktop's browsers and file managers go back.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_Left)}) {
        auto* shortcut = new QShortcut(keys, host);
        // With this context, the keys go back only while the focus is inside this controller's
        // widget tree.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, host, [this] { tapBackButton(); });
    }

    content_ = new ContentArea;
    column->addWidget(bar);
    column->addWidget(content_, 1);
    setView(std::make_shared<View>(host));

    // Controllers pushed before loading are placed now. Only the top one is given to the content
    // area.
    if (auto top = topViewController())
        showChildView(top);
    updateNavigationBar();
}

void NavigationController::showChildView(const std::shared_ptr<ViewController>& vc) {
    if (!content_)
        return;
    QWidget* w = vc->view()->widget();
    if (!w)
        return;
    // Reparenting into the content area, filling it and raising it puts this widget over every
    // other child.
    w->setParent(content_);
    w->setGeometry(content_->rect());
    w->show();
    w->raise();
}

void NavigationController::hideChildView(const std::shared_ptr<ViewController>& vc) {
    // An unloaded view is skipped, so hiding never forces a view to load.
    if (!vc->isViewLoaded())
        return;
    if (QWidget* w = vc->view()->widget()) {
        w->hide();
        // The widget is returned to x 0, so a later show does not keep the offset left by a slide.
        w->move(0, 0);
    }
}

// Without animation, the widget jumps to toX and the did-calls run at once. With animation, on a
// 400-wide area, a push moves the widget from x 400 to 0 over 250 ms.
void NavigationController::slide(QWidget* moving, int fromX, int toX, bool animated) {
    if (!animated || !moving) {
        if (moving)
            moving->move(toX, 0);
        finishTransition();
        return;
    }
    moving->move(fromX, 0);
    // The animation is a child of the moving widget, and DeleteWhenStopped frees it when it ends.
    auto* animation = new QPropertyAnimation(moving, "pos", moving);
    animation->setDuration(kSlideMilliseconds);
    animation->setStartValue(QPoint(fromX, 0));
    animation->setEndValue(QPoint(toX, 0));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    QObject::connect(animation, &QPropertyAnimation::finished, animation, [this] { finishTransition(); });
    animation_ = animation;
    // The user's input stays blocked until finishTransition drops this blocker.
    slideInput_ = std::make_unique<UserInputBlocker>();
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void NavigationController::finishTransition() {
    // animation_ is cleared and finished is disconnected before stop(), so stopping cannot enter
    // this method again. A slide that is cut short is jumped to its end value first.
    if (animation_) {
        QPropertyAnimation* running = animation_;
        animation_ = nullptr;
        QObject::disconnect(running, &QPropertyAnimation::finished, nullptr, nullptr);
        if (running->state() == QAbstractAnimation::Running) {
            running->setCurrentTime(running->duration()); // land where the slide ends
            running->stop();                              // deletes it
        }
    }
    slideInput_.reset();
    // The callback is moved out and cleared before it runs, so a push or pop made from a did-call
    // finds no pending transition.
    auto finish = std::move(pendingFinish_);
    pendingFinish_ = nullptr;
    if (finish)
        finish();
}

void NavigationController::focusTopView() {
    auto top = topViewController();
    if (!top || !top->isViewLoaded() || !content_ || !content_->isVisible())
        return;
    // This sets the window's focus widget; it does not take the keyboard from another window.
    // A screen with nothing to press (a list that could not be loaded) gives it to the way back,
    // where it shows and is read, rather than to the screen's empty page.
    if (!focusFirstTableOrControl(top->view()->widget()) && backButton_ && backButton_->isVisible())
        backButton_->setFocus(Qt::OtherFocusReason);
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> vc, bool animated) {
    // A null controller, this controller itself, or one already on the stack is ignored.
    if (!vc || vc.get() == this)
        return;
    for (auto& existing : stack_)
        if (existing == vc)
            return; // a controller is on a stack at most once
    // The running transition is settled first, so from is the top that is actually on screen.
    finishTransition();

    auto from = topViewController();
    stack_.push_back(vc);
    vc->navigationController_ = this;
    updateNavigationBar();
    if (!isViewLoaded())
        return; // shown when the stack's view is built
    vc->view(); // loaded (viewDidLoad) before any appearance call

    // Off screen, or for the first controller, the widgets are swapped at once, without a slide or
    // appearance calls.
    if (!onScreen_ || !from) {
        showChildView(vc);
        if (from)
            hideChildView(from);
        return;
    }

    // movingToParent_ stays true from the will-call until the did-call.
    vc->movingToParent_ = true;
    from->viewWillDisappear(animated);
    vc->viewWillAppear(animated);
    showChildView(vc);
    pendingFinish_ = [this, from, vc, animated] {
        hideChildView(from);
        from->viewDidDisappear(animated);
        vc->viewDidAppear(animated);
        vc->movingToParent_ = false;
        focusTopView();
    };
    // The new screen slides in from the right edge to x 0 and covers the old one.
    slide(vc->view()->widget(), content_ ? content_->width() : 0, 0, animated);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    finishTransition();
    // The root is never popped.
    if (stack_.size() <= 1)
        return nullptr;
    auto popped = stack_.back();
    stack_.pop_back();
    auto to = stack_.back();
    updateNavigationBar();

    // Off screen the pop is silent, and the back pointer is cleared at once rather than after
    // viewDidDisappear.
    if (!isViewLoaded() || !onScreen_) {
        if (isViewLoaded()) {
            hideChildView(popped);
            showChildView(to);
        }
        popped->navigationController_ = nullptr;
        return popped;
    }

    popped->movingFromParent_ = true;
    popped->viewWillDisappear(animated);
    to->viewWillAppear(animated);
    showChildView(to);
    if (QWidget* w = popped->view()->widget())
        w->raise(); // the popped screen slides away over the one below
    pendingFinish_ = [this, popped, to, animated] {
        hideChildView(popped);
        popped->viewDidDisappear(animated);
        popped->movingFromParent_ = false;
        popped->navigationController_ = nullptr;
        to->viewDidAppear(animated);
        focusTopView();
    };
    // The popped screen slides from x 0 out past the right edge and uncovers the one below.
    slide(popped->view()->widget(), 0, content_ ? content_->width() : 0, animated);
    return popped;
}

std::vector<std::shared_ptr<ViewController>>
NavigationController::popToRootViewControllerAnimated(bool animated) {
    finishTransition();
    if (stack_.size() <= 1)
        return {};
    // The screens between the root and the top were never visible: they leave without calls.
    std::vector<std::shared_ptr<ViewController>> popped(stack_.begin() + 1, stack_.end());
    // With a stack of A, B, C, D, popped holds B, C and D. B and C are hidden and released here,
    // the stack becomes A, D, and the ordinary pop then takes D off with its calls and slide.
    for (size_t i = 0; i + 1 < popped.size(); ++i) {
        hideChildView(popped[i]);
        popped[i]->navigationController_ = nullptr;
    }
    stack_.erase(stack_.begin() + 1, stack_.end() - 1);
    popViewControllerAnimated(animated);
    return popped;
}

std::string NavigationController::navigationBarTitle() const {
    auto top = topViewController();
    return top ? top->title() : std::string();
}

bool NavigationController::isBackButtonVisible() const {
    auto top = topViewController();
    // A left bar button on the top controller takes the back button's place.
    return stack_.size() > 1 && top && !top->navigationItem().leftBarButtonItem();
}

std::string NavigationController::backButtonTitle() const {
    // stack_[size - 2] is the controller just below the top; the visibility check ensures it
    // exists.
    return isBackButtonVisible() ? titleOrBack(stack_[stack_.size() - 2]) : std::string();
}

std::string NavigationController::leftButtonTitle() const {
    auto top = topViewController();
    auto item = top ? top->navigationItem().leftBarButtonItem() : nullptr;
    return item ? item->title() : std::string();
}

std::string NavigationController::rightButtonTitle() const {
    auto top = topViewController();
    auto item = top ? top->navigationItem().rightBarButtonItem() : nullptr;
    return item ? item->title() : std::string();
}

void NavigationController::tapBackButton() {
    // The same check guards Escape and Alt+Left, so on the root or under a left button they do
    // nothing.
    if (isBackButtonVisible())
        popViewControllerAnimated(true);
}

void NavigationController::tapLeftButton() {
    auto top = topViewController();
    if (auto item = top ? top->navigationItem().leftBarButtonItem() : nullptr)
        item->trigger();
}

void NavigationController::tapRightButton() {
    auto top = topViewController();
    if (auto item = top ? top->navigationItem().rightBarButtonItem() : nullptr)
        item->trigger();
}

void NavigationController::updateNavigationBar() {
    // No bar exists before loadView, so the call does nothing until then.
    if (!titleLabel_)
        return;
    const QString title = QString::fromStdString(navigationBarTitle());
    titleLabel_->setText(title);
    titleLabel_->setAccessibleName(title);

    auto setButton = [](QPushButton* button, const std::string& text, bool visible, bool enabled) {
        const QString t = QString::fromStdString(text);
        button->setText(t);
        button->setAccessibleName(t);
        button->setEnabled(enabled);
        button->setVisible(visible);
    };
    auto top = topViewController();
    auto left = top ? top->navigationItem().leftBarButtonItem() : nullptr;
    auto right = top ? top->navigationItem().rightBarButtonItem() : nullptr;
    const std::string back = backButtonTitle();
    // The visible text gets an angle mark in front of the title, and the next line sets the
    // accessible name back to the bare title, so screen readers do not read the mark.
    setButton(backButton_, back.empty() ? back : "\u2039 " + back, isBackButtonVisible(), true);
    backButton_->setAccessibleName(QString::fromStdString(back));
    setButton(leftButton_, leftButtonTitle(), left != nullptr, left && left->isEnabled());
    setButton(rightButton_, rightButtonTitle(), right != nullptr, right && right->isEnabled());
}

void NavigationController::viewWillAppear(bool animated) {
    if (auto top = topViewController())
        top->viewWillAppear(animated);
}

void NavigationController::viewDidAppear(bool animated) {
    // onScreen_ is only set at did-appear, so pushes made before this point swap widgets silently.
    onScreen_ = true;
    if (auto top = topViewController())
        top->viewDidAppear(animated);
}

void NavigationController::viewWillDisappear(bool animated) {
    // The did-calls of a running slide come before the top controller's disappear calls.
    finishTransition();
    if (auto top = topViewController())
        top->viewWillDisappear(animated);
}

void NavigationController::viewDidDisappear(bool animated) {
    onScreen_ = false;
    if (auto top = topViewController())
        top->viewDidDisappear(animated);
}

} // namespace platform::ui
