#pragma once
// Running a script in a page from a test, and waiting for QtWebEngine.
//
// A page's answer arrives on a later turn of the main loop, maybe long after the test stopped
// waiting for it: the callback therefore writes into state it owns (shared with the waiting
// test), never into the test's own stack frame, which may be gone by then.
//
// On a machine whose CPUs are starved, a load that needs a new page process can stall for
// minutes. Tests wait for pages up to kPageWait and report a wait that ran out as a stall, not
// as a wrong answer.
#include "platform/foundation/MainQueue.h"
#include "platform/ui/webview/WebView.h"

#include <memory>
#include <optional>
#include <string>

namespace testsupport {

// Long enough for a page process to start on a starved machine; short enough to end inside the
// test program's own time limit.
constexpr double kPageWait = 120.0;

// What evaluate() answers when the page never answered.
inline const std::string kPageStalled = "(no answer: the page stalled)";

// The script's result as text, or kPageStalled.
inline std::string evaluate(platform::ui::WebView& view, const std::string& script, double wait = kPageWait) {
    auto answer = std::make_shared<std::optional<std::string>>();
    view.evaluateJavaScript(script, [answer](const std::string& result) { *answer = result; });
    platform::runMainLoopUntil([answer] { return answer->has_value(); }, wait);
    return answer->value_or(kPageStalled);
}

} // namespace testsupport
