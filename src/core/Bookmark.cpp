#include "core/Bookmark.h"

#include "core/StoreStatement.h"

#include <sqlite3.h>

namespace {

constexpr const char* kSource = "Classes/Bookmark";

StoreStatement& insertStatement() {
    static StoreStatement statement(
        std::string("INSERT INTO bookmark (text,url,position) VALUES('Corrupted File','") +
        Bookmark::kDefaultUrl + "','1')");
    return statement;
}

StoreStatement& selectStatement() {
    static StoreStatement statement(
        "SELECT text,url,site,position FROM bookmark WHERE pk=? ORDER BY position");
    return statement;
}

StoreStatement& updateStatement() {
    static StoreStatement statement(
        "UPDATE bookmark SET text = ? , url = ?, site = ?, position = ? WHERE pk=?");
    return statement;
}

StoreStatement& deleteStatement() {
    static StoreStatement statement("DELETE FROM bookmark WHERE pk=?");
    return statement;
}

} // namespace

int32_t Bookmark::insertNewBookmarkIntoDatabase(sqlite3* db) {
    return store::insertRow(insertStatement(), db, kSource, "a recording");
}

Bookmark::Bookmark(int32_t primaryKey, sqlite3* db) : database_(db), primaryKey_(primaryKey) {
    sqlite3_stmt* statement = store::preparedOrFail(selectStatement(), db, kSource,
                                                    "Error: failed to prepare statement with message '%s'.");
    sqlite3_bind_int(statement, 1, primaryKey);
    if (sqlite3_step(statement) == SQLITE_ROW) {
        text_ = store::columnText(statement, 0);
        url_ = store::columnText(statement, 1);
        const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement, 2));
        int length = sqlite3_column_bytes(statement, 2);
        site_ = bytes ? Bytes(bytes, bytes + length) : Bytes();
        pos_ = sqlite3_column_int(statement, 3);
    } else {
        text_ = "Nothing";
    }
    sqlite3_reset(statement);
    dirty_ = false;
}

std::shared_ptr<Bookmark> Bookmark::initWithPrimaryKey(int32_t primaryKey, sqlite3* db) {
    return std::make_shared<Bookmark>(primaryKey, db);
}

void Bookmark::updateSite(Bytes site) {
    site_ = std::move(site);
    dirty_ = true;
}

void Bookmark::raisePos(int32_t n) {
    pos_ = n + 1;
    dirty_ = true;
}

void Bookmark::updatePos(int32_t n) {
    pos_ = n;
    dirty_ = true;
}

void Bookmark::dehydrate() {
    if (!dirty_)
        return;
    sqlite3_stmt* statement = store::preparedOrFail(updateStatement(), database_, kSource, "Error: '%s'.");
    sqlite3_bind_int(statement, 5, primaryKey_);
    sqlite3_bind_int(statement, 4, pos_);
    if (!site_)
        sqlite3_bind_null(statement, 3);
    else if (site_->empty())
        // An empty buffer stays an empty blob rather than turning into NULL.
        sqlite3_bind_zeroblob(statement, 3, 0);
    else
        sqlite3_bind_blob64(statement, 3, site_->data(), site_->size(), SQLITE_TRANSIENT);
    store::bindText(statement, 2, url_);
    store::bindText(statement, 1, text_);
    store::stepOnceOrFail(statement, database_, kSource);
    dirty_ = false;
}

void Bookmark::deleteFromDatabase() {
    sqlite3_stmt* statement = store::preparedOrFail(deleteStatement(), database_, kSource, "Error: '%s'.");
    sqlite3_bind_int(statement, 1, primaryKey_);
    store::stepOnceOrFail(statement, database_, kSource);
}
