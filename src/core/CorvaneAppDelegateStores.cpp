// The application delegate's two stores: preparing the database files at launch, loading the
// favourites and recordings lists, and the list operations that add, remove and move their rows.
// Everything here runs on the main thread.
#include "core/Bookmark.h"
#include "core/CorvaneAppDelegate.h"
#include "core/Fave.h"
#include "platform/foundation/Assert.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

#include <QFileInfo>
#include <algorithm>
#include <functional>
#include <sqlite3.h>

namespace {

constexpr const char* kSource = "Classes/CorvaneAppDelegate";
constexpr const char* kFavesFile = "favefeeds.sqlite";
constexpr const char* kRecordingsFile = "bm.sqlite";
constexpr const char* kFavesQuery = "SELECT pk FROM Fave ORDER BY pos";
constexpr const char* kRecordingsQuery = "SELECT pk FROM bookmark ORDER BY position DESC";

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

// The file is named after the message: the user has to find it to move it away.
[[noreturn]] void failOpen(sqlite3* db, const std::string& path) {
    std::string message = sqlite3_errmsg(db);
    sqlite3_close(db);
    platform::assertionFailuref(kSource, "Failed to open database with message '%s'. The file: %s", message.c_str(),
                                path.c_str());
}

// Opens a store file into handle. sqlite3_open reads nothing; the file first shows what it is
// at the load query (loadRows).
void openStore(const char* name, sqlite3*& handle) {
    const std::string path = documentsPath(name);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        failOpen(db, path);
    store::forget(db);
    store::waitWhenBusy(db);
    handle = db;
}

// Runs a store's load query on db and makes a row object of T for every key, in order, into
// list. At start-up a file that is not a database (or whose first pages are damaged, or that is
// unreadable) is reported like a failed open rather than leaving an empty list that fails later
// at the first edit. A file whose rows cannot all be read (a damaged page further in) or that
// lacks the store's table is loaded as far as it goes and answered as the store's problem: it is
// never written, and the user is told. A file that another program still holds after the busy
// time-out is answered as busy: the list is not whole. Other load failures end the load quietly
// with the rows read.
template <class T>
store::Failure loadRows(sqlite3* db, const char* query, std::vector<std::shared_ptr<T>>& list,
                        bool atStartUp) {
    using Kind = store::Failure::Kind;
    const std::string path = store::fileOf(db);
    sqlite3_stmt* statement = nullptr;
    store::Failure problem;
    const int prepared = sqlite3_prepare_v2(db, query, -1, &statement, nullptr);
    if (prepared == SQLITE_OK) {
        int result;
        while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
            auto row = T::initWithPrimaryKey(static_cast<int32_t>(sqlite3_column_int(statement, 0)), db);
            const store::Failure& failure = row->loadFailure();
            if (failure) {
                // A row that could not be read stops the load.
                if (failure.kind == Kind::Damaged || failure.kind == Kind::Foreign ||
                    failure.kind == Kind::Busy)
                    problem = failure;
                break;
            }
            list.push_back(std::move(row));
        }
        if (!problem && result != SQLITE_ROW && result != SQLITE_DONE) {
            store::Failure failure = store::failureOf(db, result);
            if (failure.kind == Kind::Damaged || failure.kind == Kind::Busy)
                problem = failure;
            else
                platform::log("Store %s: load ended early: %s", path.c_str(), failure.detail.c_str());
        }
    } else {
        switch (prepared & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_CANTOPEN:
        case SQLITE_IOERR:
            if (atStartUp) {
                sqlite3_finalize(statement);
                failOpen(db, path);
            }
            problem = store::failureOf(db, prepared);
            break;
        case SQLITE_ERROR:
            problem = store::prepareFailureOf(db, prepared); // not the store's table
            break;
        case SQLITE_BUSY: // the file's tables could not be read: another program holds it
        case SQLITE_LOCKED:
            problem = store::failureOf(db, prepared);
            break;
        default:
            break;
        }
    }
    sqlite3_finalize(statement);
    if (problem.kind == Kind::Busy) {
        platform::log("Store %s not loaded whole: %s", path.c_str(), problem.describe().c_str());
    } else if (problem) {
        store::markUnwritable(db, problem);
        platform::log("Store %s will not be changed: %s", path.c_str(), problem.describe().c_str());
    }
    return problem;
}

