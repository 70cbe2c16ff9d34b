#pragma once
// The device the screens lay themselves out for. A desktop has no fixed device, so the idiom
// and the main screen's size come from settings, which lets every layout branch be exercised:
//   "deviceIdiom"  "phone" (default) or "pad"
//   "screenWidth", "screenHeight"  points; default 320 x 568 on a phone, 768 x 1024 on a pad
// Read on the main thread whenever asked (a changed setting applies to the next screen built).
#include "platform/ui/Geometry.h"

namespace platform::ui {

enum class UserInterfaceIdiom { Phone = 0, Pad = 1 };

UserInterfaceIdiom userInterfaceIdiom();
// The main screen's bounds: origin 0,0 and the configured size.
Rect mainScreenBounds();

} // namespace platform::ui
