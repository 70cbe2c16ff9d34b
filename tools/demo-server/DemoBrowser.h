#pragma once
// The browser's demo pages: the default home page ("/browser/"), a page of stream and playlist
// links that point at this server's demo streams, a page with ad elements that the browser hides,
// the search engine's query page ("/?q=...") and its mobile page ("/m", the network probe).
//
// Threads: addBrowserRoutes runs on the server's owner thread; the routes run on the server's
// connection threads and build addresses from the request's Host field (else the server's port).
#include "support/fixture/FixtureServer.h"

namespace demo {

void addBrowserRoutes(fixture::FixtureServer& server);

} // namespace demo
