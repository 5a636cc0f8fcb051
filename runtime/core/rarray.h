// RArray: arrays of numbers or texts with one to four dimensions.
//
// The first index varies fastest. Every element access is bounds-tested, and a
// failed test ends the program through ENDPROGRAM with nothing shown.
#pragma once

#include <cstdint>

#include "runtime/core/rstring.h"

namespace korvane {

template <class T>
class RArray;

using NumberArray = RArray<double>;
using TextArray = RArray<RString>;

template <class T>
class RArray {
public:
    RArray() noexcept = default;
    RArray(const RArray&) = delete;
    RArray& operator=(const RArray&) = delete;
    ~RArray();

    // Sets the sizes (truncated toward zero; 0 for a dimension not given) and clears every element.
    void dimension(double s1, double s2 = 0, double s3 = 0, double s4 = 0);
    // New sizes, keeping every element whose index tuple fits both the old and the new sizes.
    void redimension(double s1, double s2 = 0, double s3 = 0, double s4 = 0);
    // The element after the bounds test; a failed test ends the program.
    T& element(int32_t i1, int32_t i2 = 0, int32_t i3 = 0, int32_t i4 = 0);
    const T& element(int32_t i1, int32_t i2 = 0, int32_t i3 = 0, int32_t i4 = 0) const;
    T& operator()(double i1, double i2 = 0, double i3 = 0, double i4 = 0) {
        return element(static_cast<int32_t>(i1), static_cast<int32_t>(i2),
                       static_cast<int32_t>(i3), static_cast<int32_t>(i4));
    }
    // size 1..4 for n = 0..3; 0 for a dimension not given and for any other n.
    double sizeOfDimension(double n) const;

    int32_t size(int k) const { return size_[k]; }  // k = 0..3
    int32_t stride(int k) const { return k == 0 ? 1 : stride_[k - 1]; }  // k = 0..3
    int32_t dimensionCount() const { return dimensionCount_; }
    int32_t capacity() const { return capacity_; }
    bool usesInlineBlock() const;  // number arrays: storage is the inline block
    T* storage() { return elements_; }

private:
    template <class U>
    friend void swapStorage(RArray<U>& a, RArray<U>& b);

    T* elements_ = nullptr;
    double inline_[16] = {};  // number arrays only: storage while the capacity is 16 or less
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
