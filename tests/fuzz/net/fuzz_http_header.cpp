// An HTTP response arrives in blocks of the sizes the input chooses. Held to a plain
// model of the whole response: the header ends after the first two line feeds with
// only carriage returns between them; the split does not depend on the blocks.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/net/http_header.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "http header fuzz: %s\n", what);
        std::abort();
    }
}

// Bytes of the header in the whole response, or npos when it never ends.
size_t modelHeaderEnd(const std::string& s) {
    int feeds = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n') {
            if (++feeds == 2) return i + 1;
        } else if (s[i] != '\r') {
            feeds = 0;
        }
    }
    return std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    std::string cuts = in.ConsumeBytesAsString(4);
    std::string response = in.ConsumeRemainingBytesAsString();

    korvane::net::HttpHeaderScanner scanner;
    size_t headerBytes = 0, at = 0, cut = 0;
    while (at < response.size()) {
        size_t step = cuts.empty() ? response.size() : static_cast<uint8_t>(cuts[cut++ % 4]) + 1;
        step = std::min(step, response.size() - at);
        size_t taken = scanner.scan(response.data() + at, step);
        check(taken <= step, "header takes more than the block");
        check(taken == step || scanner.complete(), "body before the header ended");
        headerBytes += taken;
        at += step;
    }
    size_t end = modelHeaderEnd(response);
    check(scanner.complete() == (end != std::string::npos), "header end differs from the model");
    if (end != std::string::npos) check(headerBytes == end, "header cut at another byte");

    int status = scanner.status();
    check(status >= 0 && status <= 999, "status out of range");
    if (!scanner.tooLong() && status != 0) {
        check(response.compare(0, 5, "HTTP/") == 0, "status without a status line");
    }
    int64_t length = scanner.contentLength();
    check(length >= -1, "negative content length");
    return 0;
}
