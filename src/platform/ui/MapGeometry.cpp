/*
 * Projects coordinates with Web Mercator into a square world of 256 pixels at zoom 0, and derives
 * a map frame from a region. The span sets a fractional zoom; the tiles use the nearest whole zoom
 * and are stretched by tileScale. The region's centre lands in the frame's middle. Every
 * coordinate passes through mapCoordinate first, so NaN, infinities and out-of-range values still
 * give finite pixels.
 */
#include "platform/ui/MapGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::ui {

namespace {

constexpr double kMaxLatitude = 85.05112878;

double finiteOr(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

} // namespace

bool isValidCoordinate(const Coordinate& c) {
    return std::isfinite(c.latitude) && std::isfinite(c.longitude) && std::fabs(c.latitude) <= 90.0 &&
           std::fabs(c.longitude) <= 180.0;
}

Coordinate mapCoordinate(const Coordinate& c) {
    // An infinite latitude is still a side of the map; an infinite longitude has no place.
    const double latitude =
        std::isnan(c.latitude) ? 0.0 : std::clamp(c.latitude, -kMaxLatitude, kMaxLatitude);
    double longitude = finiteOr(c.longitude, 0.0);
    // remainder wraps 190 to -170.
    if (std::fabs(longitude) > 180.0)
        longitude = std::remainder(longitude, 360.0); // exact for any finite double: within ±180
    return {latitude, longitude};
}

MapPoint projectToWorld(const Coordinate& coordinate) {
    const Coordinate c = mapCoordinate(coordinate);
    const double lat = c.latitude * std::numbers::pi / 180.0;
    const double x = (c.longitude + 180.0) / 360.0 * MapGeometry::kTileSize;
    const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / std::numbers::pi) / 2.0 *
                     MapGeometry::kTileSize;
    return {x, y};
}

MapGeometry mapGeometry(const CoordinateRegion& region, int width, int height, double defaultSpanDegrees) {
    MapGeometry g;
    double span = region.span.longitudeDelta;
    if (!(span > 0.0) || !std::isfinite(span))
        span = defaultSpanDegrees;
    span = std::clamp(span, 1e-6, 360.0);
    // A 512-pixel map spanning 45 degrees gives a 4096-pixel world: 4096 / 256 = 16, so zoom 4.
    const double worldWidth = std::max(width, 1) * 360.0 / span; // pixels for the whole world
    const double zoom =
        std::clamp(std::log2(worldWidth / MapGeometry::kTileSize), 0.0, double(MapGeometry::kMaxZoom));
    // The fractional rest goes into tileScale: zoom 3.6 draws zoom-4 tiles at 2^-0.4, about 0.76.
    g.tileZoom = int(std::lround(zoom));
    g.worldScale = std::pow(2.0, zoom);
    g.tileScale = std::pow(2.0, zoom - g.tileZoom);
    const MapPoint centre = projectToWorld(region.center);
    // place() subtracts this origin, so the region's centre falls at width/2, height/2.
    g.origin = {centre.x * g.worldScale - width / 2.0, centre.y * g.worldScale - height / 2.0};
    return g;
}

MapPoint MapGeometry::place(const Coordinate& coordinate) const {
    const MapPoint world = projectToWorld(coordinate);
    return {world.x * worldScale - origin.x, world.y * worldScale - origin.y};
}

} // namespace platform::ui
