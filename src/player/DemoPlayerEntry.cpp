/*
 * Registers, once per process, an observer that turns each demo-feed post into a new player
 * screen: it builds a Feed from the post's title and url, marks it as user-typed so resolution
 * plays or reads the address as given, and pushes a FeedViewController on the delegate's
 * navigation stack.
 */
#include "player/DemoPlayerEntry.h"

#include "core/CorvaneAppDelegate.h"
#include "core/Feed.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "player/FeedViewController.h"

void installDemoPlayerEntry() {
    static bool installed = false;
    if (installed)
        return;
    // The static flag makes repeat calls do nothing, so one post opens one player, not one per
    // call; its address also serves as the observer identity.
    installed = true;
    platform::NotificationCenter::defaultCenter().addObserver(
        &installed, kOpenDemoFeedNotification, nullptr, [](const platform::Notification& n) {
            CorvaneAppDelegate* delegate = CorvaneAppDelegate::shared();
            // Without a delegate or navigation stack the post is dropped; nothing is kept for
            // later.
            if (!delegate || !delegate->navigationController)
                return;
            // A typed-in address: the player plays chost as it stands (or reads it as a playlist).
            auto feed = std::make_shared<Feed>();
            feed->setCdescr(n.value("title"));
            feed->setChost(n.value("url"));
            feed->setCport(std::string(FeedSourceMarker::User));
            auto player = std::make_shared<FeedViewController>();
            player->setFeed(feed);
            delegate->navigationController->pushViewController(player, true);
        });
}
