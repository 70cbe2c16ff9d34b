/*
 * Wraps SQLite for the stores. Each statement is prepared once and reused, and result codes are
 * sorted into failure kinds with messages for the user. A connection whose file proved damaged or
 * foreign gets a mark that stops insertRow, deleteRow and Transaction from writing to it.
 * Transactions take the write lock at once and roll back unless committed. A busy handler waits in
 * growing steps up to a time-out. The marks, hooks and time-out are shared by the whole process;
 * the no-wait flag belongs to each thread.
 */
#include "core/StoreStatement.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <map>
#include <sqlite3.h>

sqlite3_stmt* StoreStatement::get(sqlite3* db) {
    // The statement is reused only with the connection it was prepared for.
    if (statement_ && db_ == db)
        return statement_;
    if (statement_) {
        // Made for a connection the program no longer uses; releasing it also lets that
        // connection finish closing if it was closed while the statement was alive.
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        db_ = nullptr;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql_.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        // Finalizing nullptr does nothing; the object stays empty, so the next call compiles
        // again.
        sqlite3_finalize(statement);
        return nullptr;
    }
    statement_ = statement;
    db_ = db;
    return statement_;
}

namespace store {

namespace {

// Function-local statics are built on first use, so no other static's initialisation can reach
// them before they exist.
std::map<sqlite3*, Failure>& unwritableStores() {
    static std::map<sqlite3*, Failure> stores;
    return stores;
}

std::function<void()>& writeHook() {
    static std::function<void()> hook;
    return hook;
}

// The total number of milliseconds onBusy may spend on one wait.
int gBusyTimeout = kBusyTimeoutMilliseconds;
thread_local bool tNoWait = false;

std::function<void()>& busyHook() {
    static std::function<void()> hook;
    return hook;
}

// SQLite's busy handler: called with the number of times it was called for this wait. Sleeps in
// growing steps, as SQLite's own busy time-out does, until the time-out is spent.
int onBusy(void*, int count) {
    // The hook runs once per wait, on SQLite's first call (count 0), before the no-wait check or
    // any sleep.
    if (count == 0 && busyHook())
        busyHook()();
    if (tNoWait)
        return 0;
    static constexpr int kSteps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int kLast = int(std::size(kSteps)) - 1;
    // The time already waited is the sum of the first count steps, with the last step repeating
    // past the table. With count 3, it has waited 1+2+5 = 8 ms and now sleeps 10. With count 14,
    // it has waited 328 (the whole table) + 2 × 100 = 528 and now sleeps 100.
    const int step = count <= kLast ? kSteps[count] : kSteps[kLast];
    int waited = 0;
    for (int i = 0; i < count && i <= kLast; ++i)
        waited += kSteps[i];
    if (count > kLast)
        waited += (count - kLast - 1) * kSteps[kLast];
    // Answering 0 makes SQLite give up with SQLITE_BUSY. The last sleep is cut short so the total
    // never passes the time-out: with 3000 and 2950 waited, it sleeps 50, not 100.
    if (waited >= gBusyTimeout)
        return 0;
    sqlite3_sleep(std::min(step, gBusyTimeout - waited));
    return 1;
}

void afterWrite() {
    if (writeHook())
        writeHook()();
}

Failure::Kind kindOf(sqlite3* db, int result) {
    // Masking keeps the primary code, so an extended code such as an I/O write error is sorted
    // with its family.
    switch (result & 0xff) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
        return Failure::Kind::None;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Failure::Kind::Busy;
    case SQLITE_FULL:
        return Failure::Kind::Full;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return Failure::Kind::ReadOnly;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return Failure::Kind::Damaged;
    case SQLITE_TOOBIG:
        return Failure::Kind::TooBig;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN: // the journal beside the file cannot be made
        // For I/O and open errors, the system's error number tells a full disk or a read-only file
        // apart from other faults; without a connection the kind is Other.
        switch (db ? sqlite3_system_errno(db) : 0) {
        case ENOSPC:
        case EDQUOT:
            return Failure::Kind::Full;
        case EROFS:
        case EACCES:
        case EPERM:
            return Failure::Kind::ReadOnly;
        default:
            return Failure::Kind::Other;
        }
    default:
        return Failure::Kind::Other;
    }
}

} // namespace

