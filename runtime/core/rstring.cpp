// RString buffers: the shared empty text, reserve in 512-byte steps, construction,
// assignment and appending.
#include "runtime/core/rstring.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace korvane {

namespace {

// The shared empty text: every new string points here until its first reserve.
// It lives in read-only memory; nothing ever writes or frees it.
const char kSharedEmpty[1] = {0};

constexpr uint32_t kStep = 512;
// Lengths are signed 32-bit: no buffer may grow past what a length can count.
constexpr uint64_t kLargestCapacity = 0x7fffffffULL;

char* sharedEmpty() {
    return const_cast<char*>(kSharedEmpty);
}

uint32_t byteCount(const char* text) {
    if (text == nullptr) return 0;
    size_t n = std::strlen(text);
    if (n >= kLargestCapacity) throw std::bad_alloc();
    return static_cast<uint32_t>(n);
}

}  // namespace

RString::RString() noexcept : data_(sharedEmpty()), capacity_(0), length_(0) {}

RString::RString(const char* text) : RString() {
    assign_bytes(text, byteCount(text));
}

RString::RString(const RString& other) : RString() {
    assign_bytes(other.c_text(), static_cast<uint32_t>(other.length_));
}

RString::RString(RString&& other) noexcept
    : data_(other.data_), capacity_(other.capacity_), length_(other.length_) {
    // A moved-from string is left as a new one: it owns nothing.
    other.data_ = sharedEmpty();
    other.capacity_ = 0;
    other.length_ = 0;
}

RString::RString(int32_t value) : RString() {
    assign_integer(value);
}

RString::RString(double value) : RString() {
    assign_number(value);
}

RString::RString(float value) : RString() {
    assign_number(static_cast<double>(value));
}

RString::~RString() {
    if (capacity_ != 0) std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
    length_ = 0;
}

RString& RString::operator=(const char* text) {
    assign_bytes(text, byteCount(text));
    return *this;
}

RString& RString::operator=(const RString& other) {
    if (this != &other) assign_bytes(other.c_text(), static_cast<uint32_t>(other.length_));
    return *this;
}

RString& RString::operator=(RString&& other) noexcept {
    if (this == &other) return *this;
    if (other.capacity_ == 0 || capacity_ == 0) {
        // Either side has no buffer to trade: an owning string keeps its own buffer
        // (it never goes back to the shared empty text), so copy instead.
        if (other.capacity_ == 0) {
            // other is empty; assigning the empty text keeps or makes a buffer.
            if (capacity_ == 0) {
                // A new string assigned the empty text gets a buffer of its own; reserve
                // may fail only for lack of memory, which ends the process anyway.
                reserve(0);
            }
            data_[0] = 0;
            length_ = 0;
            return *this;
        }
        // We own nothing, other owns a buffer: take it.
        data_ = other.data_;
        capacity_ = other.capacity_;
        length_ = other.length_;
        other.data_ = sharedEmpty();
        other.capacity_ = 0;
        other.length_ = 0;
        return *this;
    }
    // Both own buffers: trade them; the moved-from string is left empty with our old buffer.
    char* oldData = data_;
    uint32_t oldCapacity = capacity_;
    data_ = other.data_;
    capacity_ = other.capacity_;
    length_ = other.length_;
    other.data_ = oldData;
    other.capacity_ = oldCapacity;
    other.data_[0] = 0;
    other.length_ = 0;
    return *this;
}

RString& RString::operator=(int32_t value) {
    assign_integer(value);
    return *this;
}

RString& RString::operator=(double value) {
    assign_number(value);
    return *this;
}

RString& RString::operator=(float value) {
    assign_number(static_cast<double>(value));
    return *this;
}

RString& RString::operator+=(int32_t value) {
    char text[32];
    int n = std::snprintf(text, sizeof text, "%" PRId32, value);
    append_bytes(text, static_cast<uint32_t>(n));
    return *this;
}

RString& RString::operator+=(double value) {
    char text[kNumberTextRoom];
    int32_t n = formatNumberText(value, text);
    append_bytes(text, static_cast<uint32_t>(n));
    return *this;
}

RString& RString::operator+=(float value) {
    return *this += static_cast<double>(value);
}

void RString::reserve(uint32_t n) {
    if (capacity_ > n) return;
    uint64_t newCapacity = static_cast<uint64_t>(n) - n % kStep + kStep;
    if (newCapacity > kLargestCapacity) throw std::bad_alloc();
    // The string changes only once the new buffer exists. realloc keeps the text (and
    // can often grow in place, which keeps long runs of appends cheap).
    char* buffer;
    if (capacity_ == 0) {
        buffer = static_cast<char*>(std::malloc(newCapacity));
        if (buffer == nullptr) throw std::bad_alloc();
        buffer[0] = 0;
    } else {
        buffer = static_cast<char*>(std::realloc(data_, newCapacity));
        if (buffer == nullptr) throw std::bad_alloc();
    }
    data_ = buffer;
    capacity_ = static_cast<uint32_t>(newCapacity);
}

char* RString::writable_buffer(uint32_t n) {
    reserve(n);
    return data_;
}

void RString::recount_length() {
    if (capacity_ == 0) {
        length_ = 0;
        return;
    }
    size_t n = strnlen(data_, capacity_);
    if (n == capacity_) {
        // A writer filled the whole buffer: keep the terminator inside it.
        n = capacity_ - 1;
        data_[n] = 0;
    }
    length_ = static_cast<int32_t>(n);
}

void RString::truncate_at(uint32_t pos) {
    if (pos >= capacity_) return;  // the shared empty text is never written
    data_[pos] = 0;
    recount_length();
}

void RString::trim_control_tail() {
    while (length_ > 0 && static_cast<unsigned char>(data_[length_ - 1]) <= 31) {
        data_[length_ - 1] = 0;
        --length_;
    }
}

void RString::backslashes_to_slashes() {
    for (int32_t i = 0; i < length_; ++i) {
        if (data_[i] == '\\') data_[i] = '/';
    }
}

void RString::assign_bytes(const char* text, uint32_t n) {
    // A source inside our own buffer is shorter than the capacity, so reserve keeps the
    // buffer and memmove copes with the overlap.
    reserve(n);
    if (n != 0) std::memmove(data_, text, n);
    data_[n] = 0;
    length_ = static_cast<int32_t>(n);
}

void RString::append_bytes(const char* text, size_t n) {
    uint64_t total = static_cast<uint64_t>(static_cast<uint32_t>(length_)) + n;
    if (total >= kLargestCapacity) throw std::bad_alloc();
    // The source may be our own text (s += s): remember where it lies before reserve
    // moves the buffer.
    bool own = capacity_ != 0 && text >= data_ && text < data_ + capacity_;
    size_t offset = own ? static_cast<size_t>(text - data_) : 0;
    reserve(static_cast<uint32_t>(total));
    if (own) text = data_ + offset;
    if (n != 0) std::memmove(data_ + length_, text, n);
    data_[total] = 0;
    length_ = static_cast<int32_t>(total);
}

void RString::assign_integer(int32_t value) {
    reserve(64);
    length_ = std::snprintf(data_, capacity_, "%" PRId32, value);
}

}  // namespace korvane
