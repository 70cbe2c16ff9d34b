// The stores under the faults real disks and real users bring: the program killed between two
// statements of a change, a full filesystem, a read-only folder, a file whose tables are someone
// else's, a damaged page, audio larger than the store takes. Every check of what the files hold
// goes through a connection of its own, after the program's next start has recovered the file as
// SQLite does.
#include "core/StoreFixture.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <functional>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Names = std::vector<std::string>;
using Bytes = Bookmark::Bytes;
using Kind = store::Failure::Kind;

struct Ended {
    bool killed = false; // by a signal (which one: code)
    int code = -1;       // the exit status or the signal
};

// Runs body in a child process: what it does to the files is what a separate run of the
// program would do. Failed expectations inside make the child end with status 1.
Ended inChild(const std::function<void()>& body) {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        std::fflush(stdout);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status))
        return {true, WTERMSIG(status)};
    return {false, WEXITSTATUS(status)};
}

// Without these capabilities even a root test process meets file permissions as a user does.
void dropCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    ASSERT_EQ(syscall(SYS_capset, &header, data), 0) << std::strerror(errno);
}

// A private filesystem of `bytes` mounted over dir, in a mount namespace of this (child) process
// alone; no privilege needed where user namespaces are allowed. Answers false when they are not.
bool mountSmallFilesystem(const std::string& dir, size_t bytes) {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    auto write = [](const char* file, const std::string& text) {
        FILE* f = std::fopen(file, "w");
        if (!f)
            return false;
        const bool ok = std::fputs(text.c_str(), f) >= 0;
        return std::fclose(f) == 0 && ok;
    };
    if (!write("/proc/self/setgroups", "deny") || !write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return false;
    QDir().mkpath(QString::fromStdString(dir));
    return mount("none", dir.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) == 0;
}

// Another program holding the stores' files: a process of its own, with its own connections, in
// an exclusive transaction on each file from its start until release().
class Holder {
public:
    explicit Holder(const std::vector<std::string>& files) {
        EXPECT_EQ(pipe(toHolder_), 0);
        EXPECT_EQ(pipe(fromHolder_), 0);
        std::fflush(stdout);
        std::fflush(stderr);
        pid_ = fork();
        if (pid_ == 0) {
            std::vector<sqlite3*> held;
            for (const std::string& file : files) {
                sqlite3* db = nullptr;
                if (sqlite3_open(file.c_str(), &db) != SQLITE_OK ||
                    sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
                    _exit(1);
                held.push_back(db);
            }
            char byte = 'L';
            [[maybe_unused]] ssize_t n = write(fromHolder_[1], &byte, 1);
            n = read(toHolder_[0], &byte, 1); // until told, or until the test is gone
            for (sqlite3* db : held) {
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                sqlite3_close(db);
            }
            byte = 'U';
            n = write(fromHolder_[1], &byte, 1);
            _exit(0);
        }
        char byte = 0;
        EXPECT_EQ(read(fromHolder_[0], &byte, 1), 1);
        EXPECT_EQ(byte, 'L') << "the holder could not take the files";
    }
    ~Holder() { release(); }

    // Ends the holder's transactions and answers once its files are free.
    void release() {
        if (pid_ <= 0)
            return;
        char byte = 'R';
        EXPECT_EQ(write(toHolder_[1], &byte, 1), 1);
        EXPECT_EQ(read(fromHolder_[0], &byte, 1), 1);
        EXPECT_EQ(byte, 'U');
        int status = 0;
        EXPECT_EQ(waitpid(pid_, &status, 0), pid_);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        pid_ = -1;
        for (int fd : {toHolder_[0], toHolder_[1], fromHolder_[0], fromHolder_[1]})
            close(fd);
    }

private:
    pid_t pid_ = -1;
    int toHolder_[2] = {-1, -1};
    int fromHolder_[2] = {-1, -1};
};

class StoreFault : public StoreFixture {
protected:
    void TearDown() override {
        store::setWriteHook(nullptr);
        store::setBusyHook(nullptr);
        store::setBusyTimeout(-1);
        StoreFixture::TearDown();
    }

    std::shared_ptr<Fave> addFave(const std::string& name, store::Failure* failure = nullptr) {
        return app_->addFave(
            [&](Fave& fave) {
                fave.updateDescr(name);
                fave.setChost(std::string("127.0.0.1"));
                fave.setPos(static_cast<int32_t>(app_->faves.size()));
            },
            failure);
    }
    std::shared_ptr<Bookmark> addRec(const std::string& name, Bytes audio, store::Failure* failure = nullptr) {
        return app_->addRec(
            [&](Bookmark& bookmark) {
                bookmark.updateSite(std::move(audio));
                bookmark.setUrl("http://127.0.0.1:8000/live");
                bookmark.setText(name);
                bookmark.setPos(static_cast<int32_t>(app_->bookmarks.size()));
            },
            failure);
    }

    Names faveNames() const {
        Names names;
        for (const auto& fave : app_->faves)
            names.push_back(fave->cdescr().value_or("<unset>"));
        return names;
    }
    Names recNames() const {
        Names names;
        for (const auto& bookmark : app_->bookmarks)
            names.push_back(bookmark->text().value_or("<unset>"));
        return names;
    }

    static QByteArray contents(const std::string& file) {
        QFile f(QString::fromStdString(file));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void put(const std::string& file, const QByteArray& bytes) {
        QFile::remove(QString::fromStdString(file));
        QFile f(QString::fromStdString(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // The file as a second connection sees it: sound, each position once, 1..n (favourites,
    // ascending) or n..1 (recordings, newest first), and the names in that order.
    static Names faveRows() {
        EXPECT_EQ(query(favesFile(), "PRAGMA integrity_check"), (Rows{{"ok"}}));
        Names names;
        int expected = 1;
        for (const auto& row : query(favesFile(), "SELECT descr,pos FROM Fave ORDER BY pos")) {
            EXPECT_EQ(row[1], std::to_string(expected++)) << row[0];
            names.push_back(row[0]);
        }
        return names;
    }
    static Names recRows() {
        EXPECT_EQ(query(recordingsFile(), "PRAGMA integrity_check"), (Rows{{"ok"}}));
        Names names;
        const Rows rows = query(recordingsFile(), "SELECT text,position,length(site) FROM bookmark "
                                                  "ORDER BY position DESC");
        int expected = static_cast<int>(rows.size());
        for (const auto& row : rows) {
            EXPECT_EQ(row[1], std::to_string(expected--)) << row[0];
            EXPECT_NE(row[2], "NULL") << row[0] << " has no audio";
            names.push_back(row[0]);
        }
        return names;
    }

    // Kills a child running `change` after its first, second, ... write, until a child gets
    // through. After every kill the next start must find the stores either as they were or
    // with the whole change.
    void killDuring(const char* what, const std::function<void()>& setUp, const std::function<void()>& change,
                    const Names& favesBefore, const Names& favesAfter, const Names& recsBefore,
                    const Names& recsAfter) {
        for (const std::string& file : {favesFile(), recordingsFile()})
            QFile::remove(QString::fromStdString(file));
        launch();
        setUp();
        quit();
        const QByteArray faves = contents(favesFile()), recs = contents(recordingsFile());
        int kills = 0;
        for (int n = 1; n < 64; ++n) {
            SCOPED_TRACE(std::string(what) + ", killed after write " + std::to_string(n));
            put(favesFile(), faves);
            put(recordingsFile(), recs);
            const Ended ended = inChild([&] {
                launch();
                int writes = 0;
                store::setWriteHook([&] {
                    if (++writes == n)
                        raise(SIGKILL);
                });
                change();
            });
            launch(); // the next start: SQLite rolls back what a killed run left unfinished
            const Names f = faveRows(), r = recRows();
            EXPECT_TRUE(f == favesBefore || f == favesAfter) << ::testing::PrintToString(f);
            EXPECT_TRUE(r == recsBefore || r == recsAfter) << ::testing::PrintToString(r);
            EXPECT_EQ(faveNames(), f);
            EXPECT_EQ(recNames(), r);
            quit();
            if (!ended.killed) {
                EXPECT_EQ(ended.code, 0);
                EXPECT_EQ(f, favesAfter);
                EXPECT_EQ(r, recsAfter);
                break;
            }
            EXPECT_EQ(ended.code, SIGKILL);
            ++kills;
        }
        EXPECT_GE(kills, 2) << what << ": the change took fewer than two writes";
    }
};

TEST_F(StoreFault, AKillBetweenTwoStatementsLeavesTheWholeChangeOrNone) {
    const auto two = [&] {
        addFave("A");
        addFave("B");
        addFave("C");
        addRec("one", {1});
        addRec("two", {2});
        addRec("three", {3});
    };
    const Names faves{"A", "B", "C"}, recs{"three", "two", "one"};
    killDuring("add a favourite", two, [&] { addFave("New"); }, faves, {"A", "B", "C", "New"}, recs, recs);
    killDuring("save a recording", two, [&] { addRec("new", Bytes(5000, 7)); }, faves, faves, recs,
               {"new", "three", "two", "one"});
    killDuring("move a favourite", two, [&] { app_->moveFaveFromOriginal(2, 0); }, faves, {"C", "A", "B"}, recs,
               recs);
    killDuring("delete a favourite", two, [&] { app_->removeFave(app_->faves[0]); }, faves, {"B", "C"}, recs,
               recs);
    killDuring("delete a recording", two, [&] { app_->removeRec(app_->bookmarks[2]); }, faves, faves, recs,
               {"three", "two"});
}

// A file another program holds for a moment is waited for, at start-up and at a change alike:
// the lists load whole and the change goes through once the other program lets go.
TEST_F(StoreFault, AFileAnotherProgramHoldsForAMomentIsWaitedFor) {
    launch();
    ASSERT_TRUE(addFave("A"));
    ASSERT_TRUE(addFave("B"));
    ASSERT_TRUE(addRec("one", {1}));
    ASSERT_TRUE(addRec("two", {2}));
    quit();

    {
        Holder holder({favesFile(), recordingsFile()});
        int busy = 0;
        // The other program lets go only once the load has found the file busy.
        store::setBusyHook([&] {
            ++busy;
            holder.release();
        });
        launch();
        EXPECT_GE(busy, 1);
        EXPECT_FALSE(app_->favesProblem) << app_->favesProblem.describe();
        EXPECT_FALSE(app_->bookmarksProblem) << app_->bookmarksProblem.describe();
        EXPECT_EQ(faveNames(), (Names{"A", "B"}));
        EXPECT_EQ(recNames(), (Names{"two", "one"}));
    }
    {
        Holder holder({favesFile(), recordingsFile()});
        int busy = 0;
        store::setBusyHook([&] {
            ++busy;
            holder.release();
        });
        store::Failure failure;
        EXPECT_TRUE(addFave("C", &failure)) << failure.describe();
        EXPECT_EQ(busy, 1);
    }
    EXPECT_EQ(faveRows(), (Names{"A", "B", "C"}));
}

// A file another program still holds after the wait: the user is told which file, the list is
// not taken for the whole store, and nothing is written from it. Once the other program has let
// go, the store is read again before the next change, so a new row gets a position of its own.
TEST_F(StoreFault, AFileStillHeldAtStartUpIsToldAndReadAgainBeforeItIsChanged) {
    launch();
    ASSERT_TRUE(addFave("A"));
    ASSERT_TRUE(addFave("B"));
    ASSERT_TRUE(addRec("one", {1}));
    ASSERT_TRUE(addRec("two", {2}));
    quit();
    const QByteArray faves = contents(favesFile()), recs = contents(recordingsFile());

    store::setBusyTimeout(50);
    Holder holder({favesFile(), recordingsFile()});
    launch();
    EXPECT_EQ(app_->favesProblem.kind, Kind::Busy);
    EXPECT_EQ(app_->favesProblem.file, favesFile());
    EXPECT_EQ(app_->bookmarksProblem.kind, Kind::Busy);
    EXPECT_EQ(app_->bookmarksProblem.file, recordingsFile());
    EXPECT_TRUE(app_->faves.empty());
    EXPECT_FALSE(app_->loadAgainIfIncomplete()); // still held

    store::Failure failure;
    EXPECT_FALSE(addFave("C", &failure));
    EXPECT_EQ(failure.kind, Kind::Busy);
    EXPECT_FALSE(addRec("three", {3}, &failure));
    EXPECT_EQ(failure.kind, Kind::Busy);
    EXPECT_TRUE(app_->faves.empty());
    EXPECT_TRUE(app_->bookmarks.empty());

    holder.release();
    EXPECT_EQ(contents(favesFile()), faves);
    EXPECT_EQ(contents(recordingsFile()), recs);
    // The change reads the favourites again inside its own transaction.
    ASSERT_TRUE(addFave("C", &failure)) << failure.describe();
    EXPECT_FALSE(app_->favesProblem);
    EXPECT_EQ(faveNames(), (Names{"A", "B", "C"}));
    EXPECT_EQ(faveRows(), (Names{"A", "B", "C"}));
    // The recordings are read again when a list shows.
    EXPECT_TRUE(app_->loadAgainIfIncomplete());
    EXPECT_FALSE(app_->bookmarksProblem);
    EXPECT_EQ(recNames(), (Names{"two", "one"}));
    ASSERT_TRUE(addRec("three", {3}));
    EXPECT_EQ(recRows(), (Names{"three", "two", "one"}));
}

// A change the store cannot take leaves the file and the lists as they were, answers why, and
// the next change goes through once the cause is gone.
TEST_F(StoreFault, AFullFilesystemFailsTheSaveAndKeepsEverything) {
    const Ended ended = inChild([&] {
        if (!mountSmallFilesystem(platform::documentsDirectory(), 512 * 1024)) {
            std::printf("no user namespaces here: the full filesystem cannot be made\n");
            std::fflush(stdout);
            _exit(77);
        }
        launch();
        ASSERT_TRUE(addFave("A"));
        ASSERT_TRUE(addRec("one", Bytes(20000, 1)));
        // Fill what is left of the disk.
        const std::string filler = platform::documentsDirectory() + "/filler";
        FILE* f = std::fopen(filler.c_str(), "w");
        ASSERT_TRUE(f);
        const std::string block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
        }
        std::fclose(f);

        store::Failure failure;
        EXPECT_FALSE(addRec("two", Bytes(200000, 2), &failure));
        EXPECT_EQ(failure.kind, Kind::Full) << failure.detail;
        EXPECT_NE(failure.describe().find("disk is full"), std::string::npos) << failure.describe();
        EXPECT_NE(failure.describe().find(recordingsFile()), std::string::npos) << failure.describe();
        EXPECT_EQ(recNames(), (Names{"one"}));
        EXPECT_EQ(recRows(), (Names{"one"}));
        EXPECT_EQ(query(recordingsFile(), "SELECT length(site) FROM bookmark"), (Rows{{"20000"}}));

        // Room again: the program went on, and the next save is whole.
        std::remove(filler.c_str());
        EXPECT_TRUE(addRec("two", Bytes(200000, 2)));
        EXPECT_EQ(recRows(), (Names{"two", "one"}));
        EXPECT_EQ(faveRows(), (Names{"A"}));
    });
    if (!ended.killed && ended.code == 77)
        GTEST_SKIP() << "user namespaces are not allowed here";
    EXPECT_FALSE(ended.killed) << "signal " << ended.code;
    EXPECT_EQ(ended.code, 0);
}

TEST_F(StoreFault, AReadOnlyFolderFailsEveryChangeWithoutLosingAnything) {
    launch();
    ASSERT_TRUE(addFave("A"));
    ASSERT_TRUE(addFave("B"));
    ASSERT_TRUE(addRec("one", {1}));
    quit();
    const QByteArray faves = contents(favesFile()), recs = contents(recordingsFile());
    const std::string folder = platform::documentsDirectory();
    const Ended ended = inChild([&] {
        dropCapabilities();
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
        launch();
        for (const auto& attempt : std::vector<std::function<store::Failure()>>{
                 [&] {
                     store::Failure failure;
                     EXPECT_FALSE(addFave("C", &failure));
                     return failure;
                 },
                 [&] {
                     store::Failure failure;
                     EXPECT_FALSE(addRec("two", {2}, &failure));
                     return failure;
                 },
                 [&] { return app_->removeFave(app_->faves[0]); },
                 [&] { return app_->moveFaveFromOriginal(1, 0); },
                 [&] { return app_->removeRec(app_->bookmarks[0]); },
             }) {
            const store::Failure failure = attempt();
            EXPECT_EQ(failure.kind, Kind::ReadOnly) << failure.detail;
            EXPECT_NE(failure.describe().find("read-only"), std::string::npos) << failure.describe();
        }
        EXPECT_EQ(faveNames(), (Names{"A", "B"}));
        EXPECT_EQ(recNames(), (Names{"one"}));
    });
    chmod(folder.c_str(), 0755);
    EXPECT_FALSE(ended.killed) << "signal " << ended.code;
    EXPECT_EQ(ended.code, 0);
    EXPECT_EQ(contents(favesFile()), faves);
    EXPECT_EQ(contents(recordingsFile()), recs);
}

// A file whose tables are not the store's is loaded as empty and never written: the user is told
// at start-up, and every change is refused with the reason instead of ending the program.
TEST_F(StoreFault, AForeignFileIsToldAndNeverWritten) {
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(platform::documentsDirectory())));
    exec(favesFile(), "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT); INSERT INTO notes VALUES (1, 'mine')");
    exec(recordingsFile(), "CREATE TABLE bookmark (pk INTEGER PRIMARY KEY, position INTEGER);"
                           "INSERT INTO bookmark VALUES (1, 1)");
    const QByteArray faves = contents(favesFile()), recs = contents(recordingsFile());

    launch();
    EXPECT_EQ(app_->favesProblem.kind, Kind::Foreign);
    EXPECT_NE(app_->favesProblem.describe().find(favesFile()), std::string::npos);
    EXPECT_EQ(app_->bookmarksProblem.kind, Kind::Foreign);
    EXPECT_TRUE(app_->faves.empty());
    EXPECT_TRUE(app_->bookmarks.empty());

    store::Failure failure;
    EXPECT_FALSE(addFave("A", &failure));
    EXPECT_EQ(failure.kind, Kind::Foreign);
    EXPECT_FALSE(addRec("one", {1}, &failure));
    EXPECT_EQ(failure.kind, Kind::Foreign);
    quit();
    EXPECT_EQ(contents(favesFile()), faves);
    EXPECT_EQ(contents(recordingsFile()), recs);
}

// A favourites file with a sound header but a damaged page is reported as damaged, naming the
// file, and never written: trying again cannot help, so nothing says it might.
TEST_F(StoreFault, ADamagedPageIsReportedAsDamagedAndTheFileNeverWritten) {
    launch();
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(addFave("Feed " + std::to_string(i) + std::string(200, 'x')));
    quit();
    QByteArray bytes = contents(favesFile());
    const int pageSize = 4096;
    ASSERT_GT(bytes.size(), 3 * pageSize);
    // Page 2 is the table's root: garbage there, the header and the schema untouched.
    for (int i = pageSize; i < 2 * pageSize; ++i)
        bytes[i] = char(0xA5 ^ (i * 7));
    put(favesFile(), bytes);

    launch();
    EXPECT_EQ(app_->favesProblem.kind, Kind::Damaged);
    const std::string told = app_->favesProblem.describe();
    EXPECT_NE(told.find("damaged"), std::string::npos) << told;
    EXPECT_NE(told.find(favesFile()), std::string::npos) << told;
    EXPECT_EQ(told.find("try again"), std::string::npos) << told;
    store::Failure failure;
    EXPECT_FALSE(addFave("New", &failure));
    EXPECT_EQ(failure.kind, Kind::Damaged);
    if (!app_->faves.empty()) {
        EXPECT_EQ(app_->removeFave(app_->faves.front()).kind, Kind::Damaged);
        app_->faves.front()->updateDescr("renamed");
        EXPECT_EQ(app_->faves.front()->dehydrate().kind, Kind::Damaged);
    }
    quit();
    EXPECT_EQ(contents(favesFile()), bytes);
}

// Audio past what the store takes in one value was once bound as nothing and stored as NULL
// with "Saved" logged: the bind is checked and the save fails whole.
TEST_F(StoreFault, AudioTheStoreCannotTakeFailsTheSaveWhole) {
    launch();
    ASSERT_TRUE(addRec("one", Bytes(100, 1)));
    sqlite3_limit(app_->database2, SQLITE_LIMIT_LENGTH, 4096);
    store::Failure failure;
    EXPECT_FALSE(addRec("big", Bytes(8192, 2), &failure));
    EXPECT_EQ(failure.kind, Kind::TooBig) << failure.detail;
    EXPECT_EQ(recNames(), (Names{"one"}));
    EXPECT_EQ(recRows(), (Names{"one"}));
    EXPECT_TRUE(addRec("small", Bytes(1000, 3)));
    EXPECT_EQ(recRows(), (Names{"small", "one"}));
}

// The list loads names, addresses and positions; the audio is read when it is asked for.
TEST_F(StoreFault, RecordingsAudioIsReadWhenItIsUsed) {
    launch();
    // Large enough that one recording's audio is more than SQLite's page cache holds.
    const size_t size = 12 << 20;
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(addRec(name, Bytes(size, uint8_t(name[0]))));
    quit();

    sqlite3_int64 current = 0, highest = 0;
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &highest, 1);
    launch();
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &highest, 0);
    EXPECT_LT(highest, sqlite3_int64(size)) << "a recording's audio was read at start-up";
    EXPECT_EQ(recNames(), (Names{"c", "b", "a"}));
    ASSERT_TRUE(app_->bookmarks[1]->site());
    EXPECT_EQ(*app_->bookmarks[1]->site(), Bytes(size, 'b'));

    // A rename writes the audio back as it was, read for the write.
    app_->bookmarks[2]->updatePos(app_->bookmarks[2]->pos());
    app_->bookmarks[2]->setText("renamed");
    EXPECT_FALSE(app_->bookmarks[2]->dehydrate());
    EXPECT_EQ(query(recordingsFile(), "SELECT text,length(site),hex(substr(site,1,2)) FROM bookmark WHERE position=1"),
              (Rows{{"renamed", std::to_string(size), "6161"}}));
}

} // namespace
