#pragma once
// Notification centre: observers registered by name and sender object, posts delivered
// synchronously on the posting thread, in registration order.
//
// Threads: every member may be called from any thread. A post copies the matching
// registrations and calls them without holding the centre's lock, so a handler may post,
// add or remove observers. removeObserver() returns only when no other thread is still inside
// one of the removed handlers, so an observer may free itself right after removing itself
// (calling it from inside its own handler on the same thread is allowed too).
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

using UserInfo = std::map<std::string, std::string>;

struct Notification {
    std::string name;
    const void* object = nullptr; // the sender
    UserInfo userInfo;

    // The text under a key of userInfo, or the empty text.
    std::string value(const std::string& key) const;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // observer: identity of the registrant (any address, used for removal).
    // object: only posts from this sender reach the handler; nullptr means any sender.
    void addObserver(const void* observer, const std::string& name, const void* object, Handler handler);
    // Removes every registration of the observer.
    void removeObserver(const void* observer);
    // Removes the observer's registrations for one name; object nullptr matches any sender.
    void removeObserver(const void* observer, const std::string& name, const void* object);

    void post(const std::string& name, const void* object, const UserInfo& userInfo = {});

    size_t observerCount() const;

private:
    struct Entry {
        const void* observer;
        std::string name;
        const void* object;
        Handler handler;
        std::recursive_mutex callMutex; // held while the handler runs
        bool removed = false;           // guarded by callMutex
    };
    void retire(const std::vector<std::shared_ptr<Entry>>& entries);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_; // guarded by mutex_
};

} // namespace platform
