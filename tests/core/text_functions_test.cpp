// The text commands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "runtime/core/rstring.h"

namespace korvane {
namespace {

TEST(TextCommands, TextLength) {
    EXPECT_EQ(TEXTLENGTH(RString()), 0);
    EXPECT_EQ(TEXTLENGTH("hello"), 5);
}

TEST(TextCommands, MidText) {
    struct Case {
        double start;
        double count;
        const char* part;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The start counts from zero, fractions are cut off, and the count is clipped to what remains:
    // start 1.9 with count 2.9 becomes 1 and 2, giving "BC". A negative start gives an empty text
    // instead of being moved to 0, and NaN in either place does the same. The huge and infinite
    // values matter because converting a double to an integer type that cannot hold it is
    // undefined in C++.
    for (Case c : {Case{0, 3, "ABC"}, Case{4, 10, "EF"}, Case{6, 1, ""}, Case{-1, 3, ""},
                   Case{7, 1, ""}, Case{2, 0, ""}, Case{2, -1, ""}, Case{0, 6, "ABCDEF"},
                   Case{5, 1, "F"}, Case{1.9, 2.9, "BC"}, Case{0, 1e300, "ABCDEF"},
                   Case{0, inf, "ABCDEF"}, Case{1e300, 1, ""}, Case{-1e300, 1e300, ""},
                   Case{std::nan(""), 2, ""}, Case{1, std::nan(""), ""}, Case{3, -inf, ""}}) {
        RString part = MIDTEXT("ABCDEF", c.start, c.count);
        EXPECT_STREQ(part.c_text(), c.part)
            << "MIDTEXT(ABCDEF, " << c.start << ", " << c.count << ")";
        EXPECT_EQ(part.length(), static_cast<int32_t>(std::strlen(c.part)));
    }
    EXPECT_STREQ(MIDTEXT(RString(), 0, 5).c_text(), "");
}

TEST(TextCommands, CharTextAndCharCode) {
    struct Case {
        double code;
        const char* text;
    };
    // The fraction is cut off and the low byte used: 321 - 256 = 65 gives "A", while 256 leaves 0,
    // which is the terminator and so an empty text. Negative codes give an empty text rather than
    // wrapping round, and 1e20 ends up at the same byte as the largest 32-bit value, 255.
    for (Case c : {Case{65, "A"}, Case{321, "A"}, Case{65.9, "A"}, Case{0, ""}, Case{-1, ""},
                   Case{-3, ""}, Case{256, ""}, Case{1e20, "\xff"}, Case{4294967295.0, "\xff"},
                   Case{std::nan(""), ""}, Case{200, "\xc8"}}) {
        EXPECT_STREQ(CHARTEXT(c.code).c_text(), c.text) << "CHARTEXT(" << c.code << ")";
    }
    EXPECT_EQ(CHARCODE(RString()), 0);
    // The first byte is read unsigned, giving 200 and not -56; the rest of the text is ignored.
    // The hex escape ends at x because that is not a hex digit.
    EXPECT_EQ(CHARCODE("\xc8xyz"), 200);
    EXPECT_EQ(CHARCODE("A"), 65);
}

TEST(TextCommands, CaseChangesTouchOnlyAsciiLetters) {
    EXPECT_STREQ(LOWERTEXT("AbC-Z").c_text(), "abc-z");
    // The characters @ [ ` { sit directly beside the ranges A-Z and a-z in ASCII, so they catch a
    // range check that is off by one.
    EXPECT_STREQ(UPPERTEXT("abc-z@[`{").c_text(), "ABC-Z@[`{");
    EXPECT_STREQ(LOWERTEXT("@[`{").c_text(), "@[`{");
    // All bytes from 128 to 255 must pass through unchanged, so the case change cannot depend on
    // the locale.
    std::string high;
    for (int b = 128; b < 256; ++b) high += static_cast<char>(b);
    EXPECT_EQ(std::string(LOWERTEXT(high.c_str()).c_text()), high);
    EXPECT_EQ(std::string(UPPERTEXT(high.c_str()).c_text()), high);
    RString original = "MiXeD";
    // The result is a new text and the argument stays as it was, unlike REPLACETEXT, which also
    // changes its first argument.
    RString lowered = LOWERTEXT(original);
    EXPECT_STREQ(original.c_text(), "MiXeD");
    EXPECT_STREQ(lowered.c_text(), "mixed");
}

TEST(TextCommands, FindText) {
    // The result is the zero-based position of the first match, or -1. An empty search text
    // matches at 0, even in an empty text.
    EXPECT_EQ(FINDTEXT("abcabc", "c"), 2);
    EXPECT_EQ(FINDTEXT("abcabc", "ca"), 2);
    EXPECT_EQ(FINDTEXT("abc", "d"), -1);
    EXPECT_EQ(FINDTEXT("abc", ""), 0);
    EXPECT_EQ(FINDTEXT("", ""), 0);
    EXPECT_EQ(FINDTEXT("", "a"), -1);
    EXPECT_EQ(FINDTEXT("abc", "abcd"), -1);
}

TEST(TextCommands, FormatNumber) {
    struct Case {
        double width;
        double decimals;
        double value;
        const char* text;
    };
    // A negative width aligns to the left, and a width that is too small never cuts the number.
    // Fractions in width and decimals are cut off: 4.9 and 1.9 become 4 and 1, so 9.99 prints as
    // "10.0". Negative decimals count as 0, whereas printf would take a negative precision as not
    // given and print six.
    for (Case c :
         {Case{4, 0, 7, "   7"}, Case{-4, 0, 7, "7   "}, Case{5, 2, 3.14159, " 3.14"},
          Case{0, 3, 2.0 / 3, "0.667"}, Case{1, 0, 12345, "12345"}, Case{6, 1, -2.25, "  -2.2"},
          Case{4.9, 1.9, 9.99, "10.0"}, Case{3, -2, 7.6, "  8"}}) {
        EXPECT_STREQ(FORMATNUMBER(c.width, c.decimals, c.value).c_text(), c.text)
            << c.width << " " << c.decimals << " " << c.value;
    }
    RString small = FORMATNUMBER(4, 0, 7);
    EXPECT_EQ(small.capacity(), 512u);  // reserved with 256 bytes
    // Longer than 255 characters: the whole text is kept.
    RString wide = FORMATNUMBER(300, 0, 1);
    EXPECT_EQ(wide.length(), 300);
    EXPECT_EQ(wide[299], '1');
    RString huge = FORMATNUMBER(1e12, 0, 1);  // clamped, not gigabytes of spaces
    EXPECT_EQ(huge.length(), 1000);
}

// Whole numbers without decimals take a path of their own; it must give printf's text.
TEST(TextCommands, FormatNumberOfWholeNumbersMatchesPrintf) {
    // Negative zero must keep its sign, since printf writes "-0". The halves are not whole numbers
    // and check that rounding still agrees with printf.
    const double values[] = {0.0, -0.0, 1.0, -1.0, 9.0, 10.0, -10.0, 976.0, 44100, 123456,
                             999999999999999.0, 1e15, -1e15, 0.5, 2.5, -2.5, 1e300, -7.0,
                             // Either side of the largest 32-bit magnitude.
                             4294967295.0, 4294967296.0, -4294967295.0, -4294967296.0,
                             4294967297.0};
    const int widths[] = {0, 1, 2, 4, 5, 20, -1, -4, -20};
    for (double v : values) {
        for (int w : widths) {
            // The longest text here is 1e300 with its 301 digits, which fits in 512 bytes.
            char expected[512];
            std::snprintf(expected, sizeof expected, "%*.0f", w, v);
            EXPECT_STREQ(FORMATNUMBER(w, 0, v).c_text(), expected) << w << " " << v;
        }
    }
}

// The integer form of FORMATNUMBER (width, 0, n) writes printf's text and gives its length.
TEST(TextCommands, FormatUnsignedTextMatchesPrintf) {
    const uint32_t values[] = {0, 1, 9, 10, 976, 8000, 44100, 65535, 99999, 100000, 4294967295u};
    const int widths[] = {0, 1, 2, 4, 5, 12, -1, -5, -12};
    for (uint32_t v : values) {
        for (int w : widths) {
            char expected[64];
            const int n = std::snprintf(expected, sizeof expected, "%*u", w, v);
            char out[64];
            // The filler makes a missing terminator or an unwritten padding byte show up in the
            // text comparison. The returned length counts the padding but not the terminator.
            std::memset(out, 'x', sizeof out);
            EXPECT_EQ(formatUnsignedText(v, w, out), n) << w << " " << v;
            EXPECT_STREQ(out, expected) << w << " " << v;
        }
    }
}

TEST(TextCommands, PrintConsoleWritesTheTextWithoutNewline) {
    testing::internal::CaptureStdout();
    PRINTCONSOLE("one ");
    PRINTCONSOLE(RString());
    PRINTCONSOLE(RString("two"));
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "one two");
}

TEST(TextCommands, HexText) {
    const unsigned char bytes[] = {0x00, 0x0f, 0xab, 0xff, 0x52};
    // Each byte gives two uppercase digits with a leading zero where needed. The count alone sets
    // the end, so a zero byte does not stop the dump; 2.7 is cut to 2 bytes and a negative count
    // gives an empty text.
    EXPECT_STREQ(HEXTEXT(bytes, 5).c_text(), "000FABFF52");
    EXPECT_STREQ(HEXTEXT(bytes, 2.7).c_text(), "000F");
    EXPECT_STREQ(HEXTEXT(bytes, 0).c_text(), "");
    EXPECT_STREQ(HEXTEXT(bytes, -3).c_text(), "");
    std::string many(300, '\x5a');
    // 300 bytes become 600 digits, so the result also crosses the 512-byte step.
    RString dump = HEXTEXT(many.data(), 300);
    EXPECT_EQ(dump.length(), 600);
    EXPECT_EQ(std::string(dump.c_text()).find_first_not_of("5A"), std::string::npos);
}

TEST(TextCommands, ReplaceText) {
    struct Case {
        const char* text;
        const char* search;
        const char* replacement;
        const char* result;
    };
    // The search goes on after the inserted text and never looks at it again. In "abb" the
    // inserted "xxa" and the remaining "b" form a new "ab" that stays, and replacing "a" by "aa"
    // comes to an end. An empty search text changes nothing.
    for (Case c :
         {Case{"a-b-c", "-", "+", "a+b+c"}, Case{"abb", "ab", "xxa", "xxab"},
          Case{"aaaa", "aa", "a", "aa"}, Case{"aaa", "a", "aa", "aaaaaa"},
          Case{"hello", "l", "", "heo"}, Case{"hello", "z", "y", "hello"},
          Case{"hello", "", "y", "hello"}, Case{"", "a", "b", ""}, Case{"xyz", "xyz", "", ""},
          Case{"ab", "ab", "ba", "ba"}, Case{"a.b.c", ".", "...", "a...b...c"}}) {
        RString text = c.text;
        RString result = REPLACETEXT(text, c.search, c.replacement);
        EXPECT_STREQ(result.c_text(), c.result) << c.text << " / " << c.search;
        EXPECT_STREQ(text.c_text(), c.result) << "the text argument receives the result";
    }
    // The search text may be the text itself.
    RString same = "self";
    // Text and search are one object here, and the text is also where the result goes, so the
    // search text must not be lost before the matching is done.
    EXPECT_STREQ(REPLACETEXT(same, same, RString("other")).c_text(), "other");
    // Many replacements in a long text.
    std::string longText;
    for (int i = 0; i < 1000; ++i) longText += "ab,";
    RString text = longText.c_str();
    RString result = REPLACETEXT(text, ",", ";;");
    // Each "ab," grows from three to four characters, so 3000 become 4000.
    EXPECT_EQ(result.length(), 4000);
    EXPECT_EQ(FINDTEXT(result, ","), -1);
}

}  // namespace
}  // namespace korvane
