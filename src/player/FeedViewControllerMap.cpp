// The map panel's pins: the feed's pin is purple, drops in and shows its callout on a tap; the
// user's own location keeps the map's standard dot and is called "I am here".
#include "player/FeedViewController.h"

#include "platform/ui/MapView.h"

using namespace platform::ui;

namespace {
constexpr const char* kPinIdentifier = "FeedPin";
}

std::shared_ptr<PinAnnotationView> FeedViewController::viewForAnnotation(MapView& map, MapAnnotation& annotation) {
    if (&annotation == map.userLocationAnnotation().get()) {
        map.userLocationAnnotation()->setTitle("I am here");
        return nullptr;
    }
    auto pin = map.dequeueReusableAnnotationViewWithIdentifier(kPinIdentifier);
    if (!pin)
        pin = std::make_shared<PinAnnotationView>(nullptr, kPinIdentifier);
    pin->setPinColor(PinColor::Purple);
    pin->setCanShowCallout(true);
    pin->setAnimatesDrop(true);
    return pin;
}
