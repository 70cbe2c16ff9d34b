// The ICY head and metadata split of the real engine: each input is a server's answer, served by
// the fixture server on 127.0.0.1 in pieces the input chooses, and played by a fresh engine to
// the end of the answer. The answer starts with a 200 status line of either form (so it can never
// redirect anywhere); everything after that, the head lines, the interval, the metadata blocks
// and the audio, comes from the input. Each answer must end the engine within a generous bound,
// and what the engine posts as metadata must be well-formed UTF-8 without the zero padding.
#include "FuzzCheck.h"

#include "engine/StreamEngine.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/text/Utf8Check.h"
#include "support/fixture/FixtureServer.h"

#include <QCoreApplication>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// An answer stops within this; far beyond any answer a fuzz input can hold.
constexpr double kHangBound = 60.0;
constexpr double kPiecePause = 0.002; // long enough for the pieces to arrive as separate reads

std::mutex gAnswerMutex;
std::shared_ptr<const std::vector<std::string>> gAnswer;
fixture::FixtureServer* gServer = nullptr;

using testsupport::isValidUtf8;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Silent and fast output, private settings.
    setenv("CORVANE_AUDIO_OUTPUT", "null", 1);
    setenv("CORVANE_NULL_SINK_SPEED", "200", 1);
    static std::string settings = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                                  "/corvane-fuzz-" + std::to_string(getpid()) + ".conf";
    setenv("CORVANE_SETTINGS_FILE", settings.c_str(), 1);
    static QCoreApplication* app = new QCoreApplication(*argc, *argv);
    (void)app;
    gServer = new fixture::FixtureServer();
    gServer->route("/answer", [](const fixture::Request&, fixture::Connection& connection) {
        std::shared_ptr<const std::vector<std::string>> answer;
        {
            std::lock_guard<std::mutex> guard(gAnswerMutex);
            answer = gAnswer;
        }
        if (!answer)
            return;
        for (size_t i = 0; i < answer->size(); ++i) {
            if ((i > 0 && !connection.sleepFor(kPiecePause)) || !connection.write((*answer)[i]))
                return;
        }
    });
    if (!gServer->start()) {
        std::fprintf(stderr, "fixture server: %s\n", gServer->error().c_str());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const bool icyForm = input.ConsumeBool();
    const int cuts = input.ConsumeIntegralInRange<int>(0, 4);
    std::vector<size_t> at;
    for (int i = 0; i < cuts; ++i)
        at.push_back(input.ConsumeIntegral<uint16_t>());
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const std::string whole = (icyForm ? "ICY 200 OK\r\n" : "HTTP/1.0 200 OK\r\n") + rest;

    auto pieces = std::make_shared<std::vector<std::string>>();
    std::sort(at.begin(), at.end());
    size_t from = 0;
    for (size_t cut : at) {
        cut = std::min(cut, whole.size());
        if (cut > from) {
            pieces->push_back(whole.substr(from, cut - from));
            from = cut;
        }
    }
    pieces->push_back(whole.substr(from));
    {
        std::lock_guard<std::mutex> guard(gAnswerMutex);
        gAnswer = pieces;
    }

    auto engine = StreamEngine::initWithURL(gServer->url("/answer"));
    std::mutex metadataMutex;
    std::vector<std::string> metadata;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(&metadata, SEUpdateMetadataNotification, engine.get(),
                       [&](const platform::Notification& n) {
                           std::lock_guard<std::mutex> guard(metadataMutex);
                           metadata.push_back(n.value("metadata"));
                       });
    engine->start();
    const bool ended = platform::runMainLoopUntil([&] { return engine->isIdle(); }, kHangBound);
    engine->stop();
    platform::runMainLoopFor(0.001);
    center.removeObserver(&metadata);
    FUZZ_CHECK(ended);
    std::lock_guard<std::mutex> guard(metadataMutex);
    for (const std::string& m : metadata) {
        FUZZ_CHECK(m.size() <= 2u * 255u * 16u);
        FUZZ_CHECK(isValidUtf8(m));
        FUZZ_CHECK(m.empty() || m.back() != '\0');
    }
    return 0;
}
