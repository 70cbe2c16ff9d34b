#include "DemoRoutes.h"

#include "DemoBonusStations.h"
#include "DemoBrowser.h"
#include "DemoDirectory.h"
#include "DemoMusicSearch.h"
#include "DemoTiles.h"

#include "support/fixture/IcyStream.h"

#include <vector>

namespace demo {

namespace {

// Made-up artists and titles; one has an apostrophe and one non-ASCII text, as real feeds do.
const std::vector<std::string> kTitles = {
    "The Lamplighters - Night Shift on Fifth", "Mara Quill - Don't Wake the Harbour",
    "Café Orbital - Señales del Norte",        "Dispatch Nine - Copper Skies",
    "Juniper Vale - All Units Home",
};
constexpr double kTitleSeconds = 8.0;
constexpr double kBurstSeconds = 2.0;

} // namespace

bool addRoutes(fixture::FixtureServer& server, const std::string& audioDir, std::string& error) {
    struct Stream {
        const char* path;
        const char* file;
        fixture::IcyStreamOptions::Form form;
        const char* contentType;
        const char* name;
    };
    const Stream streams[] = {
        {"/demo/mp3", "tone128.mp3", fixture::IcyStreamOptions::Form::Http, "audio/mpeg",
         "Corvane Demo Radio"},
        {"/demo/scanner", "tone16k.mp3", fixture::IcyStreamOptions::Form::Icy, "audio/mpeg",
         "Corvane Demo Scanner"},
        {"/demo/aac", "tone.aac", fixture::IcyStreamOptions::Form::Http, "audio/aac", "Corvane Demo AAC"},
    };
    for (const Stream& stream : streams) {
        fixture::IcyStreamOptions options;
        options.audio = fixture::loadFile(audioDir + "/" + stream.file);
        if (!options.audio || options.audio->empty()) {
            error = "cannot read " + audioDir + "/" + stream.file;
            return false;
        }
        options.form = stream.form;
        options.contentType = stream.contentType;
        options.stationName = stream.name;
        options.titles = kTitles;
        options.titleEverySeconds = kTitleSeconds;
        options.burstSeconds = kBurstSeconds;
        auto handler = fixture::icyStream(std::move(options));
        server.route(stream.path, handler);
        // Every directory feed has a mount of its own below the stream's path ("/demo/mp3/1004"),
        // so that the player tells the feeds apart; they all play the same demo stream.
        server.routePrefix(std::string(stream.path) + "/", handler);
    }
    addDirectoryRoutes(server);
    addMusicSearchRoutes(server);
    addBonusRoutes(server);
    addTileRoutes(server);
    addBrowserRoutes(server);
    return true;
}

} // namespace demo
