/*
 * Keeps one process-wide output volume in [0, 1]. It is loaded from user defaults on first use,
 * saved on each set, and announced only when it changes.
 */
#include "platform/audio/OutputVolume.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace platform::audio {

namespace {
std::atomic<double> gVolume{1.0};
std::once_flag gLoaded;

void loadOnce() {
    // A missing key leaves 1.0.
    std::call_once(gLoaded, [] {
        auto& defaults = platform::UserDefaults::standard();
        if (defaults.hasKey(kOutputVolumeKey))
            gVolume = std::clamp(defaults.doubleForKey(kOutputVolumeKey), 0.0, 1.0);
    });
}
} // namespace

double outputVolume() {
    loadOnce();
    return gVolume.load();
}

void setOutputVolume(double volume) {
    loadOnce();
    volume = std::clamp(volume, 0.0, 1.0);
    const double before = gVolume.exchange(volume);
    platform::UserDefaults::standard().setDouble(kOutputVolumeKey, volume);
    // Setting 1.5 at volume 1.0 clamps to 1.0, so nothing is posted, though the value is still
    // saved.
    if (before != volume)
        platform::NotificationCenter::defaultCenter().post(kOutputVolumeChangedNotification, nullptr);
}

} // namespace platform::audio
