/*
 * Launches the two stores against a fresh Documents folder and checks what start-up does with the
 * files it finds there. A missing or zero-byte store is replaced by the shipped database, and an
 * existing one is kept and its rows are loaded. An unreadable store, or a shipped copy that is
 * missing, ends the process with code 3 and an assertion message. The fixture's launch runs the
 * copy and open steps in start-up's order, and quit closes both connections between launches so
 * that each launch reopens the files. The helpers here read and write raw file bytes so that files
 * can be compared exactly.
 */
#include "core/StoreFixture.h"

#include <QDir>
#include <QFile>
#include <optional>

namespace {

using Names = std::vector<std::string>;

class StoreLaunch : public StoreFixture {
protected:
    // Answers the file's bytes, or an empty array when the file cannot be opened, so a missing
    // file and a zero-byte file compare equal.
    static QByteArray contents(const std::string& file) {
        QFile f(QString::fromStdString(file));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Replaces the file's whole content; a failed open fails the test at once, and the bytes reach
    // the disk when f closes at the end of scope.
    static void write(const std::string& file, const QByteArray& bytes) {
        QFile f(QString::fromStdString(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(StoreLaunch, ShippedDatabasesAreCopiedOnFirstLaunchAndTheCopiesKeptAfterwards) {
    // The temporary home starts empty, so this first launch has to do the copying.
    ASSERT_FALSE(platform::fileExists(favesFile()));
    launch();
    EXPECT_EQ(contents(favesFile()), contents(platform::resourcePath("favefeeds.sqlite")));
    EXPECT_EQ(contents(recordingsFile()), contents(platform::resourcePath("bm.sqlite")));
    EXPECT_TRUE(app_->faves.empty());
    EXPECT_TRUE(app_->bookmarks.empty());

    // The relaunch reads the files again, so finding one row in each store shows that the first
    // launch's copies were kept rather than copied afresh.
    app_->addFave()->dehydrate();
    app_->addRec();
    launch();
    EXPECT_EQ(app_->faves.size(), 1u);
    EXPECT_EQ(app_->bookmarks.size(), 1u);
}

TEST_F(StoreLaunch, PrebuiltRowsLoadInPositionOrderWithNullColumnsAsEmpty) {
    QTemporaryDir resources;
    ASSERT_TRUE(resources.isValid());
    const std::string dir = resources.path().toStdString();
    ASSERT_TRUE(QFile::copy(QString::fromStdString(platform::resourcePath("favefeeds.sqlite")),
                            QString::fromStdString(dir + "/favefeeds.sqlite")));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(platform::resourcePath("bm.sqlite")),
                            QString::fromStdString(dir + "/bm.sqlite")));
    // The rows go in out of position order and with NULLs, in copies under a separate resources
    // folder, so the launch copies these prepared files instead of the shipped ones.
    exec(dir + "/favefeeds.sqlite",
         "INSERT INTO Fave (pos,descr,id) VALUES (3,'C','3'),(1,'A',NULL),(2,'B','2')");
    exec(dir + "/bm.sqlite", "INSERT INTO bookmark (text,url,site,position) VALUES "
                             "('old','u1',x'01',1),('new','u3',NULL,3),(NULL,NULL,x'0203',2)");
    qputenv("CORVANE_RESOURCES_DIR", resources.path().toUtf8());

    launch();
    Names faves;
    for (const auto& fave : app_->faves)
        faves.push_back(*fave->cdescr());
    // Faves load by pos: positions 1, 2 and 3 give A, B and C, although they were inserted as C,
    // A, B.
    EXPECT_EQ(faves, (Names{"A", "B", "C"}));
    // A's NULL id reads as an empty string, not as an absent value; chost, which the insert never
    // sets, reads the same way.
    EXPECT_EQ(app_->faves[0]->cid(), std::optional<std::string>(""));
    EXPECT_EQ(app_->faves[0]->chost(), std::optional<std::string>(""));

    ASSERT_EQ(app_->bookmarks.size(), 3u);
    // Bookmarks load by position from the highest down: 3 is 'new', 2 is the row of NULL texts,
    // and 1 is 'old'.
    EXPECT_EQ(app_->bookmarks[0]->text(), std::optional<std::string>("new"));
    ASSERT_TRUE(app_->bookmarks[0]->site());
    // A NULL site reads as a byte array that is present but empty.
    EXPECT_EQ(*app_->bookmarks[0]->site(), (Bookmark::Bytes{}));
    EXPECT_EQ(app_->bookmarks[1]->text(), std::optional<std::string>(""));
    EXPECT_EQ(app_->bookmarks[1]->url(), std::optional<std::string>(""));
    ASSERT_TRUE(app_->bookmarks[1]->site());
    EXPECT_EQ(*app_->bookmarks[1]->site(), (Bookmark::Bytes{2, 3}));
    EXPECT_EQ(app_->bookmarks[2]->text(), std::optional<std::string>("old"));
}

TEST_F(StoreLaunch, ADatabaseFileThatCannotBeReadEndsTheProgramWithTheReason) {
    struct Case {
        const char* file;
        const char* kind;
        const char* reason;
    } cases[] = {
        {"favefeeds.sqlite", "garbage", "file is not a database"},
        {"bm.sqlite", "garbage", "file is not a database"},
        {"favefeeds.sqlite", "truncated", "database disk image is malformed"},
        {"bm.sqlite", "directory", "unable to open database file"},
    };
    // Each case puts one unreadable thing where a store belongs and expects start-up to exit with
    // the SQLite error text for it.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.kind);
        const std::string target = platform::documentsDirectory() + "/" + c.file;
        // Both removals run because the target left by the previous case may be either a directory
        // or a file.
        QDir(QString::fromStdString(target)).removeRecursively();
        QFile::remove(QString::fromStdString(target));
        if (std::string(c.kind) == "garbage") {
            write(target, QByteArray(4096, '\x5a'));
        } else if (std::string(c.kind) == "truncated") {
            // Only the start of the shipped file is kept, so it opens as a database, but the pages
            // its header promises are gone.
            write(target, contents(platform::resourcePath(c.file)).left(100));
        } else {
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(target)));
        }
        const QByteArray before = contents(target);
        // The launch runs in a child process for the death test; afterwards the file is compared
        // with its earlier bytes to show the failed open did not rewrite it.
        EXPECT_EXIT(
            launch(), ::testing::ExitedWithCode(3),
            std::string("\\*\\*\\* Assertion failure in Classes/CorvaneAppDelegate: Failed to open database "
                        "with message '") +
                c.reason + "'\\.");
        EXPECT_EQ(contents(target), before); // what the user's file holds is left as it was
        QDir(QString::fromStdString(target)).removeRecursively();
        QFile::remove(QString::fromStdString(target));
    }
}

// A zero-byte store holds nothing: it is replaced by the shipped database, as a missing one is,
// so that the first edit finds its table. One with a journal beside it is the journal's.
TEST_F(StoreLaunch, AnEmptyStoreFileIsTakenForAMissingOne) {
    // The folder has to exist before the empty files are written, since write does not create it.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(platform::documentsDirectory())));
    write(favesFile(), QByteArray());
    write(recordingsFile(), QByteArray());
    launch();
    EXPECT_EQ(contents(favesFile()), contents(platform::resourcePath("favefeeds.sqlite")));
    EXPECT_EQ(contents(recordingsFile()), contents(platform::resourcePath("bm.sqlite")));
    // Adding a row to each store shows that the replaced files have their tables.
    ASSERT_TRUE(app_->addFave());
    ASSERT_TRUE(app_->addRec());
    quit();

    // Second part: an empty faves file with a journal beside it; only the copy step runs, and the
    // file must stay empty because the journal belongs to it.
    QFile::remove(QString::fromStdString(favesFile()));
    write(favesFile(), QByteArray());
    write(favesFile() + "-journal", QByteArray(512, '\0'));
    app_ = std::make_unique<CorvaneAppDelegate>();
    app_->createEditableCopyOfDatabaseIfNeeded();
    EXPECT_EQ(contents(favesFile()), QByteArray());
    QFile::remove(QString::fromStdString(favesFile() + "-journal"));
}

TEST_F(StoreLaunch, AMissingShippedDatabaseEndsTheProgramWithTheCopyError) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    // An empty resources folder leaves nothing to copy; the faves store is prepared first, so its
    // name is the one in the message.
    qputenv("CORVANE_RESOURCES_DIR", empty.path().toUtf8());
    EXPECT_EXIT(
        launch(), ::testing::ExitedWithCode(3),
        "\\*\\*\\* Assertion failure in Classes/CorvaneAppDelegate: Failed to create writable database file "
        "with message '.*favefeeds\\.sqlite.*'\\.");
    // The failed copy leaves no file behind.
    EXPECT_FALSE(platform::fileExists(favesFile()));
}

} // namespace
