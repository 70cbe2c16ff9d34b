#pragma once
// The demo server's music store: song search and artwork for the artists of the demo streams.
#include "support/fixture/FixtureServer.h"

namespace demo {

void addMusicSearchRoutes(fixture::FixtureServer& server);

} // namespace demo
