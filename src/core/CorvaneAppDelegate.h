#pragma once
// The application delegate: start-up, the life-cycle handlers, the engine-alert observer, and
// the state every screen shares (the one engine, the feed now playing, the favourites and
// recordings with their two open databases, the visibility flag).
//
// Threads: everything runs on the main thread, except that presentAlertWithTitle() is called
// on the engine's stream thread (it only copies the texts and queues a main-thread task), and
// uiIsVisible is also read on the engine's thread.
#include "platform/ui/ApplicationDelegate.h"

#include <atomic>
#include <memory>
#include <vector>

struct sqlite3;
class StreamEngine;
class Feed;
class Fave;
class Bookmark;

namespace platform {
struct Notification;
namespace ui {
class Window;
class NavigationController;
class ViewController;
} // namespace ui
} // namespace platform

class CorvaneAppDelegate : public platform::ui::ApplicationDelegate {
public:
    CorvaneAppDelegate();
    ~CorvaneAppDelegate() override;

    // The delegate of the running application (set by the constructor, cleared by the destructor).
    static CorvaneAppDelegate* shared();

    // Outlets, made by the main interface function.
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<platform::ui::NavigationController> navigationController;
    std::shared_ptr<platform::ui::ViewController> rootViewController;

    std::vector<std::shared_ptr<Fave>> faves;          // ascending position
    std::vector<std::shared_ptr<Bookmark>> bookmarks;  // newest first
    std::shared_ptr<StreamEngine> streamer;            // none at launch; only the player sets it
    std::shared_ptr<Feed> feed;                        // the feed now playing; only the player sets it
    std::atomic<bool> uiIsVisible{false};

    sqlite3* database = nullptr;  // favourites, open for the application's life
    sqlite3* database2 = nullptr; // recordings, open for the application's life

    // Life cycle (CorvaneAppDelegate.cpp).
    bool didFinishLaunchingWithOptions(platform::ui::Application& application) override;
    void applicationWillResignActive(platform::ui::Application& application) override;
    void applicationDidEnterBackground(platform::ui::Application& application) override;
    void applicationWillEnterForeground(platform::ui::Application& application) override;
    void applicationDidBecomeActive(platform::ui::Application& application) override;
    void applicationWillTerminate(platform::ui::Application& application) override;
    // Observer of the engine's alert notification; runs on the posting (engine) thread.
    void presentAlertWithTitle(const platform::Notification& notification);

    // Favourites (CorvaneAppDelegateStores.cpp).
    void createEditableCopyOfDatabaseIfNeeded();
    void initializeDatabase();
    std::shared_ptr<Fave> addFave();
    void removeFave(const std::shared_ptr<Fave>& fave);
    void moveFaveFromOriginal(int from, int toNew);

    // Recordings (CorvaneAppDelegateStores.cpp).
    void createEditableCopyOfDatabaseIfNeeded2();
    void initializeDatabase2();
    std::shared_ptr<Bookmark> addRec();
    void removeRec(const std::shared_ptr<Bookmark>& bookmark);
    void moveRecFromOriginal(int from, int toNew);
};
