// The text type: buffer policy, the number/text rules, concatenation, comparisons.
#include "runtime/core/rstring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace korvane {
namespace {

// A default-constructed string holds no buffer of its own, yet c_text() and s[0] must still work:
// both read the terminator of the shared empty text, so callers need no null check.
TEST(RStringBuffer, NewStringOwnsNothingAndReadsEmpty) {
    RString s;
    EXPECT_EQ(s.capacity(), 0u);
    EXPECT_EQ(s.length(), 0);
    EXPECT_STREQ(s.c_text(), "");
    EXPECT_EQ(s[0], 0);
    // Every new string shares one empty text.
    RString t;
    EXPECT_EQ(s.raw_data(), t.raw_data());
}

TEST(RStringBuffer, ReserveStepsOf512AndRegrowsAtEqualCapacity) {
    struct Case {
        uint32_t n;
        uint32_t capacity;
    };
    // The capacity is (n / 512 + 1) * 512 in whole numbers: 511 gives 512, 512 gives 1024, and
    // 5000 gives (9 + 1) * 512 = 5120. The result is strictly greater than n, so n bytes of text
    // still leave room for the terminator.
    for (Case c : {Case{0, 512}, Case{1, 512}, Case{511, 512}, Case{512, 1024}, Case{513, 1024},
                   Case{1023, 1024}, Case{1024, 1536}, Case{5000, 5120}}) {
        RString s;
        s.reserve(c.n);
        EXPECT_EQ(s.capacity(), c.capacity) << "reserve(" << c.n << ")";
        EXPECT_EQ(s.length(), 0);
        EXPECT_STREQ(s.c_text(), "");
    }
    RString s;
    s.reserve(100);
    const char* first = s.raw_data();
    s.reserve(511);  // below capacity: nothing happens
    EXPECT_EQ(s.raw_data(), first);
    s.reserve(512);  // equal to capacity: regrown
    EXPECT_EQ(s.capacity(), 1024u);
}

// Regrowing has to carry the bytes and the counted length into the new buffer. Here 2000 / 512 is
// 3, so the capacity becomes 4 * 512 = 2048.
TEST(RStringBuffer, ReserveKeepsTheText) {
    RString s = "keep me";
    s.reserve(2000);
    EXPECT_EQ(s.capacity(), 2048u);
    EXPECT_STREQ(s.c_text(), "keep me");
    EXPECT_EQ(s.length(), 7);
}

TEST(RStringBuffer, AssigningTheEmptyTextAllocatesAndAnOwnerKeepsItsBuffer) {
    RString s;
    // Assigning "" differs from default construction: the string becomes an owner with a 512-byte
    // buffer, although it reads the same. Tests of emptiness must therefore use the length, not
    // the capacity.
    s = "";
    EXPECT_EQ(s.capacity(), 512u);
    EXPECT_EQ(s.length(), 0);

    RString t;
    t = "hello";
    const char* buffer = t.raw_data();
    t = "";
    EXPECT_EQ(t.raw_data(), buffer);
    EXPECT_EQ(t.capacity(), 512u);
    EXPECT_STREQ(t.c_text(), "");
    t = RString();  // an owner never goes back to the shared empty text
    EXPECT_EQ(t.raw_data(), buffer);
    EXPECT_EQ(t.capacity(), 512u);
}

TEST(RStringBuffer, AppendingGrowsOnlyAcross512ByteBoundaries) {
    RString s;
    // A single append of 600 bytes goes straight to the capacity it needs, without stopping at
    // 512.
    s += std::string(600, 'x').c_str();
    EXPECT_EQ(s.capacity(), 1024u);
    EXPECT_EQ(s.length(), 600);

    RString t;
    std::vector<uint32_t> capacities;
    for (int i = 0; i < 2000; ++i) {
        t += "a";
        // A capacity is recorded only when it changes, so the list holds one entry per growth.
        // 2000 characters stay below 2048, which makes that the last entry.
        if (capacities.empty() || capacities.back() != t.capacity()) {
            capacities.push_back(t.capacity());
        }
    }
    EXPECT_EQ(t.length(), 2000);
    EXPECT_EQ(std::string(t.c_text()), std::string(2000, 'a'));
    EXPECT_EQ(capacities, (std::vector<uint32_t>{512, 1024, 1536, 2048}));
}

TEST(RStringBuffer, AppendingItselfAndAssigningAPartOfItself) {
    RString s = std::string(400, 'q').c_str();
    // The result needs 800 bytes and the buffer has 512. The source text must stay readable until
    // it has been copied, so the old buffer cannot be released first.
    s += s;  // crosses 512: the buffer moves while its own text is the source
    EXPECT_EQ(s.length(), 800);
    EXPECT_EQ(std::string(s.c_text()), std::string(800, 'q'));

    RString t = "abcdef";
    // The source pointer lies two bytes inside the destination's own buffer. The assignment must
    // cope with overlapping ranges and must not clear the text before reading it.
    t = t.c_text() + 2;
    EXPECT_STREQ(t.c_text(), "cdef");
    const RString& same = t;
    t = same;
    EXPECT_STREQ(t.c_text(), "cdef");
}

TEST(RStringBuffer, CopiesAreDeep) {
    RString a = "one";
    RString b = a;
    // The write goes to b alone. If the two strings shared a buffer, a would read "Xne" as well.
    b.set_byte(0, 'X');
    EXPECT_STREQ(a.c_text(), "one");
    EXPECT_STREQ(b.c_text(), "Xne");
    EXPECT_NE(a.raw_data(), b.raw_data());
}

TEST(RStringBuffer, WritableBufferTruncateAndRecount) {
    RString s;
    // writable_buffer hands out raw memory of at least the requested size, following the same
    // steps as reserve. The string cannot see what is written there, so recount_length has to
    // follow before length() is used.
    char* out = s.writable_buffer(10);
    EXPECT_EQ(s.capacity(), 512u);
    // The size 11 covers ten digits and the terminator; with 10, snprintf would drop the last
    // digit.
    std::snprintf(out, 11, "0123456789");
    EXPECT_EQ(s.length(), 0);  // not counted until the writer says so
    s.recount_length();
    EXPECT_EQ(s.length(), 10);
    s.truncate_at(4);
    EXPECT_STREQ(s.c_text(), "0123");
    EXPECT_EQ(s.length(), 4);

    // A writer that fills the whole buffer still leaves a terminated text.
    RString full;
    char* all = full.writable_buffer(0);
    // This overwrites all 512 bytes, including the place of the terminator. recount_length must
    // stay inside the buffer and put a zero in its last byte, which leaves 511 characters.
    for (uint32_t i = 0; i < full.capacity(); ++i) all[i] = 'z';
    full.recount_length();
    EXPECT_EQ(full.length(), 511);
    EXPECT_EQ(std::strlen(full.c_text()), 511u);

    RString fresh;
    fresh.truncate_at(0);  // never writes the shared empty text
    EXPECT_EQ(fresh.capacity(), 0u);
}

// Trimming works backwards from the end and stops at the first byte that is not a control
// character. In "a\tb " the final space stops it at once, so the inner tab survives, and a text
// made only of control characters becomes empty.
TEST(RStringBuffer, ControlTailAndBackslashes) {
    RString s = "line\r\n\t";
    s.trim_control_tail();
    EXPECT_STREQ(s.c_text(), "line");
    EXPECT_EQ(s.length(), 4);
    RString only = "\r\n";
    only.trim_control_tail();
    EXPECT_STREQ(only.c_text(), "");
    RString keep = "a\tb ";
    keep.trim_control_tail();
    EXPECT_STREQ(keep.c_text(), "a\tb ");

    RString path = "C:\\games\\snd\\x.wav";
    path.backslashes_to_slashes();
    EXPECT_STREQ(path.c_text(), "C:/games/snd/x.wav");
}

// A moved-from string reads as empty and can be assigned again.
TEST(RStringBuffer, MovesLeaveTheSourceUsable) {
    RString a = "moved";
    RString b(std::move(a));
    EXPECT_STREQ(b.c_text(), "moved");
    EXPECT_STREQ(a.c_text(), "");  // NOLINT(bugprone-use-after-move)
    a = "again";
    EXPECT_STREQ(a.c_text(), "again");

    RString c = "target";
    const char* buffer = c.raw_data();
    c = RString("x");
    EXPECT_STREQ(c.c_text(), "x");
    RString d = "keeps";
    // Move assignment follows the same ownership rule as copying: the source has capacity 0, but d
    // keeps a 512-byte buffer. Simply taking over the source's pointer would leave d with capacity
    // 0.
    d = RString();
    EXPECT_EQ(d.capacity(), 512u);
    EXPECT_STREQ(d.c_text(), "");
    (void)buffer;
}

TEST(NumberToText, Table) {
    struct Case {
        double value;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Numbers carry at most ten significant digits. Fixed notation drops trailing zeros and the
    // zero before the point, so 0.25 gives ".25". From 1e10 upwards, and for the small values
    // 0.00001 and -2.5e-7, the exponent form appears with nine decimals and its zeros kept.
    // Negative zero loses its sign.
    for (Case c : {Case{0, "0"},
                   Case{1, "1"},
                   Case{10, "10"},
                   Case{100, "100"},
                   Case{-1, "-1"},
                   Case{1.5, "1.5"},
                   Case{-12.75, "-12.75"},
                   Case{0.5, ".5"},
                   Case{-0.5, "-.5"},
                   Case{0.25, ".25"},
                   Case{-0.25, "-.25"},
                   Case{0.0001, ".0001"},
                   Case{1.0 / 3, ".3333333333"},
                   Case{2.0 / 3, ".6666666667"},
                   Case{3.14159265358979, "3.141592654"},
                   Case{1234567890, "1234567890"},
                   Case{1e9, "1000000000"},
                   Case{1e10, "1.000000000e+10"},
                   Case{12345678901.0, "1.234567890e+10"},
                   Case{0.00001, "1.000000000e-05"},
                   Case{-2.5e-7, "-2.500000000e-07"},
                   Case{1e100, "1.000000000e+100"},
                   Case{123.456, "123.456"},
                   Case{-0.0, "0"},
                   Case{inf, "inf"},
                   Case{-inf, "-inf"},
                   Case{std::nan(""), "nan"}}) {
        RString s(c.value);
        EXPECT_STREQ(s.c_text(), c.text) << "value " << c.value;
        EXPECT_EQ(s.length(), static_cast<int32_t>(std::strlen(c.text)));
        // The constructor, numberToText and assignment must agree on each value, so a change to
        // the number format has to reach all three.
        EXPECT_STREQ(numberToText(c.value).c_text(), c.text);
        RString assigned;
        assigned = c.value;
        EXPECT_STREQ(assigned.c_text(), c.text);
        EXPECT_EQ(assigned.capacity(), 512u);
    }
    EXPECT_STREQ(RString(0.5f).c_text(), ".5");
    EXPECT_STREQ(RString(0.1f).c_text(), ".1000000015");  // the float widened, not rounded
    EXPECT_STREQ(RString(int32_t{-42}).c_text(), "-42");
    // The magnitude 2147483648 does not fit in int32_t, so the sign cannot be handled by negating
    // the value in that type.
    EXPECT_STREQ(RString(INT32_MIN).c_text(), "-2147483648");
}

TEST(TextToNumber, StrtodPrefix) {
    struct Case {
        const char* text;
        double value;
    };
    // Leading spaces are skipped and the longest numeric prefix counts, so "1e3x" gives 1000 and
    // "0x10" is read as hexadecimal. Text without a numeric prefix gives 0, which cannot be told
    // apart from a real "0".
    for (Case c : {Case{"10", 10}, Case{"10abc", 10}, Case{"abc", 0}, Case{"", 0}, Case{"  3", 3},
                   Case{"-.5", -0.5}, Case{"1e3x", 1000}, Case{"0x10", 16}, Case{"+7.25", 7.25}}) {
        EXPECT_EQ(RString(c.text).to_number(), c.value) << c.text;
        EXPECT_EQ(textToNumber(c.text), c.value) << c.text;
    }
    EXPECT_TRUE(std::isinf(textToNumber("inf")));
    EXPECT_TRUE(std::isnan(textToNumber("nan")));
    EXPECT_EQ(textToNumber(RString()), 0);
}

TEST(Concatenation, AllOperandKinds) {
    // Numeric operands are turned into text by the same rules as numberToText, which is why 0.5
    // joins as ".5".
    EXPECT_STREQ((RString("A") + 1.5).c_text(), "A1.5");
    EXPECT_STREQ((int32_t{7} + RString("x")).c_text(), "7x");
    EXPECT_STREQ((RString("x") + 2.25).c_text(), "x2.25");
    EXPECT_STREQ((0.5 + RString("!")).c_text(), ".5!");
    EXPECT_STREQ((RString("f") + 0.25f).c_text(), "f.25");
    EXPECT_STREQ(("pre" + RString("fix")).c_text(), "prefix");
    EXPECT_STREQ((RString("suf") + "fix").c_text(), "suffix");
    EXPECT_STREQ((RString() + RString()).c_text(), "");
    // The sum is evaluated from the left, so each + has an RString on its left side. Starting with
    // int32_t{3} + ", " would be pointer arithmetic instead of a join.
    RString chain = RString("n=") + int32_t{3} + ", " + 1e10 + RString(";");
    EXPECT_STREQ(chain.c_text(), "n=3, 1.000000000e+10;");

    RString a = "left";
    RString b = "right";
    RString joined = a + b;
    EXPECT_STREQ(joined.c_text(), "leftright");
    EXPECT_STREQ(a.c_text(), "left");  // operands untouched
    EXPECT_STREQ(b.c_text(), "right");

    RString s;
    // No separator is added between appends: "12", ".5", "1.5" and "|" run together as "12.51.5|".
    s += int32_t{12};
    s += 0.5;
    s += 1.5f;
    s += RString("|");
    EXPECT_STREQ(s.c_text(), "12.51.5|");

    // A long join is exact across 512-byte boundaries.
    std::string big(700, 'b');
    RString longJoin = RString(big.c_str()) + RString(big.c_str());
    EXPECT_EQ(longJoin.length(), 1400);
    // 1400 / 512 is 2, so the joined text gets 3 * 512 = 1536 bytes, as if reserved in one step.
    EXPECT_EQ(longJoin.capacity(), 1536u);
}

TEST(Comparisons, TextWithText) {
    // The operators give the numbers 1.0 and 0.0 rather than bool. Order is by byte: a text that
    // is a prefix of another sorts first, and "B" (66) comes before "a" (97).
    EXPECT_EQ(RString("abc") < RString("abd"), 1.0);
    EXPECT_EQ(RString("ab") < "abc", 1.0);
    EXPECT_EQ("B" < RString("a"), 1.0);
    EXPECT_EQ(RString("abc") == "abc", 1.0);
    EXPECT_EQ(RString("abc") != "abc", 0.0);
    EXPECT_EQ(RString("abc") > "abd", 0.0);
    EXPECT_EQ(RString("abc") >= "abc", 1.0);
    EXPECT_EQ(RString("abc") <= "ab", 0.0);
    EXPECT_EQ(RString() == "", 1.0);
    // Bytes compare unsigned: 200 sorts after 'A'.
    const char high[] = {static_cast<char>(200), 0};
    // Where char is signed, byte 200 reads as -56 and would sort before 'A' (65) if compared
    // without conversion.
    EXPECT_EQ(RString(high) > RString("A"), 1.0);
}

TEST(Comparisons, TextWithNumber) {
    // The text side is converted to a number by its prefix, so "10abc" equals 10 and "abc" equals
    // 0. The rule is the same whichever side the text stands on.
    EXPECT_EQ(RString("10") == 10.0, 1.0);
    EXPECT_EQ(RString("10abc") == int32_t{10}, 1.0);
    EXPECT_EQ(RString("abc") == 0.0, 1.0);
    EXPECT_EQ(RString(" 3") < 4.0, 1.0);
    EXPECT_EQ(4.0 > RString(" 3"), 1.0);
    EXPECT_EQ(int32_t{2} <= RString("2"), 1.0);
    EXPECT_EQ(RString("2") != 2.0, 0.0);
    // NaN is unequal even to itself, so == gives 0 and != gives 1 although both sides are NaN.
    EXPECT_EQ(RString("nan") == std::nan(""), 0.0);
    EXPECT_EQ(RString("nan") != std::nan(""), 1.0);
    // The three-way form gives -1, 0 or 1 for the text against the number; "9x" counts as 9.
    EXPECT_EQ(compareTextNumber(RString("5"), 7), -1);
    EXPECT_EQ(compareTextNumber(RString("7"), 7), 0);
    EXPECT_EQ(compareTextNumber(RString("9x"), 7), 1);
}

}  // namespace
}  // namespace korvane
