#pragma once
// The volume of everything the program plays, 0 (silent) to 1 (as decoded). Applied by every
// output queue to the samples it writes, after metering, so the level meters show the stream's
// own level whatever the volume. Kept in the setting "outputVolume"; any thread.
namespace platform::audio {

constexpr const char* kOutputVolumeKey = "outputVolume";

double outputVolume();
// Clamps to 0..1, applies at once to playing queues and stores the setting.
void setOutputVolume(double volume);

} // namespace platform::audio
