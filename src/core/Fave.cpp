#include "core/Fave.h"

#include "core/StoreStatement.h"
#include "platform/foundation/Assert.h"
#include "platform/foundation/Log.h"

#include <sqlite3.h>

namespace {

constexpr const char* kSource = "Classes/Fave";

StoreStatement& insertStatement() {
    static StoreStatement statement(
        std::string("INSERT INTO Fave (pos,descr,id,genre,status,listeners,host,port,mount,bitrate,lat,lon) "
                    "VALUES('1','Description','0','Public Safety','1','0','") +
        Fave::kDefaultHost + "','80','','16','','')");
    return statement;
}

StoreStatement& selectStatement() {
    static StoreStatement statement(
        "SELECT descr,id,genre,status,listeners,host,port,mount,bitrate,lat,lon,pos "
        "FROM Fave WHERE pk=? ORDER BY pos");
    return statement;
}

StoreStatement& updateStatement() {
    static StoreStatement statement("UPDATE Fave SET descr=?,id=?,genre=?,status=?,listeners=?,host=?,port=?,"
                                    "mount=?,bitrate=?,lat=?,lon=?,pos=? WHERE pk=?");
    return statement;
}

StoreStatement& deleteStatement() {
    static StoreStatement statement("DELETE FROM Fave WHERE pk=?");
    return statement;
}

// A NULL column (an unset field written earlier) reads as an empty text.
std::string columnText(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    if (!text)
        return {};
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

void bindText(sqlite3_stmt* statement, int index, const Fave::Text& text) {
    if (text)
        sqlite3_bind_text(statement, index, text->c_str(), -1, SQLITE_TRANSIENT);
    else
        sqlite3_bind_null(statement, index);
}

} // namespace

int32_t Fave::insertNewFaveIntoDatabase(sqlite3* db) {
    sqlite3_stmt* statement = insertStatement().get(db);
    if (!statement)
        platform::assertionFailuref(kSource, "Error: failed to prepare statement with message '%s'.",
                                    sqlite3_errmsg(db));
    int success = sqlite3_step(statement);
    std::string message = sqlite3_errmsg(db);
    sqlite3_reset(statement);
    if (success == SQLITE_ERROR) {
        platform::assertionFailuref(kSource, "Error: failed to insert into the database with message '%s'.",
                                    message.c_str());
    }
    if (success != SQLITE_DONE) {
        // Busy, read-only or full: no row was added, so the last inserted row id belongs to
        // another row and must not be handed out.
        platform::log("Could not add a favourite (result %d): %s", success, message.c_str());
        return -1;
    }
    return static_cast<int32_t>(sqlite3_last_insert_rowid(db));
}

Fave::Fave(int32_t primaryKey, sqlite3* db) : database_(db), primaryKey_(primaryKey) {
    sqlite3_stmt* statement = selectStatement().get(db);
    if (!statement)
        platform::assertionFailuref(kSource, "Error: failed to prepare statement with message '%s'.",
                                    sqlite3_errmsg(db));
    sqlite3_bind_int(statement, 1, primaryKey);
    if (sqlite3_step(statement) == SQLITE_ROW) {
        cdescr_ = columnText(statement, 0);
        cid_ = columnText(statement, 1);
        cgenre_ = columnText(statement, 2);
        cstatus_ = columnText(statement, 3);
        clisteners_ = columnText(statement, 4);
        chost_ = columnText(statement, 5);
        cport_ = columnText(statement, 6);
        cmount_ = columnText(statement, 7);
        cbitrate_ = columnText(statement, 8);
        clat_ = columnText(statement, 9);
        clon_ = columnText(statement, 10);
        pos_ = sqlite3_column_int(statement, 11);
    } else {
        cdescr_ = "Corrupted Data";
    }
    sqlite3_reset(statement);
    dirty_ = false;
}

std::shared_ptr<Fave> Fave::initWithPrimaryKey(int32_t primaryKey, sqlite3* db) {
    return std::make_shared<Fave>(primaryKey, db);
}

void Fave::updateDescr(std::string descr) {
    cdescr_ = std::move(descr);
    dirty_ = true;
}

void Fave::raisePos(int32_t n) {
    pos_ = n + 1;
    dirty_ = true;
}

void Fave::dehydrate() {
    if (!dirty_)
        return;
    sqlite3_stmt* statement = updateStatement().get(database_);
    if (!statement)
        platform::assertionFailuref(kSource, "Error: '%s'.", sqlite3_errmsg(database_));
    bindText(statement, 1, cdescr_);
    bindText(statement, 2, cid_);
    bindText(statement, 3, cgenre_);
    bindText(statement, 4, cstatus_);
    bindText(statement, 5, clisteners_);
    bindText(statement, 6, chost_);
    bindText(statement, 7, cport_);
    bindText(statement, 8, cmount_);
    bindText(statement, 9, cbitrate_);
    bindText(statement, 10, clat_);
    bindText(statement, 11, clon_);
    sqlite3_bind_int(statement, 12, pos_);
    sqlite3_bind_int(statement, 13, primaryKey_);
    int success = sqlite3_step(statement);
    if (success != SQLITE_DONE)
        platform::assertionFailuref(kSource, "Error: '%s'.", sqlite3_errmsg(database_));
    sqlite3_reset(statement);
    dirty_ = false;
}

void Fave::deleteFromDatabase() {
    sqlite3_stmt* statement = deleteStatement().get(database_);
    if (!statement)
        platform::assertionFailuref(kSource, "Error: '%s'.", sqlite3_errmsg(database_));
    sqlite3_bind_int(statement, 1, primaryKey_);
    int success = sqlite3_step(statement);
    if (success != SQLITE_DONE)
        platform::assertionFailuref(kSource, "Error: '%s'.", sqlite3_errmsg(database_));
    sqlite3_reset(statement);
}
