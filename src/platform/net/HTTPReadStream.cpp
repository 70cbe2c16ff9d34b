#include "platform/net/HTTPReadStream.h"

#include "platform/foundation/CurlGlobal.h"

#include "platform/foundation/Log.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

namespace platform::net {

namespace {

// Body bytes held before the transfer is paused. A reader slower than the server then applies
// back-pressure through TCP instead of growing this buffer; curl hands over at most
// CURL_MAX_WRITE_SIZE more than this.
constexpr size_t kBufferHighWater = 64 * 1024;
// Bounds the setting up of the connection (name lookup, TCP, TLS): a host that does not answer
// at all then ends as a time-out after 30 s instead of leaving the listener waiting for
// libcurl's 300 s (or the system's TCP retries). A stop still ends the wait at once. What comes
// after the connection is bounded by the caller's time limits, if it sets any.
constexpr long kConnectTimeoutSeconds = 30;
constexpr long kMaxRedirects = 10;
// Bytes needed to tell an "ICY nnn" status line from other answers without an HTTP status line.
constexpr size_t kIcyStatusPrefixLength = 7;
// Bytes held back before an answer without an HTTP status line is handed out, so that the first
// read of an "ICY 200 OK" answer holds its whole status line, whatever pieces it came in.
constexpr size_t kIcyStatusLineLength = 10;
// A pause this long between two looks at the stream means the reader was busy elsewhere (its
// queue was full, it was paused): the silence before it is not the server's.
constexpr double kReaderAwaySeconds = 2.0;
// A response head longer than this is no stream's (libcurl refuses one of 100 KiB, as a read
// error that would look like a broken connection): it is refused as not an answer.
constexpr size_t kMaxHeadBytes = 64 * 1024;
// The empty line that ends an ICY head, as the last four bytes seen.
constexpr uint32_t kHeadEnd = 0x0D0A0D0A;

using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

bool startsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (text.size() < n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

std::string trim(const std::string& text) {
    const auto notSpace = [](unsigned char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; };
    auto begin = std::find_if(text.begin(), text.end(), notSpace);
    auto end = std::find_if(text.rbegin(), text.rend(), notSpace).base();
    return begin < end ? std::string(begin, end) : std::string();
}

} // namespace

bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

// All members are used on the stream thread only.
struct HTTPReadStream::Impl {
    HTTPRequest request;
    bool autoredirect = false;

    uint32_t eventMask = 0;
    ClientCallback callback = nullptr;
    void* clientInfo = nullptr;
    RunLoop* runLoop = nullptr;

    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    bool opened = false;
    bool closed = false;

    // Time limits (0: none) and what they are measured from.
    double headLimit = 0;
    double silenceLimit = 0;
    Clock::time_point openedAt{};
    Clock::time_point lastArrival{}; // a byte came, or the reader had bytes left to read
    Clock::time_point lastDrive{};
    // The head of the final answer is whole: an HTTP head up to its empty line (a redirect's
    // head does not count), or an ICY head up to its empty line in the body.
    bool headWhole = false;
    uint32_t icyHeadTail = 0; // the last four bytes of an ICY head, while its end is looked for

    // Response head of the latest response (a redirect's head is replaced by the next one).
    bool sawStatusLine = false;
    long statusLineRedirects = 0; // redirects followed when that status line arrived
    int status = 0;
    HeaderFields fields;
    size_t headBytes = 0; // of the latest response's head
    // Whether the answer is known to be HTTP or ICY; no byte is handed out before that.
    bool answerKnown = false;
    bool answerRejected = false;

    std::vector<uint8_t> buffer;
    size_t readPosition = 0;
    bool paused = false;
    // A has-bytes event is due: new bytes came in, or the client read and bytes remain.
    bool bytesEventDue = false;

    bool finished = false;
    CURLcode result = CURLE_OK;
    std::string error;
    StreamFailure failureKind = StreamFailure::None;
    bool finalEventDelivered = false;

    size_t buffered() const { return buffer.size() - readPosition; }
    bool failed() const { return finished && (result != CURLE_OK || answerRejected); }

    void decideAnswer(bool atEnd) {
        if (answerKnown) {
            return;
        }
        if (sawStatusLine) {
            answerKnown = true;
            return;
        }
        // No HTTP status line: curl hands the whole answer over as body. A SHOUTcast-style
        // server starts it with "ICY 200 OK"; keep that answer as body with its status code.
        if (buffered() < kIcyStatusLineLength && !atEnd) {
            return;
        }
        answerKnown = true;
        const std::string prefix(reinterpret_cast<const char*>(buffer.data() + readPosition),
                                 std::min(buffered(), kIcyStatusPrefixLength));
        if (prefix.size() == kIcyStatusPrefixLength && startsWithNoCase(prefix, "ICY ") &&
            std::isdigit(static_cast<unsigned char>(prefix[4])) &&
            std::isdigit(static_cast<unsigned char>(prefix[5])) &&
            std::isdigit(static_cast<unsigned char>(prefix[6]))) {
            status = std::stoi(prefix.substr(4, 3));
            return;
        }
        answerRejected = true;
        failureKind = StreamFailure::NotAnAnswer;
        error = "The server's answer is neither an HTTP nor an ICY response";
        buffer.clear();
        readPosition = 0;
    }

