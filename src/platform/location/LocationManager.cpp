#include "platform/location/LocationManager.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/UserDefaults.h"

#include <QDBusConnection>
#include <QGeoPositionInfoSource>
#include <QObject>

namespace platform::location {

// One run of updates. Signal handlers and queued deliveries hold it weakly, so nothing reaches a
// manager that was stopped or destroyed in the meantime.
namespace {
// The source may be dropped from inside one of its own signals (a delegate that stops the
// updates when the first position arrives), so it is deleted once control is back in the loop.
struct LaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};
using SourcePointer = std::unique_ptr<QGeoPositionInfoSource, LaterDeleter>;
} // namespace

struct LocationManager::State {
    LocationManager* owner = nullptr;
    SourcePointer source;
    std::optional<Location> last;
    bool usedFixed = false;
};

namespace {

SourcePointer makeSource() {
    const std::string name = UserDefaults::standard().stringWithDefault(LocationManager::kSourceKey, "",
                                                                        LocationManager::kSourceEnvironment);
    if (name == LocationManager::kNoSource)
        return nullptr;
    QGeoPositionInfoSource* source = name.empty()
                                         ? QGeoPositionInfoSource::createDefaultSource(nullptr)
                                         : QGeoPositionInfoSource::createSource(QString::fromStdString(name),
                                                                               nullptr);
    SourcePointer pointer(source);
    // GeoClue lives on the system bus. Without one, Qt's GeoClue source waits for an answer that
    // never comes, and the screen would say "Locating" for ever: such a source is as good as none.
    if (pointer && pointer->sourceName() == QLatin1String("geoclue2") && !QDBusConnection::systemBus().isConnected()) {
        logLine("No system bus for the location service");
        return nullptr;
    }
    return pointer;
}

void deliverPosition(const std::shared_ptr<LocationManager::State>& state, const Location& location) {
    LocationManager* manager = state->owner;
    if (!manager)
        return;
    const std::optional<Location> old = state->last;
    state->last = location;
    if (LocationManagerDelegate* delegate = manager->delegate())
        delegate->didUpdateToLocation(*manager, location, old);
}

void deliverError(const std::shared_ptr<LocationManager::State>& state, const std::string& error) {
    LocationManager* manager = state->owner;
    if (!manager)
        return;
    if (LocationManagerDelegate* delegate = manager->delegate())
        delegate->didFailWithError(*manager, error);
}

// Without a usable source: the fixed position when there is one, else the failure. Queued, so
// the delegate never hears of it from inside startUpdatingLocation().
void fallBack(const std::shared_ptr<LocationManager::State>& state, const std::string& reason) {
    std::weak_ptr<LocationManager::State> weak = state;
    dispatchMain([weak, reason] {
        auto state = weak.lock();
        if (!state || !state->owner)
            return;
        if (auto fixed = LocationManager::fixedPosition()) {
            if (state->usedFixed)
                return;
            state->usedFixed = true;
            deliverPosition(state, *fixed);
            return;
        }
        deliverError(state, reason);
    });
}

} // namespace

LocationManager::LocationManager() = default;

LocationManager::~LocationManager() {
    stopUpdatingLocation();
}

std::optional<Location> LocationManager::fixedPosition() {
    const std::string text =
        UserDefaults::standard().stringWithDefault(kFixedPositionKey, "", kFixedPositionEnvironment);
    if (text.empty())
        return std::nullopt;
    auto location = Location::fromText(text);
    if (!location)
        logLine("The fixed position setting is not \"latitude,longitude\"; ignored");
    return location;
}

bool LocationManager::isUpdating() const {
    return state_ != nullptr;
}

void LocationManager::startUpdatingLocation() {
    if (state_)
        return;
    state_ = std::make_shared<State>();
    state_->owner = this;
    state_->source = makeSource();
    if (!state_->source) {
        fallBack(state_, "No positioning source");
        return;
    }
    QGeoPositionInfoSource* source = state_->source.get();
    source->setPreferredPositioningMethods(desiredAccuracy_ >= kLocationAccuracyKilometer
                                               ? QGeoPositionInfoSource::NonSatellitePositioningMethods
                                               : QGeoPositionInfoSource::AllPositioningMethods);
    std::weak_ptr<State> weak = state_;
    QObject::connect(source, &QGeoPositionInfoSource::positionUpdated, source,
                     [weak](const QGeoPositionInfo& info) {
                         auto state = weak.lock();
                         if (!state || !info.isValid())
                             return;
                         Location location;
                         location.latitude = info.coordinate().latitude();
                         location.longitude = info.coordinate().longitude();
                         if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy))
                             location.horizontalAccuracy = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
                         deliverPosition(state, location);
                     });
    QObject::connect(source, &QGeoPositionInfoSource::errorOccurred, source,
                     [weak](QGeoPositionInfoSource::Error error) {
                         auto state = weak.lock();
                         if (!state)
                             return;
                         const std::string reason = error == QGeoPositionInfoSource::AccessError
                                                        ? "Access to the location service was refused"
                                                        : "The location service failed";
                         // A source that fails before its first position is as good as none.
                         if (!state->last) {
                             fallBack(state, reason);
                             return;
                         }
                         deliverError(state, reason);
                     });
    source->startUpdates();
}

void LocationManager::stopUpdatingLocation() {
    if (!state_)
        return;
    state_->owner = nullptr;
    if (state_->source) {
        state_->source->disconnect();
        state_->source->stopUpdates();
    }
    state_.reset();
}

} // namespace platform::location
