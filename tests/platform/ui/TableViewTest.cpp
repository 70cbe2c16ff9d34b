// The table widget in-process: rows and heights from the data source and delegate, cell reuse,
// and the user's taps, deletes and moves reaching the callbacks.
#include "platform/ui/TableView.h"
#include "platform/ui/TextMeasure.h"

#include "platform/foundation/MainQueue.h"

#include <QAccessible>
#include <QTest>
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QFontMetricsF>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <set>

using namespace platform::ui;

namespace {

// Two sections of named rows; row heights are 30 + 10 * row; the first section is editable.
class Model : public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<std::vector<std::string>> rows{{"a", "b", "c"}, {"x", "y"}};
    std::vector<IndexPath> selected;
    std::vector<std::pair<IndexPath, IndexPath>> moves;
    int cellsMade = 0;
    bool clampToSource = false;

    int numberOfSectionsInTableView(TableView&) override { return int(rows.size()); }
    int numberOfRowsInSection(TableView&, int s) override { return int(rows[size_t(s)].size()); }
    std::string titleForHeaderInSection(TableView&, int s) override { return s == 0 ? "FIRST" : ""; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& ip) override {
        auto cell = table.dequeueReusableCellWithIdentifier("CellIdentifier");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "CellIdentifier");
            ++cellsMade;
        }
        cell->textLabel().setText(rows[size_t(ip.section)][size_t(ip.row)]);
        return cell;
    }
    double heightForRowAtIndexPath(TableView&, const IndexPath& ip) override { return 30 + 10 * ip.row; }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& ip) override { selected.push_back(ip); }
    bool canEditRowAtIndexPath(TableView&, const IndexPath& ip) override { return ip.section == 0; }
    void commitEditingStyle(TableView& table, TableViewCellEditingStyle style, const IndexPath& ip) override {
        if (style != TableViewCellEditingStyle::Delete)
            return;
        auto& list = rows[size_t(ip.section)];
        list.erase(list.begin() + ip.row);
        table.deleteRowsAtIndexPaths({ip}, TableViewRowAnimation::Right);
    }
    void moveRowAtIndexPath(TableView&, const IndexPath& from, const IndexPath& to) override {
        moves.push_back({from, to});
        auto value = rows[size_t(from.section)][size_t(from.row)];
        auto& src = rows[size_t(from.section)];
        src.erase(src.begin() + from.row);
        auto& dst = rows[size_t(to.section)];
        dst.insert(dst.begin() + to.row, value);
    }
    IndexPath targetIndexPathForMoveFromRowAtIndexPath(TableView&, const IndexPath& source,
                                                       const IndexPath& proposed) override {
        return clampToSource && proposed.section != source.section ? IndexPath{source.section, 0} : proposed;
    }
};

class TableViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        table.setDataSource(&model);
        table.setDelegate(&model);
        table.setFrame({0, 0, 320, 480});
        table.reloadData();
    }
    Model model;
    TableView table;
};

TEST_F(TableViewTest, ShowsSectionsRowsHeadersAndDelegateHeights) {
    ASSERT_EQ(table.numberOfSections(), 2);
    EXPECT_EQ(table.rowTexts(0), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(table.rowTexts(1), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(table.headerTitleForSection(0), "FIRST");
    EXPECT_EQ(table.headerTitleForSection(1), "");
    EXPECT_EQ(table.rectForRowAtIndexPath({0, 2}).height, 50);
    // Rows lie one under the other, each exactly as high as the delegate says.
    const Rect a = table.rectForRowAtIndexPath({0, 0});
    const Rect b = table.rectForRowAtIndexPath({0, 1});
    EXPECT_EQ(b.y, a.y + 30);
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 1})->frame().height, 40);
    // Each row exposes its text to screen readers.
    QAccessibleInterface* row =
        QAccessible::queryAccessibleInterface(table.cellForRowAtIndexPath({1, 0})->widget());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(QAccessible::Name).toStdString(), "x");
}