    long redirectsFollowed() const {
        long count = 0;
        return curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &count) == CURLE_OK ? count : 0;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* userData) {
        auto* self = static_cast<Impl*>(userData);
        const size_t length = size * count;
        self->lastArrival = Clock::now();
        if (self->buffered() >= kBufferHighWater) {
            self->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        if (self->readPosition > 0 && self->readPosition * 2 >= self->buffer.size()) {
            self->buffer.erase(self->buffer.begin(),
                               self->buffer.begin() + static_cast<std::ptrdiff_t>(self->readPosition));
            self->readPosition = 0;
        }
        if (!self->answerKnown && self->sawStatusLine &&
            self->redirectsFollowed() > self->statusLineRedirects) {
            // The status line was the redirect's: the final answer has none of its own (an ICY
            // answer), so it must not inherit the redirect's status and fields.
            self->sawStatusLine = false;
            self->status = 0;
            self->fields.clear();
        }
        self->buffer.insert(self->buffer.end(), reinterpret_cast<uint8_t*>(data),
                            reinterpret_cast<uint8_t*>(data) + length);
        if (self->sawStatusLine) {
            self->headWhole = true; // body bytes come only after the whole head
        } else {
            for (size_t i = 0; i < length && !self->headWhole; ++i) {
                self->icyHeadTail = (self->icyHeadTail << 8) | static_cast<uint8_t>(data[i]);
                self->headWhole = self->icyHeadTail == kHeadEnd;
            }
        }
        self->decideAnswer(false);
        if (self->answerRejected) {
            return 0; // ends the transfer with a write error
        }
        self->bytesEventDue = true;
        return length;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* userData) {
        auto* self = static_cast<Impl*>(userData);
        const size_t length = size * count;
        self->lastArrival = Clock::now();
        self->headBytes += length;
        if (self->headBytes > kMaxHeadBytes) {
            self->answerRejected = true;
            self->failureKind = StreamFailure::NotAnAnswer;
            self->error = "The server's answer head is too long";
            return 0; // ends the transfer with a write error
        }
        const std::string line = trim(std::string(data, length));
        if (line.empty()) {
            // The end of a head; an interim answer's (1xx) is followed by the real one.
            self->headWhole = self->sawStatusLine && self->status >= 200;
            return length;
        }
        if (startsWithNoCase(line, "HTTP/")) {
            // A new response (the first, or the one after a redirect or an interim answer).
            self->headWhole = false;
            self->headBytes = length;
            self->sawStatusLine = true;
            self->statusLineRedirects = self->redirectsFollowed();
            self->fields.clear();
            const size_t space = line.find(' ');
            self->status = 0;
            if (space != std::string::npos) {
                self->status = std::atoi(line.c_str() + space + 1);
            }
            return length;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) {
            return length;
        }
        const std::string name = trim(line.substr(0, colon));
        const std::string value = trim(line.substr(colon + 1));
        auto it = self->fields.find(name);
        if (it == self->fields.end()) {
            self->fields.emplace(name, value);
        } else {
            it->second += ", " + value; // repeated fields combine, as HTTP allows
        }
        return length;
    }

    bool configure() {
        bool ok = true;
        auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
        set(curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str()));
        if (request.method != "GET") {
            set(curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str()));
        }
        set(curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                             request.httpVersion == "HTTP/1.0" ? CURL_HTTP_VERSION_1_0
                                                               : CURL_HTTP_VERSION_1_1));
        // Exactly the caller's fields: switch off curl's own Accept and Expect fields.
        bool hasAccept = false;
        bool hasExpect = false;
        for (const auto& [name, value] : request.headerFields) {
            hasAccept = hasAccept || (startsWithNoCase(name, "Accept") && name.size() == 6);
            hasExpect = hasExpect || (startsWithNoCase(name, "Expect") && name.size() == 6);
            const std::string line = value.empty() ? name + ";" : name + ": " + value;
            headerList = curl_slist_append(headerList, line.c_str());
        }
        if (!hasAccept) {
            headerList = curl_slist_append(headerList, "Accept:");
        }
        if (!hasExpect) {
            headerList = curl_slist_append(headerList, "Expect:");
        }
        ok = ok && headerList != nullptr;
        set(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList));
        set(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, autoredirect ? 1L : 0L));
        set(curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects));
        // An "ICY 200 OK" answer has no HTTP status line; curl then passes it on as body.
        set(curl_easy_setopt(easy, CURLOPT_HTTP09_ALLOWED, 1L));
        set(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds));
        set(curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer));
        set(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::onBody));
        set(curl_easy_setopt(easy, CURLOPT_WRITEDATA, this));
        set(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::onHeader));
        set(curl_easy_setopt(easy, CURLOPT_HEADERDATA, this));
        return ok && platform::configureCurlSafety(easy);
    }

    void drive() {
        const Clock::time_point now = Clock::now();
        if (secondsBetween(lastDrive, now) > kReaderAwaySeconds) {
            lastArrival = now;
        }
        lastDrive = now;
        if (paused && buffered() < kBufferHighWater) {
            paused = false;
            // May hand the held-back bytes to onBody at once, which may pause again.
            curl_easy_pause(easy, CURLPAUSE_CONT);
        }
        if (finished) {
            return;
        }
        int running = 0;
        const CURLMcode code = curl_multi_perform(multi, &running);
        if (code != CURLM_OK) {
            finish(CURLE_FAILED_INIT, curl_multi_strerror(code));
            return;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                finish(message->data.result, nullptr);
            }
        }
        checkTimeLimits(Clock::now());
    }

    void checkTimeLimits(Clock::time_point now) {
        if (finished) {
            return;
        }
        if (paused || (answerKnown && buffered() > 0)) {
            lastArrival = now; // the reader has bytes to read: nobody waits for the server
        }
        if (headLimit > 0 && !headWhole && secondsBetween(openedAt, now) > headLimit) {
            giveUp("The server sent no whole answer head in time");
        } else if (silenceLimit > 0 && secondsBetween(lastArrival, now) > silenceLimit) {
            giveUp("The server sent nothing for too long");
        }
    }

    // Ends the transfer as a time-out; the connection is closed with the stream.
    void giveUp(const char* text) {
        finished = true;
        result = CURLE_OPERATION_TIMEDOUT;
        error = text;
        failureKind = StreamFailure::NoAnswer;
    }

    void finish(CURLcode code, const char* text) {
        finished = true;
        if (sawStatusLine || buffered() > 0) {
            decideAnswer(true);
        }
        if (answerRejected) {
            return; // keeps its own description
        }
        result = code;
        if (code != CURLE_OK) {
            error =
                text != nullptr ? text : (errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code));
            failureKind = failureOf(code);
        }
    }

    static StreamFailure failureOf(CURLcode code) {
        switch (code) {
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return StreamFailure::TLSVerification;
        case CURLE_TOO_MANY_REDIRECTS:
            return StreamFailure::TooManyRedirects;
        case CURLE_UNSUPPORTED_PROTOCOL:
            // The stream's own address is always http or https (createForRequest), so only a
            // redirect can lead to a scheme the stream refuses.
            return StreamFailure::RefusedRedirect;
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
            return StreamFailure::CouldNotConnect;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return StreamFailure::HostNotFound;
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_GOT_NOTHING: // closed without a byte of answer
            return StreamFailure::NoAnswer;
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
            return StreamFailure::ConnectionLost;
        case CURLE_WEIRD_SERVER_REPLY:
            return StreamFailure::NotAnAnswer;
        default:
            return StreamFailure::Network;
        }
    }

    void release() {
        if (multi != nullptr && easy != nullptr) {
            curl_multi_remove_handle(multi, easy);
        }
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
            easy = nullptr;
        }
        if (multi != nullptr) {
            curl_multi_cleanup(multi);
            multi = nullptr;
        }
        if (headerList != nullptr) {
            curl_slist_free_all(headerList);
            headerList = nullptr;
        }
    }
};

