// wavgen: writes short jingles as RIFF WAVE files, for demos and tests.
//
//   wavgen [--rate HZ] [--channels 1|2] [--bits 8|16] [--tag N] [--seconds S]
//          [--bytes N] [--tune rise|fall|chime|melody] [--erased-to N] OUTPUT.wav
//   wavgen --demo FOLDER
//
// Tag 1 (the default) writes PCM samples. Tag 7 writes 8-bit mu-law samples with the
// extended format chunk and a "fact" chunk. Tag 17 writes 4-bit IMA ADPCM blocks
// (a compressed format the sound library plays) with its format chunk and a "fact"
// chunk. Any other tag writes the PCM layout with that tag in the header (the data
// is then not meaningful to a player).
// --bytes makes the file exactly that long: the data is cut or padded with silence,
// and below the header's length the header itself is cut short.
// --erased-to pads the file with 0xFF bytes, as erased flash reads, up to N bytes:
// an image of a flash partition holding the jingle (the virtual console's factory
// start-up sound).
// The samples are a pure function of the options, so tests can recompute them.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

struct Options {
    uint32_t rate = 22050;
    uint16_t channels = 1;
    uint16_t bits = 16;
    uint16_t tag = 1;
    double seconds = 1.0;
    long bytes = -1;     // exact file length; -1 = natural length
    long erasedTo = -1;  // pad with 0xFF up to this length; -1 = no padding
    std::string tune = "rise";
};

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagMuLaw = 7;
constexpr uint16_t kTagImaAdpcm = 17;

// A tune: its notes' frequencies in Hz, each note an equal share of the length.
struct Tune {
    const double* notes = nullptr;
    uint32_t count = 0;
};

Tune tuneNamed(const std::string& name) {
    static const double rise[] = {523.25, 659.25, 783.99, 1046.50};
    static const double fall[] = {1046.50, 880.00, 698.46, 523.25};
    static const double chime[] = {659.25, 830.61, 987.77, 1318.51};
    // Eight notes up and back, ending on the octave: a start-up melody.
    static const double melody[] = {523.25, 659.25, 783.99, 659.25,
                                    698.46, 880.00, 987.77, 1046.50};
    if (name == "fall") return {fall, 4};
    if (name == "chime") return {chime, 4};
    if (name == "rise") return {rise, 4};
    if (name == "melody") return {melody, 8};
    return {};
}

// The jingle's value at frame i of n, channel ch: -1..1.
double jingleValue(const Tune& tune, uint32_t rate, uint32_t i, uint32_t n, int ch) {
    const uint32_t noteLength = n / tune.count > 0 ? n / tune.count : 1;
    const uint32_t note = i / noteLength < tune.count ? i / noteLength : tune.count - 1;
    const double t = static_cast<double>(i - note * noteLength) / rate;
    const double envelope = std::exp(-4.0 * t) * std::fmin(1.0, t * 200.0);
    const double phase = 2.0 * std::numbers::pi * tune.notes[note] * t;
    const double tone = 0.75 * std::sin(phase) + 0.25 * std::sin(2.0 * phase);
    // Stereo: the notes step from left to right, in three steps whatever their count.
    const double position = note * 3.0 / (tune.count - 1);
    const double pan = ch == 0 ? 1.0 - 0.15 * position : 0.55 + 0.15 * position;
    return 0.8 * envelope * tone * pan;
}

uint8_t muLaw(int16_t sample) {
    constexpr int kBias = 0x84;
    constexpr int kClip = 32635;
    int s = sample;
    const int sign = s < 0 ? 0x80 : 0;
    if (s < 0) s = -s;
    if (s > kClip) s = kClip;
    s += kBias;
    int exponent = 7;
    for (int mask = 0x4000; (s & mask) == 0 && exponent > 0; mask >>= 1) --exponent;
    const int mantissa = (s >> (exponent + 3)) & 0x0F;
    return static_cast<uint8_t>(~(sign | (exponent << 4) | mantissa));
}

