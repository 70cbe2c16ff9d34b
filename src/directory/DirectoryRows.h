#pragma once
// What the scanner-directory list screens (world, country, state, county, top 100) share: the
// cell they show, the row heights sized to the text, the on-line images, the state screen's mode
// and the load alert.
//
// Row heights: the text measured in the system font of 17 points, wrapped by words within the
// width the row's text label really has (the table's width less the insets, the accessory and,
// on feed rows, the status image), plus 20 points; a row without text is 20 points high.
//
// Main thread only (text measuring and the views need the GUI).
#include "directory/DirectoryAlert.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

class Feed;

namespace platform::ui {
class TableView;
class TableViewCell;
class ViewController;
} // namespace platform::ui

namespace DirectoryRows {

inline constexpr const char* kCellIdentifier = "CellIdentifier";
inline constexpr const char* kOnImage = "on.png";
inline constexpr const char* kOffImage = "off.png";
inline constexpr double kRowExtra = 20;
inline constexpr double kTextPoints = 17;

// The user default that picks the state screen's list, and the value that means counties.
inline constexpr const char* kModeKey = "cityOrCounty";
inline constexpr const char* kCountyMode = "county";
inline constexpr const char* kCityMode = "city";
// True when "cityOrCounty" holds "county"; any other value, or none, means the top feeds.
bool isCountyMode();

// "on.png" when the feed's status is "1", else "off.png" (unset included).
std::string statusImageName(const Feed& feed);

// The top-100 row text: "<position + 1>: <descr>" (an unset name shows as nothing).
std::string numberedText(size_t position, const std::optional<std::string>& descr);

// The height of a row of `tableView` showing `text` beside that image (none for county rows).
double rowHeight(const std::optional<std::string>& text, const platform::ui::TableView& tableView,
                 const std::string& imageName);

// A cell for the table: one waiting for reuse, else a new default-style cell with the disclosure
// indicator. The caller sets its text (and image) on every use.
std::shared_ptr<platform::ui::TableViewCell> dequeueCell(platform::ui::TableView& tableView);

// Fills a feed row: its name and its status image.
void configureFeedCell(platform::ui::TableViewCell& cell, const std::string& text, const Feed& feed);

// Shows the load alert (title, message, the one button "OK" that only closes it).
void showAlert(const DirectoryAlert& alert);

// A screen's table is drawn on white.
void makeBackgroundWhite(platform::ui::TableView& tableView);

} // namespace DirectoryRows
