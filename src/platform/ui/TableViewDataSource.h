#pragma once
// What a TableView asks of the object that owns its content. The table calls these on the main
// thread, during reloadData(), editing, and the user's deletes and moves.
#include "platform/ui/IndexPath.h"

#include <memory>
#include <string>

namespace platform::ui {

class TableView;
class TableViewCell;

enum class TableViewCellEditingStyle { None, Delete, Insert };

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;

    virtual int numberOfSectionsInTableView(TableView& /*tableView*/) { return 1; }
    virtual int numberOfRowsInSection(TableView& tableView, int section) = 0;
    // Answers the cell for a row, ideally one taken back with
    // tableView.dequeueReusableCellWithIdentifier() and configured afresh.
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView,
                                                                 const IndexPath& indexPath) = 0;
    // The empty text means the section has no header.
    virtual std::string titleForHeaderInSection(TableView& /*tableView*/, int /*section*/) { return {}; }

    // Rows that can be edited show the delete control in editing mode (and answer the delete
    // gesture outside it); only they can be moved.
    virtual bool canEditRowAtIndexPath(TableView& /*tableView*/, const IndexPath& /*indexPath*/) {
        return false;
    }
    // The user committed a delete (or insert) of that row. The data source updates its model
    // and then tells the table, usually with deleteRowsAtIndexPaths().
    virtual void commitEditingStyle(TableView& /*tableView*/, TableViewCellEditingStyle /*style*/,
                                    const IndexPath& /*indexPath*/) {}
    // Of the editable rows, those that show the reorder control in editing mode.
    virtual bool canMoveRowAtIndexPath(TableView& /*tableView*/, const IndexPath& /*indexPath*/) {
        return true;
    }
    // The user moved a row; the table already shows it at `to`. The data source updates its model.
    virtual void moveRowAtIndexPath(TableView& /*tableView*/, const IndexPath& /*from*/,
                                    const IndexPath& /*to*/) {}
};

} // namespace platform::ui
