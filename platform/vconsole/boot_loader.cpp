// The console's boot loader's rules for the start-up sound.
#include "platform/vconsole/boot_loader.h"

#include <algorithm>
#include <cstdio>

namespace korvane::vconsole::boot {

namespace {

// The ids are compared byte for byte with the header's raw bytes, so letter case and the trailing
// blank of "fmt " count. They play no part in refused: a wrong id alone never silences the sound.
constexpr std::array<char, 4> kRiff{'R', 'I', 'F', 'F'};
constexpr std::array<char, 4> kWave{'W', 'A', 'V', 'E'};
constexpr std::array<char, 4> kFmt{'f', 'm', 't', ' '};
constexpr std::array<char, 4> kData{'d', 'a', 't', 'a'};
constexpr std::uint32_t kCanonicalFmtBytes = 16;
constexpr std::uint16_t kPcm = 1;

// Reads the header bytes as if the span were padded with zeros to 44 bytes.
class HeaderBytes {
  public:
    explicit HeaderBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    // The other readers all go through this bounds check, so they need no length test of their
    // own, even on an empty span.
    std::uint8_t at(std::size_t offset) const {
        return offset < bytes_.size() ? bytes_[offset] : 0;
    }
    std::array<char, 4> id(std::size_t offset) const {
        return {static_cast<char>(at(offset)), static_cast<char>(at(offset + 1)),
                static_cast<char>(at(offset + 2)), static_cast<char>(at(offset + 3))};
    }
    std::uint16_t u16(std::size_t offset) const {
        // Low byte first: 0x22 then 0x56 gives 0x5622, which is 22050.
        return static_cast<std::uint16_t>(at(offset) | at(offset + 1) << 8);
    }
    std::uint32_t u32(std::size_t offset) const {
        // The high half is widened to 32 bits unsigned before the shift; as a promoted signed int,
        // a half of 0x8000 or more would not fit.
        return static_cast<std::uint32_t>(u16(offset)) | static_cast<std::uint32_t>(u16(offset + 2))
                                                             << 16;
    }

