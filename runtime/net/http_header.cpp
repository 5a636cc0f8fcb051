/*
 * Finds where an HTTP response header ends while its blocks arrive, keeps a copy of it, and reads
 * the status code and body length from that copy. The caller feeds the blocks to scan in order and
 * takes the bytes past the returned count as body. The two readers look at whatever has been kept
 * so far, so their answers count only once the header is complete and not too long.
 */
#include "runtime/net/http_header.h"

#include <cctype>
#include <cstring>

namespace korvane::net {

size_t HttpHeaderScanner::scan(const char* bytes, size_t size) {
    if (complete_) return 0;
    size_t i = 0;
    while (i < size && !complete_) {
        char c = bytes[i++];
        if (c == '\n') {
            if (++lineFeeds_ == 2) complete_ = true;
        } else if (c != '\r') {
            lineFeeds_ = 0;
        }
    }
    // A block that would pass the limit is left out whole, and so is the rest of the header, but
    // the search for its end goes on.
    if (!tooLong_) {
        if (header_.size() + i > kMaxHeader) {
            tooLong_ = true;
        } else {
            header_.append(bytes, i);
        }
    }
    return i;
}

int HttpHeaderScanner::status() const {
    // "HTTP/" version, spaces, three digits.
    if (header_.compare(0, 5, "HTTP/") != 0) return 0;
    size_t at = header_.find(' ');
    if (at == std::string::npos) return 0;
    while (at < header_.size() && header_[at] == ' ') ++at;
    if (at + 3 > header_.size()) return 0;
    int code = 0;
    for (size_t k = at; k < at + 3; ++k) {
        if (!std::isdigit(static_cast<unsigned char>(header_[k]))) return 0;
        code = code * 10 + (header_[k] - '0');
    }
    // A fourth digit spoils the code: 2000 gives 0, not 200.
    if (at + 3 < header_.size() && std::isdigit(static_cast<unsigned char>(header_[at + 3]))) {
        return 0;
    }
    return code;
}

int64_t HttpHeaderScanner::contentLength() const {
    static const char kName[] = "content-length:";
    const size_t nameLength = sizeof kName - 1;
    size_t lineStart = 0;
    while (lineStart < header_.size()) {
        size_t lineEnd = header_.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = header_.size();
        bool named = lineEnd - lineStart >= nameLength;
        for (size_t k = 0; named && k < nameLength; ++k) {
            named = std::tolower(static_cast<unsigned char>(header_[lineStart + k])) == kName[k];
        }
        if (named) {
            size_t at = lineStart + nameLength;
            while (at < lineEnd && (header_[at] == ' ' || header_[at] == '\t')) ++at;
            int64_t value = 0;
            size_t digits = 0;
            while (at < lineEnd && std::isdigit(static_cast<unsigned char>(header_[at]))) {
                // Leaves room for one more digit: 922337203685477579 times 10 plus 9 still fits in
                // int64_t.
                if (value > (INT64_MAX - 9) / 10) return -1;
                value = value * 10 + (header_[at++] - '0');
                ++digits;
            }
            while (at < lineEnd &&
                   (header_[at] == ' ' || header_[at] == '\t' || header_[at] == '\r')) {
                ++at;
            }
            // Other text after the number refuses it: "12, 12" stops at the comma and gives -1.
            // The first matching line decides.
            return digits > 0 && at == lineEnd ? value : -1;
        }
        lineStart = lineEnd + 1;
    }
    return -1;
}

}  // namespace korvane::net
