/*
 * Keeps observer registrations in one list under a mutex and delivers each post synchronously on
 * the posting thread. Each registration is a shared Entry. Post copies the matching entries under
 * the list lock, then calls them holding only each entry's own call mutex, so handlers may
 * re-enter the centre. Removal takes entries off the list, then retire marks them removed under
 * their call mutex, so a post that copied them earlier skips them.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace platform {

std::string Notification::value(const std::string& key) const {
    auto it = userInfo.find(key);
    return it == userInfo.end() ? std::string() : it->second;
}

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(const void* observer, const std::string& name, const void* object,
                                     Handler handler) {
    auto entry = std::make_shared<Entry>();
    entry->observer = observer;
    entry->name = name;
    entry->object = object;
    entry->handler = std::move(handler);
    std::lock_guard<std::mutex> lock(mutex_);
    // Appended at the end, so posts reach handlers in registration order; the same registration
    // added twice is called twice.
    entries_.push_back(std::move(entry));
}

void NotificationCenter::retire(const std::vector<std::shared_ptr<Entry>>& entries) {
    // Taking each entry's call mutex waits for a handler running on another thread.
    for (const auto& e : entries) {
        // Recursive, so a handler that removes its own observer on the same thread can lock it
        // again.
        std::lock_guard<std::recursive_mutex> call(e->callMutex);
        e->removed = true;
    }
}

void NotificationCenter::removeObserver(const void* observer) {
    std::vector<std::shared_ptr<Entry>> gone;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = std::stable_partition(entries_.begin(), entries_.end(),
                                        [&](const auto& e) { return e->observer != observer; });
        gone.assign(it, entries_.end());
        entries_.erase(it, entries_.end());
    }
    // Runs after mutex_ is released, because a handler holding its call mutex may be waiting for
    // mutex_ to post or add.
    retire(gone);
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name, const void* object) {
    std::vector<std::shared_ptr<Entry>> gone;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = std::stable_partition(entries_.begin(), entries_.end(), [&](const auto& e) {
            return !(e->observer == observer && e->name == name && (object == nullptr || e->object == object));
        });
        gone.assign(it, entries_.end());
        entries_.erase(it, entries_.end());
    }
    retire(gone);
}

void NotificationCenter::post(const std::string& name, const void* object, const UserInfo& userInfo) {
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& e : entries_)
            if (e->name == name && (e->object == nullptr || e->object == object))
                targets.push_back(e);
    }
    if (targets.empty())
        return;
    Notification n{name, object, userInfo};
    for (const auto& e : targets) {
        std::lock_guard<std::recursive_mutex> call(e->callMutex);
        if (!e->removed)
            e->handler(n);
    }
}

size_t NotificationCenter::observerCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

} // namespace platform
