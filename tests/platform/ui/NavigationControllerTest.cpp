/*
 * Tests the navigation controller's life-cycle calls, slides, input during and after slides, and
 * its bar contents, plus Window sizing, plain-text display and basic View properties. Screen
 * writes each life-cycle call into the fixture's shared log, so a test compares the exact order of
 * calls. The fixture shows Root under a navigation controller in a window, then clears the log so
 * each test sees only its own pushes and pops. Animated steps are followed by waitForTransition
 * before the rest of the log is read. click and pressKey deliver input as events rather than
 * calling handlers.
 */
#include "platform/ui/NavigationController.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/dialogs/ActionSheet.h"

#include "platform/foundation/MainQueue.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QApplication>
#include <QMouseEvent>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::ui;

namespace {

// Writes every life-cycle call into a shared log as "name.call" ("+m" when the controller
// says it is moving from its parent at that moment).
class Screen : public ViewController {
public:
    // Holds the log by reference, so the log must outlive every Screen that writes to it.
    Screen(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {
        setTitle(name_);
    }
    void viewDidLoad() override { note("load"); }
    void viewWillAppear(bool a) override { note(a ? "willAppear(a)" : "willAppear"); }
    void viewDidAppear(bool a) override { note(a ? "didAppear(a)" : "didAppear"); }
    void viewWillDisappear(bool a) override { note(a ? "willDisappear(a)" : "willDisappear"); }
    void viewDidDisappear(bool a) override { note(a ? "didDisappear(a)" : "didDisappear"); }

private:
    void note(const std::string& call) {
        // "+m" marks calls made while the controller reports that it is leaving its parent. Only
        // pops should produce it.
        log_.push_back(name_ + "." + call + (isMovingFromParentViewController() ? "+m" : ""));
    }
    std::string name_;
    std::vector<std::string>& log_;
};

class NavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::make_shared<Screen>("Root", log);
        nav = std::make_shared<NavigationController>(root);
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
        // Clearing after makeKeyAndVisible drops Root's own load and appear calls from every
        // test's log.
        log.clear();
    }
    void waitForTransition() {
        // Waits for up to 10 seconds for the running slide to end.
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return !nav->isTransitioning(); }, 10.0));
    }
    // Declared first, so it is destroyed last, after root and nav that write into it.
    std::vector<std::string> log;
    std::shared_ptr<Screen> root;
    std::shared_ptr<NavigationController> nav;
    // Declared last, so it is destroyed first, before the controllers it shows.
    Window window;
};

using Log = std::vector<std::string>;

} // namespace

TEST_F(NavigationTest, PushAndPopWithoutAnimationCallInOrder) {
    auto second = std::make_shared<Screen>("Second", log);
    nav->pushViewController(second, false);
    // Without animation, every call happens inside push: load, the old top's will, the new top's
    // will, then the old top's did and the new top's did.
    EXPECT_EQ(log, (Log{"Second.load", "Root.willDisappear", "Second.willAppear", "Root.didDisappear",
                        "Second.didAppear"}));
    EXPECT_EQ(nav->topViewController(), second);
    EXPECT_EQ(second->navigationController(), nav.get());

    log.clear();
    // Pop returns the controller it removed, and only that one's calls carry "+m".
    EXPECT_EQ(nav->popViewControllerAnimated(false), second);
    EXPECT_EQ(log,
              (Log{"Second.willDisappear+m", "Root.willAppear", "Second.didDisappear+m", "Root.didAppear"}));
    // The moving flag holds only while the pop's calls run, and is cleared once pop returns.
    EXPECT_FALSE(second->isMovingFromParentViewController());
    EXPECT_EQ(second->navigationController(), nullptr);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // With only the root left, pop returns null and removes nothing.
    EXPECT_EQ(nav->popViewControllerAnimated(false), nullptr); // the root stays
}

