#include "platform/foundation/CurlGlobal.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <csignal>
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

namespace platform {

namespace {

bool readFile(const std::string& path, std::string& contents) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream out;
    out << in.rdbuf();
    contents = out.str();
    return !in.bad();
}

// The trust store: the system's bundle plus the extra CA file the user named, if any.
bool configureTrust(CURL* easy) {
    const std::string extraFile =
        UserDefaults::standard().stringWithDefault("extraCAFile", "", "CORVANE_EXTRA_CA_FILE");
    if (extraFile.empty())
        return true;
    std::string extra;
    if (!readFile(extraFile, extra)) {
        log("Could not read the extra CA file %s; using the system's trust store only", extraFile.c_str());
        return true;
    }
    std::string bundle;
    char* systemBundle = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &systemBundle) == CURLE_OK && systemBundle != nullptr) {
        if (!readFile(systemBundle, bundle))
            bundle.clear();
    }
    bundle += "\n";
    bundle += extra;
    curl_blob blob{};
    blob.data = bundle.data();
    blob.len = bundle.size();
    blob.flags = CURL_BLOB_COPY;
    return curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob) == CURLE_OK;
}

} // namespace

void ensureCurlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::signal(SIGPIPE, SIG_IGN);
        // OpenSSL's first initialisation decides whether it frees its process-wide state at
        // exit. That clean-up frees every thread's thread-exit handlers without a lock, so a
        // worker thread still ending while the main thread runs exit() reads freed memory. We
        // start OpenSSL ourselves, before libcurl does, without that clean-up: the process's
        // end gives the memory back anyway.
        OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr);
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

} // namespace platform

namespace platform {

bool configureCurlSafety(void* handle) {
    CURL* easy = static_cast<CURL*>(handle);
    bool ok = true;
    auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
    set(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
    return ok && configureTrust(easy);
}

} // namespace platform
