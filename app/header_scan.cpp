// The WAV header columns: five facts read from the first 48 bytes of every file.
#include <cstring>

#include "app/wakejingle.h"
#include "runtime/core/numeric_convert.h"
#include "runtime/files/little_endian.h"
#include "runtime/files/whole_file.h"

namespace wakejingle {

using korvane::formatUnsignedText;
using korvane::files::le16At;
using korvane::files::le32At;

namespace {

constexpr size_t kHeaderSize = static_cast<size_t>(kHeaderBytes);

// The format tag's name; the scan's tags are whole 16-bit numbers, compared as
// integers (on the console a double comparison is a library call).
const char* tagName(uint32_t tag) {
    switch (tag) {
        case 0:
            return "Unknown ";
        case 1:
            return "PCM unc.";
        case 2:
            return "MS ADPCM";
        case 6:
        case 7:
            return "ITU G711";
        case 17:
            return "IMAADPCM";
        case 20:
            return "ITU G723";
        case 49:
            return "GSM 6.10";
        case 64:
            return "ITU G721";
        case 65535:
            return "Experim.";
        default:
            return tag >= 80 && tag <= 85 ? "  MPEG  " : "Unknown";
    }
}

// Row i from the whole 48-byte header. Shown: the RIFF size (bytes 4-7), the
// form type (8-11), the format tag (20-21), the channel count (22-23) and the
// sample rate (24-27); the other fields are read and not shown. The numbers are
// written as FORMATNUMBER (width, 0, n) writes them.
void decodeHeader(int32_t i, const unsigned char* h) {
    HeaderTable& info = state().headerInfo;
    formatUnsignedText(le32At(h + 4) / 1024, 4, info.room(i, kSizeField));  // whole KB
    std::strcpy(info.room(i, kFormatField), tagName(le16At(h + 20)));
    formatUnsignedText(le32At(h + 24), 5, info.room(i, kRateField));
    // The form type's four bytes as text: a zero byte adds nothing, as CHARTEXT(0)
    // is the empty text.
    char* type = info.room(i, kTypeField);
    for (size_t k = 8; k < 12; ++k) {
        if (h[k] != 0) *type++ = static_cast<char>(h[k]);
    }
    *type = '\0';
    formatUnsignedText(le16At(h + 22), 2, info.room(i, kChannelsField));
}

}  // namespace

RString formatTagName(double tag) {
    // Any number from 80 to 85 is MPEG, whole or not; every other name belongs to one
    // whole number, so a tag that is not a whole number from 0 to 65535 has none.
    if (tag >= 80 && tag <= 85) return tagName(80);
    if (!(tag >= 0 && tag <= 65535) || tag != static_cast<double>(static_cast<uint32_t>(tag)))
        return "Unknown";
    return tagName(static_cast<uint32_t>(tag));
}

void scanHeaders() {
    State& s = state();
    // Every row starts with five empty texts: directories, files that cannot be
    // opened and files too short for a header keep them.
    // The counts are whole numbers: the scan runs on integers.
    const int32_t first = korvane::toInt32(s.dirCount);
    const int32_t end = korvane::toInt32(s.entryCount);
    s.headerInfo.reset(end);
    for (int32_t i = first; i < end; ++i) {
        // The header is read once and decoded only when all of it arrived: the
        // size a file's status gives can promise more than it holds (a kernel
        // file), and a pipe or other non-regular file is not opened at all.
        unsigned char header[kHeaderSize];
        if (korvane::files::readFileStart(s.entries.element(i).c_text(), header, kHeaderSize) ==
            static_cast<long>(kHeaderSize)) {
            decodeHeader(i, header);
        }
    }
}

}  // namespace wakejingle