TEST_F(NavigationTest, AnimatedTransitionsCallDidOnlyWhenTheSlideEnds) {
    auto second = std::make_shared<Screen>("Second", log);
    nav->pushViewController(second, true);
    // An animated push makes only the load and will calls at once. The did calls wait for the
    // slide to end.
    EXPECT_EQ(log, (Log{"Second.load", "Root.willDisappear(a)", "Second.willAppear(a)"}));
    waitForTransition();
    EXPECT_EQ(log, (Log{"Second.load", "Root.willDisappear(a)", "Second.willAppear(a)",
                        "Root.didDisappear(a)", "Second.didAppear(a)"}));
    // Once the slide ends, the new page rests at the origin.
    EXPECT_EQ(second->view()->widget()->pos(), QPoint(0, 0));

    log.clear();
    nav->popViewControllerAnimated(true);
    EXPECT_EQ(log, (Log{"Second.willDisappear(a)+m", "Root.willAppear(a)"}));
    waitForTransition();
    EXPECT_EQ(log, (Log{"Second.willDisappear(a)+m", "Root.willAppear(a)", "Second.didDisappear(a)+m",
                        "Root.didAppear(a)"}));
}

TEST_F(NavigationTest, PushDuringASlideCompletesTheRunningOneFirst) {
    auto second = std::make_shared<Screen>("Second", log);
    auto third = std::make_shared<Screen>("Third", log);
    nav->pushViewController(second, true);
    nav->pushViewController(third, true);
    waitForTransition();
    // The second push first finishes the running slide, with Root's and Second's did calls, before
    // Third is loaded.
    EXPECT_EQ(log,
              (Log{"Second.load", "Root.willDisappear(a)", "Second.willAppear(a)", "Root.didDisappear(a)",
                   "Second.didAppear(a)", "Third.load", "Second.willDisappear(a)", "Third.willAppear(a)",
                   "Second.didDisappear(a)", "Third.didAppear(a)"}));
}

// A click as the desktop delivers it: press and release at the widget's centre.
void click(QWidget* w) {
    // The centre is in the widget's own coordinates. mapToGlobal gives the matching screen
    // position.
    const QPointF at = QRectF(w->rect()).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, w->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers at once to this widget, so the click lands even while the slide is
        // running.
        QApplication::sendEvent(w, &event);
    }
}

TEST_F(NavigationTest, ClicksDuringASlideAreDroppedNotQueued) {
    int adds = 0;
    auto second = std::make_shared<Screen>("Second", log);
    second->navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>("Add", [&] { ++adds; }));
    nav->pushViewController(second, true);
    QPushButton* add = nullptr;
    for (auto* b : window.widget()->findChildren<QPushButton*>())
        if (b->text() == "Add")
            add = b;
    ASSERT_TRUE(add);
    click(add);
    waitForTransition();
    // Runs the event loop for 0.1 s with a condition that never holds, letting any queued click
    // arrive. adds staying 0 shows the click during the slide was dropped.
    platform::runMainLoopUntil([] { return false; }, 0.1);
    EXPECT_EQ(adds, 0);
    click(add);
    // The same click once the slide is over does reach the button.
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return adds == 1; }, 10.0));
}

// A screen that is one list of three rows.
class ListScreen : public TableViewController {
public:
    void viewDidLoad() override {
        // The table keeps a pointer to this screen as its data source.
        tableView().setDataSource(this);
        tableView().reloadData();
    }
    ~ListScreen() override {
        // Clears that pointer before the screen goes, so the table is not left pointing at a
        // destroyed object.
        if (isViewLoaded())
            tableView().setDataSource(nullptr);
    }
    int numberOfRowsInSection(TableView&, int) override { return 3; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) override {
        return std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Row");
    }
};

// A key as the desktop delivers it to the focused widget (shortcuts first).
void pressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The key goes to whichever widget has focus. The ASSERT stops the helper when nothing does.
    QWidget* target = QApplication::focusWidget();
    ASSERT_TRUE(target);
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

