/*
 * Helpers the list screens call while building rows. The state screen's mode comes from the user
 * defaults, and a feed's status picks both its image and its spoken label. Row heights come from
 * measuring the text in the width the table gives the label. Cells are reused under one
 * identifier, and alerts and the white background are applied to views handed in. No helper keeps
 * state between calls.
 */
#include "directory/DirectoryRows.h"

#include "core/Feed.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextMeasure.h"

#include <QPalette>
#include <QWidget>
#include <algorithm>

namespace DirectoryRows {

bool isCountyMode() {
    // An exact comparison, so "County" or an unset key is not county mode.
    return platform::UserDefaults::standard().stringForKey(kModeKey) == kCountyMode;
}

std::string statusImageName(const Feed& feed) {
    // Comparing with an engaged optional means an unset status, or any text but exactly "1" (such
    // as "01"), picks the off image.
    return feed.cstatus() == std::optional<std::string>("1") ? kOnImage : kOffImage;
}

std::string numberedText(size_t position, const std::optional<std::string>& descr) {
    // Positions are zero-based: position 0 with descr "Metro" gives "1: Metro".
    return std::to_string(position + 1) + ": " + descr.value_or("");
}

double rowHeight(const std::optional<std::string>& text, const platform::ui::TableView& tableView,
                 const std::string& imageName) {
    if (!text)
        return kRowExtra;
    // A screen narrower than the insets still wraps within something, one word per line.
    const double width = std::max(1.0, tableView.textLabelWidth(imageName));
    // For example, text measuring 41 points tall gives a row 61 points high.
    return platform::ui::heightOfText(*text, kTextPoints, false, width) + kRowExtra;
}

std::shared_ptr<platform::ui::TableViewCell> dequeueCell(platform::ui::TableView& tableView) {
    using namespace platform::ui;
    if (auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier))
        return cell;
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kCellIdentifier);
    cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

void configureFeedCell(platform::ui::TableViewCell& cell, const std::string& text, const Feed& feed) {
    cell.textLabel().setText(text);
    // The spoken label is derived from the chosen image name, so what is read aloud always matches
    // the image shown.
    const std::string image = statusImageName(feed);
    cell.imageView().setImage(image);
    // Screen readers announce the status with the row ("Chicago Police Zone 10, Online").
    cell.imageView().setAccessibilityLabel(image == kOnImage ? "Online" : "Offline");
}

void showAlert(const DirectoryAlert& alert) {
    platform::ui::AlertView::create(alert.title, alert.message, {}, alert.button)->show();
}

void makeBackgroundWhite(platform::ui::TableView& tableView) {
    QWidget* widget = tableView.widget();
    if (!widget)
        return;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace DirectoryRows
