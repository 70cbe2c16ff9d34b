#pragma once
// The demo server's routes, all set up in one place.
#include "support/fixture/FixtureServer.h"

#include <string>

namespace demo {

// Adds every route to the server, reading audio from audioDir. False (with a reason in
// `error`) when a file it needs cannot be read.
bool addRoutes(fixture::FixtureServer& server, const std::string& audioDir, std::string& error);

} // namespace demo
