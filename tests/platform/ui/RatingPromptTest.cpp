/*
 * Checks the rating question that RatingPrompt::shared() raises as an alert after a counted number
 * of launches and returns to the foreground. The question appears once the count reaches
 * kUsesBeforePrompt and stays a single alert while it is shown. A No answer is stored in the user
 * defaults, so the question does not come back. Each test gets a fresh settings file in its own
 * temporary folder, so counts and answers do not carry over between tests.
 */
#include "platform/ui/RatingPrompt.h"

#include "platform/foundation/UserDefaults.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform::ui;

namespace {
class RatingPromptTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Points the standard user defaults at a file in this test's temporary folder, so the use
        // count and any stored answer start from nothing.
        platform::UserDefaults::resetStandard(dir.filePath("corvane.conf").toStdString());
    }
    void TearDown() override {
        // Any alert a test left open is dismissed with Remind Later before the defaults are reset,
        // so the next test starts with no question on screen.
        for (auto& alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(RatingPrompt::RemindLater, false);
        platform::UserDefaults::resetStandard();
    }
    // Uses the program n times (a launch, then returns to the foreground).
    static void use(int n, bool canPrompt = true) {
        // Only the first of the n uses is a launch; the rest are returns to the foreground, each
        // passing canPrompt on.
        auto prompt = RatingPrompt::shared();
        for (int i = 0; i < n; ++i)
            i == 0 ? prompt->appLaunched(canPrompt) : prompt->appEnteredForeground(canPrompt);
    }
    QTemporaryDir dir;
};
} // namespace

TEST_F(RatingPromptTest, AsksOnceAfterEnoughUsesAndRemembersNo) {
    // One use short of the threshold shows nothing: with a threshold of 10, nine uses leave the
    // screen empty and the tenth asks.
    use(RatingPrompt::kUsesBeforePrompt - 1);
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    use(1);
    auto alerts = AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->buttonTitles(),
              (std::vector<std::string>{"No, Thanks", "Rate Corvane", "Remind Me Later"}));
    use(3); // still one question on screen
    EXPECT_EQ(AlertView::visibleAlerts().size(), 1u);

    // No is stored under ratingDeclined, so even twice the threshold of further uses raises no new
    // question.
    alerts[0]->dismissWithClickedButtonIndex(RatingPrompt::NoThanks, false);
    use(RatingPrompt::kUsesBeforePrompt * 2);
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey("ratingDeclined"));
}

TEST_F(RatingPromptTest, NeverAsksWhenNotAllowedAndLaterStartsCountingAgain) {
    // Uses made while asking is not allowed still count, so the very next allowed use asks at
    // once.
    use(RatingPrompt::kUsesBeforePrompt, false);
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    use(1);
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
    // Remind Later starts the count again, so a full threshold of uses must pass before the
    // question shows a second time.
    AlertView::visibleAlerts()[0]->dismissWithClickedButtonIndex(RatingPrompt::RemindLater, false);
    use(RatingPrompt::kUsesBeforePrompt - 1);
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    use(1);
    EXPECT_EQ(AlertView::visibleAlerts().size(), 1u);
}