TEST_F(TableViewTest, ReloadReusesCellsByIdentifier) {
    const int made = model.cellsMade;
    auto before = table.cellForRowAtIndexPath({0, 0});
    model.rows[0][0] = "changed";
    table.reloadData();
    EXPECT_EQ(model.cellsMade, made);
    EXPECT_EQ(table.rowTexts(0)[0], "changed");
    // The same five cells serve the five rows again, none shown twice.
    std::set<TableViewCell*> cells;
    for (int s = 0; s < 2; ++s)
        for (int r = 0; r < table.numberOfRowsInSection(s); ++r)
            cells.insert(table.cellForRowAtIndexPath({s, r}).get());
    EXPECT_EQ(cells.size(), 5u);
    EXPECT_TRUE(cells.count(before.get()));
}

TEST_F(TableViewTest, TapSelectsAndTellsTheDelegateButNotWhileEditingUnlessAllowed) {
    EXPECT_TRUE(table.tapRowAtIndexPath({1, 1}));
    ASSERT_EQ(model.selected.size(), 1u);
    EXPECT_EQ(model.selected[0], (IndexPath{1, 1}));
    EXPECT_TRUE(table.cellForRowAtIndexPath({1, 1})->isSelected());
    table.deselectRowAtIndexPath({1, 1}, true);
    EXPECT_FALSE(table.cellForRowAtIndexPath({1, 1})->isSelected());
    EXPECT_FALSE(table.indexPathForSelectedRow());

    table.setEditing(true, false);
    EXPECT_FALSE(table.tapRowAtIndexPath({0, 0}));
    table.setAllowsSelectionDuringEditing(true);
    EXPECT_TRUE(table.tapRowAtIndexPath({0, 0}));
    EXPECT_EQ(model.selected.size(), 2u);
    EXPECT_FALSE(table.tapRowAtIndexPath({5, 0}));
}

// One click, one action: a double-click on a row is one tap.
TEST_F(TableViewTest, DoubleClickIsOneTap) {
    QWidget* row = table.cellForRowAtIndexPath({1, 0})->widget();
    const QPointF at(10, 10);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent event(type, at, row->mapToGlobal(at), Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(row, &event);
    }
    EXPECT_EQ(model.selected, (std::vector<IndexPath>{{1, 0}}));
}

