// The map's arithmetic with the coordinates and spans a lying server can send. Built with the
// undefined-behaviour sanitizer (see CMakeLists.txt): a NaN or 1e30 turned into an int, or a
// shift by a negative zoom, ends the test.
#include "platform/ui/MapGeometry.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace platform::ui;

namespace {

// The NaN and infinities are values a server's coordinate or span might carry once parsed.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();
// The smallest positive subnormal, a span that is above zero yet near enough to it to make a
// division by it overflow.
constexpr double kTiny = std::numeric_limits<double>::denorm_min();

// Nineteen values: ordinary places, both poles, latitudes past the poles, longitudes past ±180,
// huge and infinite magnitudes, NaN, the smallest subnormal and negative zero.
const double kHostile[] = {0.0,  41.5,  -87.25, 90.0,  -90.0, 95.0,  180.0, -180.0, 181.0, 540.0,
                           1e30, -1e30, kMax,   -kMax, kInf,  -kInf, kNaN,  kTiny,  -0.0};

// What the drawing code does with the numbers: pixel rectangles and tile indices as ints.
void drawLikeTheMap(const MapGeometry& g, const MapPoint& at, int width, int height) {
    // volatile keeps these int conversions from being dropped as unused. The sanitizer can then
    // stop on one whose double is out of int range.
    volatile int pinX = int(at.x) - 11;
    volatile int pinY = int(at.y) - 33;
    (void)pinX;
    (void)pinY;
    const double drawn = MapGeometry::kTileSize * g.tileScale;
    // Shifting 1 by tileZoom needs 0 ≤ tileZoom < 31. The test asserts 0..kMaxZoom before it calls
    // this.
    const int count = 1 << g.tileZoom;
    const int firstX = int(std::floor(g.origin.x / drawn));
    const int lastX = int(std::floor((g.origin.x + width) / drawn));
    const int firstY = int(std::floor(g.origin.y / drawn));
    for (int tx = firstX; tx <= lastX; ++tx) {
        // Wraps any tile column into 0..count-1, negatives included. For example, count 4 and tx
        // -1 give ((-1 % 4) + 4) % 4 = (-1 + 4) % 4 = 3.
        volatile int wrapped = ((tx % count) + count) % count;
        (void)wrapped;
    }
    (void)firstY;
    (void)height;
}

TEST(MapGeometryTest, AnyCoordinateAndSpanGivesFinitePixelsWithinReach) {
    // A quarter of INT_MAX, about 5.4e8. Pixel values below it still fit an int after the pin
    // offsets and the sums done while drawing.
    const double limit = double(std::numeric_limits<int>::max()) / 4;
    for (double lat : kHostile)
        for (double lon : kHostile)
            for (double span : {0.05, 0.0, -1.0, 1e-300, 1e30, kInf, kNaN}) {
                // SCOPED_TRACE prints the triple on any failing assertion inside this scope.
                SCOPED_TRACE(::testing::Message() << "lat " << lat << " lon " << lon << " span " << span);
                const CoordinateRegion region{{lat, lon}, {span, span}};
                const MapGeometry g = mapGeometry(region, 320, 200, 0.05);
                ASSERT_GE(g.tileZoom, 0);
                ASSERT_LE(g.tileZoom, MapGeometry::kMaxZoom);
                ASSERT_TRUE(std::isfinite(g.worldScale) && std::isfinite(g.tileScale));
                ASSERT_TRUE(std::isfinite(g.origin.x) && std::isfinite(g.origin.y));
                // Pins go at the region's own centre, on the equator and at a NaN latitude. Each
                // is paired with the centre's longitude and with 1e30.
                for (double pinLat : {lat, 0.0, kNaN})
                    for (double pinLon : {lon, 1e30}) {
                        const MapPoint at = g.place({pinLat, pinLon});
                        ASSERT_TRUE(std::isfinite(at.x) && std::isfinite(at.y));
                        ASSERT_LT(std::fabs(at.x), limit);
                        ASSERT_LT(std::fabs(at.y), limit);
                        drawLikeTheMap(g, at, 320, 200);
                    }
            }
}

// Latitude is clamped to ±85.05112878, the Web Mercator limit, and NaN or infinite inputs read as
// 0. Longitude wraps into -180..180: 190 becomes -170.
TEST(MapGeometryTest, CoordinatesAreClampedWrappedOrReadAsZero) {
    const struct {
        Coordinate in;
        Coordinate out;
    } cases[] = {
        {{41.5, -87.25}, {41.5, -87.25}},
        {{90, 0}, {85.05112878, 0}},
        {{-kInf, 0}, {-85.05112878, 0}},
        {{kNaN, kNaN}, {0, 0}},
        {{0, 190}, {0, -170}},
        {{0, -540}, {0, 180}},
        {{0, kInf}, {0, 0}},
    };
    for (const auto& c : cases) {
        const Coordinate out = mapCoordinate(c.in);
        EXPECT_NEAR(out.latitude, c.out.latitude, 1e-9) << c.in.latitude;
        // Absolute values are compared because -540 lands on the seam, where 180 and -180 name the
        // same meridian.
        EXPECT_NEAR(std::fabs(out.longitude), std::fabs(c.out.longitude), 1e-9) << c.in.longitude;
    }
    // The world is 256 units wide. x = (-87.6298 + 180) / 360 × 256 ≈ 65.68, and y is Chicago's
    // Mercator height on the same scale.
    const MapPoint chicago = projectToWorld({41.8781, -87.6298});
    EXPECT_NEAR(chicago.x, 65.68, 0.01);
    EXPECT_NEAR(chicago.y, 95.15, 0.01);
}

TEST(MapGeometryTest, OnlyPlacesOnEarthAreValid) {
    EXPECT_TRUE(isValidCoordinate({41.5, -87.25}));
    // Both bounds are inclusive: -90 and 180 pass, while -180.5 and 95 fail. So validity is
    // checked on the raw values, before any clamping or wrapping.
    EXPECT_TRUE(isValidCoordinate({-90, 180}));
    for (const Coordinate& c : std::initializer_list<Coordinate>{
             {kNaN, 0}, {0, kNaN}, {0, 1e30}, {95, 0}, {0, -180.5}, {kInf, 0}, {0, -kInf}})
        EXPECT_FALSE(isValidCoordinate(c)) << c.latitude << " " << c.longitude;
}

} // namespace
