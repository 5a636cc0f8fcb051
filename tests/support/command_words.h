// The words of a command line as the runtime builds it ("prog a b "), for probe
// programs that act on their arguments.
#pragma once

#include <string>

namespace korvane::testing {

// Word index of line (0 is the program itself); empty when there is no such word.
inline std::string commandWord(const std::string& line, int index) {
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        start = line.find(' ', start);
        if (start == std::string::npos) return std::string();
        ++start;
    }
    size_t end = line.find(' ', start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace korvane::testing
