// The eight file channels, their typed reads and writes, and the whole-file commands.
#include "runtime/files/channels.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/core/spine.h"
#include "runtime/files/resources.h"

namespace korvane {

namespace {

struct Channel {
    FILE* file = nullptr;
    uint32_t size = 0;
    uint32_t readCount = 0;
};

Channel channels[kChannelCount];

// The channel record, after the channel number test: a number outside 0..7 ends the program.
Channel& checkedChannel(double channel) {
    double n = std::trunc(channel);
    if (!(n >= 0 && n < kChannelCount)) ENDPROGRAM();
    return channels[static_cast<int>(n)];
}

// The open file of a channel; an empty channel ends the program.
FILE* openFile(Channel& c) {
    if (c.file == nullptr) ENDPROGRAM();
    return c.file;
}

void closeRecord(Channel& c) {
    if (c.file != nullptr) std::fclose(c.file);
    c = Channel();
}

// Reads exactly n bytes; anything less ends the program. The read count grows first.
void readExact(double channel, void* buffer, size_t n) {
    Channel& c = checkedChannel(channel);
    FILE* f = openFile(c);
    c.readCount += static_cast<uint32_t>(n);
    if (std::fread(buffer, 1, n, f) != n) ENDPROGRAM();
}

void writeExact(double channel, const void* buffer, size_t n) {
    Channel& c = checkedChannel(channel);
    FILE* f = openFile(c);
    if (n != 0 && std::fwrite(buffer, 1, n, f) != n) ENDPROGRAM();
}

// A value for the integer writes: unsigned 32-bit, negative (and NaN) giving 0,
// values above the range giving its top.
uint32_t toUnsigned32(double value) {
    if (!(value > 0)) return 0;
    if (value >= 4294967295.0) return 4294967295u;
    return static_cast<uint32_t>(value);
}

// Opens name for writing: "wb", then one plain retry; the message when both fail.
FILE* openForWriting(const char* name) {
    FILE* f = fopen_case(name, "wb");
    if (f == nullptr) f = std::fopen(name, "wb");
    if (f == nullptr) std::printf("can't write to file: %s\n", name);
    return f;
}

// The length of an open file, its position kept at the start.
uint32_t measure(FILE* f) {
    struct stat st;
    if (::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode)) {
        return static_cast<uint32_t>(st.st_size);
    }
    if (std::fseek(f, 0, SEEK_END) != 0) return 0;
    long end = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    return end < 0 ? 0 : static_cast<uint32_t>(end);
}

}  // namespace

double OPENCHANNEL(double channel, const RString& name, double mode) {
    Channel& c = checkedChannel(channel);
    closeRecord(c);
    if (std::trunc(mode) != 0) {
        c.file = fopen_case(name.c_text(), "rb");
        if (c.file != nullptr) c.size = measure(c.file);
    } else {
        c.file = openForWriting(name.c_text());
    }
    return c.file != nullptr ? 1.0 : 0.0;
}

void CLOSECHANNEL(double channel) {
    closeRecord(checkedChannel(channel));
}

void CHANREADU8(double channel, double& value) {
    unsigned char b[1];
    readExact(channel, b, 1);
    value = b[0];
}

void CHANREADU16(double channel, double& value) {
    unsigned char b[2];
    readExact(channel, b, 2);
    value = static_cast<double>(b[0] | b[1] << 8);
}

