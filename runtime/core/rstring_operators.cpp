// RString operators: concatenation and the comparisons, each giving 1.0 or 0.0.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "runtime/core/rstring.h"

namespace korvane {

namespace {

// A null pointer reads as the empty text, because strcmp and strlen below need a real
// zero-terminated string.
const char* textOf(const char* text) {
    return text != nullptr ? text : "";
}

// strcmp compares the bytes as unsigned values, so "B" < "a" and byte 200 > byte 65.
int compareTexts(const char* a, const char* b) {
    // Only the sign of the result carries meaning, so callers must test it against 0 and never
    // against 1 or -1.
    return std::strcmp(textOf(a), textOf(b));
}

double truth(bool value) {
    return value ? 1.0 : 0.0;
}

// One buffer of the joined size; the lengths are known, so nothing is counted again.
RString joined(const char* a, size_t la, const char* b, size_t lb) {
    // The one reserve covers both parts, so neither append has to grow the buffer. Lengths 5 and 3
    // reserve 8 bytes plus the terminator, which becomes a 512-byte buffer. Two empty parts still
    // give a result that owns a buffer.
    RString result;
    result.reserve(static_cast<uint32_t>(la + lb));
    result.append(a, static_cast<uint32_t>(la));
    result.append(b, static_cast<uint32_t>(lb));
    return result;
}

// The "%d" text of an integer; gives its length.
size_t integerText(int32_t value, char (&text)[16]) {
    // The longest value, -2147483648, takes 11 characters plus the terminator. Nothing is cut at
    // 16 bytes, so snprintf's return value is the true length.
    return static_cast<size_t>(std::snprintf(text, sizeof text, "%" PRId32, value));
}

}  // namespace

RString operator+(const RString& a, const RString& b) {
    return joined(a.c_text(), static_cast<size_t>(a.length()), b.c_text(),
                  static_cast<size_t>(b.length()));
}
RString operator+(const RString& a, const char* b) {
    // The null replacement must come before strlen.
    b = textOf(b);
    return joined(a.c_text(), static_cast<size_t>(a.length()), b, std::strlen(b));
}
RString operator+(const char* a, const RString& b) {
    a = textOf(a);
    return joined(a, std::strlen(a), b.c_text(), static_cast<size_t>(b.length()));
}
RString operator+(const RString& a, int32_t b) {
    char text[16];
    size_t n = integerText(b, text);
    return joined(a.c_text(), static_cast<size_t>(a.length()), text, n);
}
RString operator+(int32_t a, const RString& b) {
    char text[16];
    size_t n = integerText(a, text);
    return joined(text, n, b.c_text(), static_cast<size_t>(b.length()));
}
RString operator+(const RString& a, double b) {
    char text[kNumberTextRoom];
    size_t n = static_cast<size_t>(formatNumberText(b, text));
    return joined(a.c_text(), static_cast<size_t>(a.length()), text, n);
}
RString operator+(double a, const RString& b) {
    char text[kNumberTextRoom];
    size_t n = static_cast<size_t>(formatNumberText(a, text));
    return joined(text, n, b.c_text(), static_cast<size_t>(b.length()));
}
RString operator+(const RString& a, float b) {
    // Widening keeps the float's rounding error, and ten significant digits can show it: 0.1f
    // becomes ".1000000015", while the double 0.1 becomes ".1".
    return a + static_cast<double>(b);
}
RString operator+(float a, const RString& b) {
    return static_cast<double>(a) + b;
}
// A temporary left side hands its buffer to the result, so in a + b + c the second + appends to
// the text the first one built instead of copying it. The left operand is left empty.
RString operator+(RString&& a, const RString& b) {
    RString result(static_cast<RString&&>(a));
    result += b;
    return result;
}
RString operator+(RString&& a, const char* b) {
    RString result(static_cast<RString&&>(a));
    // b may point into the text of a: the buffer changes owner without moving, and the append
    // finds the source again if it has to grow.
    result += textOf(b);
    return result;
}

RString operator+(RString&& a, int32_t b) {
    RString result(static_cast<RString&&>(a));
    result += b;
    return result;
}
RString operator+(RString&& a, double b) {
    RString result(static_cast<RString&&>(a));
    result += b;
    return result;
}
RString operator+(RString&& a, float b) {
    RString result(static_cast<RString&&>(a));
    result += b;
    return result;
}

// The result is 0 whenever neither side is smaller. A text that starts with no number counts as 0,
// so "abc" against 0 gives 0.
int compareTextNumber(const RString& text, double number) {
    double value = text.to_number();
    if (value < number) return -1;
    if (value > number) return 1;
    return 0;
}

// Each comparison operator for every pairing of a text with a text or a number:
// texts compare by bytes, a text with a number by the text's number value.
#define KORVANE_TEXT_COMPARISONS(OP)                             \
    double operator OP(const RString& a, const RString& b) {     \
        return truth(compareTexts(a.c_text(), b.c_text()) OP 0); \
    }                                                            \
    double operator OP(const RString& a, const char* b) {        \
        return truth(compareTexts(a.c_text(), b) OP 0);          \
    }                                                            \
    double operator OP(const char* a, const RString& b) {        \
        return truth(compareTexts(a, b.c_text()) OP 0);          \
    }                                                            \
    double operator OP(const RString& a, double b) {             \
        return truth(a.to_number() OP b);                        \
    }                                                            \
    double operator OP(double a, const RString& b) {             \
        return truth(a OP b.to_number());                        \
    }                                                            \
    double operator OP(const RString& a, int32_t b) {            \
        return truth(a.to_number() OP static_cast<double>(b));   \
    }                                                            \
    double operator OP(int32_t a, const RString& b) {            \
        return truth(static_cast<double>(a) OP b.to_number());   \
    }

// Each line defines seven operators, one for each pairing. The operand types decide the order:
// "10" < "9" gives 1.0 because byte '1' is below '9', but "10" < 9 compares 10 with 9 and gives
// 0.0.
KORVANE_TEXT_COMPARISONS(==)
KORVANE_TEXT_COMPARISONS(!=)
KORVANE_TEXT_COMPARISONS(<)
KORVANE_TEXT_COMPARISONS(>)
KORVANE_TEXT_COMPARISONS(<=)
KORVANE_TEXT_COMPARISONS(>=)

#undef KORVANE_TEXT_COMPARISONS

}  // namespace korvane
