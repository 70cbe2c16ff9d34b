#pragma once
// A screen whose view is one TableView, acting as the table's data source and delegate.
//
// The table is made by loadView() in the controller's style (plain unless the constructor says
// otherwise). editButtonItem() is the standard "Edit" / "Done" bar button: it toggles
// setEditing(), which puts the table into or out of editing mode. Main thread only.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace platform::ui {

class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    explicit TableViewController(TableViewStyle style = TableViewStyle::Plain);
    ~TableViewController() override;

    // The table (loads the view when needed).
    TableView& tableView();

    void loadView() override;

    bool isEditing() const { return editing_; }
    // Puts the table into or out of editing mode and retitles the edit button.
    virtual void setEditing(bool editing, bool animated);
    // The bar button that toggles editing (made on first use, then kept up to date).
    std::shared_ptr<BarButtonItem> editButtonItem();

    int numberOfRowsInSection(TableView& /*tableView*/, int /*section*/) override { return 0; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView,
                                                         const IndexPath& indexPath) override;

private:
    std::shared_ptr<BarButtonItem> makeEditButton();

    TableViewStyle style_;
    std::shared_ptr<TableView> tableView_;
    bool editing_ = false;
    std::shared_ptr<BarButtonItem> editButton_;
};

} // namespace platform::ui
