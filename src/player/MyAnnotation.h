#pragma once
// The map pin of a feed: where the feed's county lies, with the feed's name as the callout's
// title and its genre, listeners and bit rate as the subtitle. Main thread only.
#include "platform/ui/MapView.h"

#include <string>

class MyAnnotation : public platform::ui::MapAnnotation {
public:
    platform::ui::Coordinate coordinate() const override { return coordinate_; }
    void setCoordinate(platform::ui::Coordinate coordinate) { coordinate_ = coordinate; }
    std::string title() const override { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    std::string subtitle() const override { return subtitle_; }
    void setSubtitle(std::string subtitle) { subtitle_ = std::move(subtitle); }

private:
    platform::ui::Coordinate coordinate_;
    std::string title_;
    std::string subtitle_;
};