std::string Failure::describe() const {
    // Busy, Full and TooBig put the bare file name in mid-sentence; the other kinds start with
    // name. None answers an empty text.
    const std::string name = file.empty() ? std::string("The store") : "The file " + file;
    switch (kind) {
    case Kind::None:
        return {};
    case Kind::Busy:
        return "Another program is using " + (file.empty() ? std::string("the store") : file) +
               " right now. Please try again in a moment.";
    case Kind::Full:
        return "The disk is full: " + (file.empty() ? std::string("the store") : file) +
               " has no room for the change. Free some space on the disk, then try again.";
    case Kind::ReadOnly:
        return name + " cannot be written: the file or its folder is read-only. Nothing was changed.";
    case Kind::Damaged:
        return name + " is damaged (SQLite reports \"" + detail +
               "\"). Corvane will not change it. To start afresh, move the file away and start Corvane again.";
    case Kind::Foreign:
        return name + " does not hold the tables Corvane uses (SQLite reports \"" + detail +
               "\"). Corvane will not change it.";
    case Kind::TooBig:
        return "It is too large to be stored in " + (file.empty() ? std::string("the store") : file) + ".";
    case Kind::Other:
        break;
    }
    return name + " could not be changed (SQLite reports \"" + detail + "\"). Nothing was changed.";
}

Failure failureOf(sqlite3* db, int result) {
    Failure failure;
    failure.kind = kindOf(db, result);
    if (!failure)
        return failure;
    failure.file = fileOf(db);
    // The connection's message when it speaks of this result, SQLite's general words otherwise.
    failure.detail = db && (sqlite3_errcode(db) & 0xff) == (result & 0xff) ? sqlite3_errmsg(db)
                                                                            : sqlite3_errstr(result);
    // Only Damaged is marked here; Foreign is marked by prepareFailureOf.
    if (failure.kind == Failure::Kind::Damaged)
        markUnwritable(db, failure);
    return failure;
}

Failure prepareFailureOf(sqlite3* db, int result) {
    Failure failure = failureOf(db, result);
    // failureOf has classed a plain error as Other; here it becomes Foreign and is marked.
    if ((result & 0xff) == SQLITE_ERROR) {
        failure.kind = Failure::Kind::Foreign;
        markUnwritable(db, failure);
    }
    return failure;
}

const Failure* unwritable(sqlite3* db) {
    auto& stores = unwritableStores();
    auto it = stores.find(db);
    return it == stores.end() ? nullptr : &it->second;
}

void markUnwritable(sqlite3* db, const Failure& failure) {
    // A null connection is never marked, and a later failure does not replace the first, so
    // describe() keeps naming the first cause.
    if (db && !unwritable(db))
        unwritableStores()[db] = failure;
}

void forget(sqlite3* db) {
    unwritableStores().erase(db);
}

std::string fileOf(sqlite3* db) {
    const char* name = db ? sqlite3_db_filename(db, "main") : nullptr;
    return name ? name : "";
}

