// What the browser makes of a link a page offers: the address's pieces, its extension, what a tap
// on it does, and the feed a stream link opens. Local content is never handed on.
#include "FuzzCheck.h"

#include "browser/BrowserLinks.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const BrowserLinks::Address address = BrowserLinks::parseAddress(text);
    FUZZ_CHECK(address.text == text);
    FUZZ_CHECK(text.rfind(address.scheme, 0) == 0);
    FUZZ_CHECK(text.find(address.host) != std::string::npos);
    const std::string extension = BrowserLinks::pathExtension(text);
    FUZZ_CHECK(extension.find('?') == std::string::npos);

    const BrowserLinks::TapDecision decision = BrowserLinks::decideTappedLink(text);
    if (address.scheme == "file" || address.scheme == "javascript" || address.scheme == "data")
        FUZZ_CHECK(decision.action == BrowserLinks::TapAction::Refuse);
    if (BrowserLinks::isStreamLink(address))
        FUZZ_CHECK(BrowserLinks::feedFromStreamLink(text) != nullptr);
    BrowserLinks::pageSharingMailAddress(text);
    return 0;
}
