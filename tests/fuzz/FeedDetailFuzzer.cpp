// The feed-detail answer of the directory service, read into a feed the way the player does
// before it plays a directory feed.
#include "FuzzCheck.h"

#include "core/Feed.h"
#include "player/FeedResolution.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string document(reinterpret_cast<const char*>(data), size);
    Feed first;
    const bool wellFormed = FeedResolution::parseFeedDetail(first, document);
    // The same answer gives the same feed and the same verdict every time.
    Feed second;
    FUZZ_CHECK(FeedResolution::parseFeedDetail(second, document) == wellFormed);
    FUZZ_CHECK(FeedResolution::labelTexts(first) == FeedResolution::labelTexts(second));
    return 0;
}
