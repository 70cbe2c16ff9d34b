#pragma once
// Asks the user, once, whether they would rate the program, after it has been used a while.
//
// Every launch and every return to the foreground counts as a use (kept in the settings, so
// it survives restarts). At the kUsesBeforePrompt-th use, when showing is allowed, a
// non-blocking alert asks: "No, Thanks" (remembered: never asked again), "Rate Corvane"
// (remembered; opens the setting "ratingURL" when it holds an address) or "Remind Me Later"
// (counting starts again). Nothing is requested from any network.
//
// Settings: "ratingUses" (count), "ratingDeclined", "ratingDone" (booleans), "ratingURL".
// Main thread only.
#include "platform/ui/AlertView.h"

#include <memory>
#include <string>

namespace platform::ui {

class RatingPrompt : public AlertViewDelegate, public std::enable_shared_from_this<RatingPrompt> {
public:
    static std::shared_ptr<RatingPrompt> shared();

    static constexpr int kUsesBeforePrompt = 10;
    enum Button { NoThanks = 0, RateNow = 1, RemindLater = 2 };

    void setAppId(const std::string& storeIdentifier) { appId_ = storeIdentifier; }
    const std::string& appId() const { return appId_; }

    void appLaunched(bool canPromptForRating);
    void appEnteredForeground(bool canPromptForRating);

    int launchCount() const { return launches_; }
    int foregroundCount() const { return foregrounds_; }

    void clickedButtonAtIndex(AlertView& alertView, int buttonIndex) override;

private:
    void countUse(bool canPrompt);

    std::string appId_;
    int launches_ = 0;
    int foregrounds_ = 0;
    std::weak_ptr<AlertView> shown_;
};

} // namespace platform::ui