TEST_F(NavigationTest, AfterASlideTheNewListHasTheKeyboardAndEscapeOrAltLeftGoBack) {
    // Keyboard focus exists only in the active window, so the window must be active before the
    // keys are sent.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return window.widget()->isActiveWindow(); }, 10.0));
    // The same steps run for Escape and then for Alt+Left. Each round pushes a fresh list and must
    // end back at Root.
    for (auto keys : {std::pair<int, Qt::KeyboardModifiers>{Qt::Key_Escape, Qt::NoModifier},
                      std::pair<int, Qt::KeyboardModifiers>{Qt::Key_Left, Qt::AltModifier}}) {
        auto list = std::make_shared<ListScreen>();
        nav->pushViewController(list, true);
        waitForTransition();
        // After the slide, the new list has focus on row 0 of section 0.
        EXPECT_EQ(list->tableView().indexPathForFocusedRow(), (IndexPath{0, 0}));
        pressKey(keys.first, keys.second);
        waitForTransition();
        EXPECT_EQ(nav->topViewController(), root);
    }
}

// The window has the main screen's size whatever its pages ask for; made smaller by the
// desktop, it scrolls.
TEST(WindowTest, KeepsTheScreensSizeAndScrollsWhenMadeSmaller) {
    auto wide = std::make_shared<ViewController>();
    Window window;
    window.setRootViewController(wide);
    auto page = std::make_shared<Label>("A page that asks to be far wider than any phone");
    page->widget()->setMinimumWidth(700);
    wide->view()->addSubview(page);
    window.makeKeyAndVisible();
    platform::runMainLoopUntil([] { return false; }, 0.1);
    // The window stays 320x568 although the page asks for a minimum width of 700.
    EXPECT_EQ(window.widget()->size(), QSize(320, 568));
    EXPECT_EQ(wide->view()->widget()->size(), QSize(320, 568));
    // Asking for a larger size is refused.
    window.widget()->resize(1000, 1000); // larger: refused
    EXPECT_EQ(window.widget()->size(), QSize(320, 568));
    window.widget()->resize(320, 300);
    platform::runMainLoopUntil([] { return false; }, 0.1);
    // The page keeps its full size when the window shrinks. The scroll area's range must cover at
    // least the 268 pixels now hidden.
    EXPECT_EQ(wide->view()->widget()->size(), QSize(320, 568));
    auto* frame = window.widget()->findChild<QScrollArea*>();
    ASSERT_TRUE(frame);
    EXPECT_GE(frame->verticalScrollBar()->maximum(), 568 - 300);
}

TEST_F(NavigationTest, PopToRootCallsOnlyTheVisibleTop) {
    auto second = std::make_shared<Screen>("Second", log);
    auto third = std::make_shared<Screen>("Third", log);
    nav->pushViewController(second, false);
    nav->pushViewController(third, false);
    log.clear();
    auto popped = nav->popToRootViewControllerAnimated(false);
    // Every controller above the root is returned, from the bottom of the stack to the top.
    EXPECT_EQ(popped, (std::vector<std::shared_ptr<ViewController>>{second, third}));
    // Only Third, the visible top, gets calls. Second leaves silently, though it is unlinked as
    // well.
    EXPECT_EQ(log,
              (Log{"Third.willDisappear+m", "Root.willAppear", "Third.didDisappear+m", "Root.didAppear"}));
    EXPECT_EQ(second->navigationController(), nullptr);
    EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(NavigationTest, BarShowsTitleBackButtonAndItems) {
    EXPECT_EQ(nav->navigationBarTitle(), "Root");
    // With only the root on the stack, there is nothing to go back to.
    EXPECT_FALSE(nav->isBackButtonVisible());

    auto second = std::make_shared<Screen>("Second", log);
    nav->pushViewController(second, false);
    EXPECT_EQ(nav->backButtonTitle(), "Root");
    root->setTitle("");
    // When the screen below has an empty title, the back button reads "Back".
    EXPECT_EQ(nav->backButtonTitle(), "Back");

    int taps = 0;
    second->navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>("Add", [&] { ++taps; }));
    EXPECT_EQ(nav->rightButtonTitle(), "Add");
    nav->tapRightButton();
    EXPECT_EQ(taps, 1);

    // The bar's widgets expose the same texts to screen readers.
    std::vector<std::string> names;
    // Only visible buttons are read, in findChildren order. The hidden left-item slot therefore
    // does not appear.
    for (auto* button : nav->view()->widget()->findChildren<QPushButton*>())
        if (button->isVisible())
            names.push_back(
                QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name).toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"Back", "Add"}));

    // A left button takes the back button's place.
    second->navigationItem().setLeftBarButtonItem(std::make_shared<BarButtonItem>("Swap", [] {}));
    EXPECT_FALSE(nav->isBackButtonVisible());
    EXPECT_EQ(nav->leftButtonTitle(), "Swap");

    // Clearing the left item brings the back button back. Tapping it pops with a slide that must
    // be awaited.
    second->navigationItem().setLeftBarButtonItem(nullptr);
    nav->tapBackButton();
    waitForTransition();
    EXPECT_EQ(nav->topViewController(), root);
}

