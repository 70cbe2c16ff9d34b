/*
 * Runs one URL load with libcurl on the calling thread and reports it through callbacks. run()
 * sets up an easy handle with the safety settings, timeouts and headers, plus three callbacks that
 * share a RunContext. It then drives the handle through the multi handle until curl reports it
 * done or cancel() is seen. onHeader rebuilds the current response head and reports redirects.
 * onBody passes bytes through a BodyReader that splits off ICY heads and enforces the size limit.
 * The response is announced before the first body bytes, or at the end when there are none. The
 * outcome becomes a Result with a readable error text.
 */
#include "platform/foundation/CurlTransfer.h"

#include "platform/foundation/BodyReader.h"
#include "platform/foundation/CurlGlobal.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace platform::detail {

const char* const defaultUserAgent = "Corvane/0.1 (Linux)";
const char* const kNoAnswer = "The server did not answer.";

namespace {

// Case-insensitive ASCII comparison, used to find a caller's own User-Agent field.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string trimmed(const std::string& s) {
    size_t begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    size_t end = s.find_last_not_of(" \t\r\n");
    return s.substr(begin, end - begin + 1);
}

// State that curl's callbacks share during one run().
struct RunContext {
    CURL* easy = nullptr;
    const CurlTransfer::Callbacks* callbacks = nullptr;
    const std::atomic<bool>* cancelled = nullptr;
    URLResponse current;       // the head being read or last read
    bool headComplete = false; // the current head has ended (empty line seen)
    bool responseDelivered = false;
    // "ICY 200 OK" answers (curl hands them over whole as a body, HTTP/0.9) and the size limit.
    BodyReader* reader = nullptr;

    // A code of 0 from curl leaves the stored status alone, which may have come from an ICY head.
    void fillStatusAndURL() {
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        if (code > 0)
            current.statusCode = code;
        char* url = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url)
            current.url = url;
    }

    // Runs at most once per load, whichever comes first: the first body bytes or the end.
    void deliverResponse() {
        if (responseDelivered)
            return;
        responseDelivered = true;
        fillStatusAndURL();
        if (callbacks->didReceiveResponse)
            callbacks->didReceiveResponse(current);
    }
};

size_t onHeader(char* buffer, size_t size, size_t count, void* userdata) {
    auto* ctx = static_cast<RunContext*>(userdata);
    const size_t length = size * count;
    std::string line(buffer, length);
    // A line starting "HTTP/" opens a new head, so the fields of the previous head are dropped.
    if (line.rfind("HTTP/", 0) == 0) {
        // A new head begins: a redirect is being followed, or an interim answer preceded this one.
        URLResponse previous = ctx->current;
        // A 3xx head that has ended means curl is following a Location. An interim head, or one
        // still being read, is not reported as a redirect.
        bool redirected = ctx->headComplete && previous.statusCode >= 300 && previous.statusCode < 400;
        ctx->current = URLResponse{};
        ctx->headComplete = false;
        size_t space = line.find(' ');
        if (space != std::string::npos)
            ctx->current.statusCode = std::strtol(line.c_str() + space + 1, nullptr, 10);
        if (redirected && ctx->callbacks->willRedirect) {
            char* url = nullptr;
            curl_easy_getinfo(ctx->easy, CURLINFO_EFFECTIVE_URL, &url);
            ctx->callbacks->willRedirect(url ? url : "", previous);
        }
        return length;
    }
    std::string content = trimmed(line);
    // The blank line that ends a head.
    if (content.empty()) {
        ctx->headComplete = true;
        return length;
    }
    size_t colon = content.find(':');
    // Header lines without a colon are dropped.
    if (colon != std::string::npos)
        ctx->current.headerFields.emplace_back(trimmed(content.substr(0, colon)),
                                               trimmed(content.substr(colon + 1)));
    return length;
}

