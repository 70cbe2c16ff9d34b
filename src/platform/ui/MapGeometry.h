#pragma once
// The map's arithmetic: where a region and its coordinates fall in a map of a given size (Web
// Mercator, square tiles of 256 pixels, zoom 0 to 19). Pure functions, any thread.
//
// Coordinates reach the map from outside (a feed's county, a location service) and may be any
// double: NaN, infinities, 1e30. Every answer here is finite and small enough for the integer
// pixel and tile arithmetic of the drawing code: a latitude is clamped to the map's range, a
// longitude is wrapped onto the globe, a value that is no number at all counts as 0, and a span
// that is no number or not positive is the given default.
namespace platform::ui {

struct Coordinate {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const Coordinate&) const = default;
};

struct CoordinateSpan {
    double latitudeDelta = 0;
    double longitudeDelta = 0;
};

struct CoordinateRegion {
    Coordinate center;
    CoordinateSpan span;
};

struct MapPoint {
    double x = 0;
    double y = 0;
};

struct MapGeometry {
    static constexpr int kTileSize = 256;
    static constexpr int kMaxZoom = 19;

    int tileZoom = 0;      // the zoom of the tiles drawn, 0 to kMaxZoom
    double worldScale = 1; // map pixels per pixel of the zoom-0 world
    double tileScale = 1;  // drawn side of one tile / kTileSize (near 1)
    MapPoint origin;       // the world pixel (at worldScale) at the map's top left

    // Where a coordinate falls, in the map's pixels (finite for any coordinate).
    MapPoint place(const Coordinate& coordinate) const;
};

// The coordinate as the map uses it: latitude within ±85.05° (the Web Mercator limit), longitude
// within ±180° (wrapped), NaN read as 0.
Coordinate mapCoordinate(const Coordinate& coordinate);
// The zoom-0 world pixel (0..256) of a coordinate.
MapPoint projectToWorld(const Coordinate& coordinate);
// The drawing frame of a map of width x height pixels showing the region; a span that is not a
// positive number is replaced by defaultSpanDegrees.
MapGeometry mapGeometry(const CoordinateRegion& region, int width, int height, double defaultSpanDegrees);
// Whether a coordinate is a place on Earth: both numbers finite, latitude within ±90° and
// longitude within ±180°.
bool isValidCoordinate(const Coordinate& coordinate);

} // namespace platform::ui
