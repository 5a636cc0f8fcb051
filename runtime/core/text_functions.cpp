// The runtime's text commands: length, parts, characters, case, search, number
// formatting, console output, hexadecimal dumps and replacement.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "runtime/core/numeric_convert.h"
#include "runtime/core/rstring.h"

namespace korvane {

namespace {

// A new string holding n bytes of text (which holds no zero byte).
RString fromBytes(const char* bytes, uint32_t n) {
    RString result;
    result.append(bytes, n);
    return result;
}

RString mapBytes(const RString& text, unsigned char low, unsigned char high, int shift) {
    uint32_t n = static_cast<uint32_t>(text.length());
    RString result = fromBytes(text.c_text(), n);
    char* bytes = result.writable_buffer(n);
    for (uint32_t i = 0; i < n; ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b >= low && b <= high) bytes[i] = static_cast<char>(b + shift);
    }
    return result;
}

// Width and decimals of FORMATNUMBER beyond these are clamped, so that a stray huge
// number cannot ask for gigabytes of padding.
constexpr int32_t kLargestFormatWidth = 1000;

}  // namespace

double TEXTLENGTH(const RString& text) {
    return static_cast<double>(text.length());
}

RString MIDTEXT(const RString& text, double start, double count) {
    if (std::isnan(start) || std::isnan(count)) return RString();
    double length = static_cast<double>(text.length());
    double end = static_cast<double>(toUint32(start + count));
    if (length < end) count = length - start;
    if (count <= 0 || start > length || start < 0) return RString();
    // Here 0 <= start <= length and start + count <= length (or count was cut to it).
    uint32_t first = static_cast<uint32_t>(start);
    uint32_t n = static_cast<uint32_t>(count);
    uint32_t available = static_cast<uint32_t>(text.length()) - first;
    if (n > available) n = available;
    return fromBytes(text.c_text() + first, n);
}

RString CHARTEXT(double code) {
    char byte = static_cast<char>(toUint32(code) & 0xffu);
    if (byte == 0) return RString();
    char text[2] = {byte, 0};
    return RString(text);
}

double CHARCODE(const RString& text) {
    return static_cast<unsigned char>(text[0]);
}

RString LOWERTEXT(const RString& text) {
    return mapBytes(text, 'A', 'Z', 32);
}

RString UPPERTEXT(const RString& text) {
    return mapBytes(text, 'a', 'z', -32);
}

double FINDTEXT(const RString& text, const RString& part) {
    if (part.length() == 0) return 0;
    const char* haystack = text.c_text();
    const char* found = std::strstr(haystack, part.c_text());
    return found != nullptr ? static_cast<double>(found - haystack) : -1.0;
}

namespace {

// The decimal digits of magnitude, last first; returns how many.
template <class Unsigned>
int reversedDigits(Unsigned magnitude, char* digits) {
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    return n;
}

// The n characters of reversed (last first) written in order into out, padded with
// spaces to |width| (on the left, or on the right for a negative width), terminated;
// gives the length written.
int32_t writePadded(char* out, int32_t width, const char* reversed, int n) {
    const int32_t field = width < 0 ? -width : width;
    const int32_t padding = field > n ? field - n : 0;
    char* p = out;
    if (width >= 0) {
        for (int32_t k = 0; k < padding; ++k) *p++ = ' ';
    }
    while (n > 0) *p++ = reversed[--n];
    if (width < 0) {
        for (int32_t k = 0; k < padding; ++k) *p++ = ' ';
    }
    *p = '\0';
    return static_cast<int32_t>(p - out);
}

// printf's "%*.0f" of a whole number below 10^15, without printf: the header
// columns format thousands of these per listing.
bool formatWholeNumber(char* out, int32_t width, double value) {
    if (!(std::fabs(value) < 1e15) || value != std::trunc(value) ||
        std::signbit(value) != (value < 0)) {
        return false;  // not finite, not whole, or negative zero
    }
    char digits[24];
    // The console's processor has no divide instruction: a 64-bit division by ten is a
    // library call of a few hundred instructions a digit, a 32-bit one a multiplication.
    // Numbers that fit in 32 bits (every header column's) take the short road.
    const double magnitude = std::fabs(value);
    int n = magnitude < 4294967296.0 ? reversedDigits(static_cast<uint32_t>(magnitude), digits)
                                     : reversedDigits(static_cast<uint64_t>(magnitude), digits);
    if (value < 0) digits[n++] = '-';
    writePadded(out, width, digits, n);
    return true;
}

}  // namespace

