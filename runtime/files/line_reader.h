// Splits a text held in memory into lines the way the settings and data files
// are read: an LF ends a line and a CR directly before it is dropped; a line
// holds at most 1024 bytes before its LF (a longer one goes on as the next line);
// the end of the text ends the last line.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace korvane::files {

inline constexpr size_t kLinePieceBytes = 1024;

class LineReader {
  public:
    LineReader(const char* data, size_t size) : p_(data), end_(data + size) {}

    // The next line into line; false at the end of the text.
    bool next(std::string& line) {
        if (p_ >= end_) return false;
        size_t avail = static_cast<size_t>(end_ - p_);
        size_t take = avail < kLinePieceBytes ? avail : kLinePieceBytes;
        const void* lf = std::memchr(p_, '\n', take);
        size_t len;
        bool ended;
        if (lf != nullptr) {
            len = static_cast<size_t>(static_cast<const char*>(lf) - p_);
            ended = true;
        } else if (take < avail && p_[take] == '\n') {
            len = take;  // a full piece whose LF follows it
            ended = true;
        } else {
            len = take;
            ended = false;
        }
        line.assign(p_, len);
        p_ += len + (ended ? 1 : 0);
        if (ended && !line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }

  private:
    const char* p_;
    const char* end_;
};

}  // namespace korvane::files
