// The number/text rules and the text commands over texts and numbers taken from
// the input. Every result is a zero-terminated text whose length is its strlen,
// and each command is held to a plain model of what it does:
//   number-to-text   a finite number reads back within ten significant digits
//   text-to-number   strtod of the text, however it is reached
//   MIDTEXT          the asked bytes at the asked position, or nothing
//   SPLITTEXT        the non-delimiter runs in order, then one empty piece for each
//                    closing delimiter after the first (a text of delimiters only:
//                    one empty piece each)
//   FINDTEXT         std::string::find
//   REPLACETEXT      replace, then search on behind the inserted replacement
//   FORMATNUMBER     printf's "%*.*f" (whole numbers take a path of their own)
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/rarray.h"
#include "runtime/core/rstring.h"

namespace {

using korvane::RString;

// Ends the process with abort, which the fuzzer records as a crash for the current input. Unlike
// assert, it stays active when NDEBUG is defined.
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "text fuzz: %s\n", what);
        std::abort();
    }
}

// A zero byte inside the text would make strlen stop early, so this also catches a result that
// carries one.
void checkText(const RString& s) {
    check(s.length() >= 0 && static_cast<size_t>(s.length()) == std::strlen(s.c_text()),
          "length is not strlen");
}

// A text without zero bytes.
std::string takeText(FuzzedDataProvider& in, size_t most) {
    // The drawn string may hold zero bytes. Rebuilding it from c_str() cuts it at the first one,
    // so the result can be shorter than what was drawn, or empty.
    std::string s = in.ConsumeRandomLengthString(most);
    return std::string(s.c_str());
}

// Mostly small whole numbers around the text's length; sometimes a fraction; sometimes
// any bit pattern (infinities, not-a-number, subnormals, huge values).
double takeNumber(FuzzedDataProvider& in, int32_t length) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
        case 1:
            // Two of the four choices lead here. A text of 10 bytes gives -3 to 13, which covers
            // positions before the start, inside, exactly at the end and past it.
            return in.ConsumeIntegralInRange<int32_t>(-3, length + 3);
        case 2:
            // The hundredths may be negative, so 2 with -50 gives 1.5, and values reach from -3.99
            // to length + 3.99.
            return in.ConsumeIntegralInRange<int32_t>(-3, length + 3) +
                   in.ConsumeIntegralInRange<int>(-99, 99) / 100.0;
        default: {
            const uint64_t bits = in.ConsumeIntegral<uint64_t>();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
    }
}

void numberToText(double value) {
    char out[korvane::kNumberTextRoom];
    const int32_t n = korvane::formatNumberText(value, out);
    // Strictly less than the buffer size, because the terminating zero needs a byte too.
    check(n >= 0 && static_cast<size_t>(n) < sizeof out, "number text too long");
    check(static_cast<size_t>(n) == std::strlen(out), "number text length");
    const RString text(value);
    checkText(text);
    check(std::strcmp(text.c_text(), out) == 0, "RString(double) differs from the rule");
    // Not-a-number is sorted out first since it would fail the tolerance comparison below. Its
    // sign is left open, so both spellings pass.
    if (std::isnan(value)) {
        check(std::strcmp(out, "nan") == 0 || std::strcmp(out, "-nan") == 0, "nan text");
    } else if (std::isinf(value)) {
        check(std::strcmp(out, value > 0 ? "inf" : "-inf") == 0, "infinity text");
    } else {
        // Long double, so that ten digits rounded up past the largest double still read.
        char* end = nullptr;
        const long double back = std::strtold(out, &end);
        check(n > 0 && *end == 0, "number text does not read whole");
        const long double v = value;
        // Rounding to ten significant digits shifts a value by at most 5e-10 of its size, which
        // the bound of 1e-9 covers. For zero the bound is zero as well, so zero must read back
        // exactly; hence <= and not <.
        check(std::fabs(back - v) <= 1e-9L * std::fabs(v), "number text reads back wrong");
    }
}

void textToNumber(const std::string& s, double number) {
    const RString text(s.c_str());
    const double expected = std::strtod(s.c_str(), nullptr);
    const double viaText = text.to_number();
    const double viaChars = korvane::textToNumber(s.c_str());
    const auto same = [&](double d) {
        // Comparing bytes tells -0 from 0, which == would not. Not-a-number is matched by kind
        // alone, as its bits may differ.
        return std::isnan(expected) ? std::isnan(d) : std::memcmp(&d, &expected, sizeof d) == 0;
    };
    check(same(viaText) && same(viaChars), "text-to-number is not strtod");
    // The comparison operators yield 1.0 or 0.0. If either side is not-a-number, both expected
    // answers are 0.0.
    check((text == number) == (expected == number ? 1.0 : 0.0), "text = number");
    check((text < number) == (expected < number ? 1.0 : 0.0), "text < number");
}

