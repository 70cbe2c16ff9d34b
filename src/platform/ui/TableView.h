#pragma once
// A scrolling list of rows in sections, built from a data source and reacting through a
// delegate (TableViewDataSource.h, TableViewDelegate.h).
//
// reloadData() asks the data source for every section and row count and the delegate for every
// row's height, and lays the rows out one under the other, each exactly as high as the delegate
// says, under its section's header (none when the title is empty). Only the rows that intersect
// the visible area (plus a margin of half a screen above and below) have cells: the data
// source's cellForRowAtIndexPath is asked for a row when it comes into view, and a row's cell
// goes back to a pool by reuse identifier when it leaves the view (or on a reload), where
// dequeueReusableCellWithIdentifier() hands it out again. So a list of any length opens in the
// time its visible rows take.
//
// Editing: setEditing(true) shows, on rows the data source can edit, a delete control (the
// delegate's editing style Delete) and, on those it can also move, a reorder handle. Deleting
// (the control, the Delete button the Delete key reveals, a right-click "Delete", or
// swipeToDeleteRowAtIndexPath) calls
// commitEditingStyle; dropping a dragged row asks the delegate for the target
// (targetIndexPathForMoveFromRowAtIndexPath), shows the row there and calls moveRowAtIndexPath.
// A tap (click, Return, a screen reader's press) selects the row and calls
// didSelectRowAtIndexPath; while editing only when allowsSelectionDuringEditing is set.
//
// Keyboard: Up, Down, Home, End, Page Up and Page Down move the focus from row to row across
// sections, scrolling as needed (rows out of view get their cells as they come); the focused
// row is drawn with a ring. Tab brings the focus into the list on the row it was last on (else
// the selected row, else the first row in view) and takes it out of the list again. The focus
// stays in the list while rows change under it: when its row scrolls out of view (the wheel)
// the list itself holds it, and the arrows go on from that row; after a reload or a delete it
// is on the same place's row. Delete on a deletable row reveals its Delete button, as a swipe
// (or, in editing mode, the delete control) does; Escape hides it again.
//
// Styles: Plain (grey section bars) and Grouped (sections apart on a grey ground). Row
// animations are accepted and ignored: rows change at once.
//
// Ownership: the data source and the delegate are not owned; whoever sets them clears them (or
// outlives the table). The table owns the cells it shows and the pool. Main thread only.
#include "platform/ui/IndexPath.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/View.h"

#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class QAccessibleInterface;
class QLabel;
class QScrollArea;
class QWidget;

namespace platform::ui {

enum class TableViewStyle { Plain, Grouped };

// Gives the keyboard focus to the first shown table under `root` (the row the keyboard was
// last on, or the selected row, when it is in view; else the first row in view), else to the first control that takes the focus; false when nothing does
// (then `root` itself holds the focus, so that the window's keys still work).
bool focusFirstTableOrControl(QWidget* root);
enum class TableViewRowAnimation { None, Fade, Right, Left, Top, Bottom, Automatic };
enum class TableViewCellSeparatorStyle { None, SingleLine };

class TableView : public View {
public:
    explicit TableView(TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;

    TableViewStyle style() const { return style_; }

    void setDataSource(TableViewDataSource* dataSource) { dataSource_ = dataSource; }
    void setDelegate(TableViewDelegate* delegate) { delegate_ = delegate; }
    TableViewDataSource* dataSource() const { return dataSource_; }
    TableViewDelegate* delegate() const { return delegate_; }

    // A thin line under each row (SingleLine, the default) or none.
    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);

    // The scrolled position: the content's point at the view's top left. Offset (0, 0) is the
    // very top, the first section's header included.
    Point contentOffset() const;
    void setContentOffset(const Point& offset, bool animated);

    // Height of a row when the delegate does not say (default 44).
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height) { rowHeight_ = height; }

