#pragma once
// The device's position for the screens that need it, from the desktop's positioning source.
//
// Where the position comes from, chosen at each startUpdatingLocation():
//   - the positioning source named by the setting "positioningSource" (a QtPositioning plugin
//     such as "geoclue2" or "nmea"; empty or missing: the system's default source, GeoClue2 on
//     desktops; "none": no source at all; without the setting, the environment variable
//     CORVANE_POSITIONING_SOURCE);
//   - when there is no source (GeoClue2 counts as none without a system bus to reach it), or the
//     source reports an error before its first position, the
//     fixed position of the setting "fixedPosition" ("<latitude>,<longitude>" in degrees; else
//     the environment variable CORVANE_FIXED_POSITION), delivered as an update;
//   - when neither exists, the delegate hears didFailWithError.
// The desktop's location service asks the user for permission itself (GeoClue's agent), so
// requestWhenInUseAuthorization() has nothing to do here; a refusal arrives as an error.
//
// Updates keep arriving (the fixed position once per start) until stopUpdatingLocation().
//
// Threads: main thread only; the delegate is called on the main thread, never from inside
// startUpdatingLocation() itself. Ownership: the delegate is not owned; clear it (or destroy the
// manager) before the delegate goes away. Destroying the manager stops everything it started.
#include "platform/location/Location.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::location {

class LocationManager;

class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    // A new position; `oldLocation` is the one before it in this run of updates, if any.
    virtual void didUpdateToLocation(LocationManager& manager, const Location& newLocation,
                                     const std::optional<Location>& oldLocation) = 0;
    // The position cannot be found (no source, the service refused or failed).
    virtual void didFailWithError(LocationManager& manager, const std::string& error) = 0;
};

class LocationManager {
public:
    // Accuracies in metres, as desired accuracy.
    static constexpr double kLocationAccuracyBest = 0;
    static constexpr double kLocationAccuracyKilometer = 1000;

    // Settings keys (see above).
    static constexpr const char* kSourceKey = "positioningSource";
    static constexpr const char* kNoSource = "none";
    static constexpr const char* kSourceEnvironment = "CORVANE_POSITIONING_SOURCE";
    static constexpr const char* kFixedPositionKey = "fixedPosition";
    static constexpr const char* kFixedPositionEnvironment = "CORVANE_FIXED_POSITION";

    LocationManager();
    ~LocationManager();
    LocationManager(const LocationManager&) = delete;
    LocationManager& operator=(const LocationManager&) = delete;

    void setDelegate(LocationManagerDelegate* delegate) { delegate_ = delegate; }
    LocationManagerDelegate* delegate() const { return delegate_; }

    // Kilometre accuracy or coarser lets the source use networks instead of satellites.
    void setDesiredAccuracy(double metres) { desiredAccuracy_ = metres; }
    double desiredAccuracy() const { return desiredAccuracy_; }

    void requestWhenInUseAuthorization() {}
    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdating() const;

    // The fixed position of the settings, if one is set and readable.
    static std::optional<Location> fixedPosition();

    struct State; // shared with the source's signal handlers and queued deliveries

private:
    LocationManagerDelegate* delegate_ = nullptr; // not owned
    double desiredAccuracy_ = kLocationAccuracyBest;
    std::shared_ptr<State> state_;
};

} // namespace platform::location