void midText(const std::string& s, double start, double count) {
    const RString result = korvane::MIDTEXT(RString(s.c_str()), start, count);
    checkText(result);
    const double length = static_cast<double>(s.size());
    // Written as a negated condition so that a start or count that is not-a-number lands here too.
    // A start equal to the length passes on, and the checks below then force an empty result.
    if (!(start >= 0 && start <= length && count > 0)) {
        check(result.length() == 0, "MIDTEXT outside the text is not empty");
        return;
    }
    // The range test above keeps this cast defined. It drops the fraction, so a start of 2.7 means
    // offset 2.
    const size_t first = static_cast<size_t>(start);
    const size_t n = static_cast<size_t>(result.length());
    check(first + n <= s.size(), "MIDTEXT past the end");
    check(s.compare(first, n, result.c_text()) == 0, "MIDTEXT is not the text at start");
    // For fractional counts only the position and content are checked, not the length. The upper
    // limit also keeps out infinity, which equals its own trunc but cannot be cast. substr stops
    // at the end: "hello" from 3 for 10 gives "lo".
    if (start == std::trunc(start) && count == std::trunc(count) && count < 1e9) {
        check(s.substr(first, static_cast<size_t>(count)) == result.c_text(),
              "MIDTEXT of whole numbers");
    }
}

void splitText(const std::string& s, const std::string& delimiters, bool fromOwnElement) {
    bool isDelimiter[256] = {};
    // Indexed by unsigned char, since a plain char of 0x80 or above may be negative and would fall
    // outside the table.
    for (unsigned char c : delimiters) isDelimiter[c] = true;
    std::vector<std::string> expected;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isDelimiter[static_cast<unsigned char>(s[i])]) ++i;
        const size_t start = i;
        while (i < s.size() && !isDelimiter[static_cast<unsigned char>(s[i])]) ++i;
        // Delimiters at the end of the text leave start at s.size(), which is no piece; they are
        // counted separately below.
        if (i > start) expected.push_back(s.substr(start, i - start));
    }
    size_t closing = 0;
    while (closing < s.size() && isDelimiter[static_cast<unsigned char>(s[s.size() - 1 - closing])])
        ++closing;
    // With "," as delimiter, "a,b,,," has three closing delimiters and gives "a", "b" and two
    // empty pieces, while ",,," gives three empty pieces. An empty text gives none.
    if (expected.empty()) {
        expected.assign(closing, std::string());
    } else {
        for (size_t k = 1; k < closing; ++k) expected.emplace_back();
    }

    korvane::TextArray pieces;
    double count;
    if (fromOwnElement) {
        // Here the source text is itself an element of the array that receives the pieces, and the
        // result must be the same as for a separate text.
        pieces.dimension(2);
        pieces.element(1) = s.c_str();
        count = korvane::SPLITTEXT(pieces.element(1), pieces, RString(delimiters.c_str()));
    } else {
        count = korvane::SPLITTEXT(RString(s.c_str()), pieces, RString(delimiters.c_str()));
    }
    check(count == static_cast<double>(expected.size()), "SPLITTEXT count");
    check(pieces.size(0) == static_cast<int32_t>(expected.size()), "SPLITTEXT array size");
    for (size_t k = 0; k < expected.size(); ++k) {
        const RString& piece = pieces.element(static_cast<int32_t>(k));
        checkText(piece);
        for (int32_t b = 0; b < piece.length(); ++b)
            check(!isDelimiter[static_cast<unsigned char>(piece[b])], "delimiter in a piece");
        check(expected[k] == piece.c_text(), "SPLITTEXT piece");
    }
}

void findText(const std::string& s, const std::string& part) {
    const double found = korvane::FINDTEXT(RString(s.c_str()), RString(part.c_str()));
    const size_t at = s.find(part);
    // npos has to be turned into -1 before the cast, or it would become a huge positive number.
    check(found == (part.empty()              ? 0.0
                    : at == std::string::npos ? -1.0
                                              : static_cast<double>(at)),
          "FINDTEXT");
}