  private:
    std::span<const std::uint8_t> bytes_;
};

// The one yes-or-no test behind refusal, playedBytes and holdsAcceptedSound. The limits are
// inclusive, so a data size of exactly 245,760 passes, and so do 0 channels or 0 bits. refusals
// repeats the same four limits to word its sentences, so the two must change together.
bool refused(const Header& h) {
    return h.dataSize > kMaxDataBytes || h.channels > kPlayChannels || h.formatTag != kPcm ||
           h.bitsPerSample > kPlayBits;
}

// "half speed", "double speed" or "1.09 times its speed": how fast a rate plays at 22,050 Hz.
std::string speedAt(std::uint32_t sampleRate) {
    if (sampleRate == 2 * kPlayRate) return "half speed";
    if (2 * sampleRate == kPlayRate) return "double speed";
    char text[48];
    // The caller must handle a rate of 0 first, as problems does, because this divides by it.
    // 8,000 Hz gives 2.75625, written as "2.76 times its speed".
    std::snprintf(text, sizeof text, "%.2f times its speed",
                  static_cast<double>(kPlayRate) / sampleRate);
    return text;
}

// The sound starts at byte 44, where the loader takes it: "fmt " of 16 bytes, then "data".
bool canonicalLayout(const Header& h) {
    return h.fmt == kFmt && h.fmtSize == kCanonicalFmtBytes && h.dataId == kData;
}

}  // namespace

std::string groupedNumber(std::uint64_t value) {
    std::string digits = std::to_string(value);
    // Working from the right keeps the positions still to come valid after each insertion: 1234567
    // gets a comma at 4, then at 1. Stopping at 3 avoids a leading comma, so 245760 becomes
    // "245,760".
    for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
    return digits;
}

Header readHeader(std::span<const std::uint8_t> bytes) {
    const HeaderBytes b(bytes);
    Header h;
    h.riff = b.id(0);
    h.riffSize = b.u32(4);
    h.wave = b.id(8);
    h.fmt = b.id(12);
    h.fmtSize = b.u32(16);
    h.formatTag = b.u16(20);
    h.channels = b.u16(22);
    h.sampleRate = b.u32(24);
    h.byteRate = b.u32(28);
    h.blockAlign = b.u16(32);
    h.bitsPerSample = b.u16(34);
    h.dataId = b.id(36);
    h.dataSize = b.u32(40);
    return h;
}

std::optional<std::string> refusal(const Header& h) {
    if (!refused(h)) return std::nullopt;
    std::string text = "WAV file format error\n";
    const auto field = [&text](const char* name, std::uint32_t value) {
        text += name;
        text += ": " + std::to_string(value) + "\n";
    };
    // The fields are printed whichever limit was broken; refusals is what names the reason.
    field("format tag", h.formatTag);
    field("channels", h.channels);
    field("sample rate", h.sampleRate);
    field("bytes per second", h.byteRate);
    field("block align", h.blockAlign);
    field("bits per sample", h.bitsPerSample);
    field("data size", h.dataSize);
    return text;
}

Played playedBytes(const Header& h, std::size_t bytesRead) {
    Played played;
    // Leaving here at 44 bytes or fewer also keeps the unsigned subtraction below from wrapping.
    if (refused(h) || bytesRead <= kHeaderBytes) return played;
    const std::size_t available = bytesRead - kHeaderBytes;
    // The loader counts down dataSize - 0x800 as an unsigned 32-bit number: under the
    // tail it wraps to about 4 GB, and playing runs on to the end of what was read.
    const std::uint32_t count = h.dataSize - kUnheardTailBytes;
    // With a full read, 262,100 bytes are available. A data size of 245,760 gives a count of
    // 243,712, which is the smaller; a data size of 1,000 wraps to 4,294,966,248, so the available
    // bytes decide.
    const std::size_t length = std::min<std::size_t>(count, available);
    played.length = length - length % kFrameBytes;
    return played;
}

std::vector<std::string> refusals(const Header& h) {
    std::vector<std::string> found;
    // The tests are independent, so one header can collect several sentences.
    if (h.formatTag != kPcm)
        found.push_back("format " + std::to_string(h.formatTag) +
                        " is not PCM: the console refuses it");
    if (h.channels > kPlayChannels)
        found.push_back(std::to_string(h.channels) + " channels: the console refuses more than 2");
    if (h.bitsPerSample > kPlayBits)
        found.push_back(std::to_string(h.bitsPerSample) +
                        "-bit: the console refuses more than 16 bits");
    // Without the canonical layout, bytes 40 to 43 need not be a data chunk's size, so the
    // sentence names the bytes instead.
    if (h.dataSize > kMaxDataBytes)
        found.push_back((canonicalLayout(h)
                             ? "data " + groupedNumber(h.dataSize) + " bytes"
                             : "bytes 40 to 43 give a data size of " + groupedNumber(h.dataSize)) +
                        ": the console refuses more than " + groupedNumber(kMaxDataBytes));
    return found;
}

std::vector<std::string> problems(const Header& h, std::uint64_t fileBytes) {
    std::vector<std::string> found = refusals(h);
    if (h.riff != kRiff || h.wave != kWave)
        found.push_back(
            "not a RIFF WAVE file: the console reads its first 44 bytes as a WAV header anyway");
    if (!canonicalLayout(h))
        found.push_back(
            "the sound does not start at byte 44: the console plays whatever is there as "
            "sound, for as long as bytes 40 to 43 say");
    if (h.sampleRate != kPlayRate) {
        if (h.sampleRate == 0)
            found.push_back("sample rate 0 Hz: the console plays it at 22,050 Hz");
        else
            found.push_back(groupedNumber(h.sampleRate) + " Hz: the console plays it at " +
                            speedAt(h.sampleRate));
    }
    if (h.channels == 1) found.push_back("mono: plays at double speed");
    if (h.channels == 0) found.push_back("no channels: the console plays it as stereo anyway");
    // Only sizes under 16 are added here; larger ones already have their sentence from refusals.
    if (h.bitsPerSample < kPlayBits)
        found.push_back(std::to_string(h.bitsPerSample) + "-bit: plays as noise");
    // Two separate short cases: under 2,048 the count wraps and playing runs on, while 2,048 to
    // 2,051 leaves less than one 4-byte frame, which playedBytes rounds down to nothing.
    if (h.dataSize < kUnheardTailBytes)
        found.push_back("data " + groupedNumber(h.dataSize) + " bytes: under " +
                        groupedNumber(kUnheardTailBytes) + ", the console plays on past its end");
    else if (h.dataSize < kUnheardTailBytes + kFrameBytes)
        found.push_back("data " + groupedNumber(h.dataSize) +
                        " bytes: the console leaves the last " + groupedNumber(kUnheardTailBytes) +
                        " unheard, so nothing plays");
    // Summed in 64 bits, since a data size near the 32-bit limit plus 44 would wrap and hide a
    // short file.
    const std::uint64_t end = std::uint64_t{kHeaderBytes} + h.dataSize;
    if (fileBytes < end)
        found.push_back("the file ends " + groupedNumber(end - fileBytes) +
                        " bytes before its data does: the console plays what the partition "
                        "held there before");
    return found;
}

double heardSeconds(const Header& h, std::uint64_t fileBytes) {
    // Assumes the loader got its full read, then clips to the file's end. A complete file with
    // 90,248 data bytes plays 88,200 of them, which is one second.
    const Played played = playedBytes(h, kReadBytes);
    const std::uint64_t end = std::min<std::uint64_t>(played.offset + played.length, fileBytes);
    // A file that ends at or before byte 44 must leave here, or the unsigned difference below
    // would wrap.
    if (played.length == 0 || end <= played.offset) return 0;
    return static_cast<double>(end - played.offset) / kPlayBytesPerSecond;
}

PowerOn powerOn(std::span<const std::uint8_t> bytesRead) {
    PowerOn result;
    result.header = readHeader(bytesRead);
    result.printed = refusal(result.header).value_or("");
    // A span longer than the loader's read is cut to kReadBytes, so a wrapped count cannot run
    // beyond it.
    result.played = playedBytes(result.header, std::min<std::size_t>(bytesRead.size(), kReadBytes));
    return result;
}

// Looser than problems: mono, another sample rate or a misplaced "data" id still counts as a sound
// to keep.
bool holdsAcceptedSound(const Header& h) {
    return h.riff == kRiff && h.wave == kWave && !refused(h);
}

}  // namespace korvane::vconsole::boot
