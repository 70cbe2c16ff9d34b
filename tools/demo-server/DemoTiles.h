#pragma once
// The demo server's map tiles: "/tiles/{z}/{x}/{y}.png", drawn on request so that the map panel
// has streets to show without an outside tile service.
#include "support/fixture/FixtureServer.h"

#include <string>

namespace demo {

void addTileRoutes(fixture::FixtureServer& server);
// The PNG of one tile; empty for an address outside the world.
std::string tilePng(int z, int x, int y);

} // namespace demo
