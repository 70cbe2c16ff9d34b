/*
 * Gives each favourite a row object that reads its row of the Fave table by key, keeps its fields
 * in memory and writes them back. Four SQL texts, each built once in a function-local static on
 * first use, serve every object: insert, select by key, update and delete. The constructor loads
 * the row and leaves it clean. Setters change fields and mark the object dirty, and dehydrate
 * writes a dirty object in one UPDATE.
 */
#include "core/Fave.h"

#include "core/StoreStatement.h"

#include <sqlite3.h>

namespace {

StoreStatement& insertStatement() {
    // The new row gets defaults (position 1, the default host); insertRow answers its key, and
    // addRow takes a negative key as failure.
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

int32_t Fave::insertNewFaveIntoDatabase(sqlite3* db, store::Failure* failure) {
    return store::insertRow(insertStatement(), db, failure);
}

Fave::Fave(int32_t primaryKey, sqlite3* db) : database_(db), primaryKey_(primaryKey) {
    sqlite3_stmt* statement = store::prepared(selectStatement(), db, &loadFailure_);
    // The object is still made when the select cannot be prepared; loadRows and addRow stop on its
    // loadFailure.
    if (!statement) {
        cdescr_ = "Corrupted Data";
        return;
    }
    sqlite3_bind_int(statement, 1, primaryKey);
    const int result = sqlite3_step(statement);
    if (result == SQLITE_ROW) {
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
        // A key with no row (SQLITE_DONE) sets no failure, only the placeholder description.
        if (result != SQLITE_DONE)
            loadFailure_ = store::failureOf(db, result);
    }
    // Reset so the shared statement can run again for the next key.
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
    // Callers pass a 0-based list index: index 2 becomes position 3, so renumber gives 1..n.
    pos_ = n + 1;
    dirty_ = true;
}

store::Failure Fave::dehydrate() {
    if (!dirty_)
        return {};
    // A store that loadRows marked unwritable refuses every write and answers that mark.
    if (const store::Failure* mark = store::unwritable(database_))
        return *mark;
    store::Failure failure;
    sqlite3_stmt* statement = store::prepared(updateStatement(), database_, &failure);
    if (!statement)
        return failure;
    int bound = SQLITE_OK;
    const std::optional<std::string>* texts[] = {&cdescr_, &cid_, &cgenre_, &cstatus_, &clisteners_, &chost_,
                                                 &cport_, &cmount_, &cbitrate_, &clat_, &clon_};
    // Binds the eleven texts to parameters 1..11 in the update's column order, stopping at the
    // first failure.
    for (int i = 0; i < 11 && bound == SQLITE_OK; ++i)
        bound = store::bindText(statement, i + 1, *texts[i]);
    if (bound == SQLITE_OK)
        bound = sqlite3_bind_int(statement, 12, pos_);
    if (bound == SQLITE_OK)
        bound = sqlite3_bind_int(statement, 13, primaryKey_);
    if (bound != SQLITE_OK) {
        failure = store::failureOf(database_, bound);
        // Reset and clear, so a half-bound statement is not left for the next write.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return failure;
    }
    failure = store::stepWrite(statement, database_);
    if (!failure)
        dirty_ = false;
    return failure;
}

store::Failure Fave::deleteFromDatabase() {
    return store::deleteRow(deleteStatement(), database_, primaryKey_);
}
