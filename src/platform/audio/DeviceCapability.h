#pragma once
// What the device can do. On the phone this was a table of device models; on this desktop
// every x86-64 and ARM64 processor decodes HE-AAC v2 in software with room to spare, so the
// answer always includes the capability that stands for "can decode HE-AAC v2".
#include <cstdint>

namespace platform::audio {

constexpr uint32_t kCapabilityArmv7 = 0x400000;

uint32_t deviceCapabilityFlags();

} // namespace platform::audio
