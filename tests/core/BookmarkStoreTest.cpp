/*
 * Checks that recordings go through the bookmark store into the recordings file and come back on
 * the next launch. The record helper fills a new bookmark inside the callback that addRec takes,
 * so a single add writes it. listNames reads the list in memory, and namesAndPositions reads the
 * file through a query of its own. Each test launches, makes a change through app_, compares the
 * file's rows, and often launches again to check what the load builds from those rows.
 */
#include "core/StoreFixture.h"

#include <optional>

namespace {

using Bytes = Bookmark::Bytes;
using Names = std::vector<std::string>;

class BookmarkStore : public StoreFixture {
protected:
    // What the player does with a new recording: audio, address and name, counted position; the
    // add writes it.
    std::shared_ptr<Bookmark> record(const std::string& name, Bytes audio, store::Failure* failure = nullptr) {
        // The position set here is bookmarks.size() at the moment addRec runs the callback. The
        // first test expects the first two recordings to be stored at positions 1 and 2.
        return app_->addRec(
            [&](Bookmark& bookmark) {
                bookmark.updateSite(std::move(audio));
                bookmark.setUrl("http://127.0.0.1:8000/" + name);
                bookmark.setText(name);
                bookmark.setPos(static_cast<int32_t>(app_->bookmarks.size()));
            },
            failure);
    }

    std::vector<std::string> listNames() const {
        std::vector<std::string> names;
        for (const auto& bookmark : app_->bookmarks)
            names.push_back(bookmark->text().value_or("<unset>"));
        return names;
    }

    static Rows namesAndPositions() {
        // Sorting by descending position matches the list order, which has the newest first.
        return query(recordingsFile(), "SELECT text,position FROM bookmark ORDER BY position DESC");
    }
};

TEST_F(BookmarkStore, TheNewestRecordingComesFirstWithTheHighestPosition) {
    launch();
    // Without a callback the add writes the default row: placeholder text, default address, empty
    // audio and position 1.
    auto first = app_->addRec();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text(), std::optional<std::string>("Corrupted File"));
    EXPECT_EQ(first->url(), std::optional<std::string>(Bookmark::kDefaultUrl));
    ASSERT_TRUE(first->site());
    EXPECT_EQ(*first->site(), (Bytes{}));
    EXPECT_EQ(first->pos(), 1);
    // Removing it leaves an empty list, so the named recordings are numbered from the start.
    app_->removeRec(first);

    record("one", {1, 2, 3});
    auto two = record("two", {0, 0xff, 0, 7});
    EXPECT_EQ(app_->bookmarks.front(), two);
    // The newest recording holds the highest position and sits at the front of the list.
    EXPECT_EQ(namesAndPositions(), (Rows{{"two", "2"}, {"one", "1"}}));

    // Launching again reloads the list from the file, which shows that the order and the audio
    // survive.
    launch();
    EXPECT_EQ(listNames(), (Names{"two", "one"}));
    ASSERT_TRUE(app_->bookmarks[0]->site());
    EXPECT_EQ(*app_->bookmarks[0]->site(), (Bytes{0, 0xff, 0, 7}));
    EXPECT_EQ(app_->bookmarks[0]->url(), std::optional<std::string>("http://127.0.0.1:8000/two"));
}

TEST_F(BookmarkStore, DeletingTheSecondOfFourRenumbersDownToOneAcrossLaunches) {
    launch();
    for (const char* name : {"1", "2", "3", "4"})
        record(name, {static_cast<uint8_t>(name[0])});
    ASSERT_EQ(listNames(), (Names{"4", "3", "2", "1"}));
    // removeRec answers a store::Failure that tests false when nothing went wrong. Deleting "3"
    // turns positions 4,3,2,1 into 3,2,1: only "4" moves down.
    EXPECT_FALSE(app_->removeRec(app_->bookmarks[1])); // the rest are renumbered with the delete
    EXPECT_EQ(namesAndPositions(), (Rows{{"4", "3"}, {"2", "2"}, {"1", "1"}}));

    launch();
    EXPECT_EQ(listNames(), (Names{"4", "2", "1"}));
    ASSERT_TRUE(app_->bookmarks[1]->site());
    // The survivor at index 1 is "2", whose audio was the single byte '2'.
    EXPECT_EQ(*app_->bookmarks[1]->site(), (Bytes{'2'}));
}

