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

// A text column; a NULL column (an unset field written earlier) reads as an empty text.
std::string columnText(sqlite3_stmt* statement, int column);
// Binds a text as UTF-8 copied by SQLite; an unset text binds SQL NULL.
void bindText(sqlite3_stmt* statement, int index, const std::optional<std::string>& text);
// The statement for db. A failed preparation is an assertion failure of source with failureFormat,
// whose one %s is filled with the connection's error message.
sqlite3_stmt* preparedOrFail(StoreStatement& statement, sqlite3* db, const char* source,
                             const char* failureFormat);
// Steps an update or delete statement once and resets it; any result but done is an assertion
// failure of source, "Error: '%s'." with the connection's error message.
void stepOnceOrFail(sqlite3_stmt* statement, sqlite3* db, const char* source);
// Runs a store's insert statement once and answers the new row's key. SQLITE_ERROR is an
// assertion failure of source. Any other result but done (busy, read-only, full disk) adds no
// row, so the last inserted row id would belong to another row: it is logged with `what` and
// -1 is answered instead.
int32_t insertRow(StoreStatement& statement, sqlite3* db, const char* source, const char* what);

} // namespace store