std::string columnText(sqlite3_stmt* statement, int column) {
    // The text is fetched before its byte count, as SQLite asks; building the string from the
    // count keeps any zero bytes inside it.
    const unsigned char* text = sqlite3_column_text(statement, column);
    if (!text)
        return {};
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

int bindText(sqlite3_stmt* statement, int index, const std::optional<std::string>& text) {
    if (text)
        return sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return sqlite3_bind_null(statement, index);
}

sqlite3_stmt* prepared(StoreStatement& statement, sqlite3* db, Failure* failure) {
    sqlite3_stmt* compiled = statement.get(db);
    if (!compiled) {
        // get() left the connection's error in place; a plain compile error there counts as a
        // foreign store.
        Failure why = prepareFailureOf(db, sqlite3_errcode(db));
        if (!why) // a failed compile always is a failure, whatever the code says
            why = Failure{Failure::Kind::Other, fileOf(db), sqlite3_errmsg(db)};
        platform::log("Store %s: cannot compile \"%s\": %s", why.file.c_str(), statement.sql().c_str(),
                      why.detail.c_str());
        if (failure)
            *failure = why;
    }
    return compiled;
}

Failure stepWrite(sqlite3_stmt* statement, sqlite3* db) {
    const int result = sqlite3_step(statement);
    // DONE is passed on as OK so that failureOf answers None for a finished write.
    Failure failure = failureOf(db, result == SQLITE_DONE ? SQLITE_OK : result);
    if (result == SQLITE_ROW) // no write statement answers rows; take it as not done
        failure = Failure{Failure::Kind::Other, fileOf(db), "unexpected row"};
    // Resetting and clearing the bindings happen on every path, so the shared statement is idle
    // and unbound for its next user.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (failure)
        platform::log("Store %s: write failed: %s", failure.file.c_str(), failure.detail.c_str());
    else
        afterWrite();
    return failure;
}

int32_t insertRow(StoreStatement& statement, sqlite3* db, Failure* failure) {
    Failure why;
    // A marked store is refused before any compile or write, answering the failure that first
    // marked it.
    if (const Failure* mark = unwritable(db)) {
        why = *mark;
    } else if (sqlite3_stmt* compiled = prepared(statement, db, &why)) {
        why = stepWrite(compiled, db);
        if (!why)
            return static_cast<int32_t>(sqlite3_last_insert_rowid(db));
    }
    if (failure)
        *failure = why;
    return -1;
}

Failure deleteRow(StoreStatement& statement, sqlite3* db, int32_t primaryKey) {
    if (const Failure* mark = unwritable(db))
        return *mark;
    Failure failure;
    sqlite3_stmt* compiled = prepared(statement, db, &failure);
    if (!compiled)
        return failure;
    sqlite3_bind_int(compiled, 1, primaryKey);
    return stepWrite(compiled, db);
}

Transaction::Transaction(sqlite3* db) : db_(db) {
    if (const Failure* mark = unwritable(db)) {
        failure_ = *mark;
        return;
    }
    // IMMEDIATE takes the write lock now, so a busy file fails here, after onBusy has waited,
    // rather than at the first write.
    const int result = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    failure_ = failureOf(db, result);
    if (result == SQLITE_OK) {
        open_ = true;
        afterWrite();
    } else if (!failure_) {
        failure_ = Failure{Failure::Kind::Other, fileOf(db), sqlite3_errmsg(db)};
    }
}

Transaction::~Transaction() {
    // After some failures SQLite ends the transaction itself; autocommit then shows it, and no
    // ROLLBACK is sent.
    if (open_ && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

Failure Transaction::commit() {
    if (failure_)
        return failure_;
    if (!open_)
        return Failure{Failure::Kind::Other, fileOf(db_), "no transaction"};
    const int result = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) {
        Failure failure = failureOf(db_, result);
        if (!failure)
            failure = Failure{Failure::Kind::Other, fileOf(db_), sqlite3_errmsg(db_)};
        platform::log("Store %s: commit failed: %s", failure.file.c_str(), failure.detail.c_str());
        return failure; // the destructor rolls back what is still open
    }
    // Cleared so that the destructor does not roll back a committed transaction.
    open_ = false;
    afterWrite();
    return {};
}

void waitWhenBusy(sqlite3* db) {
    // Setting a busy handler replaces any busy time-out the connection had.
    if (db)
        sqlite3_busy_handler(db, &onBusy, nullptr);
}

// The previous flag is saved and put back, so when nested scopes end, the outer one is still in
// force.
NoWaitWhenBusy::NoWaitWhenBusy() : saved_(tNoWait) {
    tNoWait = true;
}

NoWaitWhenBusy::~NoWaitWhenBusy() {
    tNoWait = saved_;
}

void setBusyTimeout(int milliseconds) {
    // With zero, every busy file fails at once, right after the busy hook runs.
    gBusyTimeout = milliseconds < 0 ? kBusyTimeoutMilliseconds : milliseconds;
}

void setBusyHook(std::function<void()> hook) {
    busyHook() = std::move(hook);
}

void setWriteHook(std::function<void()> hook) {
    writeHook() = std::move(hook);
}

} // namespace store