int32_t formatUnsignedText(uint32_t value, int32_t width, char* out) {
    char digits[10];
    return writePadded(out, width, digits, reversedDigits(value, digits));
}

RString FORMATNUMBER(double width, double decimals, double value) {
    int32_t w = toInt32(width);
    int32_t d = toInt32(decimals);
    if (w > kLargestFormatWidth) w = kLargestFormatWidth;
    if (w < -kLargestFormatWidth) w = -kLargestFormatWidth;
    if (d < 0) d = 0;  // a negative precision is no printf precision at all
    if (d > kLargestFormatWidth) d = kLargestFormatWidth;

    RString result;
    char* out = result.writable_buffer(256);
    int32_t field = w < 0 ? -w : w;
    if (d == 0 && field < 256 && formatWholeNumber(out, w, value)) {
        result.recount_length();
        return result;
    }
    // "%*.*f" with a negative width adjusts left, as "%-4.0f" does.
    int n = std::snprintf(out, result.capacity(), "%*.*f", static_cast<int>(w), static_cast<int>(d),
                          value);
    if (n >= static_cast<int>(result.capacity())) {
        // Longer than the first buffer (huge values): the whole text is kept.
        out = result.writable_buffer(static_cast<uint32_t>(n));
        n = std::snprintf(out, result.capacity(), "%*.*f", static_cast<int>(w), static_cast<int>(d),
                          value);
    }
    if (n < 0) out[0] = 0;
    result.recount_length();
    return result;
}

void PRINTCONSOLE(const RString& text) {
    std::fputs(text.c_text(), stdout);
}

RString HEXTEXT(const void* bytes, double count) {
    static const char kDigits[] = "0123456789ABCDEF";
    int32_t n = toInt32(count);
    if (n <= 0 || bytes == nullptr) return RString();
    const unsigned char* in = static_cast<const unsigned char*>(bytes);
    uint64_t size = static_cast<uint64_t>(n) * 2;
    RString result;
    char* out =
        result.writable_buffer(static_cast<uint32_t>(size > 0xffffffffu ? 0xffffffffu : size));
    for (int32_t i = 0; i < n; ++i) {
        out[2 * i] = kDigits[in[i] >> 4];
        out[2 * i + 1] = kDigits[in[i] & 15];
    }
    out[size] = 0;
    result.recount_length();
    return result;
}

RString REPLACETEXT(RString& text, const RString& search, const RString& replacement) {
    // An empty search text matches nowhere: the text stays as it is.
    if (search.length() == 0) return text;
    const char* source = text.c_text();
    const char* pattern = search.c_text();
    const char* found = std::strstr(source, pattern);
    if (found == nullptr) return text;

    // Replaced text is never searched again, so one left-to-right pass over the
    // original text gives the same result as replacing and continuing behind the
    // inserted replacement.
    size_t searchLength = static_cast<size_t>(search.length());
    RString result;
    result.reserve(static_cast<uint32_t>(text.length()));
    const char* rest = source;
    while (found != nullptr) {
        result.append(rest, static_cast<uint32_t>(found - rest));
        result += replacement;
        rest = found + searchLength;
        found = std::strstr(rest, pattern);
    }
    result += rest;
    text = result;
    return result;
}

}  // namespace korvane
