// The WAV header columns: five facts read from the first 48 bytes of every file.
#include <cmath>

#include "app/wakejingle.h"
#include "runtime/files/channels.h"

namespace wakejingle {

using korvane::CHARTEXT;
using korvane::FORMATNUMBER;

namespace {

constexpr double kChannel = 1;

void skipBytes(int count) {
    double ignored = 0;
    for (int i = 0; i < count; ++i) korvane::CHANREADU8(kChannel, ignored);
}

// Reads the 48-byte header field by field from the open channel into row i.
void readHeader(double i) {
    State& s = state();
    double value = 0;
    double byte = 0;
    skipBytes(4);  // chunk identifier "RIFF"
    korvane::CHANREADU32(kChannel, value);
    const double riffSize = value;
    RString type;
    for (int k = 0; k < 4; ++k) {
        korvane::CHANREADU8(kChannel, byte);
        type += CHARTEXT(byte);
    }
    skipBytes(4);                           // sub-chunk identifier "fmt "
    korvane::CHANREADU32(kChannel, value);  // format chunk size
    korvane::CHANREADU16(kChannel, value);
    const double tag = value;
    korvane::CHANREADU16(kChannel, value);
    const double channels = value;
    korvane::CHANREADU32(kChannel, value);
    const double rate = value;
    korvane::CHANREADU32(kChannel, value);  // bytes per second
    korvane::CHANREADU16(kChannel, value);  // block alignment
    korvane::CHANREADU16(kChannel, value);  // bits per sample
    skipBytes(8);                           // data chunk identifier and size
    korvane::CHANREADU32(kChannel, value);  // first sample bytes

    s.headerInfo(i, kSizeField) = FORMATNUMBER(4, 0, std::trunc(riffSize / 1024));
    s.headerInfo(i, kFormatField) = formatTagName(tag);
    s.headerInfo(i, kRateField) = FORMATNUMBER(5, 0, rate);
    s.headerInfo(i, kTypeField) = std::move(type);
    s.headerInfo(i, kChannelsField) = FORMATNUMBER(2, 0, channels);
}

}  // namespace

RString formatTagName(double tag) {
    if (tag == 0) return "Unknown ";
    if (tag == 1) return "PCM unc.";
    if (tag == 2) return "MS ADPCM";
    if (tag == 6 || tag == 7) return "ITU G711";
    if (tag == 17) return "IMAADPCM";
    if (tag == 20) return "ITU G723";
    if (tag == 49) return "GSM 6.10";
    if (tag == 64) return "ITU G721";
    if (tag >= 80 && tag <= 85) return "  MPEG  ";
    if (tag == 65535) return "Experim.";
    return "Unknown";
}

void scanHeaders() {
    State& s = state();
    // Every row starts with five empty texts: directories, files that cannot be
    // opened and files too short for a header keep them.
    s.headerInfo.dimension(s.entryCount, kHeaderFields);
    for (double i = s.dirCount; i < s.entryCount; ++i) {
        const RString& name = s.entries(i);
        // A read past the end of a file is fatal to a channel, so a file too
        // short for the whole header (or one that cannot be opened, which
        // measures 0) is left with empty columns and never opened on the channel.
        if (korvane::FILESIZE(name) >= kHeaderBytes &&
            korvane::OPENCHANNEL(kChannel, name, 1) != 0) {
            readHeader(i);
        }
        korvane::CLOSECHANNEL(kChannel);
    }
}

}  // namespace wakejingle
