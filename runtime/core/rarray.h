// RArray: arrays of numbers or texts with one to four dimensions.
//
// The first index varies fastest. Every element access is bounds-tested, and a
// failed test ends the program through ENDPROGRAM with nothing shown.
#pragma once

#include <cstdint>

#include "runtime/core/numeric_convert.h"
#include "runtime/core/rstring.h"

namespace korvane {

template <class T>
class RArray;

// Ends the program through ENDPROGRAM: a failed bounds test, or an array that cannot
// have storage. Nothing is shown.
[[noreturn]] void arrayBoundsFailure();

using NumberArray = RArray<double>;
using TextArray = RArray<RString>;

template <class T>
class RArray {
  public:
    RArray() noexcept = default;
    RArray(const RArray&) = delete;
    RArray& operator=(const RArray&) = delete;
    ~RArray();

    // Sets the array's sizes (truncated toward zero; 0 for a dimension not given) and clears every
    // element: dimension(20, 15) admits the indices (0..19, 0..14).
    void dimension(double s1, double s2 = 0, double s3 = 0, double s4 = 0);
    // New sizes, keeping every element whose index tuple fits both the old and the new sizes.
    void redimension(double s1, double s2 = 0, double s3 = 0, double s4 = 0);
    // The element after the bounds test; a failed test ends the program. An index of a
    // dimension that was not given must be 0.
    T& element(int32_t i1, int32_t i2 = 0, int32_t i3 = 0, int32_t i4 = 0) {
        return elements_[position(i1, i2, i3, i4)];
    }
    const T& element(int32_t i1, int32_t i2 = 0, int32_t i3 = 0, int32_t i4 = 0) const {
        return elements_[position(i1, i2, i3, i4)];
    }
    // The element at the indices, a(x, y): numbers truncated toward zero. An index outside the
    // sizes (or the 32-bit range) fails the bounds test, which ends the program.
    T& operator()(double i1, double i2 = 0, double i3 = 0, double i4 = 0) {
        return element(toIndex(i1), toIndex(i2), toIndex(i3), toIndex(i4));
    }
    // The size of the array's dimension n + 1 (n = 0..3); 0 for a dimension not given and for any
    // other n.
    double sizeOfDimension(double n) const;

    int32_t size(int k) const { return size_[k]; }                       // k = 0..3
    int32_t stride(int k) const { return k == 0 ? 1 : stride_[k - 1]; }  // k = 0..3
    int32_t dimensionCount() const { return dimensionCount_; }
    int32_t capacity() const { return capacity_; }
    bool usesInlineBlock() const;  // number arrays: storage is the inline block
    T* storage() { return elements_; }
    const T* storage() const { return elements_; }

  private:
    // The storage position of an index tuple after the bounds test.
    int32_t position(int32_t i1, int32_t i2, int32_t i3, int32_t i4) const {
        // A dimension not given (size 0) admits only the index 0, a negative size none;
        // the unsigned comparison also turns away negative indices.
        auto fits = [](int32_t i, int32_t size) {
            return size == 0 ? i == 0
                             : size > 0 && static_cast<uint32_t>(i) < static_cast<uint32_t>(size);
        };
        if (elements_ == nullptr || size_[0] <= 0 ||
            static_cast<uint32_t>(i1) >= static_cast<uint32_t>(size_[0]) || !fits(i2, size_[1]) ||
            !fits(i3, size_[2]) || !fits(i4, size_[3])) {
            arrayBoundsFailure();
        }
        return i1 + i2 * stride_[0] + i3 * stride_[1] + i4 * stride_[2];
    }

    template <class U>
    friend void swapStorage(RArray<U>& a, RArray<U>& b);

    T* elements_ = nullptr;
    double inline_[16] = {};         // number arrays only: storage while the capacity is 16 or less
    int32_t stride_[3] = {0, 0, 0};  // strides of indices 2, 3 and 4
    int32_t size_[4] = {0, 0, 0, 0};
    int32_t dimensionCount_ = 0;
    int32_t capacity_ = 0;
};

// Copy of a number array: target dimensioned with the source's sizes, elements copied.
void copyArray(NumberArray& target, const NumberArray& source);

// Cuts text at the delimiter bytes into pieces; the array holds them; the result is their number.
double SPLITTEXT(const RString& text, TextArray& pieces, const RString& delimiters);

}  // namespace korvane
