#pragma once
// The demo server's bonus internet-radio directory, served as the maker's proxy pages and the
// directory answer: GET /top500.php (every station, most listened first), GET /p.php?search=TERM
// (the stations of a genre named TERM, or whose name holds it, without regard to case; the
// directory's "No Stations Found" placeholder when none) and GET /sbin/tunein-station.pls?id=ID (a
// PLS playlist whose File1 is the station's own mount below one of the demo streams on this
// server, "/demo/mp3/70061", so no two stations are taken for the same; 404 for an unknown id).
//
// The same stations, with the listener counts of an earlier day, are the lists that come with the
// program (resources/bonus); every id there resolves here.
//
// Threads: answerBonusRequest is a pure function, any thread. addBonusRoutes runs on the server's
// owner thread; its routes run on connection threads and read the server's port.
#include "support/fixture/FixtureServer.h"

#include <cstdint>
#include <string>

namespace demo {

struct BonusAnswer {
    int status = 200;
    std::string contentType;
    std::string body;
};

// Answers one request; `path` and `query` as received, `streamPort` the port of the demo streams.
BonusAnswer answerBonusRequest(const std::string& path, const std::string& query, uint16_t streamPort);

void addBonusRoutes(fixture::FixtureServer& server);

} // namespace demo