void replaceText(const std::string& s, const std::string& search, const std::string& replacement,
                 int aliasing) {
    std::string expected = s;
    // An empty search text matches at every position, so the loop would never finish; the model
    // leaves the text unchanged instead.
    if (!search.empty()) {
        size_t at = 0;
        while ((at = expected.find(search, at)) != std::string::npos) {
            expected.replace(at, search.size(), replacement);
            // Stepping over the replacement keeps it from being searched again: replacing "a" by
            // "aa" would otherwise never end. With an empty replacement, removing "ab" from "aabb"
            // leaves "ab", because the search goes on from offset 1.
            at += replacement.size();
        }
    }
    RString text(s.c_str());
    RString result;
    // Passing one object in two roles is only comparable with the model when both texts are equal,
    // so unequal texts fall through to separate objects.
    if (aliasing == 1 && search == s) {
        result = korvane::REPLACETEXT(text, text, RString(replacement.c_str()));
    } else if (aliasing == 2 && replacement == s) {
        result = korvane::REPLACETEXT(text, RString(search.c_str()), text);
    } else {
        result = korvane::REPLACETEXT(text, RString(search.c_str()), RString(replacement.c_str()));
    }
    checkText(result);
    checkText(text);
    check(expected == result.c_text(), "REPLACETEXT result");
    // The command changes its first argument in place as well as returning the result, also when
    // that object doubles as search or replacement.
    check(expected == text.c_text(), "REPLACETEXT text argument");
}

// Converts as the model needs it: not-a-number becomes 0, values beyond the int32_t range are
// caught before the cast, which would be undefined for them, and fractions are cut toward zero.
// The result is then held between low and 1000, so 12.9 gives 12, infinity gives 1000, and -5 with
// a low of 0 gives 0.
int32_t clampedFormatSize(double x, int32_t low) {
    const int32_t v = !(x == x)            ? 0
                      : x <= -2147483648.0 ? INT32_MIN
                      : x >= 2147483647.0  ? INT32_MAX
                                           : static_cast<int32_t>(x);
    return v < low ? low : v > 1000 ? 1000 : v;
}

void formatNumber(double width, double decimals, double value) {
    const RString result = korvane::FORMATNUMBER(width, decimals, value);
    checkText(result);
    // A negative width is kept because printf takes it as left alignment. Decimals stop at 0,
    // since printf treats a negative precision as absent and would print six digits.
    const int w = clampedFormatSize(width, -1000);
    const int d = clampedFormatSize(decimals, 0);
    // The first call only measures. Its count leaves out the terminating zero, so the buffer gets
    // one byte more and is cut back afterwards.
    const int n = std::snprintf(nullptr, 0, "%*.*f", w, d, value);
    std::string expected(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(expected.data(), expected.size(), "%*.*f", w, d, value);
    expected.resize(static_cast<size_t>(n));
    check(expected == result.c_text(), "FORMATNUMBER is not printf's %*.*f");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string text = takeText(in, 512);
    const std::string other = takeText(in, 64);
    const std::string third = takeText(in, 64);
    const auto length = static_cast<int32_t>(text.size());

    numberToText(takeNumber(in, length));
    textToNumber(text, takeNumber(in, length));
    textToNumber(other, takeNumber(in, length));
    // Drawn in its own statement because C++ does not fix the order in which arguments are
    // evaluated; two draws in one call could swap start and count.
    const double start = takeNumber(in, length);
    midText(text, start, takeNumber(in, length));
    splitText(text, other, in.ConsumeBool());
    findText(text, other);
    replaceText(text, other, third, in.ConsumeIntegralInRange<int>(0, 2));
    // These two calls meet the equality conditions by construction, so the shared-object branches
    // run for every input; the drawn texts above would seldom be equal.
    replaceText(text, text, other, 1);
    replaceText(text, other, text, 2);
    // The whole-number choices give widths from -13 to 13, so both alignments come up often.
    const double width = takeNumber(in, 20) - 10;
    const double decimals = takeNumber(in, 6);
    // Whole values from the input as often as any bit pattern.
    const double value = in.ConsumeBool() ? static_cast<double>(in.ConsumeIntegral<int64_t>()) /
                                                (in.ConsumeBool() ? 1.0 : 1000.0)
                                          : takeNumber(in, 1000);
    formatNumber(width, decimals, value);
    // Reuses the wide-ranging value, as the first numberToText call mostly sees small numbers near
    // the text's length.
    numberToText(value);
    return 0;
}
