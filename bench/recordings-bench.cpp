// Ten long recordings on the player screen: how long deleting one and renaming one take and keep
// the window from answering, then the memory the program keeps as each one is tapped in turn.
// Prints figures; checks that each step reached the state it names (the list's rows on the screen,
// and the file read through a connection of its own) and fails when one did not.
//
// "Did not answer" is the longest stretch in which the main loop ran no event: a 5 ms timer
// ticks beside the operation, which is started from the loop as a click would be.
//
// Usage: corvane-recordings-bench [MEGABYTES [COUNT]]   (default: ten recordings of 20 MB)
// Runs offscreen with private settings and a private Documents folder.
#include "core/Bookmark.h"
#include "core/CorvaneAppDelegate.h"
#include "core/Feed.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/dialogs/ActionSheet.h"
#include "player/FeedViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

using platform::ui::ActionSheet;

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// Rows of a query on a connection of its own, each row's columns joined by "|".
std::vector<std::string> query(const std::string& file, const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW) {
                std::string row;
                for (int i = 0; i < sqlite3_column_count(st); ++i) {
                    const auto* t = sqlite3_column_text(st, i);
                    row += (i ? "|" : "") + std::string(t ? reinterpret_cast<const char*>(t) : "NULL");
                }
                rows.push_back(row);
            }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

struct Stall {
    double operationMs = 0;  // the operation itself
    double longestGapMs = 0; // the longest time between two turns of the main loop
};

