// RArray storage: dimensioning in blocks (8 numbers, 64 texts; an inline block of 16
// numbers), re-dimensioning that keeps index tuples, and the end of the program when
// an index is out of range.
#include "runtime/core/rarray.h"

#include <cstring>
#include <type_traits>
#include <utility>

#include "runtime/core/end_path.h"

namespace korvane {

void arrayBoundsFailure() {
    ENDPROGRAM();
}

namespace {

template <class T>
constexpr int32_t kBlock = std::is_same_v<T, double> ? 8 : 64;

// Element counts are signed 32-bit, and so is the capacity rounded up to the next block.
template <class T>
constexpr double kLargestTotal = 2147483647.0 - kBlock<T>;

// The multiplier a size gives to the element count: the size when it is at least 1.
double multiplier(int32_t size) {
    return size >= 1 ? static_cast<double>(size) : 1.0;
}

// A stride as a product of sizes; sizes below 1 make every access fail, so the stride of
// such an array is never used and is kept 0 when the product leaves the 32-bit range.
int32_t strideOf(int32_t a, int32_t b = 1, int32_t c = 1) {
    int64_t product = static_cast<int64_t>(a) * b * c;
    if (product > INT32_MAX || product < INT32_MIN) return 0;
    return static_cast<int32_t>(product);
}

}  // namespace

template <class U>
void swapStorage(RArray<U>& a, RArray<U>& b) {
    if constexpr (std::is_same_v<U, double>) {
        // Inline storage cannot move: the elements are exchanged instead.
        bool aInline = a.elements_ == a.inline_;
        bool bInline = b.elements_ == b.inline_;
        double scratch[16];
        std::memcpy(scratch, a.inline_, sizeof scratch);
        std::memcpy(a.inline_, b.inline_, sizeof scratch);
        std::memcpy(b.inline_, scratch, sizeof scratch);
        U* aElements = a.elements_;
        a.elements_ = bInline ? a.inline_ : b.elements_;
        b.elements_ = aInline ? b.inline_ : aElements;
    } else {
        std::swap(a.elements_, b.elements_);
    }
    std::swap(a.stride_, b.stride_);
    std::swap(a.size_, b.size_);
    std::swap(a.dimensionCount_, b.dimensionCount_);
    std::swap(a.capacity_, b.capacity_);
}

template <class T>
RArray<T>::~RArray() {
    if constexpr (std::is_same_v<T, double>) {
        if (elements_ != inline_) delete[] elements_;
    } else {
        delete[] elements_;
    }
    elements_ = nullptr;
}

template <class T>
bool RArray<T>::usesInlineBlock() const {
    if constexpr (std::is_same_v<T, double>) {
        return elements_ == inline_;
    } else {
        return false;
    }
}

template <class T>
void RArray<T>::dimension(double s1, double s2, double s3, double s4) {
    int32_t sizes[4] = {toInt32(s1), toInt32(s2), toInt32(s3), toInt32(s4)};
    bool clearCompletely = sizes[0] < 1;
    if (clearCompletely) sizes[0] = 0;

    double total = static_cast<double>(sizes[0]) * multiplier(sizes[1]) * multiplier(sizes[2]) *
                   multiplier(sizes[3]);
    // More elements than a 32-bit count holds: no allocation is tried.
    if (total > kLargestTotal<T>) arrayBoundsFailure();
    int32_t count = static_cast<int32_t>(total);
    int32_t needed = count - count % kBlock<T> + kBlock<T>;

    if (clearCompletely || capacity_ < needed) {
        if constexpr (std::is_same_v<T, double>) {
            if (elements_ != inline_) delete[] elements_;
            elements_ = nullptr;
            elements_ = needed <= 16 ? inline_ : new double[static_cast<size_t>(needed)];
        } else {
            delete[] elements_;
            elements_ = nullptr;
            elements_ = new RString[static_cast<size_t>(needed)];
        }
        capacity_ = needed;
        if constexpr (!std::is_same_v<T, double>) {
            // New text elements are already the empty text.
            needed = 0;
        }
    }

    if constexpr (std::is_same_v<T, double>) {
        for (int32_t i = 0; i < capacity_; ++i) elements_[i] = 0.0;
    } else {
        // Emptied elements keep their buffers for reuse; elements that never held a
        // text already read as the empty text.
        for (int32_t i = 0; i < needed; ++i) {
            if (elements_[i].capacity() != 0) elements_[i] = "";
        }
    }

    for (int k = 0; k < 4; ++k) size_[k] = sizes[k];
    stride_[0] = sizes[0];
    stride_[1] = strideOf(sizes[0], sizes[1]);
    stride_[2] = strideOf(sizes[0], sizes[1], sizes[2]);
    dimensionCount_ = sizes[3] != 0   ? 4
                      : sizes[2] != 0 ? 3
                      : sizes[1] != 0 ? 2
                      : sizes[0] != 0 ? 1
                                      : 0;
}

template <class T>
void RArray<T>::redimension(double s1, double s2, double s3, double s4) {
    RArray<T> next;
    next.dimension(s1, s2, s3, s4);

    int32_t range[4];
    for (int k = 0; k < 4; ++k) {
        int32_t shared = next.size_[k] < size_[k] ? next.size_[k] : size_[k];
        range[k] = shared == 0 ? 1 : shared;
    }
    bool nothingToCopy = dimensionCount_ == 0 || next.size_[0] == 0 || size_[0] == 0;
    if (!nothingToCopy) {
        for (int32_t i4 = 0; i4 < range[3]; ++i4) {
            for (int32_t i3 = 0; i3 < range[2]; ++i3) {
                for (int32_t i2 = 0; i2 < range[1]; ++i2) {
                    for (int32_t i1 = 0; i1 < range[0]; ++i1) {
                        // The old storage is dropped below, so texts move across.
                        next.element(i1, i2, i3, i4) = std::move(element(i1, i2, i3, i4));
                    }
                }
            }
        }
    }
    // The old storage leaves with next.
    swapStorage(*this, next);
}

template <class T>
double RArray<T>::sizeOfDimension(double n) const {
    int32_t k = toInt32(n);
    if (k < 0 || k > 3) return 0;
    return static_cast<double>(size_[k]);
}

template class RArray<double>;
template class RArray<RString>;

void copyArray(NumberArray& target, const NumberArray& source) {
    if (&target == &source) return;
    target.dimension(source.size(0), source.size(1), source.size(2), source.size(3));
    double count = static_cast<double>(source.size(0)) * multiplier(source.size(1)) *
                   multiplier(source.size(2)) * multiplier(source.size(3));
    if (source.size(0) <= 0 || source.storage() == nullptr) return;
    std::memcpy(target.storage(), source.storage(), static_cast<size_t>(count) * sizeof(double));
}

}  // namespace korvane
