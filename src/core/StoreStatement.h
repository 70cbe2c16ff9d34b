#pragma once
// One prepared SQL statement of a store, shared by every row object of its table and kept for the
// life of the program: it is compiled on first use and then only reset and bound again.
//
// The statement belongs to the connection it was prepared with. The program opens each store's
// connection once, so in practice it is prepared once per run; should a different connection be
// handed in later (a test that reopens the store in the same process), the statement is compiled
// again for that connection and the old one released, so no statement ever runs against a
// connection it was not made for.
//
// Threads: main thread only, like the connections; no lock.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

class StoreStatement {
public:
    explicit StoreStatement(std::string sql) : sql_(std::move(sql)) {}
    StoreStatement(const StoreStatement&) = delete;
    StoreStatement& operator=(const StoreStatement&) = delete;
    // Never finalised: the program ends with the statement still prepared.
    ~StoreStatement() = default;

    // The statement for db, compiled on first use. On failure answers nullptr and leaves the
    // connection's error message in place for the caller to report.
    sqlite3_stmt* get(sqlite3* db);

    const std::string& sql() const { return sql_; }

private:
    std::string sql_;
    sqlite3* db_ = nullptr; // the connection statement_ was prepared with
    sqlite3_stmt* statement_ = nullptr;
};

// Helpers shared by the stores' row classes. Main thread only.
namespace store {

// Why a change to a store could not be made. Every write checks each statement's result and
// answers one of these instead of ending the program: the user is told, the store keeps what it
// held, and the program goes on.
struct Failure {
    enum class Kind {
        None,
        Busy,     // another program holds the file's lock; trying again can help
        Full,     // no space left on the disk
        ReadOnly, // the file or its folder cannot be written
        Damaged,  // SQLite reports the file damaged: it is never written again in this run
        Foreign,  // the file's tables are not the store's: never written either
        TooBig,   // more bytes than the store takes in one value
        Other,
    };
    Kind kind = Kind::None;
    std::string file;   // the store's file
    std::string detail; // SQLite's own words
    explicit operator bool() const { return kind != Kind::None; }
    // What failed and why, in plain words, naming the file.
    std::string describe() const;
};

// The failure a result code means on db (its message and, for I/O errors, the system's error
// number decide the kind). A damaged or foreign store is marked unwritable.
Failure failureOf(sqlite3* db, int result);
// The same for a statement that could not be compiled: the program's statements are fixed, so
// a plain error there means the file's tables are not the store's.
Failure prepareFailureOf(sqlite3* db, int result);

// A store that must not be written in this run (damaged or foreign), or none. The mark belongs to
// the connection: forget() drops it when a connection is (re)opened.
const Failure* unwritable(sqlite3* db);
void markUnwritable(sqlite3* db, const Failure& failure);
void forget(sqlite3* db);

// The file of db's main database.
std::string fileOf(sqlite3* db);

// A text column; a NULL column (an unset field written earlier) reads as an empty text.
std::string columnText(sqlite3_stmt* statement, int column);
// Binds a text as UTF-8 copied by SQLite; an unset text binds SQL NULL. Answers SQLite's result.
int bindText(sqlite3_stmt* statement, int index, const std::optional<std::string>& text);
// The statement for db, or nullptr with the failure filled in.
sqlite3_stmt* prepared(StoreStatement& statement, sqlite3* db, Failure* failure);
// Steps a write statement (insert, update, delete) once and resets it, after the connection was
// checked to be writable. Answers the failure, or none when it ran to completion.
Failure stepWrite(sqlite3_stmt* statement, sqlite3* db);
// Runs a store's insert statement once and answers the new row's key, or -1 with the failure
// filled in: an insert that did not finish added no row, so the last inserted row id would
// belong to another row.
int32_t insertRow(StoreStatement& statement, sqlite3* db, Failure* failure);
// Runs a store's delete statement (its one parameter is the row's key) once, after the
// connection was checked to be writable. Answers why the row could not be deleted, or none.
Failure deleteRow(StoreStatement& statement, sqlite3* db, int32_t primaryKey);

// A row object's position and change mark, kept by an operation that may have to undo what it
// did to the object when its transaction fails.
struct RowMark {
    int32_t pos;
    bool dirty;
};

// One transaction on a store: every change made while it is open is kept whole at commit() or
// not at all (a failed statement, a program killed in between, a transaction never committed).
// Taken with the write lock at once, so that another program's lock shows before anything is
// changed.
class Transaction {
public:
    explicit Transaction(sqlite3* db);
    ~Transaction(); // rolls back unless committed
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // Set when the transaction could not begin; nothing may be written then.
    const Failure& failure() const { return failure_; }
    // Makes the changes durable; on failure they are rolled back and the failure answered.
    Failure commit();

private:
    sqlite3* db_;
    bool open_ = false;
    Failure failure_;
};

// How long a statement waits for a file that another program holds (a transaction of its own,
// a backup copying it) before it gives up as busy. Every connection of the stores waits so, on
// loading and on every change: a short hold is never the user's problem. The wait runs on the
// main thread, so it stays short.
constexpr int kBusyTimeoutMilliseconds = 3000;

// Makes db wait for a busy file as above (SQLite's own busy time-out, with the hooks below).
void waitWhenBusy(sqlite3* db);

// Within its scope, a busy file is not waited for on this thread: for attempts that the user did
// not ask for (reading a list again in passing), which must never hold the window up.
class NoWaitWhenBusy {
public:
    NoWaitWhenBusy();
    ~NoWaitWhenBusy();
    NoWaitWhenBusy(const NoWaitWhenBusy&) = delete;
    NoWaitWhenBusy& operator=(const NoWaitWhenBusy&) = delete;

private:
    bool saved_;
};

// Test hooks: the wait for a busy file (a negative value restores kBusyTimeoutMilliseconds), and
// a function called each time a statement first finds a file busy, before it waits.
void setBusyTimeout(int milliseconds);
void setBusyHook(std::function<void()> hook);

// Test hook: called after every statement that writes (and after each transaction's begin and
// commit), so that a test can end the process between two statements.
void setWriteHook(std::function<void()> hook);

} // namespace store
