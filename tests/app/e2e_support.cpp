/*
 * Builds a throwaway card in a temporary folder, runs the program on it with a script of timed
 * inputs, and reads back what the run left behind. A Card owns the folder, and its path helpers
 * say where snapshots, audio and input go, so run() and the tests agree on them. Snapshots come
 * back through readPng() and are compared with the font images cell by cell in showsText().
 * listingOf() rebuilds the browsing order from the file system, so that a test can work out which
 * entry a script will select. Read a card's results while the Card is alive, because its
 * destructor deletes them.
 */
#include "tests/app/e2e_support.h"

#include <dirent.h>
#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace wakejingle::e2e {

namespace fs = std::filesystem;

namespace {

constexpr int kCellWidth = 6;
constexpr int kCellHeight = 8;

// mkdtemp overwrites the trailing XXXXXX in place, hence the writable copy with its own
// terminator. Returns an empty string on failure.
std::string makeFolder(const std::string& pattern) {
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) return std::string();
    return std::string(buffer.data());
}

void copyFile(const std::string& from, const std::string& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

}  // namespace

// The low bits are dropped, not rounded: (255, 128, 8) gives 31, 32 and 1, packed as 0xFC01. x and
// y must lie inside the picture, as nothing here checks them.
uint16_t Picture::rgb565(int x, int y) const {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return static_cast<uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
}

// On any failure the picture stays empty, so valid() is false; its size is set only once the
// pixels have been read.
Picture readPng(const std::string& path) {
    Picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return picture;
    // Set before the buffer is sized: PNG_IMAGE_SIZE depends on the format, and libpng converts
    // whatever the file holds to it.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return picture;
    }
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgba = std::move(pixels);
    return picture;
}

// Each image is read once and kept for the whole run, a failed read included. Map nodes do not
// move, so references handed out earlier stay good when another font is added.
const Picture& font(const std::string& name) {
    static std::map<std::string, Picture> fonts;
    auto it = fonts.find(name);
    if (it == fonts.end())
        it =
            fonts.emplace(name, readPng(std::string(WAKEJINGLE_FONTS) + "/" + name + ".png")).first;
    return it->second;
}

bool showsText(const Picture& shot, const std::string& fontName, int x, int y,
               const std::string& text) {
    const Picture& f = font(fontName);
    if (!shot.valid() || !f.valid()) return false;
    // The font's colour is that of any lit pixel; every glyph is drawn in it.
    uint16_t colour = 0;
    // 0 stands for "not found yet", so the scan passes over opaque pixels that are black in 5:6:5.
    for (int i = 0; i < f.width * f.height && colour == 0; ++i) {
        if (f.opaque(i % f.width, i / f.width)) colour = f.rgb565(i % f.width, i / f.width);
    }
    for (size_t k = 0; k < text.size(); ++k) {
        // The sheet has 16 glyphs to a row: 'A' is 65, so column 1, row 4, at pixel (6, 32). The
        // cast keeps bytes above 127 from giving a negative index.
        const int code = static_cast<unsigned char>(text[k]) % 128;
        const int gx = (code % 16) * kCellWidth;
        const int gy = (code / 16) * kCellHeight;
        for (int row = 0; row < kCellHeight; ++row) {
            for (int col = 0; col < kCellWidth; ++col) {
                const int sx = x + static_cast<int>(k) * kCellWidth + col;
                const int sy = y + row;
                if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height) return false;
                const bool lit = f.opaque(gx + col, gy + row);
                if (lit != (shot.rgb565(sx, sy) == colour)) return false;
            }
        }
    }
    return true;
}

bool showsCentredText(const Picture& shot, const std::string& fontName, int y,
                      const std::string& text) {
    // Ten characters take 60 of the 320 pixels, so x is 130. From 54 characters on x is negative,
    // and showsText() answers false.
    const int x = static_cast<int>((320 - kCellWidth * static_cast<int>(text.size())) * 0.5);
    return showsText(shot, fontName, x, y, text);
}

