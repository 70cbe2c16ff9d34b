/*
 * Animates views' alpha and frame. Each call builds an Animation with one Track per changed
 * property, starting from the view's value at that moment. A shared map records which Animation
 * drives each (view, property). A new call takes each of its properties over before it registers
 * itself, so an earlier Animation loses those tracks and, once it has none left, finishes with
 * false. A QVariantAnimation driver starts at once or after a single-shot delay timer, and on each
 * tick applies the eased progress to every owned track. Its finished signal applies the end values
 * and calls finish, which unregisters the Animation, stops its objects and posts the completion.
 */
#include "platform/ui/ViewAnimation.h"

#include "platform/ui/View.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <map>
#include <utility>

namespace platform::ui {

namespace {

enum class Property { alpha, frame };

struct Track {
    std::weak_ptr<View> view;
    Property property = Property::alpha;
    double fromAlpha = 0, toAlpha = 0;
    Rect fromFrame, toFrame;
    bool owned = true; // false once a later animation took the property over
};

struct Animation {
    std::vector<Track> tracks;
    double delayMs = 0;
    // A QPointer because finish() calls deleteLater on the driver; the tick and delay handlers
    // stop acting once it is null.
    QPointer<QVariantAnimation> driver;
    // Waits out the delay: the driver starts only when it ends (an animation driver ticks at the
    // display's frame rate from its start, also through a delay in which nothing moves).
    QPointer<QTimer> delayTimer;
    // takeOver reads this to choose between jumping a taken property to its end value (under way)
    // and leaving it untouched (still in the delay).
    bool underWay = false; // the delay is over
    std::function<void(bool)> completion;
    // Set by takeOver even when other tracks remain, so the later finished signal reports finished
    // = false.
    bool interrupted = false;
    // Makes finish() run once; the tick and delay handlers return early once it is set.
    bool done = false;
};

using Key = std::pair<const View*, Property>;
// Main thread only: which animation drives each view's property now.
std::map<Key, std::weak_ptr<Animation>>& owners() {
    // Keyed by raw View pointer and holding weak pointers, so the map keeps neither a view nor an
    // Animation alive; entries are removed by release() and takeOver().
    static std::map<Key, std::weak_ptr<Animation>> map;
    return map;
}

// The ease-in curve of the desktop's own animations: slow start, full speed at the end.
QEasingCurve easeIn() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(1.0, 1.0), QPointF(1.0, 1.0));
    return curve;
}

// Linear interpolation: a = 0, b = 1, t = 0.5 gives 0.5.
double mix(double a, double b, double t) {
    return a + (b - a) * t;
}

// Skipping tracks whose view is gone or that lost ownership keeps an interrupted animation from
// overwriting the values of the one that took over.
void apply(Track& track, double t) {
    auto view = track.view.lock();
    if (!view || !track.owned)
        return;
    if (track.property == Property::alpha) {
        view->setAlpha(mix(track.fromAlpha, track.toAlpha, t));
    } else {
        const Rect& a = track.fromFrame;
        const Rect& b = track.toFrame;
        view->setFrame(
            {mix(a.x, b.x, t), mix(a.y, b.y, t), mix(a.width, b.width, t), mix(a.height, b.height, t)});
    }
}

// Erases a key only while it still points to this animation, so the entry of a newer owner stays.
void release(const std::shared_ptr<Animation>& animation) {
    for (const Track& track : animation->tracks) {
        if (!track.owned)
            continue;
        auto view = track.view.lock();
        const Key key{view.get(), track.property};
        auto it = owners().find(key);
        if (it != owners().end() && it->second.lock() == animation)
            owners().erase(it);
    }
}

// Ends the animation once; the completion runs from the main loop.
void finish(const std::shared_ptr<Animation>& animation, bool finished) {
    if (animation->done)
        return;
    animation->done = true;
    release(animation);
    if (animation->delayTimer) {
        animation->delayTimer->stop();
        animation->delayTimer->deleteLater();
    }
    if (animation->driver) {
        animation->driver->stop();
        animation->driver->deleteLater();
    }
    // Moving the completion out means it runs at most once. The zero-delay single shot posts it to
    // the main loop, so it never runs inside animateWithDuration() or takeOver().
    if (auto completion = std::move(animation->completion))
        QTimer::singleShot(0, QCoreApplication::instance(), [completion, finished] { completion(finished); });
}

