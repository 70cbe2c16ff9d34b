#include "platform/audio/DeviceCapability.h"

namespace platform::audio {

uint32_t deviceCapabilityFlags() {
    // Callers read this flag as "fast enough to decode HE-AAC v2". Every processor this program
    // runs on is (libavcodec decodes it in software at a small fraction of one core), so the
    // flag is always set.
    return kCapabilityArmv7;
}

} // namespace platform::audio
