/*
 * Builds a screen whose view is a single TableView, created by loadView() in the stored style,
 * with the controller registered as the table's data source and delegate. tableView() calls view()
 * first, so the table exists before it is dereferenced. The edit button is made on first request.
 * After that, each setEditing() replaces it with a freshly titled one in whichever navigation bar
 * slot held the old one.
 */
#include "platform/ui/TableViewController.h"

namespace platform::ui {

TableViewController::TableViewController(TableViewStyle style) : style_(style) {}

TableViewController::~TableViewController() {
    // The table is shared with setView(), so it can outlive this controller; clearing both
    // back-pointers stops it from calling into a destroyed object.
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
}

void TableViewController::loadView() {
    tableView_ = std::make_shared<TableView>(style_);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    setView(tableView_);
}

TableView& TableViewController::tableView() {
    // Called for its side effect of loading the view; without it tableView_ would be null on first
    // use.
    view();
    return *tableView_;
}

std::shared_ptr<TableViewCell> TableViewController::cellForRowAtIndexPath(TableView& /*tableView*/,
                                                                          const IndexPath& /*indexPath*/) {
    return nullptr;
}

std::shared_ptr<BarButtonItem> TableViewController::makeEditButton() {
    // The button may outlive the screen on a bar; it must not keep the screen alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The title is read from editing_ when the button is made, so setEditing() must update
    // editing_ before calling this.
    return std::make_shared<BarButtonItem>(editing_ ? "Done" : "Edit", [weak] {
        if (auto self = std::static_pointer_cast<TableViewController>(weak.lock()))
            self->setEditing(!self->isEditing(), true);
    });
}

std::shared_ptr<BarButtonItem> TableViewController::editButtonItem() {
    if (!editButton_)
        editButton_ = makeEditButton();
    return editButton_;
}

void TableViewController::setEditing(bool editing, bool animated) {
    editing_ = editing;
    tableView().setEditing(editing, animated);
    if (!editButton_)
        return;
    // Bar buttons have fixed titles: put a freshly titled one wherever the old one stands.
    auto old = editButton_;
    editButton_ = makeEditButton();
    // Pointer comparison; if the old button sits in both slots, both are replaced.
    if (navigationItem().rightBarButtonItem() == old)
        navigationItem().setRightBarButtonItem(editButton_);
    if (navigationItem().leftBarButtonItem() == old)
        navigationItem().setLeftBarButtonItem(editButton_);
}

} // namespace platform::ui
