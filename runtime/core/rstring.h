// RString: the runtime's one text type, and the number/text conversions.
//
// A text is a byte string without encoding. A new string points at a shared,
// read-only empty text and owns nothing; the first reserve gives it an owned
// buffer of a multiple of 512 bytes, which it keeps from then on. Copies are deep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace korvane {

class RString {
  public:
    RString() noexcept;
    RString(const char* text);  // NOLINT(google-explicit-constructor): a copy of the text
    RString(const RString& other);
    RString(RString&& other) noexcept;
    RString(int32_t value);  // NOLINT: a whole number as text ("%d")
    RString(double value);   // NOLINT: a number as text, by the number-to-text rule
    RString(float value);    // NOLINT: widened to double, then as a double
    ~RString();

    RString& operator=(const char* text);
    RString& operator=(const RString& other);
    RString& operator=(RString&& other) noexcept;
    RString& operator=(int32_t value);
    RString& operator=(double value);
    RString& operator=(float value);

    RString& operator+=(const char* text) {
        if (text == nullptr) return *this;
        return append_sized(text, std::strlen(text));
    }
    RString& operator+=(const RString& other) {
        return append_sized(other.c_text(), static_cast<size_t>(other.length_));
    }
    RString& operator+=(int32_t value);
    RString& operator+=(double value);
    RString& operator+=(float value);

    // Appends n bytes (no zero byte among them) behind the text.
    RString& append(const char* bytes, uint32_t n) { return append_sized(bytes, n); }

    // Buffer operations.
    void reserve(uint32_t n);           // room for n bytes plus the terminator
    char* writable_buffer(uint32_t n);  // reserve(n), then data for direct writing
    void recount_length();              // length := bytes before the first zero
    void truncate_at(uint32_t pos);     // data[pos] := 0, then recount_length
    // The text; a static empty text when length is 0.
    const char* c_text() const { return length_ != 0 ? data_ : ""; }
    // data[i], or 0 when length is 0 (not bounds-tested).
    char operator[](int32_t i) const { return length_ != 0 ? data_[i] : 0; }
    void set_byte(int32_t i, char b) { data_[i] = b; }  // caller keeps i below capacity

    int32_t length() const { return length_; }
    uint32_t capacity() const { return capacity_; }
    const char* raw_data() const {
        return data_;
    }  // the data pointer as it is (tests, diagnostics)

    // In-place helpers.
    void trim_control_tail();       // drops trailing bytes 0..31
    void backslashes_to_slashes();  // every '\' becomes '/'

    double to_number() const;  // the text-to-number rule (strtod)

  private:
    void assign_bytes(const char* text, uint32_t n);
    void append_bytes(const char* text, size_t n);
    // Appending, inline while the text fits the buffer and is not our own.
    RString& append_sized(const char* text, size_t n) {
        size_t total = static_cast<size_t>(length_) + n;
        size_t offset = reinterpret_cast<uintptr_t>(text) - reinterpret_cast<uintptr_t>(data_);
        if (total < capacity_ && offset >= capacity_) {
            std::memcpy(data_ + length_, text, n);
            data_[total] = 0;
            length_ = static_cast<int32_t>(total);
            return *this;
        }
        append_bytes(text, n);
        return *this;
    }
    void assign_number(double value);
    void assign_integer(int32_t value);

    char* data_;
    uint32_t capacity_;
    int32_t length_;
};

// The number-to-text rule: ten significant digits, trailing zeros removed, 0.5 gives ".5".
RString numberToText(double value);
// The number-to-text rule written into out (room for at least kNumberTextRoom bytes,
// zero-terminated); gives the length of the text.
constexpr size_t kNumberTextRoom = 64;
int32_t formatNumberText(double value, char* out);
// FORMATNUMBER (width, 0, value) of a 32-bit whole number without a double, written
// into out (room for the larger of |width| and 10 bytes, plus the terminator); gives
// the length of the text.
int32_t formatUnsignedText(uint32_t value, int32_t width, char* out);
// The text-to-number rule: strtod of the text; 0 when no number starts it.
double textToNumber(const char* text);
inline double textToNumber(const RString& text) {
    return text.to_number();
}

// Concatenation: at least one side is text; numbers become text first.
RString operator+(const RString& a, const RString& b);
RString operator+(const RString& a, const char* b);
RString operator+(const char* a, const RString& b);
RString operator+(const RString& a, int32_t b);
RString operator+(int32_t a, const RString& b);
RString operator+(const RString& a, double b);
RString operator+(double a, const RString& b);
RString operator+(const RString& a, float b);
RString operator+(float a, const RString& b);
RString operator+(RString&& a, const RString& b);
RString operator+(RString&& a, const char* b);
RString operator+(RString&& a, int32_t b);
RString operator+(RString&& a, double b);
RString operator+(RString&& a, float b);

