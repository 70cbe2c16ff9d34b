#pragma once
// The map panel. No map tiles can be loaded on this desktop build, so the view draws a plain
// panel: its annotations as pins (purple, with the callout's title and subtitle beside them)
// placed around the panel's centre by their offset from the first annotation, and the user's
// location as a blue dot when it is known and shown. The annotations list is what tests and
// screen readers read (each pin's callout text is part of the view's accessible description).
//
// Ownership: the view shares its annotations with whoever made them. Main thread only.
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

struct Coordinate {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const Coordinate&) const = default;
};

// What a pin stands for.
class MapAnnotation {
public:
    virtual ~MapAnnotation() = default;
    virtual Coordinate coordinate() const = 0;
    virtual std::string title() const = 0;
    virtual std::string subtitle() const = 0;
};

class MapWidget;

class MapView : public View {
public:
    MapView();

    void addAnnotation(std::shared_ptr<MapAnnotation> annotation);
    void removeAnnotations();
    const std::vector<std::shared_ptr<MapAnnotation>>& annotations() const { return annotations_; }

    void setShowsUserLocation(bool shows);
    bool showsUserLocation() const { return showsUserLocation_; }
    // The user's position when known (set by the location source).
    void setUserLocation(std::optional<Coordinate> location);
    std::optional<Coordinate> userLocation() const { return userLocation_; }

private:
    friend class MapWidget;
    void changed();
    std::vector<std::shared_ptr<MapAnnotation>> annotations_;
    bool showsUserLocation_ = false;
    std::optional<Coordinate> userLocation_;
};

} // namespace platform::ui
