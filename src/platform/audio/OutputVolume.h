#pragma once
// The volume of everything the program plays, 0 (silent) to 1 (as decoded). Applied by every
// output queue to the samples it writes, after metering, so the level meters show the stream's
// own level whatever the volume. Kept in the setting "outputVolume"; any thread.
namespace platform::audio {

constexpr const char* kOutputVolumeKey = "outputVolume";
// Posted (no object, no user information) on the changing thread after a change of the volume,
// so that every control showing it (the player's slider, the desktop's media panel) follows.
constexpr const char* kOutputVolumeChangedNotification = "OutputVolumeChanged";

double outputVolume();
// Clamps to 0..1, applies at once to playing queues and stores the setting; a change is posted.
void setOutputVolume(double volume);

} // namespace platform::audio
