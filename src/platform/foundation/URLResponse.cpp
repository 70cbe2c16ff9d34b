/*
 * Looks up a header field by case-insensitive name, scanning every field so that a repeated field
 * answers its last value.
 */
#include "platform/foundation/URLResponse.h"

#include <strings.h>

namespace platform {

std::optional<std::string> URLResponse::valueForHTTPHeaderField(const std::string& field) const {
    std::optional<std::string> found;
    for (const auto& [name, value] : headerFields)
        if (strcasecmp(name.c_str(), field.c_str()) == 0)
            found = value;
    return found;
}

} // namespace platform