// The keyboard walks the rows across sections and reveals Delete as a swipe does.
TEST_F(TableViewTest, KeysMoveTheFocusAndDeleteRevealsTheDeleteButton) {
    QWidget* shown = table.widget();
    shown->show();
    shown->activateWindow();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return shown->isActiveWindow(); }, 10.0));
    ASSERT_TRUE(table.takeKeyboardFocus());
    auto key = [&](Qt::Key k) {
        QTest::keyClick(QApplication::focusWidget(), k);
        return table.indexPathForFocusedRow();
    };
    EXPECT_EQ(table.indexPathForFocusedRow(), (IndexPath{0, 0}));
    EXPECT_EQ(key(Qt::Key_Down), (IndexPath{0, 1}));
    EXPECT_EQ(key(Qt::Key_End), (IndexPath{1, 1}));
    EXPECT_EQ(key(Qt::Key_Up), (IndexPath{1, 0}));
    EXPECT_EQ(key(Qt::Key_Up), (IndexPath{0, 2})); // across the sections
    EXPECT_EQ(key(Qt::Key_Home), (IndexPath{0, 0}));
    EXPECT_EQ(key(Qt::Key_PageDown), (IndexPath{1, 1})); // all rows fit in one page
    EXPECT_EQ(key(Qt::Key_PageUp), (IndexPath{0, 0}));
    EXPECT_EQ(key(Qt::Key_Down), (IndexPath{0, 1}));

    // Delete shows the row's Delete button and deletes nothing yet; Escape takes it away.
    auto row = table.cellForRowAtIndexPath({0, 1});
    key(Qt::Key_Delete);
    EXPECT_TRUE(row->showsDeleteConfirmation());
    EXPECT_EQ(model.rows[0].size(), 3u);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(row->showsDeleteConfirmation());
    EXPECT_EQ(table.indexPathForFocusedRow(), (IndexPath{0, 1}));
    // Again, and the button (which has the focus) deletes.
    key(Qt::Key_Delete);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(model.rows[0], (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(table.indexPathForFocusedRow(), (IndexPath{0, 1})); // the row that took its place
    // Rows that cannot be deleted offer nothing.
    table.focusRowAtIndexPath({1, 0});
    key(Qt::Key_Delete);
    EXPECT_FALSE(table.cellForRowAtIndexPath({1, 0})->showsDeleteConfirmation());
}

// Nothing is lost with one click: in editing mode the delete control only reveals the row's
// Delete button, as the swipe does; that button, pressed with Return or Space (never opening
// the row), deletes.
TEST_F(TableViewTest, TheDeleteControlRevealsTheDeleteButtonWhichReturnPresses) {
    QWidget* shown = table.widget();
    shown->show();
    shown->activateWindow();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return shown->isActiveWindow(); }, 10.0));
    table.setEditing(true, false);
    table.setAllowsSelectionDuringEditing(true); // a row that opens, as the favourites do
    auto button = [&](const IndexPath& ip, const QString& title) -> QPushButton* {
        for (auto* b : table.cellForRowAtIndexPath(ip)->widget()->findChildren<QPushButton*>())
            if (b->text() == title && b->isVisible())
                return b;
        return nullptr;
    };
    QPushButton* minus = button({0, 1}, QStringLiteral("\u2212"));
    ASSERT_NE(minus, nullptr);
    EXPECT_EQ(minus->accessibleName(), QStringLiteral("Reveal Delete")) << "two buttons read as Delete";
    QTest::mouseClick(minus, Qt::LeftButton);
    EXPECT_EQ(model.rows[0].size(), 3u) << "the minus deleted at once";
    EXPECT_TRUE(table.cellForRowAtIndexPath({0, 1})->showsDeleteConfirmation());
    QTest::mouseClick(minus, Qt::LeftButton); // changed one's mind
    EXPECT_FALSE(table.cellForRowAtIndexPath({0, 1})->showsDeleteConfirmation());
    EXPECT_EQ(model.rows[0].size(), 3u);

    for (Qt::Key k : {Qt::Key_Return, Qt::Key_Space}) {
        QTest::mouseClick(button({0, 0}, QStringLiteral("\u2212")), Qt::LeftButton);
        QPushButton* del = button({0, 0}, QStringLiteral("Delete"));
        ASSERT_NE(del, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), del);
        const size_t before = model.rows[0].size();
        QTest::keyClick(del, k);
        EXPECT_EQ(model.rows[0].size(), before - 1) << "key " << k;
        EXPECT_TRUE(model.selected.empty()) << "the key opened the row instead";
    }
    EXPECT_EQ(model.rows[0], (std::vector<std::string>{"c"}));
}

TEST_F(TableViewTest, DeleteReachesTheDataSourceOnlyForEditableRows) {
    EXPECT_FALSE(table.swipeToDeleteRowAtIndexPath({1, 0}));
    EXPECT_TRUE(table.swipeToDeleteRowAtIndexPath({0, 1}));
    EXPECT_EQ(table.rowTexts(0), (std::vector<std::string>{"a", "c"}));
    // The row below moved up into the deleted row's place.
    EXPECT_EQ(table.rectForRowAtIndexPath({0, 1}).y, table.rectForRowAtIndexPath({0, 0}).y + 30);

    table.setEditing(true, false);
    EXPECT_TRUE(table.cellForRowAtIndexPath({0, 0})->showsDeleteControl());
    EXPECT_TRUE(table.cellForRowAtIndexPath({0, 0})->showsReorderControl());
    EXPECT_FALSE(table.cellForRowAtIndexPath({1, 0})->showsDeleteControl());
}

