#include "core/Fave.h"

#include "core/StoreStatement.h"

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

} // namespace

int32_t Fave::insertNewFaveIntoDatabase(sqlite3* db) {
    return store::insertRow(insertStatement(), db, kSource, "a favourite");
}

Fave::Fave(int32_t primaryKey, sqlite3* db) : database_(db), primaryKey_(primaryKey) {
    sqlite3_stmt* statement = store::preparedOrFail(selectStatement(), db, kSource,
                                                    "Error: failed to prepare statement with message '%s'.");
    sqlite3_bind_int(statement, 1, primaryKey);
    if (sqlite3_step(statement) == SQLITE_ROW) {
        cdescr_ = store::columnText(statement, 0);
        cid_ = store::columnText(statement, 1);
        cgenre_ = store::columnText(statement, 2);
        cstatus_ = store::columnText(statement, 3);
        clisteners_ = store::columnText(statement, 4);
        chost_ = store::columnText(statement, 5);
        cport_ = store::columnText(statement, 6);
        cmount_ = store::columnText(statement, 7);
        cbitrate_ = store::columnText(statement, 8);
        clat_ = store::columnText(statement, 9);
        clon_ = store::columnText(statement, 10);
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
    sqlite3_stmt* statement = store::preparedOrFail(updateStatement(), database_, kSource, "Error: '%s'.");
    store::bindText(statement, 1, cdescr_);
    store::bindText(statement, 2, cid_);
    store::bindText(statement, 3, cgenre_);
    store::bindText(statement, 4, cstatus_);
    store::bindText(statement, 5, clisteners_);
    store::bindText(statement, 6, chost_);
    store::bindText(statement, 7, cport_);
    store::bindText(statement, 8, cmount_);
    store::bindText(statement, 9, cbitrate_);
    store::bindText(statement, 10, clat_);
    store::bindText(statement, 11, clon_);
    sqlite3_bind_int(statement, 12, pos_);
    sqlite3_bind_int(statement, 13, primaryKey_);
    store::stepOnceOrFail(statement, database_, kSource);
    dirty_ = false;
}

void Fave::deleteFromDatabase() {
    sqlite3_stmt* statement = store::preparedOrFail(deleteStatement(), database_, kSource, "Error: '%s'.");
    sqlite3_bind_int(statement, 1, primaryKey_);
    store::stepOnceOrFail(statement, database_, kSource);
}
