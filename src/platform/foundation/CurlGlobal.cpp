#include "platform/foundation/CurlGlobal.h"

#include <csignal>
#include <curl/curl.h>
#include <mutex>

namespace platform {

void ensureCurlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::signal(SIGPIPE, SIG_IGN);
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

} // namespace platform