TEST_F(TableViewTest, DragMovesInEditingModeThroughTheTargetRule) {
    EXPECT_FALSE(table.dragRowAtIndexPath({0, 0}, {0, 2})) << "only in editing mode";
    table.setEditing(true, false);
    EXPECT_FALSE(table.dragRowAtIndexPath({1, 0}, {1, 1})) << "row cannot be edited";

    EXPECT_EQ(table.dragRowAtIndexPath({0, 0}, {0, 2}), (IndexPath{0, 2}));
    EXPECT_EQ(table.rowTexts(0), (std::vector<std::string>{"b", "c", "a"}));
    ASSERT_EQ(model.moves.size(), 1u);

    model.clampToSource = true;
    EXPECT_EQ(table.dragRowAtIndexPath({0, 2}, {1, 1}), (IndexPath{0, 0}));
    EXPECT_EQ(table.rowTexts(0), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(table.rowTexts(1), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(model.rows[0], (std::vector<std::string>{"a", "b", "c"}));
}

// Alt with an arrow moves the focused row, in editing mode, as dragging its handle does; the row
// keeps the keyboard, and it stays within its section.
TEST_F(TableViewTest, AltArrowsMoveTheRowInEditingModeAndItKeepsTheKeyboard) {
    QWidget* shown = table.widget();
    shown->show();
    shown->activateWindow();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return shown->isActiveWindow(); }, 10.0));
    auto move = [&](Qt::Key k) {
        QTest::keyClick(QApplication::focusWidget(), k, Qt::AltModifier);
        return table.indexPathForFocusedRow();
    };
    ASSERT_TRUE(table.focusRowAtIndexPath({0, 0}));
    EXPECT_EQ(move(Qt::Key_Down), (IndexPath{0, 0})) << "only in editing mode";
    EXPECT_TRUE(model.moves.empty());

    table.setEditing(true, false);
    ASSERT_TRUE(table.focusRowAtIndexPath({0, 0}));
    EXPECT_EQ(move(Qt::Key_Down), (IndexPath{0, 1}));
    EXPECT_EQ(move(Qt::Key_Down), (IndexPath{0, 2}));
    EXPECT_EQ(move(Qt::Key_Down), (IndexPath{0, 2})); // the section's end
    EXPECT_EQ(model.rows[0], (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(table.rowTexts(0), model.rows[0]);
    EXPECT_EQ(move(Qt::Key_Up), (IndexPath{0, 1}));
    EXPECT_EQ(model.rows[0], (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(model.moves.size(), 3u);

    ASSERT_TRUE(table.focusRowAtIndexPath({1, 0})); // a row that cannot be moved
    EXPECT_EQ(move(Qt::Key_Down), (IndexPath{1, 0}));
    EXPECT_EQ(model.rows[1], (std::vector<std::string>{"x", "y"}));
}

// A list far longer than the screen: rows get cells only while they are in view.
class LongList : public TableViewDataSource, public TableViewDelegate {
public:
    int rows = 5000;
    int cellsMade = 0;
    int asked = 0;
    int numberOfRowsInSection(TableView&, int) override { return rows; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& ip) override {
        ++asked;
        auto cell = table.dequeueReusableCellWithIdentifier("CellIdentifier");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "CellIdentifier");
            ++cellsMade;
        }
        cell->textLabel().setText("Row " + std::to_string(ip.row));
        return cell;
    }
    double heightForRowAtIndexPath(TableView&, const IndexPath& ip) override {
        return 40 + (ip.row % 3) * 10;
    }
    bool canEditRowAtIndexPath(TableView&, const IndexPath&) override { return true; }
    void commitEditingStyle(TableView& table, TableViewCellEditingStyle, const IndexPath& ip) override {
        --rows;
        table.deleteRowsAtIndexPaths({ip}, TableViewRowAnimation::None);
    }
};

TEST(TableViewLongListTest, BuildsCellsOnlyForRowsInViewAndReusesThemWhileScrolling) {
    LongList list;
    TableView table;
    table.setDataSource(&list);
    table.setDelegate(&list);
    table.setFrame({0, 0, 320, 480});
    table.widget()->show();
    table.reloadData();
    ASSERT_EQ(table.numberOfRowsInSection(0), 5000);
    // A screenful and a margin, not five thousand.
    EXPECT_GT(list.cellsMade, 5);
    EXPECT_LT(list.cellsMade, 60);
    EXPECT_EQ(list.asked, list.cellsMade);
    EXPECT_TRUE(table.cellForRowAtIndexPath({0, 0}));
    EXPECT_FALSE(table.cellForRowAtIndexPath({0, 4999}));
    // Every row is laid out at its delegate height, shown or not.
    double top = 0;
    for (int r = 0; r < 4999; ++r)
        top += 40 + (r % 3) * 10;
    EXPECT_EQ(table.rectForRowAtIndexPath({0, 4999}).y, top);
    EXPECT_EQ(table.rectForRowAtIndexPath({0, 4999}).height, 50);

    ASSERT_TRUE(table.tapRowAtIndexPath({0, 0}));
    const int made = list.cellsMade;
    // Scrolling to the end with the scroll bar, as the user does: the last row shows its text
    // (to screen readers too), the rows above have let go of their cells, and no cell is new.
    QScrollBar* bar = static_cast<QScrollArea*>(table.widget())->verticalScrollBar();
    bar->setValue(bar->maximum());
    auto last = table.cellForRowAtIndexPath({0, 4999});
    ASSERT_TRUE(last);
    EXPECT_EQ(last->textLabel().text(), "Row 4999");
    EXPECT_EQ(last->frame().y, top);
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(last->widget());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(QAccessible::Name).toStdString(), "Row 4999");
    EXPECT_FALSE(table.cellForRowAtIndexPath({0, 0}));
    EXPECT_EQ(list.cellsMade, made);
    EXPECT_GT(list.asked, made);

    // Back at the top the selection is shown again; the test hooks reach any row.
    table.scrollToRowAtIndexPath({0, 0});
    ASSERT_TRUE(table.cellForRowAtIndexPath({0, 0}));
    EXPECT_TRUE(table.cellForRowAtIndexPath({0, 0})->isSelected());
    const auto texts = table.rowTexts(0);
    ASSERT_EQ(texts.size(), 5000u);
    EXPECT_EQ(texts[2500], "Row 2500");
    EXPECT_EQ(texts[4999], "Row 4999");
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 0})->textLabel().text(), "Row 0");
    EXPECT_LT(list.cellsMade, 60);

    // A row deleted out of view shifts the selection's neighbours, not the selection.
    ASSERT_TRUE(table.swipeToDeleteRowAtIndexPath({0, 4000}));
    EXPECT_EQ(table.numberOfRowsInSection(0), 4999);
    EXPECT_EQ(table.indexPathForSelectedRow(), (IndexPath{0, 0}));
    table.setDataSource(nullptr);
    table.setDelegate(nullptr);
}

