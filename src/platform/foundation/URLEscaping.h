#pragma once
// The two percent-escaping rules the program uses for text that goes into an address.
// Pure functions, any thread. Escapes are written "%" and two upper-case hex digits.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Escapes only the characters that may never stand in a URL, for text that must be ASCII: answers
// std::nullopt when the text holds any character outside ASCII (a byte above 127).
// Kept as they are: letters, digits, "-._~", the reserved characters ":/?#[]@!$&'()*+,;=", and "%"
// (so text that already holds escapes is not escaped twice). Everything else is escaped: the
// control characters 0-31 and 127, the blank ("%20"), and the characters "<>\"\\^`{|}".
// ASCII characters in additionallyEscape are escaped as well.
std::optional<std::string> percentEscapeLegalURL(std::string_view text,
                                                 std::string_view additionallyEscape = {});

// Escapes UTF-8 text for a URL: each byte of a character outside ASCII, the control characters
// 0-31 and 127, the blank and the characters "\"%<>\\^`{|}" are escaped; everything else stays.
// ASCII characters in leaveUnescaped are not escaped even when the rule above would escape them;
// ASCII characters in additionallyEscape are escaped as well (leaveUnescaped wins when a character
// is in both).
std::string percentEscapeUTF8(std::string_view text, std::string_view leaveUnescaped = {},
                              std::string_view additionallyEscape = {});

} // namespace platform
