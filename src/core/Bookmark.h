#pragma once
// One recording: a row of table bookmark in "bm.sqlite", holding the recorded audio bytes, the
// stream address it came from, its display name and its list position (highest = newest).
//
// The object is loaded whole (audio included) when it is created and written back by dehydrate()
// only when an update operation (updateSite, raisePos, updatePos) has marked it changed; the plain
// setters change the object alone. The four statements (insert, select, update, delete) are
// shared by all recordings, compiled on first use and kept for the program's life.
//
// Threads: main thread only; neither the connection nor the statements are guarded.
// Ownership: the connection belongs to the application delegate and outlives every Bookmark.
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

    // The address written into a new row until the player stores the real one.
    static constexpr const char* kDefaultUrl = "http://www.example.com/m";

    // Inserts a row of default values (no audio) and answers its key. A statement that cannot be
    // compiled, or an insert ending in SQLITE_ERROR, is an assertion failure. Any other result
    // than SQLITE_DONE (busy, read-only, full disk) is logged and answers -1, never the key of an
    // earlier row.
    static int32_t insertNewBookmarkIntoDatabase(sqlite3* db);

    // Loads the row with this key. NULL text columns load as empty texts and a NULL audio column
    // as an empty buffer. Without such a row text is "Nothing", url and site are unset and pos is
    // 0. Not marked changed.
    Bookmark(int32_t primaryKey, sqlite3* db);
    static std::shared_ptr<Bookmark> initWithPrimaryKey(int32_t primaryKey, sqlite3* db);

    // Sets the audio and marks the row changed.
    void updateSite(Bytes site);
    // Sets pos to n + 1 (whatever it was) and marks the row changed.
    void raisePos(int32_t n);
    // Sets pos to n and marks the row changed.
    void updatePos(int32_t n);
    // Writes text, url, audio and pos (unset ones as NULL) when marked changed, then clears the
    // mark; does nothing otherwise. A failed write is an assertion failure.
    void dehydrate();
    // Deletes the row; the object itself is untouched. A failure is an assertion failure.
    void deleteFromDatabase();

    int32_t primaryKey() const { return primaryKey_; }

    int32_t pos() const { return pos_; }
    void setPos(int32_t pos) { pos_ = pos; }
    const Text& text() const { return text_; }
    void setText(Text text) { text_ = std::move(text); }
    const Text& url() const { return url_; }
    void setUrl(Text url) { url_ = std::move(url); }
    const std::optional<Bytes>& site() const { return site_; }
    void setSite(std::optional<Bytes> site) { site_ = std::move(site); }

private:
    sqlite3* database_; // not owned
    Text text_;
    int32_t primaryKey_;
    int32_t pos_ = 0;
    Text url_;
    std::optional<Bytes> site_; // the whole recording, in memory
    bool dirty_ = false;        // set by updateSite/raisePos/updatePos, cleared by dehydrate
};
