// The URL loader's body size limit and content decoding, through real loads: each input is a
// body that the fixture server on 127.0.0.1 sends plain, gzip- or deflate-encoded, or as bytes
// that merely claim to be gzip, to a synchronous load with a limit the input chooses. A load
// succeeds exactly when the decoded body fits the limit, and then answers the body itself;
// nothing past the limit ever comes back.
//
// Option bytes at the end: the encoding, the limit.
#include "FuzzCheck.h"

#include "platform/foundation/URLLoader.h"
#include "support/fixture/FixtureServer.h"
#include "support/fixture/Handlers.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

std::mutex gMutex;
fixture::Handler gAnswer; // guarded by gMutex
fixture::FixtureServer* gServer = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static std::string settings = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                                  "/corvane-fuzz-" + std::to_string(getpid()) + ".conf";
    setenv("CORVANE_SETTINGS_FILE", settings.c_str(), 1);
    gServer = new fixture::FixtureServer();
    gServer->route("/answer", [](const fixture::Request& request, fixture::Connection& connection) {
        fixture::Handler answer;
        {
            std::lock_guard<std::mutex> guard(gMutex);
            answer = gAnswer;
        }
        if (answer)
            answer(request, connection);
    });
    FUZZ_CHECK(gServer->start());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    enum Encoding { Identity, Gzip, Deflate, FalseGzip, Count };
    const auto encoding = Encoding(provider.ConsumeIntegralInRange<int>(0, Count - 1));
    const size_t limit = provider.ConsumeIntegralInRange<size_t>(1, 20000);
    const std::string body = provider.ConsumeRemainingBytesAsString();

    fixture::Fields fields = {{"Content-Type", "text/xml"}};
    std::string sent = body;
    if (encoding == Gzip || encoding == Deflate) {
        const std::string name = encoding == Gzip ? "gzip" : "deflate";
        fields.emplace_back("Content-Encoding", name);
        sent = fixture::compressed(body, name);
    } else if (encoding == FalseGzip) {
        fields.emplace_back("Content-Encoding", "gzip");
    }
    {
        std::lock_guard<std::mutex> guard(gMutex);
        gAnswer = fixture::staticContent(200, fields, sent);
    }

    platform::URLRequest request(gServer->url("/answer"), 30);
    request.maximumBodyLength = limit;
    platform::URLResponse response;
    std::string error;
    const auto got = platform::URLLoader::sendSynchronousRequest(request, &response, &error);
    if (got)
        FUZZ_CHECK(got->size() <= limit);
    if (encoding != FalseGzip) {
        FUZZ_CHECK(got.has_value() == (body.size() <= limit));
        if (got)
            FUZZ_CHECK(*got == body);
        else
            FUZZ_CHECK(error.find("larger than") != std::string::npos);
    }
    return 0;
}
