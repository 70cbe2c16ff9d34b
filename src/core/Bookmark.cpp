#include "core/Bookmark.h"

#include "core/StoreStatement.h"
#include "platform/foundation/Log.h"

#include <sqlite3.h>

namespace {

StoreStatement& insertStatement() {
    static StoreStatement statement(
        std::string("INSERT INTO bookmark (text,url,position) VALUES('Corrupted File','") +
        Bookmark::kDefaultUrl + "','1')");
    return statement;
}

// A row without its audio: the list is loaded with this one.
StoreStatement& selectStatement() {
    static StoreStatement statement("SELECT text,url,position FROM bookmark WHERE pk=?");
    return statement;
}

// The whole row; its audio (column 2) is what is read with it, when it is needed.
StoreStatement& selectSiteStatement() {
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

int32_t Bookmark::insertNewBookmarkIntoDatabase(sqlite3* db, store::Failure* failure) {
    return store::insertRow(insertStatement(), db, failure);
}

Bookmark::Bookmark(int32_t primaryKey, sqlite3* db) : database_(db), primaryKey_(primaryKey) {
    sqlite3_stmt* statement = store::prepared(selectStatement(), db, &loadFailure_);
    if (!statement) {
        text_ = "Nothing";
        siteRead_ = true;
        return;
    }
    sqlite3_bind_int(statement, 1, primaryKey);
    const int result = sqlite3_step(statement);
    if (result == SQLITE_ROW) {
        text_ = store::columnText(statement, 0);
        url_ = store::columnText(statement, 1);
        pos_ = sqlite3_column_int(statement, 2);
    } else {
        text_ = "Nothing";
        siteRead_ = true; // no row, no audio
        if (result != SQLITE_DONE)
            loadFailure_ = store::failureOf(db, result);
    }
    sqlite3_reset(statement);
    dirty_ = false;
}

std::shared_ptr<Bookmark> Bookmark::initWithPrimaryKey(int32_t primaryKey, sqlite3* db) {
    return std::make_shared<Bookmark>(primaryKey, db);
}

store::Failure Bookmark::readSite(std::optional<Bytes>& bytes) const {
    store::Failure failure;
    sqlite3_stmt* statement = store::prepared(selectSiteStatement(), database_, &failure);
    if (!statement)
        return failure;
    sqlite3_bind_int(statement, 1, primaryKey_);
    const int result = sqlite3_step(statement);
    if (result == SQLITE_ROW) {
        const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(statement, 2));
        const int length = sqlite3_column_bytes(statement, 2);
        if (!data && sqlite3_errcode(database_) == SQLITE_NOMEM)
            failure = store::failureOf(database_, SQLITE_NOMEM);
        else
            bytes = data ? Bytes(data, data + length) : Bytes();
    } else if (result == SQLITE_DONE) {
        bytes = Bytes(); // the row went away: nothing to play
    } else {
        failure = store::failureOf(database_, result);
    }
    sqlite3_reset(statement);
    return failure;
}

const std::optional<Bookmark::Bytes>& Bookmark::site() const {
    if (!siteRead_) {
        siteFailure_ = readSite(site_);
        if (siteFailure_) {
            site_ = Bytes();
            // Tried again at the next use: a busy file may be free by then.
        } else {
            siteRead_ = true;
        }
    }
    return site_;
}

void Bookmark::updateSite(Bytes site) {
    site_ = std::move(site);
    siteRead_ = true;
    siteFailure_ = {};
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

store::Failure Bookmark::dehydrate() {
    if (!dirty_)
        return {};
    if (const store::Failure* mark = store::unwritable(database_))
        return *mark;
    store::Failure failure;
    // The row's audio is written again with the rest; what was never read is read for it, so
    // that a rename or a renumbering never replaces the audio with nothing.
    std::optional<Bytes> unread;
    if (!siteRead_) {
        if ((failure = readSite(unread)))
            return failure;
    }
    const std::optional<Bytes>& audio = siteRead_ ? site_ : unread;
    sqlite3_stmt* statement = store::prepared(updateStatement(), database_, &failure);
    if (!statement)
        return failure;
    int bound = sqlite3_bind_int(statement, 5, primaryKey_);
    if (bound == SQLITE_OK)
        bound = sqlite3_bind_int(statement, 4, pos_);
    if (bound == SQLITE_OK) {
        if (!audio)
            bound = sqlite3_bind_null(statement, 3);
        else if (audio->empty())
            // An empty buffer stays an empty blob rather than turning into NULL.
            bound = sqlite3_bind_zeroblob(statement, 3, 0);
        else
            // The bytes stay untouched until the statement is reset below: no copy is needed.
            bound = sqlite3_bind_blob64(statement, 3, audio->data(), audio->size(), SQLITE_STATIC);
    }
    if (bound == SQLITE_OK)
        bound = store::bindText(statement, 2, url_);
    if (bound == SQLITE_OK)
        bound = store::bindText(statement, 1, text_);
    if (bound != SQLITE_OK) {
        // Audio past what the store takes in one value would otherwise be written as NULL.
        failure = store::failureOf(database_, bound);
        if (!failure)
            failure = store::Failure{store::Failure::Kind::Other, store::fileOf(database_), sqlite3_errstr(bound)};
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        platform::log("Store %s: recording not written: %s", failure.file.c_str(), failure.detail.c_str());
        return failure;
    }
    failure = store::stepWrite(statement, database_);
    if (!failure)
        dirty_ = false;
    return failure;
}

store::Failure Bookmark::deleteFromDatabase() {
    return store::deleteRow(deleteStatement(), database_, primaryKey_);
}
