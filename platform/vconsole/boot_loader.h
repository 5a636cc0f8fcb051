// How the console's boot loader plays the start-up sound at power-on.
//
// The loader reads the first kReadBytes bytes of the start-up sound partition and
// lays a fixed 44-byte WAV header over them, without looking for chunks: the sound
// always starts at byte 44. It refuses the sound (prints "WAV file format error" and
// the header's fields, and stays silent) when the data size is above kMaxDataBytes,
// the channels above 2, the format tag not 1 (PCM) or the bits per sample above 16;
// nothing else is checked. Otherwise it plays the bytes from byte 44 as 16-bit stereo
// at kPlayRate, whatever the header says, and stops kUnheardTailBytes before the end
// of the data. A data size under kUnheardTailBytes wraps around as an unsigned
// count: the loader plays on to the end of what it read.
//
// So a file plays as meant only when it is PCM, 2 channels, 16 bits, 22,050 Hz, with
// the canonical 44-byte header ("RIFF", "WAVE", "fmt " of 16 bytes, "data"), and its
// data is more than kUnheardTailBytes and at most kMaxDataBytes long.
//
// These rules are the one source for the virtual console's power-on, the start-up
// sound backup and the PC tools; this module needs nothing beyond the C++ library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korvane::vconsole::boot {

inline constexpr std::uint32_t kReadBytes = 0x40000;       // what the loader reads of the partition
inline constexpr std::uint32_t kMaxDataBytes = 0x3C000;    // larger data is refused
inline constexpr std::uint32_t kUnheardTailBytes = 0x800;  // never played
inline constexpr std::uint32_t kHeaderBytes = 44;          // data always starts here
inline constexpr std::uint32_t kPlayRate = 22050;          // played as 16-bit stereo at this rate
inline constexpr std::uint32_t kPlayChannels = 2;
inline constexpr std::uint32_t kPlayBits = 16;
inline constexpr std::uint32_t kFrameBytes = kPlayChannels * kPlayBits / 8;  // one stereo frame
inline constexpr std::uint32_t kPlayBytesPerSecond = kPlayRate * kFrameBytes;

// The fixed header as the loader reads it: the ids are the raw bytes at offsets 0, 8,
// 12 and 36; the numbers are little-endian.
struct Header {
    std::array<char, 4> riff{}, wave{}, fmt{}, dataId{};
    std::uint32_t riffSize = 0, fmtSize = 0, sampleRate = 0, byteRate = 0, dataSize = 0;
    std::uint16_t formatTag = 0, channels = 0, blockAlign = 0, bitsPerSample = 0;
};

// The fixed header laid over the first 44 bytes, little-endian; missing bytes read as
// zero (a shorter span is read as if padded with zeros).
Header readHeader(std::span<const std::uint8_t> bytes);

// The loader's own checks: nullopt when it plays; otherwise the text it prints,
// newline-terminated lines: "WAV file format error", then one line per header field
// ("format tag: 2", "channels: 1", "sample rate: 44100", "bytes per second: ...",
// "block align: ...", "bits per sample: ...", "data size: ...").
std::optional<std::string> refusal(const Header& header);

// The bytes the loader plays out of `bytesRead` bytes read from the partition: they
// start at byte 44. Length: the data size less the unheard tail, or, when the data
// size is under the tail (the count wraps), everything read after byte 44; in both
// cases no further than the bytes read, and rounded down to whole stereo frames (the
// sound chip takes whole frames). Zero when the loader refuses the header or fewer
// than 44 bytes were read.
struct Played {
    std::size_t offset = kHeaderBytes;
    std::size_t length = 0;
};
Played playedBytes(const Header& header, std::size_t bytesRead);

// Why the loader refuses the header, one plain sentence each ("format 2 is not PCM: the
// console refuses it", "3 channels: the console refuses more than 2", ...); empty when
// it plays.
std::vector<std::string> refusals(const Header& header);

// Why a file of fileBytes bytes with this header does not play as meant: one plain
// sentence each, the loader's refusals first, empty when the file is boot-ready.
// For example "44,100 Hz: the console plays it at half speed", "mono: plays at double
// speed", "8-bit: plays as noise", "data 612,000 bytes: the console refuses more than
// 245,760", "format 2 is not PCM: the console refuses it", "the sound does not start
// at byte 44: ...", "data 1,000 bytes: under 2,048, the console plays on past its end".
// Numbers are written with thousands separators.
std::vector<std::string> problems(const Header& header, std::uint64_t fileBytes);

// Seconds of the file's own sound heard at power-on once the file is installed (0
// when refused): the played bytes that lie inside the file, at 22,050 stereo frames a
// second. A wrapped short data size plays on past the file; that part is not counted.
double heardSeconds(const Header& header, std::uint64_t fileBytes);

// The loader accepts the sound and "RIFF"/"WAVE" are in place: the partition holds a
// start-up sound worth keeping (its 44-byte header and dataSize bytes of data).
bool holdsAcceptedSound(const Header& header);

// What the loader does at power-on with the bytes it read of the partition (at most
// kReadBytes; fewer when the partition is shorter): the header it laid over them, the
// text it prints (empty when it plays) and the bytes it plays.
struct PowerOn {
    Header header;
    std::string printed;
    Played played;
};
PowerOn powerOn(std::span<const std::uint8_t> bytesRead);

// A count with thousands separators: 245760 gives "245,760".
std::string groupedNumber(std::uint64_t value);

}  // namespace korvane::vconsole::boot
