// The eight file channels, their typed reads and writes, and the whole-file commands.
#include "runtime/files/channels.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/fd_io.h"
#include "runtime/core/end_path.h"
#include "runtime/core/numeric_convert.h"
#include "runtime/files/little_endian.h"
#include "runtime/files/resources.h"

namespace korvane {

namespace {

// Bytes read from a file ahead of the read commands.
constexpr uint32_t kReadAhead = 4096;

// A channel open for reading holds the file's descriptor and the bytes read ahead
// of the read commands (next to end of the buffer), so the typed reads of a file
// cost one system read per 4 KB; one open for writing holds a stream.
struct Channel {
    FILE* file = nullptr;  // open for writing
    std::string name;      // the file open for writing, for the message when it fails
    int fd = -1;           // open for reading
    uint32_t size = 0;
    uint32_t readCount = 0;
    uint32_t next = 0;  // the first buffered byte not yet read
    uint32_t end = 0;   // the end of the buffered bytes
    unsigned char buffer[kReadAhead];
};

Channel channels[kChannelCount];

// The channel record, after the channel number test: a number outside 0..7 ends the program.
Channel& checkedChannel(double channel) {
    double n = std::trunc(channel);
    if (!(n >= 0 && n < kChannelCount)) ENDPROGRAM();
    return channels[static_cast<int>(n)];
}

bool holdsFile(const Channel& c) {
    return c.file != nullptr || c.fd >= 0;
}

// The channel a read command reads from: one that holds no file, or a file open
// for writing, ends the program.
Channel& readChannel(double channel) {
    Channel& c = checkedChannel(channel);
    if (c.fd < 0) ENDPROGRAM();
    return c;
}

// Closes the record's file and empties it. False when a file open for writing
// could not take the bytes still buffered for it (a full disk): the stream
// accepts small writes into its buffer, and only the close writes them.
[[nodiscard]] bool closeRecord(Channel& c) {
    bool written = true;
    if (c.file != nullptr) written = std::fclose(c.file) == 0;
    if (c.fd >= 0) ::close(c.fd);
    c.file = nullptr;
    c.name.clear();
    c.fd = -1;
    c.size = c.readCount = c.next = c.end = 0;
    return written;
}

// Closing a channel from a command: a write that did not reach the file is a
// failed channel write and ends the program.
void closeOrEnd(Channel& c) {
    if (!closeRecord(c)) ENDPROGRAM();
}

// Reads the next bytes of the file ahead, as many as one read gives (a pipe's line
// comes without waiting for a whole block); false at its end (or when it cannot be read).
bool refill(Channel& c) {
    const std::int64_t n = fdio::readSome(c.fd, c.buffer, kReadAhead);
    if (n <= 0) return false;
    c.next = 0;
    c.end = static_cast<uint32_t>(n);
    return true;
}

// Takes n bytes for a read command, first from the bytes read ahead; false when
// the file ends before all of them.
bool takeSlow(Channel& c, unsigned char* out, size_t n) {
    while (n > 0) {
        if (c.next == c.end) {
            if (n >= kReadAhead)  // a long run goes straight to its destination
                return fdio::readUpTo(c.fd, out, n) == static_cast<std::int64_t>(n);
            if (!refill(c)) return false;
        }
        size_t take = c.end - c.next < n ? c.end - c.next : n;
        std::memcpy(out, c.buffer + c.next, take);
        c.next += static_cast<uint32_t>(take);
        out += take;
        n -= take;
    }
    return true;
}

inline bool take(Channel& c, unsigned char* out, size_t n) {
    if (c.end - c.next >= n) {
        std::memcpy(out, c.buffer + c.next, n);
        c.next += static_cast<uint32_t>(n);
        return true;
    }
    return takeSlow(c, out, n);
}

// Reads exactly n bytes; anything less ends the program. The read count grows first.
inline void readExact(double channel, unsigned char* buffer, size_t n) {
    Channel& c = readChannel(channel);
    c.readCount += static_cast<uint32_t>(n);
    if (!take(c, buffer, n)) ENDPROGRAM();
}

// Writes all n bytes; a channel without a file, a channel open for reading (when
// there is something to write) or a short write ends the program.
void writeExact(double channel, const void* buffer, size_t n) {
    Channel& c = checkedChannel(channel);
    if (!holdsFile(c)) ENDPROGRAM();
    if (n == 0) return;
    if (c.file == nullptr || std::fwrite(buffer, 1, n, c.file) != n) ENDPROGRAM();
}

// Little-endian 32-bit words, as the integer writes move them.
void putWord(unsigned char* b, uint32_t w) {
    b[0] = static_cast<unsigned char>(w);
    b[1] = static_cast<unsigned char>(w >> 8);
    b[2] = static_cast<unsigned char>(w >> 16);
    b[3] = static_cast<unsigned char>(w >> 24);
}

// The length of an open file: its status for a plain file, 0 for a folder (which
// has no bytes to read, whatever a seek to its end says), otherwise where a seek
// to the end lands (0 when it cannot seek); the position is kept at the start.
// Files are opened without waiting (O_NONBLOCK); anything but a plain file is
// switched back to waiting reads here, as a reader of a pipe or device expects.
off_t measure(int fd) {
    struct stat st;
    if (::fstat(fd, &st) == 0) {
        if (S_ISREG(st.st_mode)) return st.st_size;
        if (S_ISDIR(st.st_mode)) return 0;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    off_t end = ::lseek(fd, 0, SEEK_END);
    ::lseek(fd, 0, SEEK_SET);
    return end < 0 ? 0 : end;
}

}  // namespace

double OPENCHANNEL(double channel, const RString& name, double mode) {
    Channel& c = checkedChannel(channel);
    closeOrEnd(c);
    if (std::trunc(mode) != 0) {
        // Opened without waiting: a pipe with no writer yet opens at once.
        c.fd = open_case(name.c_text(), O_CLOEXEC | O_NONBLOCK);
        if (c.fd >= 0) c.size = static_cast<uint32_t>(measure(c.fd));
    } else {
        c.file = openForWriting(name.c_text());
        if (c.file != nullptr) c.name = name.c_text();
    }
    return holdsFile(c) ? 1.0 : 0.0;
}

void CLOSECHANNEL(double channel) {
    closeOrEnd(checkedChannel(channel));
}

void CHANREADU8(double channel, double& value) {
    unsigned char b[1];
    readExact(channel, b, 1);
    value = b[0];
}

void CHANREADU16(double channel, double& value) {
    unsigned char b[2];
    readExact(channel, b, 2);
    value = static_cast<double>(files::le16At(b));
}

void CHANREADU32(double channel, double& value) {
    unsigned char b[4];
    readExact(channel, b, 4);
    value = static_cast<double>(files::le32At(b));
}

// Doubles on file: the word with sign and exponent first, then the low word.
void CHANREADF64(double channel, double& value) {
    unsigned char b[8];
    readExact(channel, b, 8);
    uint64_t bits = static_cast<uint64_t>(files::le32At(b)) << 32 | files::le32At(b + 4);
    std::memcpy(&value, &bits, 8);
}

void CHANREADBYTES(double channel, RString& text, double count) {
    double n = std::trunc(count);
    if (!(n > 0)) {
        text = "";
        return;
    }
    Channel& c = readChannel(channel);
    // More than the file can hold fails like any short read, before anything is allocated.
    if (n > 4294967295.0) ENDPROGRAM();
    uint32_t want = static_cast<uint32_t>(n);
    c.readCount += want;
    // Grown piece by piece, so a count far beyond the file costs only what is there;
    // each piece is taken straight into its place.
    std::string bytes;
    uint32_t left = want;
    while (left > 0) {
        size_t chunk = left < kReadAhead ? left : kReadAhead;
        size_t at = bytes.size();
        bytes.resize(at + chunk);
        if (!take(c, reinterpret_cast<unsigned char*>(bytes.data() + at), chunk)) ENDPROGRAM();
        left -= static_cast<uint32_t>(chunk);
    }
    text = bytes.c_str();  // up to the first zero byte
}

void CHANREADLINE(double channel, RString& text) {
    constexpr uint32_t kLimit = 1024;
    text = "";
    char* buffer = text.writable_buffer(kLimit);
    Channel& c = readChannel(channel);
    uint32_t got = 0;
    uint32_t lineBytes = 0;  // bytes the line takes, its LF included
    uint32_t keep = 0;       // bytes of the text
    for (;;) {
        if (got == kLimit) {  // a long line goes on in the next read
            lineBytes = keep = kLimit;
            break;
        }
        if (c.next == c.end && !refill(c)) {
            // At the end of the file: a line that has bytes ends here; a read
            // with nothing left to deliver ends the program.
            if (got == 0) ENDPROGRAM();
            lineBytes = keep = got;
            break;
        }
        // Only the bytes up to the line's LF are taken; the rest stay for later reads.
        const unsigned char* from = c.buffer + c.next;
        uint32_t avail = c.end - c.next < kLimit - got ? c.end - c.next : kLimit - got;
        const void* lf = std::memchr(from, '\n', avail);
        uint32_t n = lf != nullptr
                         ? static_cast<uint32_t>(static_cast<const unsigned char*>(lf) - from) + 1
                         : avail;
        std::memcpy(buffer + got, from, n);
        c.next += n;
        got += n;
        if (lf != nullptr) {
            lineBytes = got;
            keep = got - 1;
            if (keep > 0 && buffer[keep - 1] == '\r') --keep;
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
    unsigned char b = static_cast<unsigned char>(toUint32(value));
    writeExact(channel, &b, 1);
}

void CHANWRITEU16(double channel, double value) {
    uint32_t v = toUint32(value);
    unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    writeExact(channel, b, 2);
}

void CHANWRITEU32(double channel, double value) {
    unsigned char b[4];
    putWord(b, toUint32(value));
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
    // Two writes into the stream's buffer rather than a joined copy of the line.
    writeExact(channel, text.c_text(), static_cast<size_t>(text.length()));
    writeExact(channel, "\r\n", 2);
}

double CHANNELEND(double channel) {
    double n = std::trunc(channel);
    if (!(n >= 0 && n < kChannelCount)) return 0.0;
    const Channel& c = channels[static_cast<int>(n)];
    return c.readCount >= c.size ? 1.0 : 0.0;
}

// The whole-file tests open without a stream and without waiting: a pipe with no
// writer yet opens at once and measures 0.
double FILEEXISTS(const RString& name) {
    int fd = open_case(name.c_text(), O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return 0.0;
    ::close(fd);
    return 1.0;
}

double FILESIZE(const RString& name) {
    // A plain file under its exact name that this process may read is measured
    // by its status alone; everything else (another kind of file, a name in
    // another letter case, a file that cannot be read) is opened as a reader
    // would open it, with the case search and its lines.
    const char* path = name.c_text();
    struct stat st;
    if (::stat(path, &st) == 0 && S_ISREG(st.st_mode) &&
        ::faccessat(AT_FDCWD, path, R_OK, AT_EACCESS) == 0) {
        return static_cast<double>(st.st_size);
    }
    int fd = open_case(path, O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return 0.0;
    double size = static_cast<double>(measure(fd));
    ::close(fd);
    return size;
}

void DUPLICATEFILE(const RString& source, const RString& destination) {
    FILE* in = fopen_case(source.c_text(), "rb");
    if (in == nullptr) return;
    // A copy onto the source itself (the same name, or one the case search or a
    // link leads to the same file) would truncate the only copy before reading
    // it: the file already is its own copy.
    struct stat from, to;
    if (::fstat(::fileno(in), &from) == 0 && ::stat(destination.c_text(), &to) == 0 &&
        from.st_dev == to.st_dev && from.st_ino == to.st_ino) {
        std::fclose(in);
        return;
    }
    // Measured in 64-bit offsets: a file on the card may pass 2 GiB, more than a long
    // holds on the console. A source that cannot be measured is a failed copy.
    off_t length = -1;
    if (::fseeko(in, 0, SEEK_END) == 0) length = ::ftello(in);
    if (::fseeko(in, 0, SEEK_SET) != 0) length = -1;
    FILE* out = openForWriting(destination.c_text());
    if (out == nullptr) {
        std::fclose(in);
        return;
    }
    char block[4096];
    bool ok = length >= 0;
    for (off_t left = ok ? length : 0; left > 0;) {
        const size_t n =
            left < static_cast<off_t>(sizeof block) ? static_cast<size_t>(left) : sizeof block;
        if (std::fread(block, 1, n, in) != n || std::fwrite(block, 1, n, out) != n) {
            ok = false;
            break;
        }
        left -= static_cast<off_t>(n);
    }
    std::fclose(in);
    if (std::fclose(out) != 0) ok = false;
    if (!ok) std::remove(destination.c_text());
}

double REMOVEFILE(const RString& name) {
    return std::remove(name.c_text()) == 0 ? 0.0 : -1.0;
}

void closeAllChannels() {
    // The program is already on its way out: a file that cannot be written out
    // whole is reported, and the others are still closed.
    for (Channel& c : channels) {
        std::string name = c.name;
        if (!closeRecord(c)) std::printf("can't write to file: %s\n", name.c_str());
    }
}

}  // namespace korvane