    void reloadData();
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated);
    bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
    void setAllowsSelectionDuringEditing(bool allows) { allowsSelectionDuringEditing_ = allows; }

    // Removes rows the data source has already dropped from its model. When the counts then
    // disagree with the data source, the whole table is reloaded.
    void deleteRowsAtIndexPaths(std::vector<IndexPath> indexPaths, TableViewRowAnimation animation);

    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);

    // What the table shows now (as of the last reload or edit).
    int numberOfSections() const { return int(sections_.size()); }
    int numberOfRowsInSection(int section) const;
    std::string headerTitleForSection(int section) const;
    // The cell showing that row, or none when the row is not in (or near) the visible area.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    // The row's frame in the table's scrolled content (its height is the delegate's answer), for
    // any row, shown or not.
    Rect rectForRowAtIndexPath(const IndexPath& indexPath) const;
    // The width of a row's text label here, beside that bundle image (none: no image), for
    // measuring row heights. It follows the rows' width: when that changes (the window, a scroll
    // bar coming), the table asks the delegate for the heights again.
    double textLabelWidth(const std::string& imageName = {}) const;
    // Scrolls as little as needed to show the whole row (its top when it is taller than the view).
    void scrollToRowAtIndexPath(const IndexPath& indexPath);
    // The text labels' texts of one section's rows, in order. Rows out of view are read from
    // cells the data source configures for them, which then go back to the pool.
    std::vector<std::string> rowTexts(int section);

    // The keyboard: the row that has the focus, and giving it to a row (scrolled into view).
    // takeKeyboardFocus() gives it to the row the keyboard was last on, else the selected row,
    // else the first row in view; false when the table has no rows.
    std::optional<IndexPath> indexPathForFocusedRow() const;

    // --- what screen readers read (the list's accessibility interface) ---
    // The list's children in order: each section's header label, then its rows, with the
    // row's widget when it has a cell now (else none).
    struct AccessibleChild {
        QWidget* widget;
        IndexPath indexPath;
    };
    std::vector<AccessibleChild> accessibleChildren() const;
    // The interface that stands for a row without a cell (made on first use when `make`); the
    // table deletes them when rows change.
    QAccessibleInterface* outOfViewRowInterface(const IndexPath& indexPath, bool make = true);
    // What a screen reader announces for the row, shown or not.
    std::string accessibleTextOfRow(const IndexPath& indexPath);
    bool focusRowAtIndexPath(const IndexPath& indexPath);
    // inView: the list stays where it is scrolled (a screen coming back shows what its screen
    // chose); the first row in view takes the focus when the keyboard's row is not in view.
    bool takeKeyboardFocus(bool inView = false);
    // A key the list itself got while it held the focus without a row in view.
    bool keyInList(int key);

    // --- what a user does (tests and keyboard use) ---
    // A click on the row. Answers false when the row does not exist or cannot be selected now.
    bool tapRowAtIndexPath(const IndexPath& indexPath);
    // The delete gesture on an editable row (outside or inside editing mode); answers whether
    // it reached commitEditingStyle.
    bool swipeToDeleteRowAtIndexPath(const IndexPath& indexPath);
    // Drags a movable row, in editing mode, and drops it at `proposed`. Answers where the row
    // landed (after the delegate's target rule), or none when the row could not be moved.
    std::optional<IndexPath> dragRowAtIndexPath(const IndexPath& from, const IndexPath& proposed);

private:
    struct Row {
        std::shared_ptr<TableViewCell> cell; // only while the row is in or near the visible area
        double height = 0;
    };
    struct Section {
        std::string title;
        QPointer<QLabel> header;
        double top = 0; // the header's top in the content
        // rowTops[r] is row r's top in the content; one more entry marks the section's end.
        std::vector<double> rowTops;
        std::vector<Row> rows;
    };

    QScrollArea* scrollArea() const;
    bool validIndexPath(const IndexPath& indexPath) const;
    Row& rowAt(const IndexPath& indexPath);
    void recycle(Row& row);
    void readRowOutOfView(const IndexPath& indexPath, const std::function<void(TableViewCell&)>& read);
    void forgetOutOfViewRows();
    void putInPool(std::shared_ptr<TableViewCell> cell);
    void clearSections();
    std::shared_ptr<TableViewCell> obtainCell(const IndexPath& indexPath);
    void showRow(const IndexPath& indexPath);
    void configureEditingControls(TableViewCell& cell, const IndexPath& indexPath);
    void updateEditingControls();
    void refreshHeights();
    // Places headers and shown rows, sizes the content, then brings the visible rows up to date.
    void layoutRows();
    // Gives cells to the rows that came into view and takes them from those that left it.
    void updateVisibleRows();
    double visibleHeight() const;
    double headerHeight(const Section& section) const;
    void handleCellAction(TableViewCell& cell, TableViewCell::Action action, double contentY);
    IndexPath proposedIndexPathAt(double contentY, const IndexPath& from) const;
    std::optional<IndexPath> keyboardTarget(const IndexPath& from, TableViewCell::Action action) const;
    std::optional<IndexPath> performMove(const IndexPath& from, const IndexPath& proposed);
    // Whether the keyboard focus is in the list (on a row, a row's button or the list itself).
    bool hasKeyboardFocus() const;
    // The row the keyboard should be on: the one it was last on, kept within the rows.
    std::optional<IndexPath> keyboardRow() const;
    std::optional<IndexPath> firstRowInView() const;
    // Gives the focus back to a row after the rows changed under it.
    void restoreKeyboardFocus();

    TableViewStyle style_;
    TableViewDataSource* dataSource_ = nullptr; // not owned
    TableViewDelegate* delegate_ = nullptr;     // not owned
    double rowHeight_ = 44;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    bool editing_ = false;
    bool allowsSelectionDuringEditing_ = false;
    std::optional<IndexPath> selected_;
    std::optional<IndexPath> focusRow_; // the row the keyboard was last on
    std::vector<Section> sections_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reusePool_;
    QPointer<QWidget> content_; // inside the scroll area; parent of the rows and headers
    QPointer<QObject> resizeWatcher_;
    std::optional<IndexPath> dragging_;
    double lastWidth_ = -1;
    double layoutWidth_ = 0;                              // the rows' width at the last layout
    bool updatingRows_ = false;                           // guards against scroll signals during an update
    std::unordered_set<const TableViewCell*> shownCells_; // the cells rows hold now
    QMetaObject::Connection scrolled_;
    std::map<std::pair<int, int>, unsigned> outOfViewRows_; // accessibility ids by (section, row)
};

} // namespace platform::ui
