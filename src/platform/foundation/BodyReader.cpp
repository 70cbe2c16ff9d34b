/*
 * Passes body bytes on while counting them against the limit. For requests that accept ICY
 * answers, it first holds back the start of the body in pending_ until it knows whether it opens
 * with an ICY head. That is known once the bytes differ from "ICY ", a blank line ends a head, or
 * kMaxICYHead is passed; then decided_ is set and later bytes go straight to deliver(). finish()
 * hands on whatever is still held when the answer ends.
 */
#include "platform/foundation/BodyReader.h"

#include <algorithm>
#include <cstdlib>

namespace platform::detail {

namespace {

std::string trimmed(const std::string& s) {
    const size_t begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    const size_t end = s.find_last_not_of(" \t\r\n");
    return s.substr(begin, end - begin + 1);
}

} // namespace

BodyReader::BodyReader(bool acceptsICY, size_t limit, Output output)
    : acceptsICY_(acceptsICY), limit_(limit), output_(std::move(output)) {}

bool BodyReader::deliver(const char* bytes, size_t length) {
    if (tooLarge_)
        return false;
    // Written so that it cannot overflow. With a limit of 100 and 90 delivered, a chunk of 11
    // passes the limit and one of 10 does not. Once tooLarge_ is set, every later call fails.
    if (limit_ > 0 && length > limit_ - std::min(delivered_, limit_)) {
        tooLarge_ = true;
        return false;
    }
    delivered_ += length;
    if (output_.body)
        output_.body(bytes, length);
    return true;
}

bool BodyReader::append(const char* bytes, size_t length, bool httpHead) {
    if (tooLarge_)
        return false;
    // An HTTP head that was seen, or a request that does not accept ICY, decides the matter on the
    // first bytes.
    if (!decided_ && acceptsICY_ && !httpHead)
        return onICYBytes(bytes, length);
    decided_ = true;
    return deliver(bytes, length);
}

bool BodyReader::finish() {
    if (pending_.empty())
        return !tooLarge_;
    // The answer ended inside what looked like an ICY head: hand over what came.
    decided_ = true;
    // Cleared after the move because a moved-from string is left in an unspecified state.
    const std::string rest = std::move(pending_);
    pending_.clear();
    return deliver(rest.data(), rest.size());
}

// The status is the number after the first space of the first line, so "ICY 200 OK" gives 200.
// Later lines with a colon become trimmed fields, and other lines are skipped.
void BodyReader::parseICYHead(const std::string& head) {
    long status = 0;
    std::vector<std::pair<std::string, std::string>> fields;
    size_t start = 0;
    bool first = true;
    while (start < head.size()) {
        size_t end = head.find('\n', start);
        if (end == std::string::npos)
            end = head.size();
        const std::string line = trimmed(head.substr(start, end - start));
        start = end + 1;
        if (first) {
            first = false;
            const size_t space = line.find(' ');
            status = space == std::string::npos ? 0 : std::strtol(line.c_str() + space + 1, nullptr, 10);
            continue;
        }
        const size_t colon = line.find(':');
        if (colon != std::string::npos)
            fields.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    }
    if (output_.icyHead)
        output_.icyHead(status, std::move(fields));
}

bool BodyReader::onICYBytes(const char* bytes, size_t length) {
    pending_.append(bytes, length);
    static const std::string kICY = "ICY ";
    const std::string& p = pending_;
    const size_t compared = std::min(p.size(), kICY.size());
    // Compares only as many bytes as have arrived, so "IC" still matches and the bytes are held.
    if (p.compare(0, compared, kICY, 0, compared) != 0) {
        decided_ = true; // not an ICY answer: a genuine body
    } else if (p.size() >= kICY.size()) {
        size_t end = p.find("\r\n\r\n");
        size_t skip = 4;
        // The earlier of "\r\n\r\n" and "\n\n" ends the head; skip drops the bytes of that blank
        // line.
        if (const size_t lf = p.find("\n\n"); lf != std::string::npos && (end == std::string::npos || lf < end)) {
            end = lf;
            skip = 2;
        }
        // A head that ends beyond kMaxICYHead is not taken as a head.
        if (end != std::string::npos && end <= kMaxICYHead) {
            decided_ = true;
            parseICYHead(p.substr(0, end));
            const std::string rest = p.substr(end + skip);
            pending_.clear();
            // Called even when no bytes follow the head, so the body callback runs once the head
            // is read.
            return deliver(rest.data(), rest.size());
        }
        if (p.size() > kMaxICYHead)
            decided_ = true; // no head after all
    }
    if (decided_) {
        const std::string all = std::move(pending_);
        pending_.clear();
        return deliver(all.data(), all.size());
    }
    return true;
}

} // namespace platform::detail
