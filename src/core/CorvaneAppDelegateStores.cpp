// The application delegate's two stores: preparing the database files at launch, loading the
// favourites and recordings lists, and the list operations that add, remove and move their rows.
// Everything here runs on the main thread.
#include "core/Bookmark.h"
#include "core/CorvaneAppDelegate.h"
#include "core/Fave.h"
#include "platform/foundation/Assert.h"
#include "platform/foundation/Paths.h"

#include <QFileInfo>
#include <algorithm>
#include <sqlite3.h>

namespace {

constexpr const char* kSource = "Classes/CorvaneAppDelegate";
constexpr const char* kFavesFile = "favefeeds.sqlite";
constexpr const char* kRecordingsFile = "bm.sqlite";

std::string documentsPath(const char* name) {
    return platform::documentsDirectory() + "/" + name;
}

// A store file of zero bytes holds nothing: SQLite would take it for an empty database without
// the store's tables, and the first edit would fail. It is treated as missing, unless SQLite
// has a journal or write-ahead log beside it, whose content belongs to that file.
bool holdsNothing(const std::string& path) {
    const QFileInfo file(QString::fromStdString(path));
    if (!file.isFile() || file.size() != 0)
        return false;
    for (const char* companion : {"-journal", "-wal"})
        if (QFileInfo::exists(file.filePath() + QLatin1String(companion)))
            return false;
    return true;
}

// The Documents copy is made from the database that ships with the program when there is no
// file, or only an empty one; a file with content is never replaced, whatever it holds.
void copyDatabaseIfNeeded(const char* name) {
    std::string target = documentsPath(name);
    if (platform::fileExists(target) && !holdsNothing(target))
        return;
    std::string error;
    if (!platform::copyFile(platform::resourcePath(name), target, &error))
        platform::assertionFailuref(kSource, "Failed to create writable database file with message '%s'.",
                                    error.c_str());
}

[[noreturn]] void failOpen(sqlite3* db) {
    std::string message = sqlite3_errmsg(db);
    sqlite3_close(db);
    platform::assertionFailuref(kSource, "Failed to open database with message '%s'.", message.c_str());
}

// Opens a store file into handle and runs its load query, calling each(key) for every row, in
// order. sqlite3_open
// reads nothing, so a file that is not a database (or is damaged or unreadable) first shows at
// the load query; that is reported like a failed open rather than leaving an empty list that
// fails later at the first edit. Other load failures end the load quietly with the rows read.
template <class Each> void openAndLoad(const char* name, const char* query, sqlite3*& handle, Each each) {
    sqlite3* db = nullptr;
    if (sqlite3_open(documentsPath(name).c_str(), &db) != SQLITE_OK)
        failOpen(db);
    handle = db;
    sqlite3_stmt* statement = nullptr;
    int prepared = sqlite3_prepare_v2(db, query, -1, &statement, nullptr);
    if (prepared == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW)
            each(static_cast<int32_t>(sqlite3_column_int(statement, 0)));
    } else {
        switch (prepared & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_CANTOPEN:
        case SQLITE_IOERR:
            sqlite3_finalize(statement);
            failOpen(db);
        default:
            break;
        }
    }
    sqlite3_finalize(statement);
}

template <class T>
void moveElement(std::vector<std::shared_ptr<T>>& list, int from, int toNew, const char* what) {
    int count = static_cast<int>(list.size());
    if (from < 0 || from >= count || toNew < 0 || toNew >= count)
        platform::assertionFailuref(kSource, "%s: index %d or %d beyond bounds [0 .. %d]", what, from, toNew,
                                    count - 1);
    auto item = list[static_cast<size_t>(from)];
    list.erase(list.begin() + from);
    list.insert(list.begin() + toNew, std::move(item));
}

} // namespace

void CorvaneAppDelegate::createEditableCopyOfDatabaseIfNeeded() {
    copyDatabaseIfNeeded(kFavesFile);
}

void CorvaneAppDelegate::initializeDatabase() {
    faves.clear();
    openAndLoad(kFavesFile, "SELECT pk FROM Fave ORDER BY pos", database,
                [this](int32_t key) { faves.push_back(Fave::initWithPrimaryKey(key, database)); });
}

std::shared_ptr<Fave> CorvaneAppDelegate::addFave() {
    int32_t key = Fave::insertNewFaveIntoDatabase(database);
    if (key < 0)
        return nullptr;
    auto fave = Fave::initWithPrimaryKey(key, database);
    faves.push_back(fave);
    return fave;
}

void CorvaneAppDelegate::removeFave(const std::shared_ptr<Fave>& fave) {
    auto it = std::find(faves.begin(), faves.end(), fave);
    if (it == faves.end())
        return;
    fave->deleteFromDatabase();
    faves.erase(it);
}

void CorvaneAppDelegate::moveFaveFromOriginal(int from, int toNew) {
    moveElement(faves, from, toNew, "moveFaveFromOriginal");
}

void CorvaneAppDelegate::createEditableCopyOfDatabaseIfNeeded2() {
    copyDatabaseIfNeeded(kRecordingsFile);
}

void CorvaneAppDelegate::initializeDatabase2() {
    bookmarks.clear();
    openAndLoad(kRecordingsFile, "SELECT pk FROM bookmark ORDER BY position DESC", database2,
                [this](int32_t key) { bookmarks.push_back(Bookmark::initWithPrimaryKey(key, database2)); });
}

std::shared_ptr<Bookmark> CorvaneAppDelegate::addRec() {
    int32_t key = Bookmark::insertNewBookmarkIntoDatabase(database2);
    if (key < 0)
        return nullptr;
    auto bookmark = Bookmark::initWithPrimaryKey(key, database2);
    bookmarks.push_back(bookmark);
    moveRecFromOriginal(static_cast<int>(bookmarks.size()) - 1, 0);
    return bookmark;
}

void CorvaneAppDelegate::removeRec(const std::shared_ptr<Bookmark>& bookmark) {
    auto it = std::find(bookmarks.begin(), bookmarks.end(), bookmark);
    if (it == bookmarks.end())
        return;
    bookmark->deleteFromDatabase();
    bookmarks.erase(it);
}

void CorvaneAppDelegate::moveRecFromOriginal(int from, int toNew) {
    moveElement(bookmarks, from, toNew, "moveRecFromOriginal");
}