void CHANREADU32(double channel, double& value) {
    unsigned char b[4];
    readExact(channel, b, 4);
    value =
        static_cast<double>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                            static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

namespace {

// Doubles on file: the word with sign and exponent first, then the low word,
// each word little-endian.
uint32_t wordAt(const unsigned char* b) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

void putWord(unsigned char* b, uint32_t w) {
    b[0] = static_cast<unsigned char>(w);
    b[1] = static_cast<unsigned char>(w >> 8);
    b[2] = static_cast<unsigned char>(w >> 16);
    b[3] = static_cast<unsigned char>(w >> 24);
}

}  // namespace

void CHANREADF64(double channel, double& value) {
    unsigned char b[8];
    readExact(channel, b, 8);
    uint64_t bits = static_cast<uint64_t>(wordAt(b)) << 32 | wordAt(b + 4);
    std::memcpy(&value, &bits, 8);
}

void CHANREADBYTES(double channel, RString& text, double count) {
    double n = std::trunc(count);
    if (!(n > 0)) {
        text = "";
        return;
    }
    Channel& c = checkedChannel(channel);
    FILE* f = openFile(c);
    // More than the file can hold fails like any short read, before anything is allocated.
    if (n > 4294967295.0) ENDPROGRAM();
    uint32_t want = static_cast<uint32_t>(n);
    c.readCount += want;
    std::string bytes;
    char piece[4096];
    uint32_t left = want;
    while (left > 0) {
        size_t chunk = left < sizeof piece ? left : sizeof piece;
        if (std::fread(piece, 1, chunk, f) != chunk) ENDPROGRAM();
        bytes.append(piece, chunk);
        left -= static_cast<uint32_t>(chunk);
    }
    text = bytes.c_str();  // up to the first zero byte
}

void CHANREADLINE(double channel, RString& text) {
    constexpr uint32_t kLimit = 1024;
    constexpr uint32_t kPiece = 64;
    text = "";
    char* buffer = text.writable_buffer(kLimit);
    Channel& c = checkedChannel(channel);
    FILE* f = openFile(c);
    uint32_t got = 0;
    uint32_t lineBytes = 0;  // bytes the line takes, its LF included
    uint32_t keep = 0;       // bytes of the text
    for (;;) {
        if (got == kLimit) {
            lineBytes = keep = kLimit;
            break;
        }
        uint32_t want = kLimit - got < kPiece ? kLimit - got : kPiece;
        size_t n = std::fread(buffer + got, 1, want, f);
        if (n == 0) {
            // At the end of the file: a line that has bytes ends here; a read
            // with nothing left to deliver ends the program.
            if (got == 0) ENDPROGRAM();
            lineBytes = keep = got;
            break;
        }
        const void* lf = std::memchr(buffer + got, '\n', n);
        if (lf != nullptr) {
            uint32_t at = static_cast<uint32_t>(static_cast<const char*>(lf) - buffer);
            uint32_t after = got + static_cast<uint32_t>(n) - (at + 1);
            if (after > 0) std::fseek(f, -static_cast<long>(after), SEEK_CUR);
            lineBytes = at + 1;
            keep = at;
            if (keep > 0 && buffer[keep - 1] == '\r') --keep;
            break;
        }
        got += static_cast<uint32_t>(n);
        if (n < want) {  // the file ended inside this piece
            lineBytes = keep = got;
            break;
        }
    }
    c.readCount += lineBytes;
    text.truncate_at(keep);  // the length stops at the first zero byte too
}

void CHANREADNUMBER(double channel, double& value) {
    RString line;
    CHANREADLINE(channel, line);
    value = textToNumber(line);
}

void CHANWRITEU8(double channel, double value) {
    unsigned char b = static_cast<unsigned char>(toUnsigned32(value));
    writeExact(channel, &b, 1);
}

void CHANWRITEU16(double channel, double value) {
    uint32_t v = toUnsigned32(value);
    unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    writeExact(channel, b, 2);
}

void CHANWRITEU32(double channel, double value) {
    unsigned char b[4];
    putWord(b, toUnsigned32(value));
    writeExact(channel, b, 4);
}

void CHANWRITEF64(double channel, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    unsigned char b[8];
    putWord(b, static_cast<uint32_t>(bits >> 32));
    putWord(b + 4, static_cast<uint32_t>(bits));
    writeExact(channel, b, 8);
}

void CHANWRITETEXT(double channel, const RString& text) {
    writeExact(channel, text.c_text(), static_cast<size_t>(text.length()));
}

void CHANWRITELINE(double channel, const RString& text) {
    std::string line(text.c_text(), static_cast<size_t>(text.length()));
    line += "\r\n";
    writeExact(channel, line.data(), line.size());
}

double CHANNELEND(double channel) {
    double n = std::trunc(channel);
    if (!(n >= 0 && n < kChannelCount)) return 0.0;
    const Channel& c = channels[static_cast<int>(n)];
    return c.readCount >= c.size ? 1.0 : 0.0;
}

double FILEEXISTS(const RString& name) {
    FILE* f = fopen_case(name.c_text(), "rb");
    if (f == nullptr) return 0.0;
    std::fclose(f);
    return 1.0;
}

double FILESIZE(const RString& name) {
    FILE* f = fopen_case(name.c_text(), "rb");
    if (f == nullptr) return 0.0;
    double size = 0;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long end = std::ftell(f);
        if (end > 0) size = static_cast<double>(end);
    }
    std::fclose(f);
    return size;
}

void DUPLICATEFILE(const RString& source, const RString& destination) {
    FILE* in = fopen_case(source.c_text(), "rb");
    if (in == nullptr) return;
    long length = 0;
    if (std::fseek(in, 0, SEEK_END) == 0) length = std::ftell(in);
    std::fseek(in, 0, SEEK_SET);
    FILE* out = openForWriting(destination.c_text());
    if (out == nullptr) {
        std::fclose(in);
        return;
    }
    char block[4096];
    bool ok = true;
    for (long left = length > 0 ? length : 0; left > 0;) {
        size_t n =
            left < static_cast<long>(sizeof block) ? static_cast<size_t>(left) : sizeof block;
        if (std::fread(block, 1, n, in) != n || std::fwrite(block, 1, n, out) != n) {
            ok = false;
            break;
        }
        left -= static_cast<long>(n);
    }
    std::fclose(in);
    if (std::fclose(out) != 0) ok = false;
    if (!ok) std::remove(destination.c_text());
}

double REMOVEFILE(const RString& name) {
    return std::remove(name.c_text()) == 0 ? 0.0 : -1.0;
}

void closeAllChannels() {
    for (Channel& c : channels) closeRecord(c);
}

}  // namespace korvane