// Runs operation from the main loop while a 5 ms timer measures the gaps between turns.
Stall measure(const std::function<void()>& operation) {
    Stall stall;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        stall.longestGapMs = std::max(stall.longestGapMs, (now - last) / 1e6);
        last = now;
    });
    ticker.start(5);
    bool done = false;
    QTimer::singleShot(50, [&] {
        QElapsedTimer op;
        op.start();
        operation();
        stall.operationMs = op.nsecsElapsed() / 1e6;
        done = true;
    });
    platform::runMainLoopUntil([&] { return done; }, 600);
    platform::runMainLoopUntil([] { return false; }, 0.1); // the first turns after it
    return stall;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "recordings-bench: %s\n", what.c_str());
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    const size_t megabytes = argc > 1 ? size_t(std::max(1, std::atoi(argv[1]))) : 20;
    const int count = argc > 2 ? std::max(2, std::atoi(argv[2])) : 10;
    mallopt(M_MMAP_THRESHOLD, 1 << 20); // as the program's main() sets it
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir home;
    if (!home.isValid())
        fail("no temporary folder");
    setenv("XDG_DATA_HOME", home.path().toUtf8().constData(), 1);
    const std::string settings = home.path().toStdString() + "/settings.conf";
    setenv("CORVANE_SETTINGS_FILE", settings.c_str(), 1);
    QApplication app(argc, argv);
    const std::string file = platform::documentsDirectory() + "/bm.sqlite";
    const size_t size = megabytes << 20;

    // The recordings, made by one run of the program...
    {
        CorvaneAppDelegate maker;
        maker.createEditableCopyOfDatabaseIfNeeded2();
        maker.initializeDatabase2();
        for (int i = 1; i <= count; ++i) {
            store::Failure failure;
            const auto made = maker.addRec(
                [&](Bookmark& b) {
                    b.updateSite(Bookmark::Bytes(size, uint8_t(i)));
                    b.setUrl(std::string("http://127.0.0.1/live"));
                    b.setText("Recording " + std::to_string(i));
                    b.setPos(int32_t(maker.bookmarks.size()));
                },
                &failure);
            if (!made)
                fail("could not make the recordings: " + failure.describe());
        }
        maker.bookmarks.clear();
        sqlite3_close_v2(maker.database2);
    }

    // ... and used by the next one.
    auto delegate = std::make_shared<CorvaneAppDelegate>();
    delegate->uiIsVisible = true;
    delegate->createEditableCopyOfDatabaseIfNeeded();
    delegate->initializeDatabase();
    delegate->createEditableCopyOfDatabaseIfNeeded2();
    delegate->initializeDatabase2();
    auto feed = std::make_shared<Feed>();
    feed->setCdescr(std::string("Bench"));
    feed->setChost(std::string("http://127.0.0.1:9/live"));
    auto screen = std::make_shared<FeedViewController>();
    screen->setFeed(feed);
    screen->view();
    screen->tableViewRec->reloadData();
    if (int(screen->tableViewRec->rowTexts(0).size()) != count)
        fail("the list does not show the recordings");

    std::printf("%d recordings of %zu MB on the player screen\n", count, megabytes);
    // Delete the fifth recording, as after a start: nothing of the audio has been read yet.
    const std::string deleted = screen->tableViewRec->rowTexts(0)[4];
    const Stall deletion = measure([&] {
        screen->commitEditingStyle(*screen->tableViewRec, platform::ui::TableViewCellEditingStyle::Delete,
                                   {0, 4});
    });
    auto rows = screen->tableViewRec->rowTexts(0);
    if (int(rows.size()) != count - 1 || std::find(rows.begin(), rows.end(), deleted) != rows.end())
        fail("the list does not show the delete");
    auto stored = query(file, "SELECT text, position, length(site) FROM bookmark ORDER BY position DESC");
    if (int(stored.size()) != count - 1)
        fail("the file does not hold the delete");
    for (int i = 0; i < count - 1; ++i)
        if (stored[size_t(i)] !=
            rows[size_t(i)] + "|" + std::to_string(count - 1 - i) + "|" + std::to_string(size))
            fail("the file's row " + std::to_string(i) + " is " + stored[size_t(i)]);
    std::printf("  delete one: the operation                         %8.1f ms\n", deletion.operationMs);
    std::printf("  delete one: the window did not answer for         %8.1f ms\n", deletion.longestGapMs);

    // Rename the third.
    screen->recNameField->setText("Renamed");
    if (!screen->tableViewRec->tapRowAtIndexPath({0, 2}))
        fail("row 2 could not be tapped");
    ActionSheet::visibleSheets().at(0)->dismissWithClickedButtonIndex(2, false); // Edit Name
    screen->recNameField->setText("Renamed");
    const Stall rename = measure([&] { screen->setRecordingName(); });
    rows = screen->tableViewRec->rowTexts(0);
    if (rows.size() < 3 || rows[2] != "Renamed")
        fail("the list does not show the new name");
    stored = query(file, "SELECT text, length(site) FROM bookmark ORDER BY position DESC");
    if (stored.size() < 3 || stored[2] != "Renamed|" + std::to_string(size))
        fail("the file does not hold the new name");
    std::printf("  rename one: the operation                         %8.1f ms\n", rename.operationMs);
    std::printf("  rename one: the window did not answer for         %8.1f ms\n", rename.longestGapMs);

    // Tap every recording in turn (its sheet opens, then Cancel).
    const long start = residentKilobytes();
    long highest = start;
    std::printf("  resident memory before the taps:                  %8.1f MB\n", start / 1024.0);
    for (int row = 0; row < int(screen->tableViewRec->rowTexts(0).size()); ++row) {
        if (!screen->tableViewRec->tapRowAtIndexPath({0, row}))
            fail("row " + std::to_string(row) + " could not be tapped");
        const auto sheets = ActionSheet::visibleSheets();
        if (sheets.size() != 1 || sheets[0]->buttonTitles().size() != 4)
            fail("the recording's sheet did not open");
        sheets[0]->dismissWithClickedButtonIndex(3, false); // Cancel
        platform::runMainLoopUntil([] { return false; }, 0.05);
        highest = std::max(highest, residentKilobytes());
    }
    const long afterTaps = residentKilobytes();
    std::printf("  resident memory after tapping each one in turn:   %8.1f MB (highest %.1f MB)\n",
                afterTaps / 1024.0, highest / 1024.0);
    std::printf("  kept by the taps:                                 %8.1f MB (one recording: %zu MB)\n",
                (afterTaps - start) / 1024.0, megabytes);

    screen.reset();
    delegate->bookmarks.clear();
    delegate->faves.clear();
    sqlite3_close_v2(delegate->database);
    sqlite3_close_v2(delegate->database2);
    return 0;
}
