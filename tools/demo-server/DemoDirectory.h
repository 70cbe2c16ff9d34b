#pragma once
// A small made-up scanner-feed directory, served as the real service answers: GET /audio/?a=...
// with the list requests (countries, states, counties, a state's top feeds, a county's feeds, the
// top 100) and the feed-detail request, each as XML. Every feed's relay is this same server
// (host 127.0.0.1, the server's own port) with a mount of its own below one of the demo streams
// ("/demo/scanner/1001"), so a feed picked in the directory plays a demo stream, and two feeds
// are never taken for the same one.
//
// A request with another key than the server's gets 403 and a plain-text body, which the program
// reads as a broken answer. Unknown ids give well-formed empty lists; unknown requests 400.
//
// Threads: answerDirectoryRequest is a pure function, any thread. addDirectoryRoutes runs on the
// server's owner thread; the route it adds runs on the server's connection threads and reads the
// server's port when it answers (the server must outlive its routes, as it always does).
#include "support/fixture/FixtureServer.h"

#include <cstdint>
#include <string>

namespace demo {

// The key the demo directory expects unless told otherwise: the program's built-in one.
inline constexpr const char* kDirectoryApiKey = "29384756";
// The program's second key, which its first near-me request carries. The near-me list
// (a=feeds&type=json) answers every feed with its counties' positions, for either key.
inline constexpr const char* kNearMeApiKey = "4815263";

struct DirectoryAnswer {
    int status = 200;
    std::string contentType;
    std::string body;
};

// Answers one request of the directory. `query` is the text after "?" of a request for "/audio/";
// `relayPort` is the port the feeds' relays name.
DirectoryAnswer answerDirectoryRequest(const std::string& query, uint16_t relayPort,
                                       const std::string& apiKey = kDirectoryApiKey);

// Serves the directory on the server's "/audio/" path.
void addDirectoryRoutes(fixture::FixtureServer& server, const std::string& apiKey = kDirectoryApiKey);

} // namespace demo