// Names from feeds, stations, stores and pages reach labels, titles, sheets and alerts: each is
// shown exactly as it is written, never read as markup (whose <img> would make Qt read a file).
TEST_F(NavigationTest, OutsideTextsAreShownAsTheyAreWrittenEverywhere) {
    // Bold markup, an entity and an <img> pointing at a file that does not exist.
    const std::string markup = "<b>Fire</b> &amp; <img src=\"/nonexistent/picture.png\">";
    auto second = std::make_shared<Screen>(markup, log);
    nav->pushViewController(second, false);
    auto label = std::make_shared<Label>(markup);
    second->view()->addSubview(label);
    AlertView::create(markup, "<strong jscontent=\"failedUrl\"></strong> " + markup, {}, "OK")->show();
    ActionSheet::create(markup, {}, "Cancel", {"One"})->showInView(*second->view());

    int seen = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (QLabel* l : top->findChildren<QLabel*>()) {
            // Picks out each label whose text holds the markup literally, and requires each one to
            // be plain text.
            if (!l->text().contains(QString::fromStdString(markup)))
                continue;
            ++seen;
            EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
        }
    }
    // The comment counts five places that must show the markup. Further matching labels only raise
    // the count.
    EXPECT_GE(seen, 5); // the bar's title, the label, the alert's title and message, the sheet's title
    // Laid out as the literal text, not as a bold word and a picture.
    auto* shown = static_cast<QLabel*>(label->widget());
    // A label laid out as literal characters is at least as wide as the advance of all those
    // characters.
    EXPECT_GE(shown->sizeHint().width(), shown->fontMetrics().horizontalAdvance(shown->text()));

    // Closes the sheets and alerts without animation, so none stays open for the tests after this
    // one.
    for (const auto& sheet : ActionSheet::visibleSheets())
        sheet->dismissWithClickedButtonIndex(1, false);
    for (const auto& alert : AlertView::visibleAlerts())
        alert->dismissWithClickedButtonIndex(0, false);
}

TEST(ViewTest, FrameAlphaHiddenAndAccessibleLabel) {
    auto view = std::make_shared<View>();
    auto label = std::make_shared<Label>("Streaming LIVE");
    view->addSubview(label);
    label->setFrame({10, 20, 200, 30});
    label->setAlpha(0.25);
    label->setHidden(true);
    // Frame, alpha and hidden read back exactly as they were set.
    EXPECT_EQ(label->frame(), (Rect{10, 20, 200, 30}));
    EXPECT_DOUBLE_EQ(label->alpha(), 0.25);
    EXPECT_TRUE(label->isHidden());
    EXPECT_EQ(label->superview(), view.get());
    // The label's text is also its accessible name.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(label->widget())->text(QAccessible::Name).toStdString(),
              "Streaming LIVE");
    label->removeFromSuperview();
    // Removing the only subview leaves the parent's list empty.
    EXPECT_TRUE(view->subviews().empty());
}
