#include "core/StoreStatement.h"

#include "platform/foundation/Assert.h"
#include "platform/foundation/Log.h"

#include <sqlite3.h>

sqlite3_stmt* StoreStatement::get(sqlite3* db) {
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
        sqlite3_finalize(statement);
        return nullptr;
    }
    statement_ = statement;
    db_ = db;
    return statement_;
}

namespace store {

std::string columnText(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    if (!text)
        return {};
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

void bindText(sqlite3_stmt* statement, int index, const std::optional<std::string>& text) {
    if (text)
        sqlite3_bind_text(statement, index, text->c_str(), -1, SQLITE_TRANSIENT);
    else
        sqlite3_bind_null(statement, index);
}

sqlite3_stmt* preparedOrFail(StoreStatement& statement, sqlite3* db, const char* source,
                             const char* failureFormat) {
    sqlite3_stmt* prepared = statement.get(db);
    if (!prepared)
        platform::assertionFailuref(source, failureFormat, sqlite3_errmsg(db));
    return prepared;
}

void stepOnceOrFail(sqlite3_stmt* statement, sqlite3* db, const char* source) {
    if (sqlite3_step(statement) != SQLITE_DONE)
        platform::assertionFailuref(source, "Error: '%s'.", sqlite3_errmsg(db));
    sqlite3_reset(statement);
}

int32_t insertRow(StoreStatement& statement, sqlite3* db, const char* source, const char* what) {
    sqlite3_stmt* prepared =
        preparedOrFail(statement, db, source, "Error: failed to prepare statement with message '%s'.");
    const int success = sqlite3_step(prepared);
    const std::string message = sqlite3_errmsg(db);
    sqlite3_reset(prepared);
    if (success == SQLITE_ERROR)
        platform::assertionFailuref(source, "Error: failed to insert into the database with message '%s'.",
                                    message.c_str());
    if (success != SQLITE_DONE) {
        platform::log("Could not add %s (result %d): %s", what, success, message.c_str());
        return -1;
    }
    return static_cast<int32_t>(sqlite3_last_insert_rowid(db));
}

} // namespace store
