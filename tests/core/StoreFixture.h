#pragma once
// Shared set-up of the store tests: a private Documents folder per test, launches of the two
// stores as the application's start-up makes them, and a second SQLite connection to look at what
// really is in the files.
#include "core/Bookmark.h"
#include "core/CorvaneAppDelegate.h"
#include "core/Fave.h"
#include "platform/foundation/Paths.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

class StoreFixture : public ::testing::Test {
protected:
    using Rows = std::vector<std::vector<std::string>>;

    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        qputenv("XDG_DATA_HOME", home_.path().toUtf8());
        qunsetenv("CORVANE_RESOURCES_DIR");
    }

    void TearDown() override {
        quit();
        qunsetenv("CORVANE_RESOURCES_DIR");
    }

    // Prepares both stores as start-up does and answers the delegate.
    CorvaneAppDelegate& launch() {
        quit();
        app_ = std::make_unique<CorvaneAppDelegate>();
        app_->createEditableCopyOfDatabaseIfNeeded();
        app_->initializeDatabase();
        app_->createEditableCopyOfDatabaseIfNeeded2();
        app_->initializeDatabase2();
        return *app_;
    }

    // Ends the simulated run; the connections close as the end of the process would close them.
    void quit() {
        if (!app_)
            return;
        app_->faves.clear();
        app_->bookmarks.clear();
        sqlite3_close_v2(app_->database);
        sqlite3_close_v2(app_->database2);
        app_->database = nullptr;
        app_->database2 = nullptr;
        app_.reset();
    }

    static std::string favesFile() { return platform::documentsDirectory() + "/favefeeds.sqlite"; }
    static std::string recordingsFile() { return platform::documentsDirectory() + "/bm.sqlite"; }

    // Runs sql on its own connection and answers every row as texts; NULL reads as "NULL".
    static Rows query(const std::string& file, const std::string& sql) {
        Rows rows;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* text = sqlite3_column_text(statement, i);
                row.push_back(text ? std::string(reinterpret_cast<const char*>(text)) : "NULL");
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return rows;
    }

    static void exec(const std::string& file, const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }

    QTemporaryDir home_;
    std::unique_ptr<CorvaneAppDelegate> app_;
};
