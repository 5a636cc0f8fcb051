// Running the real Wakejingle headless on the virtual console, and reading what it showed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace wakejingle::e2e {

// A snapshot or a font image as 8-bit RGB (alpha kept for fonts).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // 4 bytes per pixel
    bool valid() const { return width > 0; }
    // The pixel as the display holds it: RGB 5:6:5.
    uint16_t rgb565(int x, int y) const;
    bool opaque(int x, int y) const {
        return rgba[(static_cast<size_t>(y) * width + x) * 4 + 3] != 0;
    }
};

Picture readPng(const std::string& path);

// The application's fonts as built: "FA_bianco", "FA_giallo", "FA_rosso", "FA_verde".
const Picture& font(const std::string& name);

// True when text drawn in the font at (x, y) is exactly what the snapshot shows there:
// every lit glyph pixel has the font's colour and no other pixel of the cells has it.
bool showsText(const Picture& shot, const std::string& fontName, int x, int y,
               const std::string& text);
// The text centred as the application centres it.
bool showsCentredText(const Picture& shot, const std::string& fontName, int y,
                      const std::string& text);

// A card laid out as the console's SD card: root/wakejingle/ holds a copy of the
// program and its container, root/ is where browsing starts.
struct Card {
    std::string base;  // temporary folder holding everything; removed by the destructor
    std::string root;  // the folder browsed first
    std::string program;
    std::string device;  // GP2X_ROOT
    explicit Card(const std::string& rootName = "sd", const std::string& pattern = "");
    ~Card();
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;

    // Writes a jingle with wavgen; the arguments are wavgen's options.
    void wav(const std::string& relativePath, const std::vector<std::string>& options = {}) const;
    void folder(const std::string& relativePath) const;
    std::string path(const std::string& relativePath) const { return root + "/" + relativePath; }
    std::string shot(const std::string& name) const { return base + "/" + name + ".png"; }
    std::string audio() const { return base + "/audio.raw"; }
    std::string flashImage() const { return device + "/dev/mtdblock/2.img"; }
};

// The listing as the program makes it: directories, then .wav files, each group in
// the order the file system gives.
struct Listing {
    std::vector<std::string> entries;
    size_t dirCount = 0;
    size_t indexOf(const std::string& name) const;
};

Listing listingOf(const std::string& folder);

// A script for a card whose root holds one .wav: after ".", ".." and "wakejingle" it
// is entry 3. It selects it, installs it with X, snaps the message as card.shot("message"),
// closes it and leaves.
std::string installOnlyFileScript(const Card& card);

// Runs the program on the card with the input script (lines "TICK ACTION").
korvane::testing::ProcessResult run(const Card& card, const std::string& script,
                                    int timeoutSeconds = 120,
                                    const std::vector<std::string>& wrapper = {});

std::vector<uint8_t> readFile(const std::string& path);

}  // namespace wakejingle::e2e
