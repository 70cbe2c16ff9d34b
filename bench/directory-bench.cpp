// How long a directory list far larger than the real service sends (10,000 feeds by default) takes
// to open: the county screen's whole load (fetch from 127.0.0.1, parse, build and size every row)
// and, apart, the parse alone and a second table reload. Median of N runs. Prints figures;
// asserts nothing.
//
// Usage: corvane-directory-bench [FEEDS [RUNS]]
// Runs offscreen with private settings, so it never touches the user's own.
#include "directory/County.h"
#include "directory/CountyViewController.h"
#include "directory/DirectoryLoads.h"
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

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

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

} // namespace

int main(int argc, char** argv) {
    const int feeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string settings = "/tmp/corvane-directory-bench-" + std::to_string(getpid()) + ".conf";
    setenv("CORVANE_SETTINGS_FILE", settings.c_str(), 1);
    QApplication app(argc, argv);

    const std::string answer = countyAnswer(feeds);
    fixture::FixtureServer server;
    server.routePrefix("/audio/", fixture::staticContent(200, {{"Content-Type", "text/xml"}}, answer));
    if (!server.start()) {
        std::fprintf(stderr, "directory-bench: %s\n", server.error().c_str());
        return 1;
    }
    platform::UserDefaults::standard().setString("directoryHost",
                                                 "127.0.0.1:" + std::to_string(server.port()));

    std::vector<double> parse, open, reload;
    for (int run = 0; run < runs; ++run) {
        County county;
        county.setCid("1");
        auto start = Clock::now();
        DirectoryLoads::loadCountyFeeds(county, &platform::URLLoader::sendSynchronousRequest);
        parse.push_back(millisecondsSince(start));

        auto screen = std::make_shared<CountyViewController>();
        screen->setCounty(std::make_shared<County>());
        screen->county()->setCid("1");
        start = Clock::now();
        screen->view(); // loads, parses, builds and sizes every row
        open.push_back(millisecondsSince(start));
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
    std::remove(settings.c_str());
    return 0;
}
