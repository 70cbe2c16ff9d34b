#pragma once
// The map panel: a slippy map of square tiles (Web Mercator, the usual "{z}/{x}/{y}" tile
// addresses) with pins for its annotations, their callouts and the user's location.
//
// Tiles come from the address template in the setting "mapTileURL" (else the environment
// variable CORVANE_MAP_TILE_URL), for example "http://127.0.0.1:8931/tiles/{z}/{x}/{y}.png";
// without one the map draws a plain grid. Tiles
// are fetched and decoded on a background thread (at tile size; a tile that declares more than
// 1024 x 1024 pixels is refused), kept on disk under $XDG_CACHE_HOME/corvane/tiles (default
// ~/.cache/corvane/tiles) and, a bounded number of them, in memory, and drawn on the main
// thread when they arrive. Loads under way end when the map is hidden or goes.
//
// Pins: for each annotation the delegate may make a PinAnnotationView (colour, callout, drop);
// without one the pin is red, drops and shows its callout. The user's location is drawn as a
// blue dot; its annotation, userLocationAnnotation(), is handed to the delegate like the others
// and its title is what its callout and screen readers show. A click on a pin (or Enter once
// the map has the focus) selects it and shows its callout when it allows one. Each pin (and the
// dot) is also a focusable button over its head, named by its annotation's title: Return, Space
// or a screen reader's press opens its callout and closes it again. The callout is a box of two
// plain-text labels (title, subtitle) that screen readers read.
//
// Until a region is set the map centres on its first annotation (else the user's location).
// The annotations list and the pin views are what tests and screen readers read (each pin's
// callout text is part of the view's accessible description).
//
// Ownership: the view shares its annotations with whoever made them; the delegate is not owned
// and must be cleared before it goes. Main thread only.
#include "platform/ui/MapGeometry.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

// What a pin stands for.
class MapAnnotation {
public:
    virtual ~MapAnnotation() = default;
    virtual Coordinate coordinate() const = 0;
    virtual std::string title() const = 0;
    virtual std::string subtitle() const = 0;
};

// The user's own place on the map.
class UserLocationAnnotation : public MapAnnotation {
public:
    Coordinate coordinate() const override { return coordinate_; }
    std::string title() const override { return title_; }
    std::string subtitle() const override { return {}; }
    void setTitle(std::string title) { title_ = std::move(title); }

private:
    friend class MapView;
    Coordinate coordinate_;
    std::string title_ = "Current Location";
};

enum class PinColor { Red, Green, Purple };

// How one annotation is drawn.
class PinAnnotationView {
public:
    PinAnnotationView(std::shared_ptr<MapAnnotation> annotation, std::string reuseIdentifier)
        : annotation_(std::move(annotation)), reuseIdentifier_(std::move(reuseIdentifier)) {}

    const std::shared_ptr<MapAnnotation>& annotation() const { return annotation_; }
    void setAnnotation(std::shared_ptr<MapAnnotation> annotation) { annotation_ = std::move(annotation); }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }

    PinColor pinColor() const { return pinColor_; }
    void setPinColor(PinColor color) { pinColor_ = color; }
    bool canShowCallout() const { return canShowCallout_; }
    void setCanShowCallout(bool can) { canShowCallout_ = can; }
    bool animatesDrop() const { return animatesDrop_; }
    void setAnimatesDrop(bool drops) { animatesDrop_ = drops; }

private:
    std::shared_ptr<MapAnnotation> annotation_;
    std::string reuseIdentifier_;
    PinColor pinColor_ = PinColor::Red;
    bool canShowCallout_ = false;
    bool animatesDrop_ = false;
};

class MapView;

class MapViewDelegate {
public:
    virtual ~MapViewDelegate() = default;
    // The view for an annotation, or none for the standard one (the blue dot for the user's
    // location, a red dropping pin with a callout for the others).
    virtual std::shared_ptr<PinAnnotationView> viewForAnnotation(MapView& mapView, MapAnnotation& annotation) = 0;
};

class MapWidget;
class TileStore;
class MapLocationWatch;

class MapView : public View {
public:
    MapView();
    ~MapView() override;

    static constexpr const char* kTileURLKey = "mapTileURL";
    static constexpr const char* kTileURLEnvironment = "CORVANE_MAP_TILE_URL"; // when the setting is empty

    void setDelegate(MapViewDelegate* delegate) { delegate_ = delegate; }
    MapViewDelegate* delegate() const { return delegate_; }

    void addAnnotation(std::shared_ptr<MapAnnotation> annotation);
    void removeAnnotations();
    const std::vector<std::shared_ptr<MapAnnotation>>& annotations() const { return annotations_; }
    // The view the delegate made for an annotation (made on first need), or none.
    std::shared_ptr<PinAnnotationView> viewForAnnotation(const MapAnnotation& annotation);
    // A view of that identifier no annotation uses any more, to be reused.
    std::shared_ptr<PinAnnotationView> dequeueReusableAnnotationViewWithIdentifier(const std::string& identifier);

    // While the user's location is shown, the map asks the desktop's location service for it
    // from the first time it is on screen (the service's fixed position where it has none).
    void setShowsUserLocation(bool shows);
    bool showsUserLocation() const { return showsUserLocation_; }
    // The user's position when known (set by the location source, or by a test).
    void setUserLocation(std::optional<Coordinate> location);
    std::optional<Coordinate> userLocation() const { return userLocation_; }
    // The user's location as an annotation (its coordinate is valid once userLocation() is set).
    const std::shared_ptr<UserLocationAnnotation>& userLocationAnnotation();

    void setRegion(const CoordinateRegion& region);
    // The region set, else the one centred on the first annotation or the user.
    CoordinateRegion region() const;

    // Selecting shows the annotation's callout when its view allows one.
    void selectAnnotation(const std::shared_ptr<MapAnnotation>& annotation);
    void deselectAnnotation();
    std::shared_ptr<MapAnnotation> selectedAnnotation() const { return selected_.lock(); }
    bool isCalloutShown() const;

    // The tile address template in use (empty: the plain grid).
    const std::string& tileURLTemplate() const;
    // Tiles drawn from the store so far (tests).
    size_t tilesLoaded() const;
    // Tiles asked for and not yet arrived (tests: a count of fetches is only final at none).
    size_t tilesPending() const;
    // Tiles held in memory (failed ones included) and the bytes of their pixels (tests).
    size_t tilesKept() const;
    long long tileMemoryBytes() const;

private:
    friend class MapWidget;
    void changed();
    void startLocating();
    std::shared_ptr<PinAnnotationView> makeView(const std::shared_ptr<MapAnnotation>& annotation);

    MapViewDelegate* delegate_ = nullptr; // not owned
    std::vector<std::shared_ptr<MapAnnotation>> annotations_;
    std::vector<std::shared_ptr<PinAnnotationView>> views_;    // one per annotation, when made
    std::vector<std::shared_ptr<PinAnnotationView>> reusable_; // views of removed annotations
    std::shared_ptr<PinAnnotationView> userView_;
    bool userViewAsked_ = false;
    bool showsUserLocation_ = false;
    std::optional<Coordinate> userLocation_;
    std::shared_ptr<UserLocationAnnotation> userAnnotation_;
    std::optional<CoordinateRegion> region_;
    std::weak_ptr<MapAnnotation> selected_;
    std::shared_ptr<TileStore> tiles_;
    std::unique_ptr<MapLocationWatch> location_; // made the first time the map shows
};

} // namespace platform::ui
