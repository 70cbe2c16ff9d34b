// How long a directory list far larger than the real service sends (10,000 feeds by default) takes
// to open: the county screen's whole load (fetch from 127.0.0.1, parse, build and size every row)
// and, apart, the parse alone and a second table reload. Median of N runs. Prints figures;
// asserts nothing.
//
// Usage: corvane-directory-bench [FEEDS [RUNS]]
// Runs offscreen with private settings, so it never touches the user's own.
#include "directory/County.h"
#include "directory/CountyViewController.h"
#include "directory/BonusStations.h"
#include "directory/DirectoryLoads.h"
#include "directory/NearMeFeeds.h"
#include "directory/ShoutCastViewController.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/URLRequest.h"
#include "platform/foundation/URLLoader.h"
#include "platform/foundation/UserDefaults.h"
#include "support/fixture/FixtureServer.h"
#include "support/fixture/Handlers.h"

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The result is in fractional milliseconds.
double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// values is never empty here because runs is at least 1. With an even count the upper middle value
// is taken.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Feeds get ids from 1 to feeds. Every fifth feed has the long name, status is "0" when i is
// divisible by 3, and listeners is i % 400. For example, i = 15 gets the long name, status 0 and
// 15 listeners. The names hold no XML special characters, so nothing is escaped.
std::string countyAnswer(int feeds) {
    std::string body = "<?xml version=\"1.0\"?><response><feeds>\n";
    for (int i = 1; i <= feeds; ++i) {
        // Names of varied length, some long enough to wrap, as real lists have.
        std::string name = "Feed " + std::to_string(i) + " Police and Fire Dispatch";
        if (i % 5 == 0)
            name += ", Emergency Medical Services and Public Works of the Northern County Districts";
        body += "<feed id=\"" + std::to_string(i) + "\" descr=\"" + name + "\" status=\"" +
                (i % 3 ? "1" : "0") + "\" genre=\"Public Safety\" listeners=\"" + std::to_string(i % 400) +
                "\"/>\n";
    }
    return body + "</feeds></response>\n";
}

// A near-me answer of about `bytes`, every feed near the position asked for.
std::string nearMeAnswer(size_t bytes) {
    // Whole records are added until the size reaches bytes. The result therefore passes bytes by
    // less than one record plus the closing "\n]}\n".
    std::string body = "{\"Feeds\":[";
    for (int i = 1; body.size() < bytes; ++i)
        body += std::string(i > 1 ? ",\n" : "\n") + "{\"id\":" + std::to_string(i) +
                ",\"descr\":\"Feed " + std::to_string(i) +
                " Police and Fire\",\"status\":1,\"bitrate\":16,\"listeners\":5,\"genre\":\"Public "
                "Safety\",\"Counties\":[{\"id\":1,\"name\":\"Cook\",\"lat\":41.8,\"lon\":-87.7}]}";
    return body + "\n]}\n";
}

// A bonus station list of about `bytes`.
std::string stationListAnswer(size_t bytes) {
    std::string body = "<?xml version=\"1.0\"?>\n<stationlist>\n";
    // This loop grows the list the same way as the near-me answer, one whole station at a time.
    for (int i = 1; body.size() < bytes; ++i)
        body += "<station name=\"Station " + std::to_string(i) +
                " - a member station with a longer name\" mt=\"audio/mpeg\" id=\"" + std::to_string(i) +
                "\" br=\"128\" genre=\"Jazz\" ct=\"Artist - Title\" lc=\"" + std::to_string(i % 900) + "\"/>\n";
    return body + "</stationlist>\n";
}

