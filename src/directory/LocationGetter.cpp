/*
 * The getter holds at most one LocationManager, made on the first startUpdates with the getter as
 * its delegate. The manager's callbacks then drive the rest. didUpdate_ lets only the first
 * position reach the delegate. The shared pointer to the getter's own address lets queued work
 * notice a destroyed getter.
 */
#include "directory/LocationGetter.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/ui/AlertView.h"

using platform::location::Location;
using platform::location::LocationManager;

LocationGetter::LocationGetter() : self_(std::make_shared<LocationGetter*>(this)) {}

LocationGetter::~LocationGetter() {
    platform::logLine("disallocate");
    // Unhooking before releasing keeps the manager from calling back into a getter that is being
    // destroyed.
    if (locationManager_)
        locationManager_->setDelegate(nullptr);
    locationManager_.reset();
}

void LocationGetter::startUpdates() {
    platform::logLine("Starting Location Updates");
    if (!locationManager_)
        locationManager_ = std::make_unique<LocationManager>();
    locationManager_->setDelegate(this);
    locationManager_->setDesiredAccuracy(LocationManager::kLocationAccuracyKilometer);
    // Reset so that the first position of this attempt counts, even after an earlier attempt
    // delivered one.
    didUpdate_ = false;
    locationManager_->requestWhenInUseAuthorization();
    // A fresh attempt: a run that failed (the service was off) starts over.
    locationManager_->stopUpdatingLocation();
    locationManager_->startUpdatingLocation();
}

void LocationGetter::didUpdateToLocation(LocationManager& manager, const Location& newLocation,
                                         const std::optional<Location>& /*oldLocation*/) {
    platform::logLine("Updated");
    platform::log("%f, %f", newLocation.latitude, newLocation.longitude);
    if (didUpdate_) {
        platform::logLine("Updated already");
        return;
    }
    didUpdate_ = true;
    manager.stopUpdatingLocation();
    if (delegate_)
        delegate_->newPhysicalLocation(newLocation);
    std::weak_ptr<LocationGetter*> weak = self_;
    // This runs inside the manager's own callback, so the manager is released a turn of the main
    // loop later rather than under its own call.
    platform::dispatchMain([weak] {
        if (auto self = weak.lock())
            (*self)->discardLocationManager();
    });
}

void LocationGetter::didFailWithError(LocationManager& /*manager*/, const std::string& error) {
    platform::log("Location failed: %s", error.c_str());
    platform::ui::AlertView::create(kAlertTitle, kAlertMessage, {}, kAlertButton)->show();
    if (delegate_)
        delegate_->noLocation();
}

void LocationGetter::discardLocationManager() {
    if (!locationManager_)
        return;
    locationManager_->setDelegate(nullptr);
    locationManager_.reset();
    platform::logLine("discardLocationManager");
}
