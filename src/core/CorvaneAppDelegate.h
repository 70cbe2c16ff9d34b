#pragma once
// The application delegate: start-up, the life-cycle handlers, the engine-alert observer, and
// the state every screen shares (the one engine, the feed now playing, the favourites and
// recordings with their two open databases, the visibility flag).
//
// Threads: everything runs on the main thread, except that presentAlertWithTitle() is called
// on the engine's stream thread (it only copies the texts and queues a main-thread task), and
// uiIsVisible is also read on the engine's thread.
#include "core/StoreStatement.h"
#include "platform/ui/ApplicationDelegate.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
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

// Posted by applicationWillTerminate (main thread, the delegate as object) before the stream is
// stopped and the stores' rows are written back: a screen saves what it still holds, as leaving
// it would, and lets go of what holds it (timers, the stream).
inline constexpr const char* kApplicationWillTerminateNotification = "CorvaneApplicationWillTerminate";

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
    // The end of the program, in this order: visibility off and no more engine alerts;
    // kApplicationWillTerminateNotification; the stream stopped and every stream thread joined;
    // changed favourites and recordings written back.
    void applicationWillTerminate(platform::ui::Application& application) override;
    // After the main loop has ended: the window, the navigation stack and its screens (and with
    // them every web page and view) are released, so that they are gone before the web engine's
    // profile and the application object. main() calls it; the stores close after it, with the
    // delegate.
    void releaseInterface();
    // Observer of the engine's alert notification; runs on the posting (engine) thread.
    void presentAlertWithTitle(const platform::Notification& notification);

    // Favourites (CorvaneAppDelegateStores.cpp).
    //
    // Every change to a store is one transaction: a failure (or the program killed half-way)
    // leaves the file as it was, the lists are put back as they were, and the failure is answered
    // for the caller to show (presentStoreFailure). A store found damaged, or whose tables are
    // not the program's, is never written. A store that another program held past the busy
    // time-out while it loaded is not loaded whole: no change to it is made from the part that was
    // read (positions would collide with the rows not read); it is read again first (below).
    using FaveFill = std::function<void(Fave&)>;
    using BookmarkFill = std::function<void(Bookmark&)>;

    void createEditableCopyOfDatabaseIfNeeded();
    void initializeDatabase();
    // Inserts a default row, appends its object to faves, lets fill give it its fields (and
    // position; the new favourite is counted) and writes it: all or nothing. Answers the new
    // favourite, or nullptr with the failure filled in.
    // A store not loaded whole is read again first, inside the same transaction, so that the
    // position counts every row.
    std::shared_ptr<Fave> addFave(const FaveFill& fill = {}, store::Failure* failure = nullptr);
    // Changes a favourite of faves in place (same row, same position): change sets its fields,
    // then the row is written. On failure the favourite is put back as it was.
    store::Failure updateFave(const std::shared_ptr<Fave>& fave, const FaveFill& change);
    // Deletes the favourite's row (when it is in faves) and renumbers the rest 1..n in list order.
    store::Failure removeFave(const std::shared_ptr<Fave>& fave);
    // Moves a favourite inside faves and renumbers every favourite 1..n in the new order. Both
    // indices must be rows of the list.
    store::Failure moveFaveFromOriginal(int from, int toNew);

    // Recordings (CorvaneAppDelegateStores.cpp).
    void createEditableCopyOfDatabaseIfNeeded2();
    void initializeDatabase2();
    // Inserts a default row, puts its object first in bookmarks, lets fill give it its audio,
    // address, name and position (the new recording is counted) and writes it: all or nothing.
    std::shared_ptr<Bookmark> addRec(const BookmarkFill& fill = {}, store::Failure* failure = nullptr);
    // Deletes the recording's row (when it is in bookmarks) and renumbers the rest n..1.
    store::Failure removeRec(const std::shared_ptr<Bookmark>& bookmark);
    void moveRecFromOriginal(int from, int toNew);

    // Why a store cannot be changed in this run (damaged, or not the program's tables), found
    // when it was loaded; none when it is fine. The user is told once the window shows. Kind Busy:
    // another program held the file past the busy time-out, so the list was not loaded whole;
    // removes and moves are refused until it has been read again.
    store::Failure favesProblem;
    store::Failure bookmarksProblem;

    // Reads again, without waiting, each store whose load met a busy file; a list read whole
    // replaces the part that was read. Answers whether a list was replaced. Called when the lists
    // show again (the menu appearing).
    bool loadAgainIfIncomplete();

    // Tells the user that a store change failed: an alert with the title and the failure's
    // plain words while the window is in front, a desktop notification otherwise.
    void presentStoreFailure(const std::string& title, const store::Failure& failure);
};