std::unique_ptr<HTTPReadStream> HTTPReadStream::createForRequest(const HTTPRequest& request) {
    if (!startsWithNoCase(request.url, "http://") && !startsWithNoCase(request.url, "https://")) {
        return nullptr;
    }
    platform::ensureCurlGlobalInit();
    auto impl = std::make_unique<Impl>();
    impl->request = request;
    std::unique_ptr<HTTPReadStream> stream(new HTTPReadStream(std::move(impl)));
    return stream;
}

HTTPReadStream::HTTPReadStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HTTPReadStream::~HTTPReadStream() {
    close();
}

bool HTTPReadStream::setShouldAutoredirect(bool follow) {
    if (impl_->opened) {
        return false;
    }
    impl_->autoredirect = follow;
    return true;
}

bool HTTPReadStream::setTLSNegotiated() {
    // The address decides whether TLS is used; verification is always on, so there is
    // nothing to relax or tighten here.
    return !impl_->opened;
}

bool HTTPReadStream::setTimeLimits(double headSeconds, double silenceSeconds) {
    if (impl_->opened) {
        return false;
    }
    impl_->headLimit = std::max(0.0, headSeconds);
    impl_->silenceLimit = std::max(0.0, silenceSeconds);
    return true;
}

bool HTTPReadStream::setClient(uint32_t eventMask, ClientCallback callback, void* clientInfo) {
    impl_->eventMask = callback != nullptr ? eventMask : 0;
    impl_->callback = callback;
    impl_->clientInfo = clientInfo;
    return true;
}

