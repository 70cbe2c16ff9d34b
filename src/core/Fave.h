#pragma once
// One favourite: a row of table Fave in "favefeeds.sqlite", with the eleven texts of a Feed and its
// list position.
//
// The object is loaded whole when it is created and written back by dehydrate() only when an
// update operation (updateDescr, raisePos) has marked it changed; the plain setters change
// the object alone. The four statements (insert, select, update, delete) are shared by all
// favourites, compiled on first use and kept for the program's life.
//
// Threads: main thread only; neither the connection nor the statements are guarded.
// Ownership: the connection belongs to the application delegate and outlives every Fave.
#include "core/Feed.h"
#include "core/StoreStatement.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct sqlite3;

class Fave : public FeedFields {
public:
    // The host written into a new row; a neutral relay name that the editor replaces.
    static constexpr const char* kDefaultHost = "audio.scannerfeeds.example";

    // Inserts a row of default values and answers its key, or -1 with the failure filled in
    // (never the key of an earlier row).
    static int32_t insertNewFaveIntoDatabase(sqlite3* db, store::Failure* failure = nullptr);

    // Loads the row with this key. Text columns that are NULL load as empty texts. Without such a
    // row cdescr is "Corrupted Data", the other texts are unset and pos is 0. Not marked changed.
    // A row that could not be read (a damaged file) is told by loadFailure().
    Fave(int32_t primaryKey, sqlite3* db);
    static std::shared_ptr<Fave> initWithPrimaryKey(int32_t primaryKey, sqlite3* db);
    const store::Failure& loadFailure() const { return loadFailure_; }

    // Sets cdescr and marks the row changed.
    void updateDescr(std::string descr);
    // Sets pos to n + 1 (whatever it was) and marks the row changed.
    void raisePos(int32_t n);
    // Writes all eleven texts (unset ones as NULL) and pos when marked changed, then clears the
    // mark; does nothing otherwise. A write that fails leaves the mark and answers why.
    store::Failure dehydrate();
    // Deletes the row; the object itself is untouched. Answers why when it could not.
    store::Failure deleteFromDatabase();

    // The position and change mark, for undoing what a failed transaction did to the object.
    store::RowMark saved() const { return {pos_, dirty_}; }
    void restore(const store::RowMark& saved) {
        pos_ = saved.pos;
        dirty_ = saved.dirty;
    }

    int32_t primaryKey() const { return primaryKey_; }

    int32_t pos() const { return pos_; }
    void setPos(int32_t pos) { pos_ = pos; }

    // The eleven texts and their plain setters come from FeedFields.

private:
    sqlite3* database_; // not owned
    int32_t primaryKey_;
    int32_t pos_ = 0;
    bool dirty_ = false; // set by updateDescr/raisePos, cleared by dehydrate
    store::Failure loadFailure_;
};
