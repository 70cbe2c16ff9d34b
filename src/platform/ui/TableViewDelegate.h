#pragma once
// What a TableView tells of, and asks of, the object that reacts to it. Main thread only.
#include "platform/ui/IndexPath.h"
#include "platform/ui/TableViewDataSource.h"

namespace platform::ui {

class TableView;

class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;

    // Points; the default is the table's rowHeight().
    virtual double heightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath);
    // The user tapped the row (it stays selected until deselectRowAtIndexPath()).
    virtual void didSelectRowAtIndexPath(TableView& /*tableView*/, const IndexPath& /*indexPath*/) {}
    // The control an editable row shows in editing mode; the default is Delete.
    virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView& /*tableView*/,
                                                                    const IndexPath& /*indexPath*/) {
        return TableViewCellEditingStyle::Delete;
    }
    // Where a row dragged from `source` and dropped at `proposed` really lands; the default
    // accepts the proposal.
    virtual IndexPath targetIndexPathForMoveFromRowAtIndexPath(TableView& /*tableView*/,
                                                               const IndexPath& /*source*/,
                                                               const IndexPath& proposed) {
        return proposed;
    }
};

} // namespace platform::ui
