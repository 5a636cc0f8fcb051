#include "runtime/sound/resample.h"

#include <algorithm>

namespace korvane {

bool rateReachedByDoubling(uint32_t rate, uint32_t mixerRate) {
    if (rate == 0 || mixerRate == 0) return false;
    uint64_t low = rate < mixerRate ? rate : mixerRate;
    const uint64_t high = rate < mixerRate ? mixerRate : rate;
    while (low < high) low *= 2;
    return low == high;
}

uint64_t resampledFrameCount(uint64_t frames, uint32_t from, uint32_t to) {
    if (frames == 0) return 0;
    // Even a sound shorter than one frame of the new rate keeps one.
    return std::max<uint64_t>(1, (frames * to + from / 2) / from);
}

void resampleLinear(const int16_t* in, size_t frames, int channels, uint32_t from, uint32_t to,
                    int16_t* out) {
    if (frames == 0) return;
    const uint64_t count = resampledFrameCount(frames, from, to);
    for (uint64_t j = 0; j < count; ++j) {
        // Output frame j lies at input position j × from / to: frame i plus rest/to.
        const uint64_t position = j * from;
        const size_t i = static_cast<size_t>(position / to);
        const int64_t rest = static_cast<int64_t>(position % to);
        const int16_t* a = in + (i < frames ? i : frames - 1) * channels;
        const int16_t* b = in + (i + 1 < frames ? i + 1 : frames - 1) * channels;
        for (int c = 0; c < channels; ++c) {
            const int64_t step = (static_cast<int64_t>(b[c]) - a[c]) * rest;
            *out++ = static_cast<int16_t>(a[c] + step / static_cast<int64_t>(to));
        }
    }
}

}  // namespace korvane
