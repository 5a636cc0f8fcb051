// SPLITTEXT: cuts a text at delimiter bytes into the pieces of a text array.
#include <cstring>
#include <vector>

#include "runtime/core/rarray.h"

namespace korvane {

double SPLITTEXT(const RString& text, TextArray& pieces, const RString& delimiters) {
    // The text may itself be an element of the array that is about to be dimensioned.
    RString source(text);
    bool isDelimiter[256] = {};
    for (int32_t i = 0; i < delimiters.length(); ++i) {
        isDelimiter[static_cast<unsigned char>(delimiters[i])] = true;
    }

    struct Piece {
        int32_t start;
        int32_t length;
    };
    std::vector<Piece> found;
    const char* bytes = source.c_text();
    int32_t n = source.length();
    auto delimiterAt = [&](int32_t i) { return isDelimiter[static_cast<unsigned char>(bytes[i])]; };

    int32_t i = 0;
    while (i < n && delimiterAt(i)) ++i;
    if (n > 0 && i == n) {
        // A text made only of k delimiters gives k empty pieces.
        found.assign(static_cast<size_t>(n), Piece{0, 0});
    } else {
        while (i < n) {
            int32_t start = i;
            while (i < n && !delimiterAt(i)) ++i;
            found.push_back(Piece{start, i - start});
            if (i == n) break;
            int32_t runEnd = i;
            while (runEnd < n && delimiterAt(runEnd)) ++runEnd;
            if (runEnd == n) {
                // A closing run of k delimiters: the first ends the piece, each other
                // one gives an empty piece.
                for (int32_t k = 1; k < runEnd - i; ++k) found.push_back(Piece{runEnd, 0});
                break;
            }
            i = runEnd;
        }
    }

    int32_t count = static_cast<int32_t>(found.size());
    pieces.dimension(count);
    for (int32_t k = 0; k < count; ++k) {
        RString& piece = pieces.element(k);
        piece = "";
        piece.append(bytes + found[static_cast<size_t>(k)].start,
                     static_cast<uint32_t>(found[static_cast<size_t>(k)].length));
    }
    return count;
}

}  // namespace korvane
