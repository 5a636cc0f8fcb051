// The WAV header columns: five facts read from the first 48 bytes of every file.
#include "app/wakejingle.h"
#include "runtime/files/little_endian.h"
#include "runtime/files/whole_file.h"

namespace wakejingle {

using korvane::FORMATNUMBER;
using korvane::files::le16At;
using korvane::files::le32At;

namespace {

constexpr size_t kHeaderSize = static_cast<size_t>(kHeaderBytes);

// Row i from the whole 48-byte header. Shown: the RIFF size (bytes 4-7), the
// form type (8-11), the format tag (20-21), the channel count (22-23) and the
// sample rate (24-27); the other fields are read and not shown.
void decodeHeader(double i, const unsigned char* h) {
    State& s = state();
    // The form type's four bytes as text, built in place: a zero byte adds
    // nothing, as CHARTEXT(0) is the empty text.
    char type[5];
    size_t length = 0;
    for (size_t k = 8; k < 12; ++k) {
        if (h[k] != 0) type[length++] = static_cast<char>(h[k]);
    }
    type[length] = '\0';
    s.headerInfo(i, kSizeField) = FORMATNUMBER(4, 0, le32At(h + 4) / 1024);  // whole KB
    s.headerInfo(i, kFormatField) = formatTagName(le16At(h + 20));
    s.headerInfo(i, kRateField) = FORMATNUMBER(5, 0, le32At(h + 24));
    s.headerInfo(i, kTypeField) = type;
    s.headerInfo(i, kChannelsField) = FORMATNUMBER(2, 0, le16At(h + 22));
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
        // The header is read once and decoded only when all of it arrived: the
        // size a file's status gives can promise more than it holds (a kernel
        // file), and a pipe or other non-regular file is not opened at all.
        unsigned char header[kHeaderSize];
        if (korvane::files::readFileStart(s.entries(i).c_text(), header, kHeaderSize) ==
            static_cast<long>(kHeaderSize)) {
            decodeHeader(i, header);
        }
    }
}

}  // namespace wakejingle
