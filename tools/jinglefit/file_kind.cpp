/*
 * Sorts a file into plain PCM WAV, other sound or no sound by comparing the ids and header fields
 * in its first bytes. kindOf wraps those bytes in a bounds-checked view and tries its tests in
 * order, the first match deciding; a WAV whose format chunk leads goes on to a switch on its
 * format tag. Nothing is decoded, and no state outlives a call. The words returned with the family
 * are phrased to stand inside the verdict's sentence in jingle_check.cpp.
 */
#include "tools/jinglefit/file_kind.h"

#include <algorithm>
#include <cstring>

#include "platform/vconsole/boot_loader.h"

namespace jinglefit {

namespace {

namespace boot = korvane::vconsole::boot;

// Missing bytes read as zero: only ids and fields inside the file are trusted.
class Bytes {
  public:
    explicit Bytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint8_t at(size_t offset) const { return offset < bytes_.size() ? bytes_[offset] : 0; }
    // Little-endian, as RIFF stores its fields: the bytes 0x11 0x00 give 0x0011. The shift binds
    // tighter than the OR.
    unsigned u16(size_t offset) const { return at(offset) | at(offset + 1) << 8; }
    bool has(size_t offset, const char* id) const {
        const size_t n = std::strlen(id);
        // The length test comes first, so memcmp stays inside the bytes; an id cut off by their
        // end does not match.
        return offset + n <= bytes_.size() && std::memcmp(bytes_.data() + offset, id, n) == 0;
    }
    size_t size() const { return bytes_.size(); }

  private:
    std::span<const std::uint8_t> bytes_;
};

// Format tags of the WAV header, as the file names them.
constexpr unsigned kPcm = 0x0001;
constexpr unsigned kMsAdpcm = 0x0002;
constexpr unsigned kFloat = 0x0003;
constexpr unsigned kAlaw = 0x0006;
constexpr unsigned kMulaw = 0x0007;
constexpr unsigned kImaAdpcm = 0x0011;
constexpr unsigned kGsm = 0x0031;
constexpr unsigned kMpegLayer3 = 0x0055;
constexpr unsigned kExtensible = 0xFFFE;

// A WAV whose "fmt " chunk comes first, at byte 12, where the loader reads it.
FileKind wavWithFormatFirst(const Bytes& b) {
    // The chunk's id and size fill bytes 12 to 19, so its body starts at 20 with the tag, and the
    // bits per sample lie 14 bytes in, at 34.
    const unsigned tag = b.u16(20);
    const unsigned bits = b.u16(34);
    const std::string width = std::to_string(bits) + "-bit";
    switch (tag) {
        case kPcm:
            if (bits <= boot::kPlayBits) return {FileKind::Family::PlainPcmWav, "a PCM WAV"};
            return {FileKind::Family::OtherSound, "a " + width + " WAV"};
        case kFloat:
            return {FileKind::Family::OtherSound, "a " + width + " floating-point WAV"};
        case kMsAdpcm:
            return {FileKind::Family::OtherSound, "an MS ADPCM WAV"};
        case kImaAdpcm:
            return {FileKind::Family::OtherSound, "an IMA ADPCM WAV"};
        case kAlaw:
            return {FileKind::Family::OtherSound, "an A-law WAV"};
        case kMulaw:
            return {FileKind::Family::OtherSound, "a mu-law WAV"};
        case kGsm:
            return {FileKind::Family::OtherSound, "a GSM WAV"};
        case kMpegLayer3:
            return {FileKind::Family::OtherSound, "a WAV holding MP3 sound"};
        case kExtensible: {
            // The true format's tag starts the sub-format at byte 44.
            const unsigned sub = b.u16(44);
            const std::string of = sub == kPcm     ? " of " + width + " PCM"
                                   : sub == kFloat ? " of " + width + " floating point"
                                                   : "";
            return {FileKind::Family::OtherSound, "a WAV in the extensible format" + of};
        }
        default:
            return {FileKind::Family::OtherSound, "a WAV of format " + std::to_string(tag)};
    }
}

// Bytes from 0x80 up pass, so UTF-8 text counts, while a single zero byte rules text out. Empty
// input is not text, which leaves it to kindOf's size test.
bool looksLikeText(const Bytes& b) {
    if (b.size() == 0) return false;
    for (size_t i = 0; i < std::min<size_t>(b.size(), 4096); ++i) {
        const std::uint8_t c = b.at(i);
        const bool control = c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f';
        if (control || c == 0x7F) return false;
    }
    return true;
}

// An MPEG audio frame's sync word and a layer other than the reserved one.
bool mpegFrameStart(const Bytes& b) {
    // 0xFF 0xFB passes with layer bits 0x02; 0xFF 0xF1, an AAC ADTS start, has them zero and
    // fails.
    return b.at(0) == 0xFF && (b.at(1) & 0xE0) == 0xE0 && (b.at(1) & 0x06) != 0;
}

}  // namespace

FileKind kindOf(std::span<const std::uint8_t> start, std::uint64_t fileBytes) {
    const Bytes b(start);
    // Comes before the size test so that a short note is called text, not a cut-off header.
    if (looksLikeText(b)) return {FileKind::Family::NotSound, "a text file"};
    // Goes by the whole file's size, as start may be only its beginning.
    if (fileBytes < boot::kHeaderBytes)
        return {FileKind::Family::NotSound,
                "only " + boot::groupedNumber(fileBytes) + " bytes, less than the 44-byte header"};
    const auto sound = [](const char* what) {
        return FileKind{FileKind::Family::OtherSound, what};
    };
    if (b.has(0, "RIFF") && b.has(8, "WAVE")) {
        if (b.has(12, "fmt ")) return wavWithFormatFirst(b);
        // Another chunk, such as LIST, may lie at byte 12; the loader would then take the wrong
        // bytes for format fields.
        return sound("a WAV whose format chunk does not come first");
    }
    if (b.has(0, "RIFX") && b.has(8, "WAVE")) return sound("a big-endian WAV");
    if (b.has(0, "RF64") && b.has(8, "WAVE")) return sound("an RF64 WAV");
    if (b.has(0, "OggS")) return sound("an Ogg file");
    if (b.has(0, "fLaC")) return sound("a FLAC file");
    if (b.has(0, "ID3") || mpegFrameStart(b)) return sound("an MP3 file");
    if (b.has(0, "FORM") && (b.has(8, "AIFF") || b.has(8, "AIFC"))) return sound("an AIFF file");
    if (b.has(0, ".snd")) return sound("an AU file");
    if (b.has(0, "caff")) return sound("a CAF file");
    return {FileKind::Family::NotSound, "not a sound file jinglefit knows"};
}

}  // namespace jinglefit
