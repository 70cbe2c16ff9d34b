#pragma once
// Text for the demo server's XML pages: both directories' pages put station and feed names in
// attribute values, and a name may hold "&", "<", ">" or a double quote.
//
// Threads: a pure function, any thread.
#include <string>

namespace demo {

// `text` with "&", "<", ">" and '"' written as entities; everything else, UTF-8 included, as is.
std::string xmlEscaped(const std::string& text);

} // namespace demo
