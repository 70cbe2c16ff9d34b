#pragma once
// What the URL-loading module does with the body bytes libcurl hands over (already decoded from
// any content encoding), apart from libcurl itself: it splits an "ICY 200 OK" head off the first
// bytes when the request accepts such answers, and it keeps the body within the request's size
// limit. Internal to the foundation library (CurlTransfer drives it); pure, so that it can be
// fed bytes cut at any place, as a fuzzer does.
//
// Threads: one instance per transfer, used by one thread at a time.
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform::detail {

class BodyReader {
public:
    struct Output {
        // An ICY head was read: its status (0 when the status line holds no number) and fields.
        // Called at most once, before any body bytes.
        std::function<void(long status, std::vector<std::pair<std::string, std::string>> fields)> icyHead;
        // The next body bytes, in order (possibly none, when an ICY head ended the data so far).
        // Never called with bytes past the limit.
        std::function<void(const char* bytes, size_t length)> body;
    };

    // Longest ICY head read before the bytes are taken as a plain body after all.
    static constexpr size_t kMaxICYHead = 16 * 1024;

    // acceptsICY: an answer that starts "ICY " may be an ICY head. limit: the most body bytes
    // handed on (0: no limit).
    BodyReader(bool acceptsICY, size_t limit, Output output);

    // Bytes of the body as received. httpHead: the answer had an HTTP status line or header
    // fields, so it cannot be an ICY answer. False once the body has gone past the limit: nothing
    // more is handed on, and the transfer is to end.
    bool append(const char* bytes, size_t length, bool httpHead);
    // The answer ended: hands on what was held back as a possible head. False when that goes
    // past the limit.
    bool finish();

    bool tooLarge() const { return tooLarge_; }
    size_t delivered() const { return delivered_; }

private:
    bool deliver(const char* bytes, size_t length);
    bool onICYBytes(const char* bytes, size_t length);
    void parseICYHead(const std::string& head);

    bool acceptsICY_;
    size_t limit_;
    Output output_;
    bool decided_ = false;  // known to be a plain body, or the ICY head has been read
    std::string pending_;   // the start of the body, held while it may be an ICY head
    size_t delivered_ = 0;
    bool tooLarge_ = false;
};

} // namespace platform::detail
