// What the URL loader does with an answer's body apart from libcurl: the "ICY 200 OK" head split
// (playlist and recording loads accept such answers) and the body size limit. Each input is a
// body, fed once whole and once in pieces of the sizes the input chooses: both must give the
// same head, the same bytes and the same verdict, never a byte past the limit, and the bytes
// handed on must be the body itself or what follows a head it starts with.
//
// Option bytes at the end: flags (accepts ICY, the answer had an HTTP head), the limit, the
// piece sizes.
#include "FuzzCheck.h"

#include "platform/foundation/BodyReader.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

using platform::detail::BodyReader;

namespace {

struct Outcome {
    bool ended = true; // append and finish all answered true
    bool head = false;
    long status = 0;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string body;
    bool tooLarge = false;
};

Outcome read(const std::string& input, bool acceptsICY, bool httpHead, size_t limit, uint32_t pieces, bool whole) {
    Outcome out;
    BodyReader::Output output;
    output.icyHead = [&out](long status, std::vector<std::pair<std::string, std::string>> fields) {
        FUZZ_CHECK(!out.head);
        FUZZ_CHECK(out.body.empty());
        out.head = true;
        out.status = status;
        out.fields = std::move(fields);
    };
    output.body = [&out](const char* bytes, size_t length) { out.body.append(bytes, length); };
    BodyReader reader(acceptsICY, limit, output);
    size_t at = 0;
    while (at < input.size() && out.ended) {
        pieces = pieces * 1664525u + 1013904223u;
        const size_t n = whole ? input.size() : std::min(input.size() - at, size_t(1 + (pieces >> 8) % 700));
        out.ended = reader.append(input.data() + at, n, httpHead);
        at += n;
    }
    if (out.ended)
        out.ended = reader.finish();
    out.tooLarge = reader.tooLarge();
    FUZZ_CHECK(out.ended == !out.tooLarge);
    FUZZ_CHECK(reader.delivered() == out.body.size());
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    const uint8_t flags = provider.ConsumeIntegral<uint8_t>();
    const bool acceptsICY = flags & 1;
    const bool httpHead = flags & 2;
    // No limit, or one that inputs can reach.
    const size_t limit = (flags & 4) ? 0 : provider.ConsumeIntegralInRange<size_t>(1, 40000);
    const uint32_t pieces = provider.ConsumeIntegral<uint32_t>();
    const std::string input = provider.ConsumeRemainingBytesAsString();

    const Outcome whole = read(input, acceptsICY, httpHead, limit, pieces, true);
    const Outcome cut = read(input, acceptsICY, httpHead, limit, pieces, false);

    for (const Outcome* o : {&whole, &cut}) {
        if (limit > 0)
            FUZZ_CHECK(o->body.size() <= limit);
        if (o->head) {
            FUZZ_CHECK(acceptsICY && !httpHead);
            FUZZ_CHECK(input.rfind("ICY ", 0) == 0);
        }
        if (!o->tooLarge) {
            if (o->head) {
                FUZZ_CHECK(input.size() >= o->body.size());
                FUZZ_CHECK(input.compare(input.size() - o->body.size(), o->body.size(), o->body) == 0);
            } else {
                FUZZ_CHECK(o->body == input);
            }
        }
    }
    // Where the pieces were cut changes nothing.
    FUZZ_CHECK(whole.tooLarge == cut.tooLarge);
    FUZZ_CHECK(whole.head == cut.head);
    FUZZ_CHECK(whole.status == cut.status);
    FUZZ_CHECK(whole.fields == cut.fields);
    if (!whole.tooLarge)
        FUZZ_CHECK(whole.body == cut.body);
    return 0;
}
