/*
 * Measures the distance between positions with Qt's geographic coordinate type, and reads a
 * position written as "latitude,longitude" text.
 */
#include "platform/location/Location.h"

#include <QGeoCoordinate>
#include <QString>
#include <QStringList>

namespace platform::location {

double Location::distanceFromLocation(const Location& other) const {
    return QGeoCoordinate(latitude, longitude).distanceTo(QGeoCoordinate(other.latitude, other.longitude));
}

std::optional<Location> Location::fromText(const std::string& text) {
    const QStringList parts = QString::fromStdString(text).split(',');
    // Exactly one comma is required: " 52.5 , 13.4 " reads as 52.5 and 13.4, while "1,2,3" and
    // "52.5" are refused.
    if (parts.size() != 2)
        return std::nullopt;
    bool latOk = false;
    bool lonOk = false;
    const double lat = parts[0].trimmed().toDouble(&latOk);
    const double lon = parts[1].trimmed().toDouble(&lonOk);
    if (!latOk || !lonOk || lat < -90 || lat > 90 || lon < -180 || lon > 180)
        return std::nullopt;
    Location location;
    location.latitude = lat;
    location.longitude = lon;
    return location;
}

} // namespace platform::location