// A keyboard user on a long list: End reaches the last row and shows it whole, Page Down moves
// by a screenful, the focus never leaves the list while rows come and go under it (the wheel, a
// reload), and Tab goes out of the list and back in to the row it was on.
TEST(TableViewLongListTest, TheKeyboardReachesEveryRowAndKeepsItsPlace) {
    LongList list;
    list.rows = 100;
    QWidget window;
    window.resize(320, 520);
    auto* before = new QPushButton(QStringLiteral("Before"), &window);
    before->setGeometry(0, 0, 320, 40);
    TableView table;
    table.setDataSource(&list);
    table.setDelegate(&list);
    table.widget()->setParent(&window);
    table.setFrame({0, 40, 320, 440});
    auto* after = new QPushButton(QStringLiteral("After"), &window);
    after->setGeometry(0, 480, 320, 40);
    table.reloadData();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return window.isActiveWindow(); }, 10.0));
    QScrollBar* bar = static_cast<QScrollArea*>(table.widget())->verticalScrollBar();
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), k, mods);
        return table.indexPathForFocusedRow();
    };
    auto wholeInView = [&](const IndexPath& ip) {
        const Rect r = table.rectForRowAtIndexPath(ip);
        return r.y >= bar->value() && r.y + r.height <= bar->value() + bar->pageStep();
    };

    ASSERT_TRUE(table.takeKeyboardFocus());
    EXPECT_EQ(table.indexPathForFocusedRow(), (IndexPath{0, 0}));
    EXPECT_EQ(key(Qt::Key_End), (IndexPath{0, 99}));
    EXPECT_TRUE(wholeInView({0, 99}));
    EXPECT_EQ(key(Qt::Key_Home), (IndexPath{0, 0}));
    EXPECT_EQ(bar->value(), 0);
    // A page: the rows that fit into the visible height (440 / at most 60 per row).
    const auto paged = key(Qt::Key_PageDown);
    ASSERT_TRUE(paged);
    EXPECT_GE(paged->row, 7);
    EXPECT_LE(paged->row, 11);
    EXPECT_TRUE(wholeInView(*paged));
    EXPECT_EQ(key(Qt::Key_PageUp), (IndexPath{0, 0}));
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_Down);
    ASSERT_EQ(table.indexPathForFocusedRow(), (IndexPath{0, 3}));

    // Tab leaves the list for the next control, in the order they are shown; Shift+Tab comes
    // back to row 3.
    EXPECT_EQ(key(Qt::Key_Tab), std::nullopt);
    EXPECT_EQ(QApplication::focusWidget(), after) << QApplication::focusWidget()->metaObject()->className();
    EXPECT_EQ(key(Qt::Key_Backtab, Qt::ShiftModifier), (IndexPath{0, 3}));
    EXPECT_EQ(key(Qt::Key_Backtab, Qt::ShiftModifier), std::nullopt);
    EXPECT_EQ(QApplication::focusWidget(), before);
    EXPECT_EQ(key(Qt::Key_Tab), (IndexPath{0, 3}));

    // The wheel takes the row out of view: the list keeps the keys, and Down goes on from row 3.
    bar->setValue(bar->maximum());
    EXPECT_TRUE(table.widget()->isAncestorOf(QApplication::focusWidget()));
    EXPECT_EQ(key(Qt::Key_Down), (IndexPath{0, 4}));
    EXPECT_TRUE(wholeInView({0, 4}));

    // Space and Return open (select) the focused row.
    key(Qt::Key_Space);
    EXPECT_EQ(table.indexPathForSelectedRow(), (IndexPath{0, 4}));
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_EQ(table.indexPathForSelectedRow(), (IndexPath{0, 5}));
    key(Qt::Key_Up);

    // A reload keeps the keyboard on the same row.
    table.reloadData();
    EXPECT_EQ(table.indexPathForFocusedRow(), (IndexPath{0, 4}));
    list.rows = 3;
    table.reloadData();
    EXPECT_EQ(table.indexPathForFocusedRow(), (IndexPath{0, 2}));
    table.setDataSource(nullptr);
    table.setDelegate(nullptr);
}

