#include "core/Bookmark.h"

#include "core/StoreStatement.h"
#include "platform/foundation/Log.h"

#include <new>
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

// The whole row; its audio (column 2) is what is read with it, when it cannot be read on its own.
StoreStatement& selectSiteStatement() {
    static StoreStatement statement(
        "SELECT text,url,site,position FROM bookmark WHERE pk=? ORDER BY position");
    return statement;
}

// The whole row, audio included: for a write whose audio changed.
StoreStatement& updateStatement() {
    static StoreStatement statement(
        "UPDATE bookmark SET text = ? , url = ?, site = ?, position = ? WHERE pk=?");
    return statement;
}

// The row without its audio: a new position or name leaves the audio where it is in the file.
StoreStatement& updateWithoutSiteStatement() {
    static StoreStatement statement("UPDATE bookmark SET text = ? , url = ?, position = ? WHERE pk=?");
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
        siteUnset_ = true;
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
        siteUnset_ = true; // no row, no audio
        if (result != SQLITE_DONE)
            loadFailure_ = store::failureOf(db, result);
    }
    sqlite3_reset(statement);
    dirty_ = false;
}

std::shared_ptr<Bookmark> Bookmark::initWithPrimaryKey(int32_t primaryKey, sqlite3* db) {
    return std::make_shared<Bookmark>(primaryKey, db);
}

store::Failure Bookmark::readSite(Bytes& bytes) const {
    // Straight from the file into the buffer: a query would have SQLite build a whole copy of
    // the value first, doubling what a long recording costs while it is read.
    sqlite3_blob* blob = nullptr;
    const int opened = sqlite3_blob_open(database_, "main", "bookmark", "site", primaryKey_, 0, &blob);
    if (opened == SQLITE_OK) {
        const int length = sqlite3_blob_bytes(blob);
        int read = SQLITE_OK;
        try {
            bytes.resize(size_t(length));
        } catch (const std::bad_alloc&) {
            read = SQLITE_NOMEM;
        }
        if (read == SQLITE_OK && length > 0)
            read = sqlite3_blob_read(blob, bytes.data(), length, 0);
        sqlite3_blob_close(blob);
        if (read == SQLITE_OK)
            return {};
        Bytes().swap(bytes);
        store::Failure failure = store::failureOf(database_, read);
        if (!failure)
            failure =
                store::Failure{store::Failure::Kind::Other, store::fileOf(database_), sqlite3_errstr(read)};
        return failure;
    }
    sqlite3_blob_close(blob);
    if ((opened & 0xff) != SQLITE_ERROR)
        return store::failureOf(database_, opened); // busy, damaged, unreadable
    // A NULL column, a row that went away, or a table not the store's: the row's query tells.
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

Bookmark::Audio Bookmark::site() const {
    if (site_)
        return site_;
    if (siteUnset_)
        return nullptr;
    if (Audio held = shared_.lock())
        return held;
    Bytes bytes;
    siteFailure_ = readSite(bytes);
    if (siteFailure_)
        return std::make_shared<const Bytes>(); // read again at the next use: a busy file may be free by then
    auto audio = std::make_shared<const Bytes>(std::move(bytes));
    shared_ = audio;
    return audio;
}

void Bookmark::setSite(std::optional<Bytes> site) {
    site_ = site ? std::make_shared<const Bytes>(std::move(*site)) : nullptr;
    siteUnset_ = !site_;
    siteChanged_ = true;
    shared_.reset();
}

void Bookmark::updateSite(Bytes site) {
    updateSite(std::make_shared<const Bytes>(std::move(site)));
}

void Bookmark::updateSite(Audio site) {
    site_ = site ? std::move(site) : std::make_shared<const Bytes>();
    siteUnset_ = false;
    siteChanged_ = true;
    siteFailure_ = {};
    shared_.reset();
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
    const bool withSite = siteChanged_;
    sqlite3_stmt* statement =
        store::prepared(withSite ? updateStatement() : updateWithoutSiteStatement(), database_, &failure);
    if (!statement)
        return failure;
    // Parameters counted from the end: key, position, then (in the full row) the audio.
    const int keyIndex = withSite ? 5 : 4;
    int bound = sqlite3_bind_int(statement, keyIndex, primaryKey_);
    if (bound == SQLITE_OK)
        bound = sqlite3_bind_int(statement, keyIndex - 1, pos_);
    if (bound == SQLITE_OK && withSite) {
        if (!site_)
            bound = sqlite3_bind_null(statement, 3);
        else if (site_->empty())
            // An empty buffer stays an empty blob rather than turning into NULL.
            bound = sqlite3_bind_zeroblob(statement, 3, 0);
        else
            // The bytes stay untouched until the statement is reset below: no copy is needed.
            bound = sqlite3_bind_blob64(statement, 3, site_->data(), site_->size(), SQLITE_STATIC);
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
    if (failure)
        return failure;
    dirty_ = false;
    if (withSite) {
        // The file holds the audio now: whoever still plays or mails it keeps it alive, and
        // the next asker shares that buffer; nobody left, and the memory is given back.
        siteChanged_ = false;
        shared_ = site_;
        site_.reset();
    }
    return {};
}

store::Failure Bookmark::deleteFromDatabase() {
    return store::deleteRow(deleteStatement(), database_, primaryKey_);
}
