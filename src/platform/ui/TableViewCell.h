#pragma once
// One row of a TableView: a text label (wrapping by words, any number of lines, system font of
// 17 points), a detail text label, an image view (a bundle image by name, e.g. "on.png") and an
// accessory at the right. The row is a list item to screen readers, named by what it shows now:
// its text, its detail, and the image view's accessibility label when it shows an image.
//
// Ownership: the table holds the cells it shows and those waiting for reuse; a data source that
// makes or dequeues a cell hands it to the table. Main thread only.
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::ui {

enum class TableViewCellStyle { Default, Subtitle, Value1 };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, Checkmark };

class CellWidget;

class TableViewCell : public View {
public:
    TableViewCell(TableViewCellStyle style, std::string reuseIdentifier);
    ~TableViewCell() override;

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }

    Label& textLabel() { return *textLabel_; }
    Label& detailTextLabel() { return *detailTextLabel_; }
    ImageView& imageView() { return *imageView_; }

    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType type);

    bool isSelected() const { return selected_; }
    // The text screen readers announce for the row (text, detail, then the named image).
    std::string accessibleText() const;

    // --- used by TableView ---
    // Tap, Delete and the drags are the user's; the keyboard also moves the focus from row to
    // row (Up, Down, Home, End, PageUp, PageDown) and a row that got the focus is scrolled
    // into view (Focused; TabbedIn when Tab or Shift+Tab brought the focus into the list, so
    // the table can hand it on to the row the keyboard was last on).
    enum class Action {
        Tap,
        Delete,
        DragStart,
        DragMove,
        DragEnd,
        MoveUp, // the keyboard's stand-in for dragging the row one place up or down
        MoveDown,
        Up,
        Down,
        Home,
        End,
        PageUp,
        PageDown,
        Focused,
        TabbedIn
    };
    // action, and for the drag actions the pointer's vertical position in the table's content.
    using ActionHandler = std::function<void(TableViewCell&, Action, double contentY)>;
    void setActionHandler(ActionHandler handler) { onAction_ = std::move(handler); }
    void setSelected(bool selected);
    // The thin line under the row (the table's separator style).
    void setShowsSeparator(bool shows);
    // The editing controls shown: a delete control at the left, a reorder handle at the right;
    // swipeDeletable offers "Delete" on a right-click and the Delete key.
    void setEditingControls(bool showDelete, bool showReorder, bool swipeDeletable);
    bool showsDeleteControl() const { return showDelete_; }
    bool showsReorderControl() const { return showReorder_; }
    // The Delete button a swipe (or the Delete key, or a click on the delete control) reveals at the right of a deletable row;
    // pressing it deletes the row. Escape or the row leaving the screen takes it away.
    void setShowsDeleteConfirmation(bool shows);
    bool showsDeleteConfirmation() const { return showDeleteConfirmation_; }
    // The width the text label gets in a row `rowWidth` wide that shows that bundle image
    // (none: no image) and no editing controls: what a row's text wraps within.
    static double textLabelWidthInRow(double rowWidth, const std::string& imageName);
    // Places the subviews in the cell's current size and refreshes the accessible name.
    void layoutSubviews();
    void sendAction(Action action, double contentY = 0);

private:
    CellWidget* cellWidget() const;

    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<Label> accessoryLabel_;
    std::shared_ptr<View> deleteControl_;
    std::shared_ptr<View> reorderControl_;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    bool selected_ = false;
    bool showDelete_ = false;
    bool showReorder_ = false;
    bool showDeleteConfirmation_ = false;
    std::shared_ptr<View> deleteConfirmation_;
    ActionHandler onAction_;
};

} // namespace platform::ui
