// wavgen: writes short jingles as RIFF WAVE files, for demos and tests.
//
//   wavgen [--rate HZ] [--channels 1|2] [--bits 8|16] [--tag N] [--seconds S]
//          [--bytes N] [--tune rise|fall|chime] OUTPUT.wav
//   wavgen --demo FOLDER
//
// Tag 1 (the default) writes PCM samples. Tag 7 writes 8-bit mu-law samples with the
// extended format chunk and a "fact" chunk. Any other tag writes the PCM layout with
// that tag in the header (the data is then not meaningful to a player).
// --bytes makes the file exactly that long: the data is cut or padded with silence,
// and below the header's length the header itself is cut short.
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
    long bytes = -1;  // exact file length; -1 = natural length
    std::string tune = "rise";
};

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagMuLaw = 7;

// Note frequencies of the three tunes, in Hz; each note is a quarter of the length.
const double* tuneNotes(const std::string& tune) {
    static const double rise[4] = {523.25, 659.25, 783.99, 1046.50};
    static const double fall[4] = {1046.50, 880.00, 698.46, 523.25};
    static const double chime[4] = {659.25, 830.61, 987.77, 1318.51};
    if (tune == "fall") return fall;
    if (tune == "chime") return chime;
    if (tune == "rise") return rise;
    return nullptr;
}

// The jingle's value at frame i of n, channel ch: -1..1.
double jingleValue(const double* notes, uint32_t rate, uint32_t i, uint32_t n, int ch) {
    const uint32_t noteLength = n / 4 > 0 ? n / 4 : 1;
    const uint32_t note = i / noteLength < 4 ? i / noteLength : 3;
    const double t = static_cast<double>(i - note * noteLength) / rate;
    const double envelope = std::exp(-4.0 * t) * std::fmin(1.0, t * 200.0);
    const double phase = 2.0 * std::numbers::pi * notes[note] * t;
    const double tone = 0.75 * std::sin(phase) + 0.25 * std::sin(2.0 * phase);
    // Stereo: the notes step from left to right.
    const double pan = ch == 0 ? 1.0 - 0.15 * note : 0.55 + 0.15 * note;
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

std::vector<uint8_t> samples(const Options& o, const double* notes) {
    const uint32_t frames = static_cast<uint32_t>(std::lround(o.seconds * o.rate));
    std::vector<uint8_t> data;
    for (uint32_t i = 0; i < frames; ++i) {
        for (int ch = 0; ch < o.channels; ++ch) {
            const double v = jingleValue(notes, o.rate, i, frames, ch);
            const auto s16 = static_cast<int16_t>(std::lround(v * 32767.0));
            if (o.tag == kTagMuLaw) {
                data.push_back(muLaw(s16));
            } else if (o.bits == 8) {
                data.push_back(static_cast<uint8_t>(std::lround(128.0 + v * 127.0)));
            } else {
                put16(data, static_cast<uint16_t>(s16));
            }
        }
    }
    return data;
}

std::vector<uint8_t> wavFile(const Options& o, const double* notes) {
    std::vector<uint8_t> data = samples(o, notes);
    const bool extended = o.tag == kTagMuLaw;
    const uint32_t headerLength = extended ? 58 : 44;
    if (o.bytes >= 0) {
        const long room = o.bytes - static_cast<long>(headerLength);
        data.resize(room > 0 ? static_cast<size_t>(room) : 0, o.bits == 8 ? 128 : 0);
    }
    const uint16_t bits = extended ? 8 : o.bits;
    const uint16_t blockAlign = static_cast<uint16_t>(o.channels * bits / 8);
    std::vector<uint8_t> out;
    putText(out, "RIFF");
    put32(out, static_cast<uint32_t>(headerLength - 8 + data.size()));
    putText(out, "WAVE");
    putText(out, "fmt ");
    put32(out, extended ? 18 : 16);
    put16(out, o.tag);
    put16(out, o.channels);
    put32(out, o.rate);
    put32(out, o.rate * blockAlign);
    put16(out, blockAlign);
    put16(out, bits);
    if (extended) {
        put16(out, 0);  // no extra format bytes
        putText(out, "fact");
        put32(out, 4);
        put32(out, static_cast<uint32_t>(data.size() / (blockAlign > 0 ? blockAlign : 1)));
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
    const double* notes = tuneNotes(o.tune);
    if (notes == nullptr) {
        std::fprintf(stderr, "wavgen: unknown tune %s\n", o.tune.c_str());
        return false;
    }
    return writeFile(path, wavFile(o, notes));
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
        {"bell_mulaw.wav",
         {.rate = 8000, .bits = 8, .tag = kTagMuLaw, .seconds = 1.2, .tune = "chime"}},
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
        "              [--bytes N] [--tune rise|fall|chime] OUTPUT.wav\n"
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
        } else if (arg == "--tune") {
            o.tune = value;
        } else {
            return usage();
        }
    }
    if (output.empty()) return usage();
    if (o.tag == kTagMuLaw) o.bits = 8;
    return writeWav(output, o) ? 0 : 1;
}
