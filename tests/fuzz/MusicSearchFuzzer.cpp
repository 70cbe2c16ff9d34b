// A music-search reply (JSON) and the song the player picks from it for the current title.
#include "FuzzCheck.h"

#include "player/SongLookupLogic.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // Title and album stay empty unless their flag bytes are set; the seeds end with two zero
    // bytes, which the provider reads from the end, so they pass neither.
    std::optional<std::string> title, album;
    if (input.ConsumeBool())
        title = input.ConsumeRandomLengthString(48);
    if (input.ConsumeBool())
        album = input.ConsumeRandomLengthString(48);
    const std::string reply = input.ConsumeRemainingBytesAsString();
    const player::SongChoice choice = player::chooseSong(reply, title, album);
    // An unmatched choice must carry neither a song address nor artwork.
    if (!choice.matched)
        FUZZ_CHECK(choice.songURL.empty() && !choice.artworkURL);
    // Each artwork address derived from the chosen one must avoid "100x100" unless it is that
    // chosen address itself.
    if (choice.artworkURL)
        for (const std::string& address : player::artworkAddresses(*choice.artworkURL))
            FUZZ_CHECK(address.find("100x100") == std::string::npos || address == *choice.artworkURL);
    return 0;
}
