#pragma once
// What the engine hands on as text must be well-formed UTF-8: the tests that feed it broken
// titles check that with this, independently of the engine's own check.
#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

// Lead bytes and continuation counts; enough to see Latin-1 left raw or a sequence cut short.
inline bool isValidUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<uint8_t>(text[i]);
        const size_t extra = c < 0x80                   ? 0
                             : (c >= 0xC2 && c <= 0xDF) ? 1
                             : (c >= 0xE0 && c <= 0xEF) ? 2
                             : (c >= 0xF0 && c <= 0xF4) ? 3
                                                        : 99;
        if (extra == 99 || i + extra >= text.size())
            return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

} // namespace testsupport
