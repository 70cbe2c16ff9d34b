/*
 * Both functions walk the text byte by byte, copying each byte or writing it as "%" and two hex
 * digits. The first refuses text with any byte above 0x7F; the second escapes every such byte.
 */
#include "platform/foundation/URLEscaping.h"

namespace platform {

namespace {

constexpr std::string_view neverInURL = "\"<>\\^`{|}";

bool isControlOrBlank(unsigned char c) {
    // 0x20 is the blank, so it is escaped along with the control characters.
    return c <= 0x20 || c == 0x7F;
}

void appendEscape(std::string& out, unsigned char c) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out += '%';
    // High nibble then low nibble: the byte 0xC3 becomes "%C3", and a quote (0x22) becomes "%22".
    out += hex[c >> 4];
    out += hex[c & 0x0F];
}

} // namespace

std::optional<std::string> percentEscapeLegalURL(std::string_view text, std::string_view additionallyEscape) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c > 0x7F)
            return std::nullopt;
        if (isControlOrBlank(c) || neverInURL.find(ch) != std::string_view::npos ||
            additionallyEscape.find(ch) != std::string_view::npos)
            appendEscape(out, c);
        else
            out += ch;
    }
    return out;
}

std::string percentEscapeUTF8(std::string_view text, std::string_view leaveUnescaped,
                              std::string_view additionallyEscape) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        bool escape =
            c > 0x7F || isControlOrBlank(c) || ch == '%' || neverInURL.find(ch) != std::string_view::npos;
        // The lists are checked only for ASCII bytes, so none can leave a byte of a multi-byte
        // character unescaped. leaveUnescaped overrides the step before it.
        if (c <= 0x7F) {
            if (additionallyEscape.find(ch) != std::string_view::npos)
                escape = true;
            if (leaveUnescaped.find(ch) != std::string_view::npos)
                escape = false;
        }
        if (escape)
            appendEscape(out, c);
        else
            out += ch;
    }
    return out;
}

} // namespace platform
