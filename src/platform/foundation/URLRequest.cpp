/*
 * Sets one header field: overwrites the value of the first field whose name matches without regard
 * to case, else appends the field at the end.
 */
#include "platform/foundation/URLRequest.h"

#include <strings.h>

namespace platform {

void URLRequest::setValueForHTTPHeaderField(const std::string& value, const std::string& field) {
    for (auto& [name, existing] : headerFields)
        if (strcasecmp(name.c_str(), field.c_str()) == 0) {
            existing = value;
            return;
        }
    headerFields.emplace_back(field, value);
}

} // namespace platform
