#pragma once
// The place of one row in a table: its section and its row within the section.
namespace platform::ui {

struct IndexPath {
    int section = 0;
    int row = 0;
    bool operator==(const IndexPath&) const = default;
};

} // namespace platform::ui
