#include "core/StoreStatement.h"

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