Card::Card(const std::string& rootName, const std::string& pattern) {
    base = makeFolder(
        pattern.empty() ? (fs::temp_directory_path() / "wakejingle-e2e-XXXXXX").string() : pattern);
    // The browsed root and the device folder are siblings, so device files never turn up in the
    // listing.
    root = base + "/" + rootName;
    device = base + "/gp2x";
    fs::create_directories(root + "/wakejingle");
    fs::create_directories(device);
    program = root + "/wakejingle/Wakejingle.gpe";
    copyFile(WAKEJINGLE_PROGRAM, program);
    copyFile(std::string(WAKEJINGLE_CONTAINER), root + "/wakejingle/Wakejingle.sbx");
}

Card::~Card() {
    // Folders a test made unreadable are opened up again so they can be removed.
    std::error_code ignored;
    // The error_code overloads keep a failure from throwing out of the destructor. Permissions are
    // added while the iterator stands on a folder, before the increment enters it, so nested
    // closed folders are reached too.
    for (auto it = fs::recursive_directory_iterator(
             base, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    korvane::testing::removeTree(base);
}

void Card::wav(const std::string& relativePath, const std::vector<std::string>& options) const {
    std::vector<std::string> arguments = options;
    arguments.push_back(path(relativePath));
    const auto result = korvane::testing::runProcess(WAVGEN, arguments);
    // A failure is only printed; the test goes on without the file.
    if (result.exitStatus != 0) std::fprintf(stderr, "wavgen failed: %s\n", result.output.c_str());
}

void Card::folder(const std::string& relativePath) const {
    fs::create_directories(path(relativePath));
}

// The snapshot at 34 falls between the install and the B at 36 that closes the message, so the
// message is still up.
std::string installOnlyFileScript(const Card& card) {
    return "20 DOWN\n24 -\n"  // four key scans move the selection from 0 to 3
           "26 X\n27 -\n"     // install
           "34 snap " +
           card.shot("message") +
           "\n"
           "36 B\n37 -\n"   // close the message
           "38 A\n39 -\n";  // leave
}

korvane::testing::ProcessResult run(const Card& card, const std::string& script, int timeoutSeconds,
                                    const std::vector<std::string>& wrapper) {
    const std::string scriptPath = card.base + "/input.txt";
    // The temporary stream closes at the end of this statement, so the script is fully on disk
    // before the program starts.
    std::ofstream(scriptPath) << script;
    korvane::testing::ProcessOptions options;
    options.timeoutSeconds = timeoutSeconds;
    options.workingDirectory = card.base;
    options.setEnv = {
        {"_", card.program},         {"SDL_VIDEODRIVER", "dummy"},
        {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", card.audio()},
        {"SDL_DISKAUDIODELAY", "0"}, {"GP2X_ROOT", card.device},
        {"GP2X_INPUT", scriptPath},
    };
    // A wrapper gets the same environment and then starts the program itself, so "env -u
    // GP2X_INPUT" can undo a setting made above.
    if (wrapper.empty()) return korvane::testing::runProcess(card.program, {}, options);
    std::vector<std::string> arguments(wrapper.begin() + 1, wrapper.end());
    for (const std::string& word : korvane::testing::programCommand(card.program))
        arguments.push_back(word);
    return korvane::testing::runProcess(wrapper.front(), arguments, options);
}

namespace {

bool endsWithWav(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return tail == ".wav";
}

}  // namespace

// Gives entries.size() when the name is absent.
size_t Listing::indexOf(const std::string& name) const {
    return static_cast<size_t>(std::find(entries.begin(), entries.end(), name) - entries.begin());
}

Listing listingOf(const std::string& folder) {
    Listing l;
    std::vector<std::string> files;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return l;
    while (const dirent* e = ::readdir(dir)) {
        struct stat st {};
        const std::string name = e->d_name;
        // stat follows links, so a link to a folder counts as a folder, and so does a folder named
        // "x.wav". "." and ".." come through here as well.
        if (::stat((folder + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            l.entries.push_back(name);
        } else if (endsWithWav(name)) {
            files.push_back(name);
        }
    }
    ::closedir(dir);
    // Taken before the files are appended, while entries holds folders only.
    l.dirCount = l.entries.size();
    l.entries.insert(l.entries.end(), files.begin(), files.end());
    return l;
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

}  // namespace wakejingle::e2e
