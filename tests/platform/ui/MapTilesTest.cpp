// The map's tiles from tile servers that lie: a small file that declares 5700 x 5700 pixels, tiles
// four times too large, and a server that accepts and never answers. Tiles are held at tile size
// and in bounded number, and loads end when the map is hidden.
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/URLLoader.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/MapView.h"
#include "support/fixture/FixtureServer.h"
#include "support/fixture/Handlers.h"
#include "support/fixture/MusicSearch.h"

#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

using namespace platform::ui;
using platform::runMainLoopUntil;

namespace {

constexpr double kWait = 30.0;
constexpr long long kTileBytes = 256 * 256 * 4;

class MapTilesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new fixture::FixtureServer;
        server->routePrefix("/huge/", [](const fixture::Request& r, fixture::Connection& c) {
            fixture::staticContent(200, {{"Content-Type", "image/png"}}, fixture::hugePng(5700, 5700))(r, c);
        });
        static const std::string big = fixture::squarePng(1024, 200, 30, 30);
        server->routePrefix("/big/", fixture::staticContent(200, {{"Content-Type", "image/png"}}, big));
        static const std::string honest = fixture::squarePng(256, 30, 200, 30);
        server->routePrefix("/honest/", fixture::staticContent(200, {{"Content-Type", "image/png"}}, honest));
        server->routePrefix("/silent/", [](const fixture::Request&, fixture::Connection& c) { c.stall(); });
        ASSERT_TRUE(server->start()) << server->error();
    }
    static void TearDownTestSuite() { delete server; }

    void SetUp() override {
        // A disk cache of this test's own, so every tile is fetched.
        ASSERT_TRUE(cache.isValid());
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    }

    std::unique_ptr<MapView> mapOn(const std::string& kind) {
        auto& defaults = platform::UserDefaults::standard();
        defaults.setString(MapView::kTileURLKey, server->url("/" + kind + "/{z}/{x}/{y}.png"));
        auto map = std::make_unique<MapView>();
        defaults.removeObject(MapView::kTileURLKey);
        map->setFrame({0, 0, 320, 200});
        map->setRegion({{41.84, -87.82}, {0.05, 0.05}});
        return map;
    }

    // Paints until every tile asked for has arrived (or failed).
    static bool settle(MapView& map) {
        return runMainLoopUntil(
            [&] {
                map.widget()->grab();
                return map.tilesPending() == 0;
            },
            kWait);
    }

    size_t requestsFor(const std::string& kind) const {
        size_t n = 0;
        for (const auto& r : server->requests())
            n += r.path.rfind("/" + kind + "/", 0) == 0;
        return n;
    }

    static inline fixture::FixtureServer* server = nullptr;
    QTemporaryDir cache;
};

TEST_F(MapTilesTest, TilesAreHeldAtTileSizeWhateverTheServerSends) {
    const struct {
        const char* kind;
        bool drawn; // refused when it declares too many pixels
    } cases[] = {{"honest", true}, {"big", true}, {"huge", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto map = mapOn(c.kind);
        ASSERT_TRUE(settle(*map));
        EXPECT_GT(requestsFor(c.kind), 0u);
        EXPECT_EQ(map->tilesLoaded() > 0, c.drawn);
        EXPECT_GT(map->tilesKept(), 0u);
        EXPECT_LE(map->tileMemoryBytes(), (long long)map->tilesKept() * kTileBytes);
    }
}

TEST_F(MapTilesTest, MemoryHoldsABoundedNumberOfTiles) {
    auto map = mapOn("honest");
    // Forty places far apart: each needs tiles of its own.
    for (int i = 0; i < 40; ++i) {
        map->setRegion({{-60.0 + 3.0 * i, -170.0 + 8.0 * i}, {0.05, 0.05}});
        ASSERT_TRUE(settle(*map));
    }
    EXPECT_GT(requestsFor("honest"), 100u);
    EXPECT_LE(map->tilesKept(), 64u);
    EXPECT_LE(map->tileMemoryBytes(), 64 * kTileBytes);
}

// A tile server that accepts and never answers: hiding the map (its panel or screen left) ends
// the loads at once, and they are asked for again when it shows.
TEST_F(MapTilesTest, HidingTheMapEndsItsLoadsAndShowingItAsksAgain) {
    QWidget window;
    window.resize(320, 200);
    auto map = mapOn("silent");
    map->widget()->setParent(&window);
    window.show();
    map->widget()->grab();
    ASSERT_GT(map->tilesPending(), 0u);
    const size_t asked = map->tilesPending();
    ASSERT_TRUE(runMainLoopUntil([&] { return requestsFor("silent") >= asked; }, kWait));

    map->widget()->hide();
    EXPECT_EQ(map->tilesPending(), 0u);
    ASSERT_TRUE(runMainLoopUntil([&] { return platform::URLLoader::runningLoadCount() == 0; }, kWait));

    const size_t before = requestsFor("silent");
    map->widget()->show();
    map->widget()->grab();
    // Cancelled, not failed: a tile that timed out would not be asked for again.
    EXPECT_EQ(map->tilesPending(), asked);
    EXPECT_TRUE(runMainLoopUntil([&] { return requestsFor("silent") >= before + asked; }, kWait));
    map->widget()->setParent(nullptr);
}

} // namespace
