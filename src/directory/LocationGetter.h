#pragma once
// Finds the device's position once, for the near-me screen.
//
// startUpdates() starts the location service at kilometre accuracy. The first position is handed
// to the delegate (newPhysicalLocation), the updates stop, and the location service is let go one
// turn of the main loop later; later positions are only logged. A failure of the service shows
// the "Could Not Locate You" alert and tells the delegate (noLocation), leaving the updates
// running, so a position that arrives later still counts. startUpdates() again starts a fresh
// attempt.
//
// Ownership: the screen owns the getter; the getter never owns its delegate. Main thread only.
#include "platform/location/LocationManager.h"

#include <memory>

class LocationGetterDelegate {
public:
    virtual ~LocationGetterDelegate() = default;
    virtual void newPhysicalLocation(const platform::location::Location& location) = 0;
    virtual void noLocation() = 0;
};

class LocationGetter : public platform::location::LocationManagerDelegate {
public:
    static constexpr const char* kAlertTitle = "Could Not Locate You";
    static constexpr const char* kAlertMessage = "Make sure that you have enabled Locations Services for this app";
    static constexpr const char* kAlertButton = "Dismiss";

    LocationGetter();
    ~LocationGetter() override;
    LocationGetter(const LocationGetter&) = delete;
    LocationGetter& operator=(const LocationGetter&) = delete;

    platform::location::LocationManager* locationManager() const { return locationManager_.get(); }
    LocationGetterDelegate* delegate() const { return delegate_; }
    void setDelegate(LocationGetterDelegate* delegate) { delegate_ = delegate; }
    bool didUpdate() const { return didUpdate_; }

    void startUpdates();
    void discardLocationManager();

    void didUpdateToLocation(platform::location::LocationManager& manager,
                             const platform::location::Location& newLocation,
                             const std::optional<platform::location::Location>& oldLocation) override;
    void didFailWithError(platform::location::LocationManager& manager, const std::string& error) override;

private:
    std::unique_ptr<platform::location::LocationManager> locationManager_;
    LocationGetterDelegate* delegate_ = nullptr; // not owned
    bool didUpdate_ = false;
    // The discard queued for the next turn of the loop holds this weakly: a getter gone by then
    // is not touched.
    std::shared_ptr<LocationGetter*> self_;
};