// The answers at the size limit of a document load: how long the window's thread works on each.
void answersAtTheLimit(int runs) {
    const size_t limit = platform::URLRequest::documentBodyLimit;
    // Building each answer 1024 bytes under the limit keeps it within the limit, because a single
    // record is far shorter than 1024 bytes.
    const std::string nearMe = nearMeAnswer(limit - 1024);
    const std::string stations = stationListAnswer(limit - 1024);
    // The position matches the coordinates of every feed's county, so every feed counts as near.
    platform::location::Location here;
    here.latitude = 41.8;
    here.longitude = -87.7;
    std::vector<double> nearMeParse, stationParse, stationScreen;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        const auto feeds = NearMeFeeds::localFeeds(nearMe, here, false);
        nearMeParse.push_back(millisecondsSince(start));

        std::vector<std::shared_ptr<Feed>> list;
        start = Clock::now();
        BonusStations::parseStationList(stations, list);
        stationParse.push_back(millisecondsSince(start));

        // Each run starts a new server on its own port. bonusMainHost is pointed at it so the
        // station screen fetches /p.php from it.
        fixture::FixtureServer proxy;
        proxy.route("/p.php", fixture::staticContent(200, {{"Content-Type", "text/xml"}}, stations));
        proxy.start();
        platform::UserDefaults::standard().setString("bonusMainHost", "127.0.0.1:" + std::to_string(proxy.port()));
        auto screen = std::make_shared<ShoutCastViewController>();
        screen->setScAction("search");
        screen->setScTerm("Jazz");
        screen->view();
        // Loading is not timed. The main loop runs until the screen stops loading, with 60 as the
        // limit, and then only the table reload is measured.
        platform::runMainLoopUntil([&] { return !screen->isLoading(); }, 60);
        start = Clock::now();
        screen->tableView().reloadData();
        stationScreen.push_back(millisecondsSince(start));
        // The feed and station counts are printed once, from the first run.
        if (run == 0)
            std::printf("answers at the %zu-byte limit: near-me %zu feeds, station list %zu stations\n", limit,
                        feeds.size(), list.size());
    }
    std::printf("  near-me answer, parse and filter:       %8.1f ms\n", median(nearMeParse));
    std::printf("  station list, parse:                    %8.1f ms\n", median(stationParse));
    std::printf("  station list screen, reload (rows):     %8.1f ms\n", median(stationScreen));
}

} // namespace

int main(int argc, char** argv) {
    const int feeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    // The offscreen platform is used only if QT_QPA_PLATFORM is not already set. The settings file
    // is always replaced by a path made unique by the process id. Both must be set before
    // QApplication is created.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string settings = "/tmp/corvane-directory-bench-" + std::to_string(getpid()) + ".conf";
    setenv("CORVANE_SETTINGS_FILE", settings.c_str(), 1);
    QApplication app(argc, argv);

    const std::string answer = countyAnswer(feeds);
    fixture::FixtureServer server;
    // Any path under /audio/ gets the same county answer.
    server.routePrefix("/audio/", fixture::staticContent(200, {{"Content-Type", "text/xml"}}, answer));
    if (!server.start()) {
        std::fprintf(stderr, "directory-bench: %s\n", server.error().c_str());
        return 1;
    }
    // The host is set before any load, so both the direct load and the screen fetch from the local
    // server.
    platform::UserDefaults::standard().setString("directoryHost",
                                                 "127.0.0.1:" + std::to_string(server.port()));

    std::vector<double> parse, open, reload;
    for (int run = 0; run < runs; ++run) {
        County county;
        county.setCid("1");
        auto start = Clock::now();
        // The parse figure includes the synchronous fetch from 127.0.0.1.
        DirectoryLoads::loadCountyFeeds(county, &platform::URLLoader::sendSynchronousRequest);
        parse.push_back(millisecondsSince(start));

        auto screen = std::make_shared<CountyViewController>();
        // Each run gives the screen a fresh County with cid 1, so no rows carry over from the run
        // before.
        screen->setCounty(std::make_shared<County>());
        screen->county()->setCid("1");
        start = Clock::now();
        screen->view(); // loads, parses, builds and sizes every row
        open.push_back(millisecondsSince(start));
        // A row count that differs from feeds ends the program with 1 before any figures are
        // printed.
        if (screen->tableView().numberOfRowsInSection(0) != feeds) {
            std::fprintf(stderr, "directory-bench: %d rows, expected %d\n",
                         screen->tableView().numberOfRowsInSection(0), feeds);
            return 1;
        }
        start = Clock::now();
        screen->tableView().reloadData();
        reload.push_back(millisecondsSince(start));
    }
    std::printf("directory list of %d feeds (%.1f KB answer), median of %d runs:\n", feeds,
                answer.size() / 1024.0, runs);
    std::printf("  fetch and parse into records:           %8.1f ms\n", median(parse));
    std::printf("  open the county screen (load + rows):   %8.1f ms\n", median(open));
    std::printf("  reload the table (cells and heights):   %8.1f ms\n", median(reload));
    // The limit-size answers are measured with the same run count, after the county figures are
    // printed.
    answersAtTheLimit(runs);
    // The private settings file is deleted only on this normal way out.
    std::remove(settings.c_str());
    return 0;
}
