// The playlist rules: an M3U or PLS answer's lines and stream address, and a playlist address's
// extension, for any answer.
#include "FuzzCheck.h"

#include "player/FeedResolution.h"

#include <string>

using namespace FeedResolution;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);

    const auto lines = bodyLines(body);
    FUZZ_CHECK(!lines.empty());
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i)
        joined += (i ? "\n" : "") + lines[i];
    FUZZ_CHECK(joined == body); // nothing lost, nothing added

    if (const auto m3u = m3uStreamAddress(body))
        FUZZ_CHECK(m3u->find("http") != std::string::npos && body.find(*m3u) != std::string::npos);

    const PlsReading pls = readPls(body);
    if (pls.address) {
        FUZZ_CHECK(pls.sawFile1);
        FUZZ_CHECK(body.find(*pls.address) != std::string::npos);
    }

    const std::string extension = playlistExtension(body);
    FUZZ_CHECK(extension.find('?') == std::string::npos && extension.find('/') == std::string::npos);
    return 0;
}