size_t onBody(char* buffer, size_t size, size_t count, void* userdata) {
    auto* ctx = static_cast<RunContext*>(userdata);
    // Checked on every chunk, so a cancel stops the body within one callback.
    if (ctx->cancelled->load())
        return 0; // curl ends the transfer with a write error
    // Only an answer without an HTTP status line (no head seen) can be an ICY one. Past the
    // limit curl ends the transfer with a write error; curl hands over decoded bytes, so a
    // compressed answer is stopped at its unpacked size.
    const bool httpHead = ctx->current.statusCode != 0 || !ctx->current.headerFields.empty();
    // A false from append, meaning the limit was passed, returns 0. run() then checks tooLarge()
    // before it looks at curl's code.
    return ctx->reader->append(buffer, size * count, httpHead) ? size * count : 0;
}

int onProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* ctx = static_cast<RunContext*>(userdata);
    // A nonzero return makes curl abort the transfer with CURLE_ABORTED_BY_CALLBACK.
    return ctx->cancelled->load() ? 1 : 0;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

CurlTransfer::CurlTransfer(URLRequest request, Timeout timeout)
    : request_(std::move(request)), timeout_(timeout) {
    ensureCurlGlobalInit();
    // May be null; run() checks it and fails with a readable text.
    multi_ = curl_multi_init();
}

CurlTransfer::~CurlTransfer() {
    if (multi_)
        curl_multi_cleanup(multi_);
}

// The wakeup ends the poll in run() early, so a cancel is seen without waiting out the poll
// timeout.
void CurlTransfer::cancel() {
    cancelled_.store(true);
    if (multi_)
        curl_multi_wakeup(multi_); // documented as callable from any thread
}

