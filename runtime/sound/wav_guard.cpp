#include "runtime/sound/wav_guard.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "runtime/files/little_endian.h"

namespace korvane {

using files::le16At;
using files::le32At;

namespace {

constexpr uint16_t kPcm = 1;
constexpr uint16_t kMsAdpcm = 2;
constexpr uint16_t kImaAdpcm = 17;
// The library's own sample formats: unsigned 8-bit, signed 16-bit little-endian.
constexpr uint16_t kU8 = 0x0008;
constexpr uint16_t kS16 = 0x8010;
// The converter's table holds ten steps, the last one the end mark.
constexpr int kMostConverterSteps = 9;
// The MS ADPCM header: 16 common bytes, the extra size, samples per block, the
// number of coefficient pairs (always 7) and the seven pairs.
constexpr uint32_t kMsFormatSize = 16 + 2 + 2 + 2 + 7 * 4;
constexpr uint32_t kMsCoefficientPairs = 7;
// The IMA ADPCM header: 16 common bytes, the extra size, samples per block.
constexpr uint32_t kImaFormatSize = 16 + 2 + 2;
constexpr unsigned kImaHighestStepIndex = 88;

const unsigned char* bytesOf(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

struct Chunks {
    size_t format = 0;
    uint32_t formatSize = 0;
    size_t data = 0;
    uint32_t dataSize = 0;
};

// Walks the chunks after the WAVE mark to the first format chunk and the data
// chunk after it. The library's own reader puts no pad byte after a chunk of
// odd size; files written that way are found with padded false, files that
// follow the RIFF rule with padded true.
bool findChunks(const std::string& file, bool padded, Chunks& found) {
    bool haveFormat = false;
    size_t at = 12;
    while (at <= file.size() && file.size() - at >= 8) {
        const unsigned char* head = bytesOf(file) + at;
        const uint32_t size = le32At(head + 4);
        const size_t body = at + 8;
        if (size > file.size() - body) return false;  // runs past the end of the file
        if (std::memcmp(head, "fmt ", 4) == 0 && !haveFormat) {
            found.format = body;
            found.formatSize = size;
            haveFormat = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!haveFormat) return false;
            found.data = body;
            found.dataSize = size;
            return true;
        }
        at = body + size + (padded ? size % 2 : 0);
    }
    return false;
}

// How the library builds its converter from a decoded sample to the mixer: one
// step for each change of byte order, sign and sample size, one for each channel
// doubling or halving, and one for each doubling or halving of the rate, for as
// long as the rate stays within a factor two of the mixer's (hundreds of Hz
// compared). Gives false when the steps overflow its table, when it cannot reach
// the mixer's channels, or when the buffer it sizes for the result overflows.
bool converterFits(uint16_t format, int channels, uint32_t rate, uint64_t decodedBytes,
                   const MixerFormat& mixer) {
    if (mixer.channels <= 0 || mixer.rate <= 0) return false;
    if (rate == 0 || rate > INT_MAX) return false;  // the library holds the rate in an int
    int steps = 0;
    uint64_t growth = 1;
    if ((format & 0x1000) != (mixer.format & 0x1000) && (format & 0xFF) != 8) ++steps;
    if ((format & 0x8000) != (mixer.format & 0x8000)) ++steps;
    if ((format & 0xFF) != (mixer.format & 0xFF)) {
        ++steps;
        if ((mixer.format & 0xFF) == 16) growth *= 2;
    }
    int have = channels;
    const int want = mixer.channels;
    if (have != want) {
        if (have == 1 && want > 1) {
            ++steps, growth *= 2, have = 2;
        }
        if (have == 2 && want == 6) {
            ++steps, growth *= 3, have = 6;
        }
        if (have == 2 && want == 4) {
            ++steps, growth *= 2, have = 4;
        }
        while (have * 2 <= want) ++steps, growth *= 2, have *= 2;
        if (have == 6 && want <= 2) ++steps, have = 2;
        if (have == 6 && want == 4) ++steps, have = 4;
        while (have % 2 == 0 && have / 2 >= want) ++steps, have /= 2;
        if (have != want) return false;
    }
    if (rate / 100 != static_cast<uint32_t>(mixer.rate) / 100) {
        if (have != 1 && have != 2 && have != 4 && have != 6) return false;
        const bool up = rate < static_cast<uint32_t>(mixer.rate);
        const uint64_t high = up ? static_cast<uint64_t>(mixer.rate) : rate;
        uint64_t low = up ? rate : static_cast<uint64_t>(mixer.rate);
        while (low * 2 / 100 <= high / 100) {
            if (++steps > kMostConverterSteps) return false;
            if (up) growth *= 2;
            low *= 2;
        }
    }
    return steps <= kMostConverterSteps && decodedBytes * growth <= INT_MAX;
}

// Every block starts with a header per channel whose table index the decoder
// uses unchecked: IMA gives a step index (byte 2 of 4), MS a predictor (byte c
// of the block). The decoder reads as many blocks as the block align fits into
// the data, but steps from one to the next by the bytes it decodes (stride), not
// by the block align.
bool blockHeadersFit(const unsigned char* data, uint64_t blocks, uint64_t stride, uint16_t tag,
                     int channels) {
    for (uint64_t b = 0; b < blocks; ++b) {
        const unsigned char* block = data + b * stride;
        for (int c = 0; c < channels; ++c) {
            if (tag == kImaAdpcm && block[4 * c + 2] > kImaHighestStepIndex) return false;
            if (tag == kMsAdpcm && block[c] >= kMsCoefficientPairs) return false;
        }
    }
    return true;
}

// The decoded size of an ADPCM data chunk, or 0 when its header does not describe
// blocks the decoder reads and writes within bounds.
uint64_t adpcmDecodedBytes(const std::string& file, const Chunks& chunks, uint16_t tag) {
    const unsigned char* format = bytesOf(file) + chunks.format;
    const int channels = le16At(format + 2);
    const uint32_t blockAlign = le16At(format + 12);
    if (channels < 1 || channels > 2 || le16At(format + 14) != 4 || blockAlign == 0) return 0;
    uint64_t samplesPerBlock = 0;
    uint64_t blockBytes = 0;  // what the decoder reads of each block
    if (tag == kImaAdpcm) {
        if (chunks.formatSize < kImaFormatSize) return 0;
        samplesPerBlock = le16At(format + 18);
        // A block: a 4-byte header per channel, then 4 bytes per channel for
        // every 8 samples; the decoder writes 8 at a time.
        if (samplesPerBlock < 1 || (samplesPerBlock - 1) % 8 != 0) return 0;
        blockBytes = 4u * channels * (1 + (samplesPerBlock - 1) / 8);
    } else {
        if (chunks.formatSize < kMsFormatSize) return 0;
        samplesPerBlock = le16At(format + 18);
        if (le16At(format + 20) != kMsCoefficientPairs) return 0;
        // A block: 7 header bytes per channel holding two samples, then one
        // byte for every two samples; the decoder writes two at a time.
        if (samplesPerBlock < 2 || (samplesPerBlock - 2) * channels % 2 != 0) return 0;
        blockBytes = 7u * channels + (samplesPerBlock - 2) * channels / 2;
    }
    if (blockBytes > blockAlign) return 0;
    const uint64_t blocks = chunks.dataSize / blockAlign;
    if (blocks == 0) return 0;
    if (!blockHeadersFit(bytesOf(file) + chunks.data, blocks, blockBytes, tag, channels)) return 0;
    return blocks * samplesPerBlock * channels * 2;
}

std::string channelsText(int channels) {
    if (channels == 1) return "mono";
    if (channels == 2) return "stereo";
    return std::to_string(channels) + " channels";
}

void put32(std::string& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(v >> shift));
}

}  // namespace

