#pragma once
// What the server answered to a request (the last answer after redirects): a value, any thread.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct URLResponse {
    // The value of a header field, its name matched without regard to case; the last one wins when
    // the server sent the field twice.
    std::optional<std::string> valueForHTTPHeaderField(const std::string& field) const;

    std::string url;     // the address that answered, after redirects
    long statusCode = 0; // 0 when no answer arrived
    // Header fields of the answer, names as the server wrote them, values without surrounding blanks.
    std::vector<std::pair<std::string, std::string>> headerFields;
};

} // namespace platform
