#include "runtime/graphics/bmp_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace korvane {
namespace {

constexpr uint32_t kHeaderBytes = 54;  // file header 14 + information header 40

void put16(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
}

// The whole file: headers, then the rows bottom row first.
std::vector<uint8_t> bmpBytes(const PixelImage& image) {
    const auto w = static_cast<uint32_t>(image.width), h = static_cast<uint32_t>(image.height);
    const uint32_t stride = (3 * w + 3) & ~3u;
    std::vector<uint8_t> file(kHeaderBytes + static_cast<size_t>(stride) * h, 0);
    uint8_t* p = file.data();
    p[0] = 'B';
    p[1] = 'M';
    put32(p + 2, static_cast<uint32_t>(file.size()));
    put32(p + 10, kHeaderBytes);
    put32(p + 14, 40);
    put32(p + 18, w);
    put32(p + 22, h);
    put16(p + 26, 1);
    put16(p + 28, 24);
    put32(p + 38, 10000);
    put32(p + 42, 10000);
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* out = p + kHeaderBytes + static_cast<size_t>(h - 1 - y) * stride;
        const uint16_t* in = image.pixels + static_cast<size_t>(y) * w;
        for (uint32_t x = 0; x < w; ++x, out += 3) {
            const uint16_t v = in[x];
            out[0] = static_cast<uint8_t>((v & 31) << 3);
            out[1] = static_cast<uint8_t>(((v >> 5) & 63) << 2);
            out[2] = static_cast<uint8_t>((v >> 11) << 3);
        }
    }
    return file;
}

// Creates a new file beside path (same folder, so that renaming it over path
// cannot cross file systems). Gives the descriptor and the name, or -1.
int createTemporary(const std::string& path, std::string& temporary) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        temporary = folder + ".saving-" + std::to_string(::getpid()) + "-" +
                    std::to_string(attempt) + ".bmp";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool writeAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool saveImageBmp(const PixelImage& image, const char* path) {
    if (path == nullptr || image.pixels == nullptr) return false;
    const std::vector<uint8_t> bytes = bmpBytes(image);

    // A symbolic link is written through, as opening it would: the file it names is replaced.
    std::string target = path;
    struct stat link;
    if (::lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* real = ::realpath(path, nullptr)) {
            target = real;
            std::free(real);
        }
    }
    std::string temporary;
    const int fd = *path != '\0' ? createTemporary(target, temporary) : -1;
    if (fd < 0) {
        std::printf("can't write to file: %s\n", path);
        std::printf("can't open out file %s\n", path);
        return false;
    }
    // A file that is replaced keeps its permissions.
    struct stat old;
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);

    bool ok = writeAll(fd, bytes);
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        std::printf("can't write to file: %s\n", path);
    }
    return ok;
}

}  // namespace korvane