// A store whose load met a busy file is read again into list. Inside a change's transaction
// (which holds the file's write lock) what is read is what the change is made to. Answers why it
// still cannot be read; list and problem are left alone then.
template <class T>
store::Failure completeLoad(sqlite3* db, const char* query, std::vector<std::shared_ptr<T>>& list,
                            store::Failure& problem) {
    if (problem.kind != store::Failure::Kind::Busy)
        return {};
    std::vector<std::shared_ptr<T>> whole;
    if (store::Failure failure = loadRows(db, query, whole, false))
        return failure;
    list = std::move(whole);
    problem = {};
    return {};
}

// Runs change inside one transaction on db. When anything fails the transaction is rolled back
// and the list, the order of its objects and their positions and change marks are put back as
// they were, so that memory and file agree again. first, when given, runs at the start of the
// transaction, before the list is taken as it was (reading a list not loaded whole).
template <class T, class Change>
store::Failure changeInTransaction(sqlite3* db, std::vector<std::shared_ptr<T>>& list, Change change,
                                   const std::function<store::Failure()>& first = {}) {
    store::Transaction transaction(db);
    if (transaction.failure())
        return transaction.failure();
    if (first)
        if (store::Failure failure = first())
            return failure;
    const std::vector<std::shared_ptr<T>> before = list;
    std::vector<store::RowMark> states;
    for (const auto& item : before)
        states.push_back(item->saved());
    store::Failure failure = change();
    if (!failure)
        failure = transaction.commit();
    if (failure) {
        list = before;
        for (size_t i = 0; i < before.size(); ++i)
            before[i]->restore(states[i]);
    }
    return failure;
}

