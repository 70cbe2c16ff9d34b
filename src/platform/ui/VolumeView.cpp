/*
 * Shows the output volume as a horizontal slider of 100 steps. Each move of the slider sets the
 * output volume, and volume-change notifications move the slider with its signals blocked, so they
 * are not sent back as new changes.
 */
#include "platform/ui/VolumeView.h"

#include "platform/audio/OutputVolume.h"
#include "platform/foundation/NotificationCenter.h"

#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>

namespace platform::ui {

namespace {
constexpr int kSteps = 100;
}

VolumeView::VolumeView() : View(new QSlider(Qt::Horizontal)) {
    QSlider* s = slider();
    s->setRange(0, kSteps);
    // Rounds to the nearest step: a volume of 0.456 gives 45.6 + 0.5, so step 46.
    s->setValue(int(outputVolume() * kSteps + 0.5));
    s->setAccessibleName("Volume");
    QObject::connect(s, &QSlider::valueChanged,
                     [](int v) { platform::audio::setOutputVolume(double(v) / kSteps); });
    platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::audio::kOutputVolumeChangedNotification, nullptr,
        [s = QPointer<QSlider>(s)](const platform::Notification&) {
            if (!s)
                return;
            const int steps = int(platform::audio::outputVolume() * kSteps + 0.5);
            if (s->value() == steps)
                return;
            const QSignalBlocker quiet(s); // showing the new value is not a new change
            s->setValue(steps);
        });
}

VolumeView::~VolumeView() {
    // Removing the observer keeps the notification handler from running after this view is gone.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

QSlider* VolumeView::slider() const {
    return static_cast<QSlider*>(widget());
}

double VolumeView::outputVolume() { return platform::audio::outputVolume(); }

double VolumeView::value() const {
    QSlider* s = slider();
    // When the slider is gone, the value falls back to the output volume.
    return s ? double(s->value()) / kSteps : outputVolume();
}

void VolumeView::setValue(double volume) {
    volume = std::clamp(volume, 0.0, 1.0);
    if (QSlider* s = slider())
        s->setValue(int(volume * kSteps + 0.5));
    platform::audio::setOutputVolume(volume);
}

void VolumeView::sizeToFit() {
    if (QSlider* s = slider())
        s->resize(s->width(), std::max(s->height(), s->sizeHint().height()));
}

} // namespace platform::ui