void HTTPReadStream::scheduleWithRunLoop(RunLoop& runLoop) {
    if (impl_->runLoop != nullptr && impl_->runLoop != &runLoop) {
        impl_->runLoop->removeSource(this);
    }
    impl_->runLoop = &runLoop;
    runLoop.addSource(this);
}

void HTTPReadStream::unscheduleFromRunLoop(RunLoop& runLoop) {
    runLoop.removeSource(this);
    if (impl_->runLoop == &runLoop) {
        impl_->runLoop = nullptr;
    }
}

bool HTTPReadStream::open() {
    Impl& s = *impl_;
    if (s.opened || s.closed) {
        return false;
    }
    s.easy = curl_easy_init();
    s.multi = curl_multi_init();
    if (s.easy == nullptr || s.multi == nullptr || !s.configure() ||
        curl_multi_add_handle(s.multi, s.easy) != CURLM_OK) {
        s.error = "Could not set up the request";
        s.release();
        return false;
    }
    s.opened = true;
    s.openedAt = Clock::now();
    s.lastArrival = s.openedAt;
    s.lastDrive = s.openedAt;
    return true;
}

bool HTTPReadStream::hasBytesAvailable() const {
    return impl_->opened && !impl_->closed && impl_->answerKnown && impl_->buffered() > 0;
}

long HTTPReadStream::read(uint8_t* buffer, long maxLength) {
    Impl& s = *impl_;
    if (!s.opened || s.closed || buffer == nullptr || maxLength < 0) {
        return -1;
    }
    if (!s.answerKnown || s.buffered() == 0) {
        return s.failed() ? -1 : 0;
    }
    const size_t count = std::min(s.buffered(), static_cast<size_t>(maxLength));
    std::memcpy(buffer, s.buffer.data() + s.readPosition, count);
    s.readPosition += count;
    if (s.readPosition == s.buffer.size()) {
        s.buffer.clear();
        s.readPosition = 0;
    }
    s.bytesEventDue = s.buffered() > 0;
    return static_cast<long>(count);
}

void HTTPReadStream::close() {
    Impl& s = *impl_;
    if (s.runLoop != nullptr) {
        s.runLoop->removeSource(this);
        s.runLoop = nullptr;
    }
    if (s.closed) {
        return;
    }
    s.closed = true;
    s.release();
    s.buffer.clear();
    s.buffer.shrink_to_fit();
    s.readPosition = 0;
}

int HTTPReadStream::statusCode() const {
    return impl_->answerKnown || impl_->sawStatusLine ? impl_->status : 0;
}

HeaderFields HTTPReadStream::allHeaderFields() const {
    return impl_->fields;
}

std::optional<std::string> HTTPReadStream::headerField(const std::string& name) const {
    auto it = impl_->fields.find(name);
    if (it == impl_->fields.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::string HTTPReadStream::errorDescription() const {
    return impl_->error;
}

StreamFailure HTTPReadStream::failure() const {
    return impl_->failed() ? impl_->failureKind : StreamFailure::None;
}

bool HTTPReadStream::perform(double /*waitHint*/) {
    Impl& s = *impl_;
    if (!s.opened || s.closed || s.finalEventDelivered) {
        return false;
    }
    s.drive();
    if (s.callback == nullptr) {
        return false;
    }
    // The callback may close or destroy this stream: touch nothing after calling it.
    if (s.answerKnown && s.buffered() > 0) {
        if (s.bytesEventDue && (s.eventMask & kEventHasBytesAvailable) != 0) {
            s.bytesEventDue = false;
            s.callback(this, kEventHasBytesAvailable, s.clientInfo);
            return true;
        }
        return false;
    }
    if (s.finished) {
        s.finalEventDelivered = true;
        const uint32_t event = s.failed() ? kEventErrorOccurred : kEventEndEncountered;
        if ((s.eventMask & event) != 0) {
            s.callback(this, event, s.clientInfo);
            return true;
        }
    }
    return false;
}

void HTTPReadStream::wait(double seconds) {
    if (seconds <= 0.0) {
        return;
    }
    Impl& s = *impl_;
    const int ms = static_cast<int>(std::ceil(seconds * 1000.0));
    if (s.opened && !s.closed && !s.finished && s.multi != nullptr) {
        if (curl_multi_poll(s.multi, nullptr, 0, ms, nullptr) == CURLM_OK) {
            return;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace platform::net
