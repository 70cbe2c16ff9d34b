/*
 * Tests of AlertView, driven through a Recorder delegate that stores each click. They check that
 * show() returns at once and the alert stays listed in visibleAlerts after the caller drops its
 * handle, that dismissing reports tag, index and button title to the delegate exactly once, that
 * the dialog is wider than its title and offers only a close button, and that an alert whose
 * delegate has been released still leaves the list when dismissed.
 */
#include "platform/ui/AlertView.h"
#include "platform/ui/Window.h"

#include "platform/foundation/MainQueue.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <gtest/gtest.h>

using namespace platform::ui;

namespace {
// Reads the title back from the alert at click time, so each test also checks that the index maps
// to the expected button.
class Recorder : public AlertViewDelegate {
public:
    void clickedButtonAtIndex(AlertView& alert, int index) override {
        clicks.push_back({alert.tag(), index, alert.buttonTitleAtIndex(index)});
    }
    struct Click {
        int tag;
        int index;
        std::string title;
    };
    std::vector<Click> clicks;
};
} // namespace

TEST(AlertView, ShowsWithoutBlockingAndReportsTheClickWithItsTag) {
    Window window;
    window.makeKeyAndVisible();
    auto delegate = std::make_shared<Recorder>();
    {
        // The handle is dropped at the closing brace, so the checks below reach the alert only
        // through visibleAlerts. The cancel title takes index 0 and the other titles follow, which
        // makes index 2 "Report".
        auto alert = AlertView::create("Stream error", "The stream could not be opened.", delegate, "Cancel",
                                       {"Retry", "Report"});
        alert->setTag(7);
        alert->show(); // returns at once
    }
    auto shown = AlertView::visibleAlerts();
    ASSERT_EQ(shown.size(), 1u); // kept alive while on screen
    EXPECT_EQ(shown[0]->title(), "Stream error");
    EXPECT_EQ(shown[0]->message(), "The stream could not be opened.");
    EXPECT_EQ(shown[0]->buttonTitles(), (std::vector<std::string>{"Cancel", "Retry", "Report"}));
    EXPECT_EQ(shown[0]->cancelButtonIndex(), 0);

    // shown[0] still holds the alert, so it can be reached here and again after it leaves
    // visibleAlerts.
    shown[0]->dismissWithClickedButtonIndex(2, false);
    ASSERT_EQ(delegate->clicks.size(), 1u);
    EXPECT_EQ(delegate->clicks[0].tag, 7);
    EXPECT_EQ(delegate->clicks[0].index, 2);
    EXPECT_EQ(delegate->clicks[0].title, "Report");
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    shown[0]->dismissWithClickedButtonIndex(0, false); // a second click is ignored
    EXPECT_EQ(delegate->clicks.size(), 1u);
}

// Sized to its title, which the desktop would otherwise cut, and only closable.
TEST(AlertView, IsAsWideAsItsTitleAndHasNoMinimiseOrMaximise) {
    Window window;
    window.makeKeyAndVisible();
    const std::string title = "Station Could Not Be Found In The Directory";
    // An empty delegate and only a cancel title: one button at index 0.
    auto alert = AlertView::create(title, "Gone.", {}, "OK");
    alert->show();
    // Found as a child of the window's widget, so the box is parented to the key window.
    auto* box = window.widget()->findChild<QMessageBox*>();
    ASSERT_TRUE(box);
    // The box may become visible only after show() returns, so the main loop runs for up to 10
    // seconds.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return box->isVisible(); }, 10.0));
    const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
    // Measured in the title-bar font. If the title measures 300 pixels, the box must be wider than
    // 360.
    EXPECT_GT(box->width(), metrics.horizontalAdvance(QString::fromStdString(title)) + 60);
    const Qt::WindowFlags flags = box->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    alert->dismissWithClickedButtonIndex(0, false);
}

TEST(AlertView, DelegateThatIsGoneIsNotCalled) {
    auto delegate = std::make_shared<Recorder>();
    auto alert = AlertView::create("Title", "Message", delegate, "OK");
    alert->show();
    // The only shared_ptr to the delegate is released before the click, so the dismissal must not
    // reach it; the alert still has to leave the list.
    delegate.reset();
    alert->dismissWithClickedButtonIndex(0, false);
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
}