bool looksLikeWave(const std::string& data) {
    return data.compare(0, 4, "RIFF") == 0 || data.compare(0, 4, "WAVE") == 0;
}

bool guardWave(const std::string& data, const MixerFormat& mixer, std::string& decoderInput,
               std::string* whyNot) {
    const auto refuse = [whyNot](const std::string& reason) {
        if (whyNot != nullptr) *whyNot = reason;
        return false;
    };
    if (data.size() < 12 || data.compare(0, 4, "RIFF") != 0 || data.compare(8, 4, "WAVE") != 0)
        return refuse("not a RIFF WAVE file");
    Chunks chunks;
    if (!findChunks(data, false, chunks) && !findChunks(data, true, chunks))
        return refuse("no format chunk followed by a data chunk within the file");
    if (chunks.formatSize < 16) return refuse("its format chunk is too short");
    if (chunks.dataSize == 0) return refuse("its data chunk is empty");
    const unsigned char* format = bytesOf(data) + chunks.format;
    const uint16_t tag = le16At(format);
    const int channels = le16At(format + 2);
    const uint32_t rate = le32At(format + 4);
    const uint16_t bits = le16At(format + 14);
    uint64_t decodedBytes = 0;
    uint16_t decodedFormat = kS16;
    if (tag == kPcm) {
        if (bits != 8 && bits != 16)
            return refuse(std::to_string(bits) + "-bit samples: only 8- and 16-bit PCM plays");
        // The counts the converter knows; others would play as noise.
        if (channels != 1 && channels != 2 && channels != 4 && channels != 6)
            return refuse(std::to_string(channels) + " channels: only 1, 2, 4 or 6 play");
        decodedFormat = bits == 8 ? kU8 : kS16;
        // The decoder cuts the data with a mask made for frames of a power-of-two
        // size, then only whole frames are played; less than one holds no sound.
        const uint32_t frameBytes = static_cast<uint32_t>(channels) * bits / 8;
        const uint32_t masked = chunks.dataSize & ~(frameBytes - 1);
        decodedBytes = masked - masked % frameBytes;
        if (decodedBytes == 0) return refuse("its data holds less than one sample frame");
    } else if (tag == kMsAdpcm || tag == kImaAdpcm) {
        decodedBytes = adpcmDecodedBytes(data, chunks, tag);
        if (decodedBytes == 0) return refuse("its ADPCM header or blocks cannot be decoded");
    } else {
        return refuse("format " + std::to_string(tag) +
                      " is neither PCM nor ADPCM: only those decode");
    }
    if (!converterFits(decodedFormat, channels, rate, decodedBytes, mixer))
        return refuse(std::to_string(rate) + " Hz " + channelsText(channels) +
                      ": cannot be converted to the sound output's " + std::to_string(mixer.rate) +
                      " Hz " + channelsText(mixer.channels));

    decoderInput.clear();
    decoderInput.reserve(20 + chunks.formatSize + 8 + chunks.dataSize);
    decoderInput += "RIFF";
    put32(decoderInput,
          static_cast<uint32_t>(std::min<uint64_t>(
              UINT32_MAX, 4 + 8 + uint64_t{chunks.formatSize} + 8 + chunks.dataSize)));
    decoderInput += "WAVEfmt ";
    put32(decoderInput, chunks.formatSize);
    decoderInput.append(data, chunks.format, chunks.formatSize);
    decoderInput += "data";
    put32(decoderInput, chunks.dataSize);
    decoderInput.append(data, chunks.data, chunks.dataSize);
    return true;
}

}  // namespace korvane
