#pragma once
// Plain geometry values in points (one point is one device-independent pixel here).

namespace platform::ui {

struct Point {
    double x = 0;
    double y = 0;
};

struct Size {
    double width = 0;
    double height = 0;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    Size size() const { return {width, height}; }
    bool operator==(const Rect&) const = default;
};

} // namespace platform::ui