CurlTransfer::Result CurlTransfer::run(const Callbacks& callbacks) {
    Result result;
    // Returns a copy of result with the error set, so each early exit is a single return.
    auto fail = [&](std::string text) {
        result.ok = false;
        result.error = std::move(text);
        return result;
    };
    if (cancelled_.load()) {
        result.cancelled = true;
        return fail("The load was cancelled.");
    }
    if (!multi_)
        return fail("The network library could not be started.");
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy)
        return fail("The network library could not be started.");

    RunContext ctx;
    ctx.easy = easy.get();
    ctx.callbacks = &callbacks;
    ctx.cancelled = &cancelled_;
    BodyReader::Output output;
    // An ICY head takes the place of the HTTP head and counts as complete.
    output.icyHead = [&ctx](long status, std::vector<std::pair<std::string, std::string>> fields) {
        ctx.current.statusCode = status;
        ctx.current.headerFields = std::move(fields);
        ctx.headComplete = true;
    };
    // Announces the response before the first data. A zero-length call, made after an ICY head
    // with no bytes yet, only announces.
    output.body = [&ctx](const char* bytes, size_t length) {
        ctx.deliverResponse();
        if (length && ctx.callbacks->didReceiveData)
            ctx.callbacks->didReceiveData(bytes, length);
    };
    // ctx, reader and errorBuffer live on this stack frame, which outlasts every callback curl
    // makes.
    BodyReader reader(request_.acceptsICYResponse, request_.maximumBodyLength, std::move(output));
    ctx.reader = &reader;

    char errorBuffer[CURL_ERROR_SIZE] = {0};
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, request_.url.c_str());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
    configureCurlSafety(e); // web addresses only, TLS always verified
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 16L);
    // An empty string asks for every encoding curl can decode.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, ""); // whatever curl can decode
    if (request_.acceptsICYResponse)
        curl_easy_setopt(e, CURLOPT_HTTP09_ALLOWED, 1L);
    // HEAD is sent with no body expected; any method other than GET is sent as a custom request.
    if (request_.httpMethod == "HEAD")
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    else if (request_.httpMethod != "GET")
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request_.httpMethod.c_str());

    // Seconds become milliseconds, with at least 1: 0.0004 s gives 1 ms and 30 s gives 30000 ms.
    const long timeoutMs = std::max(1L, std::lround(request_.timeoutInterval * 1000.0));
    if (timeout_ == Timeout::WholeLoad) {
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeoutMs);
    } else {
        // Otherwise only connecting is limited by the full timeout. After that, the load ends when
        // under 1 byte per second arrives for timeoutInterval seconds, with a minimum of 1.
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, std::lround(request_.timeoutInterval)));
    }

    std::unique_ptr<curl_slist, ListDeleter> headers;
    bool hasUserAgent = false;
    for (const auto& [field, value] : request_.headerFields) {
        if (equalsIgnoringCase(field, "User-Agent"))
            hasUserAgent = true;
        // An empty value is written "Name;", which curl sends as an empty header; "Name:" would
        // make curl remove the header instead.
        std::string line = value.empty() ? field + ";" : field + ": " + value;
        // Appending returns the list's head, which is the same pointer once the list exists.
        // Releasing before reset keeps the unique_ptr from freeing the list that grown still
        // starts.
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (!grown)
            return fail("Out of memory.");
        (void)headers.release();
        headers.reset(grown);
    }
    // The default agent is used only when the caller gave none.
    if (!hasUserAgent)
        curl_easy_setopt(e, CURLOPT_USERAGENT, defaultUserAgent);
    if (headers)
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());

    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &ctx);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &ctx);
    // Progress must be on for the cancel check in onProgress to run.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &ctx);

    if (curl_multi_add_handle(multi_, e) != CURLM_OK)
        return fail("The network library could not start the load.");

    CURLcode code = CURLE_OK;
    bool finished = false;
    // Each round performs, collects done messages and checks for a cancel, then polls for up to 1
    // s.
    while (!finished) {
        int running = 0;
        CURLMcode mc = curl_multi_perform(multi_, &running);
        if (mc != CURLM_OK) {
            curl_multi_remove_handle(multi_, e);
            return fail(std::string("The network library failed: ") + curl_multi_strerror(mc));
        }
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
            // Only this handle's done message ends the loop.
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == e) {
                code = msg->data.result;
                finished = true;
            }
        }
        if (finished)
            break;
        if (cancelled_.load()) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
    // Removed from the multi handle before easy is cleaned up at the end of this scope.
    curl_multi_remove_handle(multi_, e);

    // Cancel and the size limit are checked before curl's code, because curl reports both as a
    // write error or an abort.
    if (cancelled_.load()) {
        result.cancelled = true;
        return fail("The load was cancelled.");
    }
    if (reader.tooLarge()) {
        result.tooLarge = true;
        return fail("The answer is larger than the " + std::to_string(request_.maximumBodyLength) +
                    " bytes this load takes.");
    }
    if (code == CURLE_OPERATION_TIMEDOUT) {
        result.timedOut = true;
        return fail(kNoAnswer);
    }
    if (code != CURLE_OK) {
        switch (code) {
        case CURLE_COULDNT_CONNECT:
            return fail("Could not connect to the server.");
        case CURLE_COULDNT_RESOLVE_HOST:
            return fail("The server was not found.");
        case CURLE_GOT_NOTHING:
            return fail("The server closed the connection without an answer.");
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
            return fail("The connection was lost before the whole answer arrived.");
        default:
            break;
        }
        // Any other code: curl's text, plus the detail from the error buffer when there is one.
        std::string text = curl_easy_strerror(code);
        if (errorBuffer[0])
            text += std::string(": ") + errorBuffer;
        return fail(text);
    }
    // Runs only after a successful transfer, and flushes bytes still held as a possible ICY head.
    if (!reader.finish()) {
        result.tooLarge = true;
        return fail("The answer is larger than the " + std::to_string(request_.maximumBodyLength) +
                    " bytes this load takes.");
    }
    ctx.deliverResponse(); // an answer without body bytes still has a head
    result.ok = true;
    result.response = ctx.current;
    return result;
}

} // namespace platform::detail
