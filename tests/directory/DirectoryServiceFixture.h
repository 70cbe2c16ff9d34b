/*
 * Serves canned XML documents to the directory screens' requests, keyed by the first query pair.
 * Tests call answer() to set or replace a document at any time, and the server's handler reads the
 * same map under a lock. A key with no document gets a 404 with a "not found" body. On destruction
 * the host setting is removed, not restored.
 */
#pragma once
// A stand-in scanner-feed directory service on 127.0.0.1: answers GET /audio/?a=<what>&... with
// the document set for <what> (404 when none), and points the "directoryHost" setting at itself
// for the test's lifetime.
#include "platform/foundation/UserDefaults.h"
#include "support/fixture/FixtureServer.h"
#include "support/fixture/Handlers.h"

#include <map>
#include <mutex>
#include <string>

class DirectoryServiceFixture {
public:
    DirectoryServiceFixture() {
        server_.routePrefix("/audio/",
                            [this](const fixture::Request& request, fixture::Connection& connection) {
                                // The key is the query up to its first '&':
                                // "a=states&coid=2&type=xml" gives "a=states". With no '&', npos
                                // keeps the whole query.
                                std::string what = request.query.substr(0, request.query.find('&'));
                                std::string body;
                                bool found = false;
                                {
                                    // The lock covers only the lookup; the body is copied out so
                                    // the response is written after it is released.
                                    std::lock_guard<std::mutex> lock(mutex_);
                                    auto it = answers_.find(what);
                                    if (it != answers_.end())
                                        body = it->second, found = true;
                                }
                                fixture::staticContent(found ? 200 : 404, {{"Content-Type", "text/xml"}},
                                                       found ? body : "not found")(request, connection);
                            });
        // The host setting is written even if start failed, so tests check started() before
        // relying on the server.
        started_ = server_.start();
        platform::UserDefaults::standard().setString("directoryHost",
                                                     "127.0.0.1:" + std::to_string(server_.port()));
    }
    ~DirectoryServiceFixture() { platform::UserDefaults::standard().removeObject("directoryHost"); }

    bool started() const { return started_; }
    // what: the value of "a", e.g. "countries" for "a=countries".
    void answer(const std::string& what, const std::string& document) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Stored under "a=" plus what, to match the handler's key; a second call for the same what
        // replaces the document.
        answers_["a=" + what] = document;
    }
    fixture::FixtureServer& server() { return server_; }

private:
    // Declared before server_, so the map and its lock are built before, and destroyed after, the
    // server whose handler uses them.
    std::mutex mutex_;
    std::map<std::string, std::string> answers_;
    fixture::FixtureServer server_;
    bool started_ = false;
};
