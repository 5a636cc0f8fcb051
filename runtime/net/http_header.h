// The response header of an HTTP download, read as its bytes arrive. The header
// ends at two line feeds with nothing but carriage returns between them; the count
// of line feeds runs on across blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane::net {

class HttpHeaderScanner {
  public:
    // Headers longer than this are not taken.
    static constexpr size_t kMaxHeader = 65536;

    // Takes the next block. Gives how many of its bytes belong to the header; the
    // rest is body. Once the header is complete every byte is body.
    size_t scan(const char* bytes, size_t size);

    bool complete() const { return complete_; }
    // The header grew past kMaxHeader before it ended.
    bool tooLong() const { return tooLong_; }
    // The status code of the first line ("HTTP/1.x 200 ..."), or 0 when it has none.
    int status() const;
    // The value of Content-Length, or -1 when it is missing or not a number.
    int64_t contentLength() const;

  private:
    std::string header_;
    int lineFeeds_ = 0;
    bool complete_ = false;
    bool tooLong_ = false;
};

}  // namespace korvane::net