TEST_F(BookmarkStore, PlainSettersAloneWriteNothingAndARenameKeepsThePosition) {
    launch();
    record("old", {1});
    auto target = record("new", {2});
    const std::string row =
        "SELECT text,url,hex(site),position FROM bookmark WHERE pk=" + std::to_string(target->primaryKey());
    const Rows before = query(recordingsFile(), row);

    target->setText("renamed");
    target->setUrl("http://127.0.0.1:9/other");
    target->setSite(Bytes{9, 9});
    // The setters only change the object, so this dehydrate leaves the row exactly as it was.
    target->dehydrate();
    EXPECT_EQ(query(recordingsFile(), row), before);

    // Calling updatePos with the unchanged position is enough to make the next dehydrate write the
    // whole row, including the earlier setter changes. {9,9} reads back as hex "0909".
    target->updatePos(target->pos());
    target->dehydrate();
    EXPECT_EQ(query(recordingsFile(), row), (Rows{{"renamed", "http://127.0.0.1:9/other", "0909", "2"}}));
}

TEST_F(BookmarkStore, UnsetFieldsWriteNullAndNullColumnsLoadAsEmpty) {
    launch();
    auto bookmark = record("x", {1});
    bookmark->setText(std::nullopt);
    bookmark->setUrl(std::nullopt);
    bookmark->setSite(std::nullopt);
    bookmark->updatePos(5);
    // Each unset field is written as NULL, while updatePos(5) stores the position and also causes
    // the write.
    bookmark->dehydrate();
    EXPECT_EQ(query(recordingsFile(), "SELECT text,url,site,position FROM bookmark"),
              (Rows{{"NULL", "NULL", "NULL", "5"}}));

    launch();
    ASSERT_EQ(app_->bookmarks.size(), 1u);
    // After the reload, NULL columns come back as empty text and empty audio, not as unset values.
    EXPECT_EQ(app_->bookmarks[0]->text(), std::optional<std::string>(""));
    EXPECT_EQ(app_->bookmarks[0]->url(), std::optional<std::string>(""));
    ASSERT_TRUE(app_->bookmarks[0]->site());
    EXPECT_EQ(*app_->bookmarks[0]->site(), (Bytes{}));
}

TEST_F(BookmarkStore, RemovingARecordingThatIsNotInTheListDeletesNothing) {
    launch();
    record("kept", {1});
    // This is a second object for the same key. removeRec goes by the object the list holds, so no
    // row is deleted.
    auto stranger = Bookmark::initWithPrimaryKey(app_->bookmarks[0]->primaryKey(), app_->database2);
    app_->removeRec(stranger);
    EXPECT_EQ(app_->bookmarks.size(), 1u);
    EXPECT_EQ(query(recordingsFile(), "SELECT count(*) FROM bookmark"), (Rows{{"1"}}));
}

TEST_F(BookmarkStore, AKeyWithoutARowLoadsAsNothing) {
    launch();
    // For a key with no row, the load gives the placeholder "Nothing", no address, no audio and
    // position 0.
    Bookmark bookmark(424242, app_->database2);
    EXPECT_EQ(bookmark.text(), std::optional<std::string>("Nothing"));
    EXPECT_FALSE(bookmark.url().has_value());
    EXPECT_FALSE(bookmark.site());
    EXPECT_EQ(bookmark.pos(), 0);
}

TEST_F(BookmarkStore, AnInsertThatCannotRunAddsNothingAndHandsOutNoOtherKey) {
    launch();
    const int32_t earlier = record("A", {1})->primaryKey();

    // Another connection holds the write lock: the insert ends in SQLITE_BUSY.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(recordingsFile().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // A failed insert answers -1, and addRec answers null without adding to the list.
    EXPECT_EQ(Bookmark::insertNewBookmarkIntoDatabase(app_->database2), -1);
    EXPECT_EQ(app_->addRec(), nullptr);
    EXPECT_EQ(app_->bookmarks.size(), 1u);
    // Rolling back and closing frees the lock, so the next add can write.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    auto bookmark = app_->addRec();
    ASSERT_TRUE(bookmark);
    // The key handed out after the failure must differ from the one already in use.
    EXPECT_NE(bookmark->primaryKey(), earlier);
    EXPECT_EQ(app_->bookmarks.size(), 2u);
}

} // namespace
