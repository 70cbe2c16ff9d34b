// The JSON reader every service reply goes through: any text is read or refused, never more.
#include "FuzzCheck.h"

#include "platform/foundation/JSONValue.h"

#include <string_view>

namespace {

size_t depthOf(const platform::JSONValue& value, size_t depth = 0) {
    size_t deepest = depth;
    for (const auto& item : value.items())
        deepest = std::max(deepest, depthOf(item, depth + 1));
    for (const auto& [key, member] : value.members())
        deepest = std::max(deepest, depthOf(member, depth + 1));
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = platform::JSONValue::fromJSON(text);
    if (value) {
        FUZZ_CHECK(value->isObject() || value->isArray());
        FUZZ_CHECK(depthOf(*value) <= size);
    }
    return 0;
}