TEST(TextMeasureTest, MatchesFullTextLayout) {
    // Whatever shortcut measuring takes, the answer is what laying the text out gives.
    const char* texts[] = {"Short",
                           "Feed 12 Police and Fire Dispatch",
                           "Été à Zürich, Ørsted Ålesund",
                           "A rather long name that certainly needs more than one line to show",
                           "Tab\there",
                           "Line\nbreak",
                           "東京消防庁",
                           "WWWWWWWWWWWWWWWWWWWWWW"};
    const double widths[] = {40, 150, 240, 1000};
    for (const std::string text : texts) {
        for (double width : widths)
            for (bool bold : {false, true}) {
                SCOPED_TRACE(text + " in " + std::to_string(width));
                const QFontMetricsF metrics(systemFontOfSize(17, bold));
                const double laidOut = std::ceil(metrics
                                                     .boundingRect(QRectF(0, 0, width, 1e7), Qt::TextWordWrap,
                                                                   QString::fromStdString(text))
                                                     .height());
                EXPECT_EQ(heightOfText(text, 17, bold, width), laidOut);
                EXPECT_EQ(heightOfText(text, 17, bold, width), laidOut) << "asked again";
            }
    }
}

TEST(TextMeasureTest, WrapsByWordsWithinTheWidth) {
    const double one = heightOfText("Short", 17, false, 270);
    EXPECT_GT(one, 0);
    EXPECT_GT(
        heightOfText("A rather long name that certainly needs more than one line to show", 17, false, 150),
        one * 1.5);
    EXPECT_EQ(heightOfText("", 17, false, 270), 0);
}

} // namespace