// A new animation takes the property over from the one that drives it now.
void takeOver(const Key& key) {
    auto it = owners().find(key);
    if (it == owners().end())
        return;
    auto previous = it->second.lock();
    owners().erase(it);
    if (!previous || previous->done)
        return;
    // Read before the loop: only an animation already under way jumps the taken property to its
    // end value.
    const bool underWay = previous->underWay;
    bool anyLeft = false;
    for (Track& track : previous->tracks) {
        auto view = track.view.lock();
        if (track.owned && view.get() == key.first && track.property == key.second) {
            if (underWay)
                apply(track, 1.0);
            track.owned = false;
        }
        anyLeft = anyLeft || track.owned;
    }
    // The previous animation is marked interrupted even when it keeps other tracks, so its
    // completion will report false.
    previous->interrupted = true;
    if (!anyLeft)
        finish(previous, false);
}

} // namespace

void animateWithDuration(double duration, double delay, std::vector<ViewChange> changes,
                         std::function<void(bool finished)> completion) {
    auto animation = std::make_shared<Animation>();
    animation->completion = std::move(completion);
    // A negative delay counts as none; seconds become milliseconds, so 0.25 becomes 250.
    animation->delayMs = std::max(0.0, delay) * 1000.0;
    for (const ViewChange& change : changes) {
        if (!change.view)
            continue;
        if (change.alpha) {
            // The property is taken over before its start value is read, so a running animation's
            // jump to its end value becomes this track's start.
            takeOver({change.view.get(), Property::alpha});
            Track track;
            track.view = change.view;
            track.property = Property::alpha;
            track.fromAlpha = change.view->alpha();
            track.toAlpha = *change.alpha;
            animation->tracks.push_back(track);
        }
        if (change.frame) {
            takeOver({change.view.get(), Property::frame});
            Track track;
            track.view = change.view;
            track.property = Property::frame;
            track.fromFrame = change.view->frame();
            track.toFrame = *change.frame;
            animation->tracks.push_back(track);
        }
    }
    // Registration comes after all takeOvers, so this animation never takes a property from
    // itself.
    for (const Track& track : animation->tracks)
        owners()[{track.view.lock().get(), track.property}] = animation;

    const double durationMs = std::max(0.0, duration) * 1000.0;
    auto* driver = new QVariantAnimation(QCoreApplication::instance());
    driver->setStartValue(0.0);
    driver->setEndValue(1.0);
    // The driver needs a positive duration, so a zero duration runs 1 ms; the tick handler then
    // uses t = 1 because durationMs is 0.
    driver->setDuration(std::max(1, int(durationMs)));
    animation->driver = driver;
    const QEasingCurve curve = easeIn();
    std::weak_ptr<Animation> weak = animation;
    QObject::connect(driver, &QVariantAnimation::valueChanged, driver,
                     [weak, durationMs, curve](const QVariant&) {
                         auto a = weak.lock();
                         if (!a || a->done || !a->driver)
                             return;
                         // Progress comes from the driver's clock and is capped at 1: 150 ms into
                         // a 300 ms animation gives t = 0.5 before easing.
                         const double elapsed = a->driver->currentTime();
                         const double t = durationMs <= 0 ? 1.0 : std::min(1.0, elapsed / durationMs);
                         for (Track& track : a->tracks)
                             apply(track, curve.valueForProgress(t));
                     });
    // The driver holds the animation until it ends.
    QObject::connect(driver, &QVariantAnimation::finished, driver, [animation] {
        for (Track& track : animation->tracks)
            apply(track, 1.0);
        finish(animation, !animation->interrupted);
    });
    if (animation->delayMs <= 0) {
        animation->underWay = true;
        driver->start();
        return;
    }
    // The timer is parented to the application so that it lives until deleteLater is called on it.
    auto* delayTimer = new QTimer(QCoreApplication::instance());
    delayTimer->setSingleShot(true);
    delayTimer->setTimerType(Qt::PreciseTimer);
    animation->delayTimer = delayTimer;
    QObject::connect(delayTimer, &QTimer::timeout, delayTimer, [weak] {
        auto a = weak.lock();
        if (!a || a->done || !a->driver)
            return;
        a->underWay = true;
        if (a->delayTimer)
            a->delayTimer->deleteLater();
        a->driver->start();
    });
    // The delay is cut to whole milliseconds.
    delayTimer->start(int(animation->delayMs));
}

// Checks both properties; a map entry counts only when its animation still exists and has not
// finished.
bool isAnimating(const View& view) {
    for (Property property : {Property::alpha, Property::frame}) {
        auto it = owners().find({&view, property});
        if (it != owners().end()) {
            auto a = it->second.lock();
            if (a && !a->done)
                return true;
        }
    }
    return false;
}

} // namespace platform::ui
