/*
 * Checks the favourites store: Fave rows in the favourites file, held in app_->faves in ascending
 * pos from 1, covering add, edit, delete, move and reload on the next launch. The addNamed helper
 * names a new favourite through updateDescr and places it last through setPos, all inside the
 * callback that the add writes. The tests compare what a separate query of the file returns with
 * the list in memory. They also pin down which calls mark a row so that dehydrate writes it.
 */
#include "core/StoreFixture.h"

#include <optional>

namespace {

class FaveStore : public StoreFixture {
protected:
    // What a caller of addFave does: name it, put it last; the add writes it.
    std::shared_ptr<Fave> addNamed(const std::string& name) {
        // updateDescr both names the favourite and marks the row for writing.
        auto fave = app_->addFave([&](Fave& fave) {
            fave.updateDescr(name);
            fave.setPos(static_cast<int32_t>(app_->faves.size()));
        });
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only return from a function
        // that returns void.
        EXPECT_TRUE(fave);
        return fave;
    }

    std::vector<std::string> listNames() const {
        std::vector<std::string> names;
        for (const auto& fave : app_->faves)
            names.push_back(fave->cdescr().value_or("<unset>"));
        return names;
    }

    // Favourites are sorted ascending, the opposite of recordings.
    static Rows namesAndPositions() { return query(favesFile(), "SELECT descr,pos FROM Fave ORDER BY pos"); }
};

using Names = std::vector<std::string>;

TEST_F(FaveStore, NewFaveHoldsTheDefaultRowAndComesLast) {
    launch();
    addNamed("first");
    // The default row keeps pos 1 even with one favourite already listed, yet the list still puts
    // it at the back.
    auto fave = app_->addFave();
    ASSERT_TRUE(fave);
    ASSERT_EQ(app_->faves.size(), 2u);
    EXPECT_EQ(app_->faves.back(), fave);

    using T = std::optional<std::string>;
    EXPECT_EQ(fave->cdescr(), T("Description"));
    EXPECT_EQ(fave->cid(), T("0"));
    EXPECT_EQ(fave->cgenre(), T("Public Safety"));
    EXPECT_EQ(fave->cstatus(), T("1"));
    EXPECT_EQ(fave->clisteners(), T("0"));
    EXPECT_EQ(fave->chost(), T(Fave::kDefaultHost));
    EXPECT_EQ(fave->cport(), T("80"));
    // Mount, latitude and longitude default to empty text, not to unset.
    EXPECT_EQ(fave->cmount(), T(""));
    EXPECT_EQ(fave->cbitrate(), T("16"));
    EXPECT_EQ(fave->clat(), T(""));
    EXPECT_EQ(fave->clon(), T(""));
    EXPECT_EQ(fave->pos(), 1);
}

TEST_F(FaveStore, PlainSettersAloneWriteNothingButUpdateDescrWritesTheWholeRow) {
    launch();
    auto fave = app_->addFave();
    ASSERT_TRUE(fave);
    const std::string row =
        "SELECT descr,id,genre,status,listeners,host,port,mount,bitrate,lat,lon,pos FROM Fave "
        "WHERE pk=" +
        std::to_string(fave->primaryKey());
    const Rows before = query(favesFile(), row);

    fave->setCdescr("Metro Fire");
    fave->setCid("4711");
    fave->setCgenre("Fire");
    fave->setCstatus("0");
    fave->setClisteners("12");
    fave->setChost("relay.test");
    fave->setCport("8000");
    fave->setCmount("/metro");
    fave->setCbitrate("32");
    fave->setClat(std::nullopt);
    fave->setClon("-122.4");
    fave->setPos(7);
    // None of the setters, pos included, marks the row, so the file still matches before.
    fave->dehydrate();
    EXPECT_EQ(query(favesFile(), row), before);

    // updateDescr marks the row, so this dehydrate writes every field set above, with the unset
    // latitude written as NULL.
    fave->updateDescr("Metro Fire and EMS");
    fave->dehydrate();
    EXPECT_EQ(query(favesFile(), row), (Rows{{"Metro Fire and EMS", "4711", "Fire", "0", "12", "relay.test",
                                              "8000", "/metro", "32", "NULL", "-122.4", "7"}}));

    // Written once: a second dehydrate without a new update leaves a change made meanwhile out.
    fave->setCgenre("Police");
    fave->dehydrate();
    // Column 2 is genre, which stays "Fire".
    EXPECT_EQ(query(favesFile(), row)[0][2], "Fire");

    // The NULL written for the unset latitude loads as an empty text.
    launch();
    ASSERT_EQ(app_->faves.size(), 1u);
    EXPECT_EQ(app_->faves[0]->cdescr(), std::optional<std::string>("Metro Fire and EMS"));
    EXPECT_EQ(app_->faves[0]->clat(), std::optional<std::string>(""));
    EXPECT_EQ(app_->faves[0]->pos(), 7);
}

TEST_F(FaveStore, RaisePosTakesTheIndexNotTheCurrentPosition) {
    struct Case {
        int32_t before, n, after;
    } cases[] = {{7, 0, 1}, {1, 4, 5}, {5, 4, 5}};
    launch();
    auto fave = app_->addFave();
    ASSERT_TRUE(fave);
    const std::string row = "SELECT pos FROM Fave WHERE pk=" + std::to_string(fave->primaryKey());
    for (const auto& c : cases) {
        fave->setPos(c.before);
        fave->raisePos(c.n);
        EXPECT_EQ(fave->pos(), c.after);
        // Even when the value stays the same (5 → 5), raisePos marks the row, so this dehydrate
        // writes it.
        fave->dehydrate();
        EXPECT_EQ(query(favesFile(), row), (Rows{{std::to_string(c.after)}})) << c.before << "," << c.n;
    }
}

TEST_F(FaveStore, DeleteThenRenumberKeepsListOrderAcrossLaunches) {
    launch();
    for (const char* name : {"A", "B", "C", "D", "E"})
        addNamed(name);
    // Deleting "C" at index 2 moves D and E from 4 and 5 down to 3 and 4.
    EXPECT_FALSE(app_->removeFave(app_->faves[2])); // the rest are renumbered with the delete
    EXPECT_EQ(listNames(), (Names{"A", "B", "D", "E"}));
    EXPECT_EQ(namesAndPositions(), (Rows{{"A", "1"}, {"B", "2"}, {"D", "3"}, {"E", "4"}}));

    launch();
    EXPECT_EQ(listNames(), (Names{"A", "B", "D", "E"}));
}

TEST_F(FaveStore, MovingTheLastOfThreeToTheTopRenumbersInTheNewOrder) {
    launch();
    for (const char* name : {"A", "B", "C"})
        addNamed(name);
    // The move goes from index 2 to index 0, so C takes pos 1 and A and B shift to 2 and 3.
    EXPECT_FALSE(app_->moveFaveFromOriginal(2, 0)); // the move renumbers every row with it
    EXPECT_EQ(namesAndPositions(), (Rows{{"C", "1"}, {"A", "2"}, {"B", "3"}}));

    launch();
    EXPECT_EQ(listNames(), (Names{"C", "A", "B"}));
}

TEST_F(FaveStore, RemovingAFaveThatIsNotInTheListDeletesNothing) {
    launch();
    addNamed("A");
    // Same row, but another object than the one the list holds.
    auto stranger = Fave::initWithPrimaryKey(app_->faves[0]->primaryKey(), app_->database);
    // The list holds a different object for this row, so nothing is removed from memory or from
    // the file.
    app_->removeFave(stranger);
    EXPECT_EQ(app_->faves.size(), 1u);
    EXPECT_EQ(query(favesFile(), "SELECT count(*) FROM Fave"), (Rows{{"1"}}));
}

TEST_F(FaveStore, AKeyWithoutARowLoadsAsCorruptedData) {
    launch();
    // For a missing key the load gives the placeholder "Corrupted Data", unset text fields and pos
    // 0.
    Fave fave(424242, app_->database);
    EXPECT_EQ(fave.cdescr(), std::optional<std::string>("Corrupted Data"));
    EXPECT_FALSE(fave.cid().has_value());
    EXPECT_FALSE(fave.clon().has_value());
    EXPECT_EQ(fave.pos(), 0);
}

TEST_F(FaveStore, AnInsertThatCannotRunAddsNothingAndHandsOutNoOtherKey) {
    launch();
    const int32_t earlier = addNamed("A")->primaryKey();

    // Another connection holds the write lock: the insert ends in SQLITE_BUSY.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(favesFile().c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock on the other connection, so the app's insert cannot
    // run.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(Fave::insertNewFaveIntoDatabase(app_->database), -1);
    EXPECT_EQ(app_->addFave(), nullptr);
    EXPECT_EQ(app_->faves.size(), 1u);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    auto fave = app_->addFave();
    ASSERT_TRUE(fave);
    EXPECT_NE(fave->primaryKey(), earlier);
    EXPECT_EQ(app_->faves.size(), 2u);
    // A count of two shows that the failed attempts left no row behind.
    EXPECT_EQ(query(favesFile(), "SELECT count(*) FROM Fave"), (Rows{{"2"}}));
}

} // namespace
