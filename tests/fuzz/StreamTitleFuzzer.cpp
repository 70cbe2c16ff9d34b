// A station's metadata block: the key/value split, the stream title, the split into artist,
// album and title, and the whole now-playing decision, for any block and screen context.
#include "FuzzCheck.h"

#include "player/NowPlayingLogic.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace player;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    MetadataContext context;
    context.uiIsVisible = input.ConsumeBool();
    context.showInfo = input.ConsumeBool();
    context.feedTitleHidden = input.ConsumeBool();
    const bool hadSong = input.ConsumeBool();
    const bool missing = input.ConsumeBool();
    context.titleLabelText = input.ConsumeRandomLengthString(64);
    NowPlayingSong previous;
    if (hadSong) {
        previous.artist = input.ConsumeRandomLengthString(32);
        previous.title = input.ConsumeRandomLengthString(32);
        previous.album = input.ConsumeRandomLengthString(32);
    }
    const std::string block = input.ConsumeRemainingBytesAsString();

    const auto title = streamTitleOfMetadata(block);
    if (title)
        FUZZ_CHECK(block.find("StreamTitle") != std::string::npos);
    const auto parts = splitAll(block, " - ");
    FUZZ_CHECK(!parts.empty());

    const MetadataOutcome outcome =
        nowPlayingForMetadata(missing ? std::nullopt : std::optional<std::string>(block), previous, context);
    FUZZ_CHECK(outcome.hasStreamTitle == (!missing && title.has_value()));
    if (outcome.namesSong)
        FUZZ_CHECK(outcome.hasStreamTitle);
    return 0;
}
