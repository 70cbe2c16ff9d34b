/*
 * Reads the layout idiom and main screen size from the standard user defaults on each call; the
 * fallback size depends on the idiom read at that moment.
 */
#include "platform/ui/Device.h"

#include "platform/foundation/UserDefaults.h"

namespace platform::ui {

UserInterfaceIdiom userInterfaceIdiom() {
    // Any value other than exactly "pad" gives Phone.
    return UserDefaults::standard().stringForKey("deviceIdiom") == "pad" ? UserInterfaceIdiom::Pad
                                                                         : UserInterfaceIdiom::Phone;
}

Rect mainScreenBounds() {
    const bool pad = userInterfaceIdiom() == UserInterfaceIdiom::Pad;
    auto& defaults = UserDefaults::standard();
    double width = defaults.doubleForKey("screenWidth");
    double height = defaults.doubleForKey("screenHeight");
    // Each axis falls back on its own when it is zero or negative: on a pad with only screenWidth
    // 1024 set, the bounds are 1024 x 1024.
    if (width <= 0)
        width = pad ? 768 : 320;
    if (height <= 0)
        height = pad ? 1024 : 568;
    return {0, 0, width, height};
}

} // namespace platform::ui
