// The two conversions every implicit number/text use relies on: the number-to-text
// rule (ten significant digits, trailing zeros dropped, 0.5 gives ".5") and the
// text-to-number rule (strtod of the text).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/rstring.h"

namespace korvane {

int32_t formatNumberText(double value, char* out) {
    // Negative zero reads as plain "0" (the trimming below would otherwise leave "-").
    if (value == 0.0) value = 0.0;
    int n = std::snprintf(out, kNumberTextRoom, "%-#.*g", 10, value);
    if (n <= 0) {
        out[0] = 0;
        return 0;
    }
    if (n >= static_cast<int>(kNumberTextRoom)) n = static_cast<int>(kNumberTextRoom) - 1;

    // "0.25" -> ".25", "-0.25" -> "-.25".
    char* p = out[0] == '-' ? out + 1 : out;
    if (p[0] == '0' && p[1] == '.') {
        std::memmove(p, p + 1, static_cast<size_t>(n - (p - out)));  // the terminator moves too
        --n;
    }

    char* exponent = static_cast<char*>(std::memchr(out, 'e', static_cast<size_t>(n)));
    if (exponent != nullptr) {
        // Exponent form keeps the mantissa's zeros; only a bare point before "e" goes.
        if (exponent > out && exponent[-1] == '.') {
            std::memmove(exponent - 1, exponent, static_cast<size_t>(out + n - exponent) + 1);
            --n;
        }
    } else {
        while (n > 2 && out[n - 1] == '0') out[--n] = 0;
        if (n > 0 && out[n - 1] == '.') out[--n] = 0;
    }

    if (n == 2 && out[0] == '.' && out[1] == '0') {
        out[0] = '0';
        out[1] = 0;
        n = 1;
    }
    if (n > 0 && out[n - 1] == '.') out[--n] = 0;
    return n;
}

RString numberToText(double value) {
    return RString(value);
}

double textToNumber(const char* text) {
    if (text == nullptr) return 0.0;
    return std::strtod(text, nullptr);
}

double RString::to_number() const {
    return std::strtod(c_text(), nullptr);
}

void RString::assign_number(double value) {
    // Formats straight into our own buffer: no temporary string.
    reserve(static_cast<uint32_t>(kNumberTextRoom));
    length_ = formatNumberText(value, data_);
}

}  // namespace korvane