// Gives the object at index i the position raisePos(positionFor(i)) and writes it.
template <class T, class PositionFor>
store::Failure renumber(const std::vector<std::shared_ptr<T>>& list, PositionFor positionFor) {
    for (size_t i = 0; i < list.size(); ++i) {
        list[i]->raisePos(positionFor(static_cast<int32_t>(i)));
        if (store::Failure failure = list[i]->dehydrate())
            return failure;
    }
    return {};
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

namespace {

// One add, for either store: the row is inserted, read back, appended to the list and placed
// (place), then the caller's filling is written, all in one transaction that first completes a
// list not loaded whole. Answers the new row, or nothing with the failure in *failure.
template <class T, class Fill, class Place>
std::shared_ptr<T> addRow(sqlite3* db, std::vector<std::shared_ptr<T>>& list, store::Failure& problem,
                          const char* query, int32_t (*insert)(sqlite3*, store::Failure*), Place place,
                          const Fill& fill, store::Failure* failure) {
    std::shared_ptr<T> row;
    store::Failure why = changeInTransaction(
        db, list,
        [&]() -> store::Failure {
            store::Failure inserted;
            const int32_t key = insert(db, &inserted);
            if (key < 0)
                return inserted;
            row = T::initWithPrimaryKey(key, db);
            if (row->loadFailure())
                return row->loadFailure();
            list.push_back(row);
            place();
            if (fill)
                fill(*row);
            return row->dehydrate();
        },
        [&] { return completeLoad(db, query, list, problem); });
    if (why) {
        if (failure)
            *failure = why;
        return nullptr;
    }
    return row;
}

} // namespace

void CorvaneAppDelegate::initializeDatabase() {
    faves.clear();
    openStore(kFavesFile, database);
    favesProblem = loadRows(database, kFavesQuery, faves, true);
}

std::shared_ptr<Fave> CorvaneAppDelegate::addFave(const FaveFill& fill, store::Failure* failure) {
    return addRow(database, faves, favesProblem, kFavesQuery, &Fave::insertNewFaveIntoDatabase, [] {}, fill,
                  failure);
}

store::Failure CorvaneAppDelegate::updateFave(const std::shared_ptr<Fave>& fave, const FaveFill& change) {
    if (!fave || std::find(faves.begin(), faves.end(), fave) == faves.end())
        return {store::Failure::Kind::Other, store::fileOf(database),
                "the favorite is no longer in the list"};
    const Fave before = *fave;
    store::Failure failure = changeInTransaction(database, faves, [&]() -> store::Failure {
        if (change)
            change(*fave);
        return fave->dehydrate();
    });
    if (failure)
        *fave = before;
    return failure;
}

store::Failure CorvaneAppDelegate::removeFave(const std::shared_ptr<Fave>& fave) {
    if (std::find(faves.begin(), faves.end(), fave) == faves.end())
        return {};
    // Renumbering a list not loaded whole would give the rows not read the same positions.
    if (favesProblem.kind == store::Failure::Kind::Busy)
        return favesProblem;
    return changeInTransaction(database, faves, [&]() -> store::Failure {
        if (store::Failure failure = fave->deleteFromDatabase())
            return failure;
        faves.erase(std::find(faves.begin(), faves.end(), fave));
        return renumber(faves, [](int32_t i) { return i; });
    });
}

store::Failure CorvaneAppDelegate::moveFaveFromOriginal(int from, int toNew) {
    if (favesProblem.kind == store::Failure::Kind::Busy)
        return favesProblem;
    return changeInTransaction(database, faves, [&]() -> store::Failure {
        moveElement(faves, from, toNew, "moveFaveFromOriginal");
        return renumber(faves, [](int32_t i) { return i; });
    });
}

void CorvaneAppDelegate::createEditableCopyOfDatabaseIfNeeded2() {
    copyDatabaseIfNeeded(kRecordingsFile);
}

void CorvaneAppDelegate::initializeDatabase2() {
    bookmarks.clear();
    openStore(kRecordingsFile, database2);
    bookmarksProblem = loadRows(database2, kRecordingsQuery, bookmarks, true);
}

std::shared_ptr<Bookmark> CorvaneAppDelegate::addRec(const BookmarkFill& fill, store::Failure* failure) {
    // A new recording goes first.
    return addRow(
        database2, bookmarks, bookmarksProblem, kRecordingsQuery, &Bookmark::insertNewBookmarkIntoDatabase,
        [&] { moveRecFromOriginal(static_cast<int>(bookmarks.size()) - 1, 0); }, fill, failure);
}

store::Failure CorvaneAppDelegate::removeRec(const std::shared_ptr<Bookmark>& bookmark) {
    if (std::find(bookmarks.begin(), bookmarks.end(), bookmark) == bookmarks.end())
        return {};
    // Renumbering a list not loaded whole would give the rows not read the same positions.
    if (bookmarksProblem.kind == store::Failure::Kind::Busy)
        return bookmarksProblem;
    return changeInTransaction(database2, bookmarks, [&]() -> store::Failure {
        if (store::Failure failure = bookmark->deleteFromDatabase())
            return failure;
        bookmarks.erase(std::find(bookmarks.begin(), bookmarks.end(), bookmark));
        // Positions run from the count down to 1. Only the rows whose position changes are
        // written (those newer than the deleted one), and without their audio.
        const auto count = static_cast<int32_t>(bookmarks.size());
        for (int32_t i = 0; i < count; ++i) {
            Bookmark& row = *bookmarks[size_t(i)];
            if (row.pos() == count - i)
                continue;
            row.raisePos(count - 1 - i);
            if (store::Failure failure = row.dehydrate())
                return failure;
        }
        return store::Failure{};
    });
}

void CorvaneAppDelegate::moveRecFromOriginal(int from, int toNew) {
    moveElement(bookmarks, from, toNew, "moveRecFromOriginal");
}

bool CorvaneAppDelegate::loadAgainIfIncomplete() {
    // Without waiting: this runs when a screen shows, and must not hold the window up while the
    // other program still has the file.
    store::NoWaitWhenBusy noWait;
    const bool faveList = favesProblem.kind == store::Failure::Kind::Busy && database &&
                          !completeLoad(database, kFavesQuery, faves, favesProblem);
    const bool recordingList = bookmarksProblem.kind == store::Failure::Kind::Busy && database2 &&
                               !completeLoad(database2, kRecordingsQuery, bookmarks, bookmarksProblem);
    return faveList || recordingList;
}
