#include "runtime/net/http_download.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/core/numeric_convert.h"
#include "runtime/files/file_replacement.h"
#include "runtime/net/http_header.h"
#include "runtime/net/nl.h"

namespace korvane {

namespace {

constexpr NLint kSilenceLimitMs = 30000;
constexpr NLint kBlockSize = 4095;
constexpr int64_t kDefaultBodyLimit = int64_t{256} << 20;

// The most body bytes a download takes (SETDOWNLOADLIMIT).
int64_t bodyLimit = kDefaultBodyLimit;

// Host names and paths go into the request line and header as they are: a control
// byte, space or line break in them could change the request.
bool safeInRequest(const RString& text) {
    for (int32_t i = 0; i < text.length(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c <= ' ' || c == 0x7f) return false;
    }
    return true;
}

// Reads the response into body; true when the server closed a complete 2xx response.
// A body the disk does not take, or one longer than the limit, ends it at once.
bool receiveResponse(NLsocket socket, files::FileReplacement& body) {
    NLint group = nlGroupCreate();
    if (group == NL_INVALID) return false;
    nlGroupAddSocket(group, socket);
    net::HttpHeaderScanner header;
    int64_t bodyBytes = 0;
    char block[kBlockSize];
    NLint got = 0;
    for (;;) {
        NLsocket ready;
        if (nlPollGroup(group, NL_READ_STATUS, &ready, 1, kSilenceLimitMs) != 1) break;
        got = nlRead(socket, block, kBlockSize);
        if (got < 0) break;
        size_t size = static_cast<size_t>(got);
        size_t headerPart = header.scan(block, size);
        if (header.tooLong()) break;
        const int64_t bodyPart = static_cast<int64_t>(size - headerPart);
        if (bodyPart > bodyLimit - bodyBytes) break;
        if (!body.write(block + headerPart, size - headerPart)) break;
        bodyBytes += bodyPart;
    }
    bool closed = got < 0 && nlGetError() == NL_MESSAGE_END;
    nlGroupDestroy(group);
    if (!closed || !header.complete() || header.tooLong()) return false;
    if (header.status() < 200 || header.status() > 299) return false;
    int64_t expected = header.contentLength();
    return expected < 0 || expected == bodyBytes;
}

bool download(const RString& host, const RString& path, double port, const RString& file) {
    NLaddress address;
    if (!nlGetAddrFromName(host.c_text(), &address)) return false;
    nlSetAddrPort(&address, static_cast<NLushort>(toInt32(port)));
    NLsocket socket = nlOpen(0, NL_TCP);
    if (socket == NL_INVALID) return false;
    bool ok = false;
    if (nlConnect(socket, &address)) {
        // The body goes to a new file beside the target, which takes its place
        // only when the response is complete: a failed download never destroys
        // the file that was there.
        files::FileReplacement body(file.c_text());
        if (!body.open()) {
            std::printf("can't write to file: %s\n", file.c_text());
        } else {
            std::string request = std::string("GET ") + path.c_text() +
                                  " HTTP/1.0\r\nHost:" + host.c_text() +
                                  "\r\nAccept: */*\r\nUser-Agent: Korvane game\r\n\r\n";
            NLint size = static_cast<NLint>(request.size());
            ok = nlWrite(socket, request.data(), size) == size && receiveResponse(socket, body) &&
                 body.commit();
            if (body.failed()) std::printf("can't write to file: %s\n", file.c_text());
        }
    }
    nlClose(socket);
    return ok;
}

}  // namespace

double SETDOWNLOADLIMIT(double bytes) {
    const double previous = static_cast<double>(bodyLimit);
    if (!(bytes >= 1)) {
        bodyLimit = kDefaultBodyLimit;
    } else if (bytes >= 9223372036854775807.0) {
        bodyLimit = INT64_MAX;
    } else {
        bodyLimit = static_cast<int64_t>(bytes);
    }
    return previous;
}

double HTTPDOWNLOAD(const RString& host, const RString& path, double port, const RString& file) {
    if (host.length() == 0 || !safeInRequest(host) || !safeInRequest(path)) return 0;
    if (!nlInit()) return 0;
    nlSelectNetwork(NL_IP);
    nlEnable(NL_SOCKET_STATS);
    nlEnable(NL_BLOCKING_IO);
    bool ok = download(host, path, port, file);
    // Sessions never block: the mode ends with the download.
    nlDisable(NL_BLOCKING_IO);
    nlShutdown();
    return ok ? 1 : 0;
}

}  // namespace korvane