// IMA ADPCM: each 4-bit code moves a predicted sample by a step that adapts to the
// signal. Blocks start with the channel's exact sample and step index.
constexpr int kImaIndexChange[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
constexpr int kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

struct ImaChannel {
    int predicted = 0;
    int index = 0;

    uint8_t encode(int sample) {
        int step = kImaSteps[index];
        int difference = sample - predicted;
        uint8_t code = 0;
        if (difference < 0) {
            code = 8;
            difference = -difference;
        }
        int change = step >> 3;
        for (uint8_t bit = 4; bit != 0; bit >>= 1) {
            if (difference >= step) {
                code |= bit;
                difference -= step;
                change += step;
            }
            step >>= 1;
        }
        predicted += (code & 8) != 0 ? -change : change;
        predicted = predicted < -32768 ? -32768 : predicted > 32767 ? 32767 : predicted;
        index += kImaIndexChange[code];
        index = index < 0 ? 0 : index > 88 ? 88 : index;
        return code;
    }
};

// Block size as the common encoders choose it: 256 bytes per channel up to 11025 Hz,
// doubled for each doubling of the rate.
uint16_t imaBlockAlign(uint32_t rate, uint16_t channels) {
    uint32_t align = 256;
    for (uint32_t r = 11025; r < rate && align < 2048; r *= 2) align *= 2;
    return static_cast<uint16_t>(align * channels);
}

uint16_t imaFramesPerBlock(uint16_t blockAlign, uint16_t channels) {
    // After each channel's 4-byte header, two 4-bit codes per byte, plus the header's sample.
    return static_cast<uint16_t>((blockAlign - 4 * channels) * 2 / channels + 1);
}

// Interleaved 16-bit frames into IMA ADPCM blocks; the last block is padded with silence.
std::vector<uint8_t> imaBlocks(const std::vector<int16_t>& frames, uint16_t channels,
                               uint16_t blockAlign) {
    const size_t perBlock = imaFramesPerBlock(blockAlign, channels);
    const size_t count = frames.size() / channels;
    std::vector<ImaChannel> state(channels);
    std::vector<uint8_t> out;
    const auto at = [&](size_t frame, int ch) -> int {
        return frame < count ? frames[frame * channels + ch] : 0;
    };
    for (size_t first = 0; first < count; first += perBlock) {
        for (int ch = 0; ch < channels; ++ch) {
            ImaChannel& c = state[ch];
            c.predicted = at(first, ch);
            out.push_back(static_cast<uint8_t>(c.predicted & 0xFF));
            out.push_back(static_cast<uint8_t>((c.predicted >> 8) & 0xFF));
            out.push_back(static_cast<uint8_t>(c.index));
            out.push_back(0);
        }
        // Then words of 4 bytes per channel in turn, each holding 8 codes, low nibble first.
        for (size_t group = first + 1; group < first + perBlock; group += 8) {
            for (int ch = 0; ch < channels; ++ch) {
                for (size_t pair = 0; pair < 8; pair += 2) {
                    const uint8_t low = state[ch].encode(at(group + pair, ch));
                    const uint8_t high = state[ch].encode(at(group + pair + 1, ch));
                    out.push_back(static_cast<uint8_t>(low | (high << 4)));
                }
            }
        }
    }
    return out;
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void putText(std::vector<uint8_t>& out, const char* text) {
    out.insert(out.end(), text, text + std::strlen(text));
}

std::vector<uint8_t> samples(const Options& o, const Tune& tune) {
    const uint32_t frames = static_cast<uint32_t>(std::lround(o.seconds * o.rate));
    std::vector<uint8_t> data;
    std::vector<int16_t> pcm16;  // the frames to compress, for IMA ADPCM
    for (uint32_t i = 0; i < frames; ++i) {
        for (int ch = 0; ch < o.channels; ++ch) {
            const double v = jingleValue(tune, o.rate, i, frames, ch);
            const auto s16 = static_cast<int16_t>(std::lround(v * 32767.0));
            if (o.tag == kTagImaAdpcm) {
                pcm16.push_back(s16);
            } else if (o.tag == kTagMuLaw) {
                data.push_back(muLaw(s16));
            } else if (o.bits == 8) {
                data.push_back(static_cast<uint8_t>(std::lround(128.0 + v * 127.0)));
            } else {
                put16(data, static_cast<uint16_t>(s16));
            }
        }
    }
    if (o.tag == kTagImaAdpcm)
        return imaBlocks(pcm16, o.channels, imaBlockAlign(o.rate, o.channels));
    return data;
}

std::vector<uint8_t> wavFile(const Options& o, const Tune& tune) {
    std::vector<uint8_t> data = samples(o, tune);
    const bool adpcm = o.tag == kTagImaAdpcm;
    const bool extended = o.tag == kTagMuLaw || adpcm;
    const uint16_t extraBytes = adpcm ? 2 : 0;  // IMA ADPCM: the frames per block
    const uint32_t headerLength = extended ? 58 + extraBytes : 44;
    const uint32_t frames = static_cast<uint32_t>(std::lround(o.seconds * o.rate));
    if (o.bytes >= 0) {
        const long room = o.bytes - static_cast<long>(headerLength);
        data.resize(room > 0 ? static_cast<size_t>(room) : 0, o.bits == 8 && !adpcm ? 128 : 0);
    }
    const uint16_t bits = adpcm ? 4 : extended ? 8 : o.bits;
    const uint16_t blockAlign =
        adpcm ? imaBlockAlign(o.rate, o.channels) : static_cast<uint16_t>(o.channels * bits / 8);
    const uint16_t framesPerBlock = adpcm ? imaFramesPerBlock(blockAlign, o.channels) : 1;
    std::vector<uint8_t> out;
    putText(out, "RIFF");
    put32(out, static_cast<uint32_t>(headerLength - 8 + data.size()));
    putText(out, "WAVE");
    putText(out, "fmt ");
    put32(out, extended ? 18u + extraBytes : 16u);
    put16(out, o.tag);
    put16(out, o.channels);
    put32(out, o.rate);
    put32(out, static_cast<uint32_t>(uint64_t{o.rate} * blockAlign / framesPerBlock));
    put16(out, blockAlign);
    put16(out, bits);
    if (extended) {
        put16(out, extraBytes);
        if (adpcm) put16(out, framesPerBlock);
        putText(out, "fact");
        put32(out, 4);
        put32(out, adpcm ? frames
                         : static_cast<uint32_t>(data.size() / (blockAlign > 0 ? blockAlign : 1)));
    }
    putText(out, "data");
    put32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (o.bytes >= 0 && out.size() > static_cast<size_t>(o.bytes))
        out.resize(static_cast<size_t>(o.bytes));
    return out;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "wavgen: cannot write %s\n", path.c_str());
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "wavgen: writing %s failed\n", path.c_str());
        return false;
    }
    return true;
}