// Comparisons give 1.0 or 0.0. Text with text: strcmp order of unsigned bytes.
// Text with number: the text is converted by the text-to-number rule.
double operator==(const RString& a, const RString& b);
double operator!=(const RString& a, const RString& b);
double operator<(const RString& a, const RString& b);
double operator>(const RString& a, const RString& b);
double operator<=(const RString& a, const RString& b);
double operator>=(const RString& a, const RString& b);
double operator==(const RString& a, const char* b);
double operator!=(const RString& a, const char* b);
double operator<(const RString& a, const char* b);
double operator>(const RString& a, const char* b);
double operator<=(const RString& a, const char* b);
double operator>=(const RString& a, const char* b);
double operator==(const char* a, const RString& b);
double operator!=(const char* a, const RString& b);
double operator<(const char* a, const RString& b);
double operator>(const char* a, const RString& b);
double operator<=(const char* a, const RString& b);
double operator>=(const char* a, const RString& b);
double operator==(const RString& a, double b);
double operator!=(const RString& a, double b);
double operator<(const RString& a, double b);
double operator>(const RString& a, double b);
double operator<=(const RString& a, double b);
double operator>=(const RString& a, double b);
double operator==(double a, const RString& b);
double operator!=(double a, const RString& b);
double operator<(double a, const RString& b);
double operator>(double a, const RString& b);
double operator<=(double a, const RString& b);
double operator>=(double a, const RString& b);
double operator==(const RString& a, int32_t b);
double operator!=(const RString& a, int32_t b);
double operator<(const RString& a, int32_t b);
double operator>(const RString& a, int32_t b);
double operator<=(const RString& a, int32_t b);
double operator>=(const RString& a, int32_t b);
double operator==(int32_t a, const RString& b);
double operator!=(int32_t a, const RString& b);
double operator<(int32_t a, const RString& b);
double operator>(int32_t a, const RString& b);
double operator<=(int32_t a, const RString& b);
double operator>=(int32_t a, const RString& b);
// Three-way comparison of a text with a number: -1, 0 or +1.
int compareTextNumber(const RString& text, double number);

// Text commands.

// The text's length in bytes.
double TEXTLENGTH(const RString& text);
// count bytes of text from byte start (0-based); cut at the text's end, empty outside it.
RString MIDTEXT(const RString& text, double start, double count);
// The one-byte text of a character code (its low 8 bits); code 0 gives the empty text.
RString CHARTEXT(double code);
// The code of the text's first byte, 0..255; 0 for the empty text.
double CHARCODE(const RString& text);
// A copy with A-Z in lower case; other bytes unchanged.
RString LOWERTEXT(const RString& text);
// A copy with a-z in upper case; other bytes unchanged.
RString UPPERTEXT(const RString& text);
// Where part first appears in text (0-based); -1 when it does not, 0 for an empty part.
double FINDTEXT(const RString& text, const RString& part);
// The value with decimals digits after the point, padded to width characters (printf "%*.*f"; a
// negative width pads on the right).
RString FORMATNUMBER(double width, double decimals, double value);
// Writes the text to standard output, without a line end.
void PRINTCONSOLE(const RString& text);
// count bytes as upper-case hexadecimal, two digits each; empty for a count of 0 or less.
RString HEXTEXT(const void* bytes, double count);
// Replaces every search in text with replacement; text receives the result, which is also returned.
RString REPLACETEXT(RString& text, const RString& search, const RString& replacement);

// Numeric commands.

// The remainder of whole a divided by whole b, with a's sign; 0 when whole b is 0.
double INTMOD(double a, double b);
// x without its sign.
double ABSVALUE(double x);
// The square root of x.
double SQUAREROOT(double x);
// a to the power b.
double POWER(double a, double b);
// The sine of x degrees.
double SINDEG(double x);
// The cosine of x degrees.
double COSDEG(double x);
// The tangent of x degrees.
double TANDEG(double x);
// The angle in degrees whose sine is x (90 for x of 1 or more, -90 for -1 or less).
double ASINDEG(double x);
// The angle in degrees whose cosine is x (0 for x of 1 or more, 180 for -1 or less).
double ACOSDEG(double x);
// The angle in degrees of the point (x, y) from the x axis, -180 to 180.
double ATANDEG(double y, double x);
// A random whole number from 0 to n, both included; 0 for n below 1.
double RANDOMINT(double n);

// Seeds the random generator: the same seed gives the same RANDOMINT numbers after
// it. The seed's whole part counts, 0 to 4294967295 (below gives 0, above 4294967295).
// The runtime seeds it once at start-up: from the clock, or, in a repeatable run of
// the virtual console (a script or a recording), with the run's seed.
void SEEDRANDOM(double seed);

// The random generator (ISAAC, 32-bit words).
void seed_random(uint32_t seed);

}  // namespace korvane
