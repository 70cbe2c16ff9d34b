/*
 * Counts launches and returns to the foreground as uses in UserDefaults. At the threshold it shows
 * one rating alert whose delegate is this object, held weakly, and it stores the chosen button
 * back in the settings.
 */
#include "platform/ui/RatingPrompt.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"

namespace platform::ui {

std::shared_ptr<RatingPrompt> RatingPrompt::shared() {
    static std::shared_ptr<RatingPrompt> prompt = std::make_shared<RatingPrompt>();
    return prompt;
}

void RatingPrompt::appLaunched(bool canPromptForRating) {
    ++launches_;
    countUse(canPromptForRating);
}

void RatingPrompt::appEnteredForeground(bool canPromptForRating) {
    ++foregrounds_;
    countUse(canPromptForRating);
}

void RatingPrompt::countUse(bool canPrompt) {
    auto& defaults = UserDefaults::standard();
    // Once the user has declined or rated, uses are no longer counted.
    if (defaults.boolForKey("ratingDeclined") || defaults.boolForKey("ratingDone"))
        return;
    // The count is saved even when showing is not allowed. With kUsesBeforePrompt at 10, the tenth
    // use shows the alert, or the first allowed use after it does; an alert that is still alive
    // blocks a second one.
    const long long uses = defaults.integerForKey("ratingUses") + 1;
    defaults.setInteger("ratingUses", uses);
    if (!canPrompt || uses < kUsesBeforePrompt || shown_.lock())
        return;
    auto alert = AlertView::create("Rate Corvane",
                                   "If you enjoy listening with Corvane, would you take a moment to rate it? "
                                   "Thanks for your support!",
                                   weak_from_this(), "No, Thanks", {"Rate Corvane", "Remind Me Later"});
    shown_ = alert;
    alert->show();
}

void RatingPrompt::clickedButtonAtIndex(AlertView&, int buttonIndex) {
    auto& defaults = UserDefaults::standard();
    switch (buttonIndex) {
    case NoThanks:
        defaults.setBool("ratingDeclined", true);
        break;
    case RateNow: {
        defaults.setBool("ratingDone", true);
        const std::string url = defaults.stringForKey("ratingURL");
        if (!url.empty())
            if (Application* app = Application::shared())
                app->openURL(url);
        break;
    }
    default:
        // Remind Me Later, and any other index, resets the count to 0, so ten more uses pass
        // before the next prompt.
        defaults.setInteger("ratingUses", 0);
        break;
    }
    defaults.synchronize();
}

} // namespace platform::ui
