// The near-me reply (JSON feeds with the counties they cover), read for a position the input
// chooses near the demo directory's counties: every feed kept is a feed of the reply, once.
#include "FuzzCheck.h"

#include "core/Feed.h"
#include "directory/NearMeFeeds.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <set>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    platform::location::Location here;
    here.latitude = 41.84 + input.ConsumeIntegralInRange<int>(-200, 200) / 100.0;
    here.longitude = -87.82 + input.ConsumeIntegralInRange<int>(-200, 200) / 100.0;
    const bool expand = input.ConsumeBool();
    const std::string reply = input.ConsumeRemainingBytesAsString();
    const auto feeds = NearMeFeeds::localFeeds(reply, here, expand);
    std::set<const Feed*> seen;
    for (const auto& feed : feeds) {
        FUZZ_CHECK(feed != nullptr);
        FUZZ_CHECK(seen.insert(feed.get()).second);
    }
    return 0;
}
