// The addresses the tools page's web view is asked to load, by a page script or by a tap: a
// script's navigation is never a link for the desktop or a feed, a tap never a command, and
// the address handed on is the page's own text (an "rr" id as written, a stream link on http).
//
// Option byte at the end: tapped or not.
#include "FuzzCheck.h"

#include "player/ToolPageCommandLogic.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

using player::ToolPageAction;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    const bool tapped = provider.ConsumeBool();
    const std::string url = provider.ConsumeRemainingBytesAsString();
    const player::ToolPageCommand command = player::toolPageCommand(url, tapped);
    const player::ToolPageCommand again = player::toolPageCommand(url, tapped);
    FUZZ_CHECK(command.action == again.action && command.argument == again.argument);

    const bool isCommand = command.action == ToolPageAction::Proceed || command.action == ToolPageAction::Sleep ||
                           command.action == ToolPageAction::Alarm || command.action == ToolPageAction::HideAds;
    FUZZ_CHECK(isCommand == !tapped);
    switch (command.action) {
    case ToolPageAction::Sleep:
        FUZZ_CHECK(url.rfind("sleep:", 0) == 0);
        break;
    case ToolPageAction::Alarm:
        FUZZ_CHECK(url.rfind("alarm:", 0) == 0);
        break;
    case ToolPageAction::HideAds:
        FUZZ_CHECK(url.rfind("hidead:", 0) == 0);
        break;
    case ToolPageAction::LoadInView:
        FUZZ_CHECK(command.argument == url);
        FUZZ_CHECK(url.rfind("http:", 0) == 0 || url.rfind("https:", 0) == 0 || url.rfind("file:", 0) == 0);
        break;
    case ToolPageAction::OpenFeed:
        FUZZ_CHECK(url.rfind("rr:", 0) == 0);
        FUZZ_CHECK(command.argument == (url.size() > 5 ? url.substr(5) : std::string()));
        break;
    case ToolPageAction::OpenStreamLink:
        FUZZ_CHECK(url.rfind("link:", 0) == 0);
        FUZZ_CHECK(command.argument.rfind("http://", 0) == 0);
        break;
    case ToolPageAction::OpenInDesktop:
        FUZZ_CHECK(command.argument == url || command.argument.rfind("http://", 0) == 0);
        break;
    case ToolPageAction::Proceed:
        FUZZ_CHECK(command.argument.empty());
        break;
    }
    return 0;
}
