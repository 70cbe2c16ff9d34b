// A bonus station list (the directory's proxy pages and saved copies): the stations read from
// any document, the names cleaned of the directory's branding, and the file-name rule for terms.
#include "FuzzCheck.h"

#include "core/Feed.h"
#include "directory/BonusStations.h"
#include "platform/foundation/XMLParser.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string document(reinterpret_cast<const char*>(data), size);
    std::vector<std::shared_ptr<Feed>> stations;
    const bool wellFormed = BonusStations::parseStationList(document, stations);
    platform::XMLParser reference(document);
    FUZZ_CHECK(wellFormed == reference.parse());
    for (const auto& station : stations)
        FUZZ_CHECK(station != nullptr);

    const std::string cleaned = BonusStations::cleanStationName(document);
    FUZZ_CHECK(cleaned.size() <= document.size());
    if (BonusStations::isSafeFileTerm(document)) {
        FUZZ_CHECK(document.find('/') == std::string::npos && document.find("..") == std::string::npos &&
                   document.find('\0') == std::string::npos);
    }
    return 0;
}
