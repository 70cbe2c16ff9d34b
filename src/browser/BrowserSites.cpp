/*
 * Resolves the browser's configurable addresses. Each call reads its setting from the standard
 * user defaults afresh, and nothing is cached. The fallbacks are built from the demo server's
 * address, which is itself read from the environment on every call.
 */
#include "browser/BrowserSites.h"

#include "platform/foundation/UserDefaults.h"

#include <cstdlib>

namespace BrowserSites {

namespace {

platform::UserDefaults& defaults() {
    return platform::UserDefaults::standard();
}

// The demo server's address (scripts/run sets it), else its built-in port.
std::string demoBase() {
    const char* url = std::getenv("CORVANE_DEMO_URL");
    return url && *url ? std::string(url) : std::string("http://127.0.0.1:8931");
}

std::string demoHost() {
    std::string base = demoBase();
    const auto scheme = base.find("://");
    if (scheme != std::string::npos)
        base = base.substr(scheme + 3);
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

// The appended comma flushes the last item, spaces are dropped wherever they stand, and empty
// items are skipped, so " a, ,b," gives ["a", "b"].
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    for (char c : text + ",") {
        if (c == ',') {
            if (!current.empty())
                out.push_back(current);
            current.clear();
        } else if (c != ' ') {
            current += c;
        }
    }
    return out;
}

} // namespace

std::string makerPage() {
    return defaults().stringWithDefault(kMakerPageKey, demoBase() + "/browser/");
}

std::string searchHost() {
    return defaults().stringWithDefault(kSearchHostKey, demoHost());
}

std::vector<std::string> excludedHosts() {
    return splitList(defaults().stringWithDefault(kExcludedHostsKey, "weatherwatch.example,www.weatherwatch.example"));
}

std::string alwaysStreamHost() {
    return defaults().stringWithDefault(kAlwaysStreamHostKey, "audio.towerlisten.example");
}

} // namespace BrowserSites
