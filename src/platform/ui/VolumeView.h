#pragma once
// The audio output's volume control: a horizontal slider over the setting "outputVolume"
// (0.0 silent to 1.0 full; missing means 1.0). Moving the slider stores the setting; the audio
// output reads it; a change made elsewhere (the desktop's media panel) moves the slider. Its
// accessible name is "Volume" and Qt's slider exposes the value.
// Main thread only.
#include "platform/ui/View.h"

class QSlider;

namespace platform::ui {

class VolumeView : public View {
public:
    static constexpr const char* kOutputVolumeKey = "outputVolume";

    VolumeView();
    ~VolumeView() override;

    // The stored volume, 0..1.
    static double outputVolume();
    double value() const;
    // Moves the slider and stores the value (clamped to 0..1), as the user's drag does.
    void setValue(double volume);
    // Sizes the slider to fit the view's current bounds.
    void sizeToFit();

private:
    QSlider* slider() const;
};

} // namespace platform::ui