bool writeWav(const std::string& path, const Options& o) {
    const Tune tune = tuneNamed(o.tune);
    if (tune.notes == nullptr) {
        std::fprintf(stderr, "wavgen: unknown tune %s\n", o.tune.c_str());
        return false;
    }
    std::vector<uint8_t> bytes = wavFile(o, tune);
    if (o.erasedTo >= 0 && bytes.size() < static_cast<size_t>(o.erasedTo))
        bytes.resize(static_cast<size_t>(o.erasedTo), 0xFF);
    return writeFile(path, bytes);
}

// The demo set laid out next to the program folder on the SD card.
bool writeDemo(const std::string& folder) {
    const struct {
        const char* name;
        Options options;
    } demo[] = {
        {"boot_rise_8k.wav", {.rate = 8000, .bits = 8, .seconds = 1.2, .tune = "rise"}},
        {"chime_22k.wav", {.rate = 22050, .seconds = 1.5, .tune = "chime"}},
        {"fanfare_44k_stereo.wav", {.rate = 44100, .channels = 2, .seconds = 2.0, .tune = "fall"}},
        {"bell_adpcm_22k.wav",
         {.rate = 22050, .tag = kTagImaAdpcm, .seconds = 1.5, .tune = "chime"}},
    };
    for (const auto& jingle : demo) {
        if (!writeWav(folder + "/" + jingle.name, jingle.options)) return false;
    }
    return true;
}

bool parseNumber(const char* text, double lowest, double highest, double& out) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != 0 || !(v >= lowest && v <= highest)) return false;
    out = v;
    return true;
}

int usage() {
    std::fprintf(
        stderr,
        "usage: wavgen [--rate HZ] [--channels 1|2] [--bits 8|16] [--tag N] [--seconds S]\n"
        "              [--bytes N] [--tune rise|fall|chime|melody] [--erased-to N] OUTPUT.wav\n"
        "       wavgen --demo FOLDER\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--demo") == 0) return writeDemo(argv[2]) ? 0 : 1;
    Options o;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0) {
            if (!output.empty()) return usage();
            output = arg;
            continue;
        }
        if (i + 1 >= argc) return usage();
        const char* value = argv[++i];
        double v = 0;
        if (arg == "--rate" && parseNumber(value, 1, 1e6, v)) {
            o.rate = static_cast<uint32_t>(v);
        } else if (arg == "--channels" && parseNumber(value, 1, 2, v)) {
            o.channels = static_cast<uint16_t>(v);
        } else if (arg == "--bits" && parseNumber(value, 8, 16, v) && (v == 8 || v == 16)) {
            o.bits = static_cast<uint16_t>(v);
        } else if (arg == "--tag" && parseNumber(value, 0, 65535, v)) {
            o.tag = static_cast<uint16_t>(v);
        } else if (arg == "--seconds" && parseNumber(value, 0, 600, v)) {
            o.seconds = v;
        } else if (arg == "--bytes" && parseNumber(value, 0, 1e9, v)) {
            o.bytes = static_cast<long>(v);
        } else if (arg == "--erased-to" && parseNumber(value, 0, 1e9, v)) {
            o.erasedTo = static_cast<long>(v);
        } else if (arg == "--tune") {
            o.tune = value;
        } else {
            return usage();
        }
    }
    if (output.empty()) return usage();
    if (o.tag == kTagMuLaw) o.bits = 8;
    if (o.tag == kTagImaAdpcm) o.bits = 16;  // compressed from 16-bit samples
    return writeWav(output, o) ? 0 : 1;
}
