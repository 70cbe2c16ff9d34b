#pragma once
// A position on the earth: latitude and longitude in degrees. A value, any thread.
#include <optional>
#include <string>

namespace platform::location {

struct Location {
    double latitude = 0;
    double longitude = 0;
    // Radius of uncertainty in metres; negative when unknown.
    double horizontalAccuracy = -1;

    // The great-circle distance to `other`, in metres (the earth taken as a sphere, as the
    // desktop's positioning library measures it).
    double distanceFromLocation(const Location& other) const;

    // Reads "<latitude>,<longitude>" (degrees, blanks allowed around each number). None for any
    // other text or for numbers outside -90..90 and -180..180.
    static std::optional<Location> fromText(const std::string& text);
};

} // namespace platform::location
