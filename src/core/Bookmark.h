#pragma once
// One recording: a row of table bookmark in "bm.sqlite", holding the recorded audio bytes, the
// stream address it came from, its display name and its list position (highest = newest).
//
// The object's name, address and position are loaded when it is created. Its audio, which may be
// many megabytes, is read from the file each time it is asked for (played or mailed) and lives
// only as long as someone holds it: while one holder keeps it, every other asker shares that same
// buffer, and once the last one lets go the memory is given back. The object keeps audio of its
// own only while that audio is not in the file yet (a new recording before its write).
//
// The row is written back by dehydrate() only when an update operation (updateSite, raisePos,
// updatePos) has marked it changed; the plain setters change the object alone. A write carries
// the audio only when the audio was set since the last write: a new position or name is written
// without reading or rewriting the audio, which is what makes renumbering a long list cheap. The
// statements are shared by all recordings, compiled on first use and kept for the program's life.
//
// Threads: main thread only; neither the connection nor the statements are guarded.
// Ownership: the connection belongs to the application delegate and outlives every Bookmark.
#include "core/StoreStatement.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

class Bookmark {
public:
    using Text = std::optional<std::string>;
    using Bytes = std::vector<uint8_t>;
    // Audio shared between the row object and whoever plays or mails it; never copied to share.
    using Audio = std::shared_ptr<const Bytes>;

    // The address written into a new row until the player stores the real one.
    static constexpr const char* kDefaultUrl = "http://www.example.com/m";

    // Inserts a row of default values (no audio) and answers its key, or -1 with the failure
    // filled in (never the key of an earlier row).
    static int32_t insertNewBookmarkIntoDatabase(sqlite3* db, store::Failure* failure = nullptr);

    // Loads the row with this key, all but its audio. NULL text columns load as empty texts.
    // Without such a row text is "Nothing", url and site are unset and pos is 0. Not marked
    // changed. A row that could not be read (a damaged file) is told by loadFailure().
    Bookmark(int32_t primaryKey, sqlite3* db);
    static std::shared_ptr<Bookmark> initWithPrimaryKey(int32_t primaryKey, sqlite3* db);
    const store::Failure& loadFailure() const { return loadFailure_; }

    // Sets the audio and marks the row changed. The shared form takes the buffer without a copy.
    void updateSite(Bytes site);
    void updateSite(Audio site);
    // Sets pos to n + 1 (whatever it was) and marks the row changed.
    void raisePos(int32_t n);
    // Sets pos to n and marks the row changed.
    void updatePos(int32_t n);
    // Writes text, url and pos (unset ones as NULL), and the audio when it was set since the last
    // write, when marked changed, then clears the mark; does nothing otherwise. After the write the
    // object lets go of its audio: the file holds it now. A write that fails (or audio that could
    // not be bound) leaves the row as it was in the file, keeps the mark and answers why.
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
    const Text& text() const { return text_; }
    void setText(Text text) { text_ = std::move(text); }
    const Text& url() const { return url_; }
    void setUrl(Text url) { url_ = std::move(url); }
    // The audio (nullptr when unset): the buffer another holder already has, audio not written
    // yet, or else read from the file now (a NULL column reads as an empty buffer). Audio that
    // could not be read reads as an empty buffer and siteFailure() tells why.
    Audio site() const;
    const store::Failure& siteFailure() const { return siteFailure_; }
    // Plain setter: does not mark the row changed, but the next write carries this audio.
    void setSite(std::optional<Bytes> site);
    // Whether the object itself keeps audio in memory (audio not written to the file yet).
    bool holdsSite() const { return bool(site_); }

private:
    sqlite3* database_; // not owned
    Text text_;
    int32_t primaryKey_;
    int32_t pos_ = 0;
    Text url_;
    Audio site_;               // audio set and not written yet; nullptr otherwise
    bool siteUnset_ = false;   // the audio is unset (no row, or set to none): site() is nullptr
    bool siteChanged_ = false; // the next write carries the audio
    mutable std::weak_ptr<const Bytes> shared_; // audio read or written, while someone holds it
    mutable store::Failure siteFailure_;
    bool dirty_ = false; // set by updateSite/raisePos/updatePos, cleared by dehydrate
    store::Failure loadFailure_;

    // Reads the audio column of the row into bytes; answers why it could not.
    store::Failure readSite(Bytes& bytes) const;
};
