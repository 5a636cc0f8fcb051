// fontgen: turns the readable glyph table into Wakejingle's four coloured font images.
//
//   fontgen GLYPH_TABLE OUTPUT_FOLDER
//
// Writes FA_bianco.png (white), FA_giallo.png (yellow), FA_rosso.png (red) and
// FA_verde.png (green): RGBA pictures of 16 x 8 cells of 6 x 8 pixels (96 x 64),
// glyph code c in column c mod 16 and row c / 16. Lit pixels carry the font's
// colour with full alpha; every other pixel is fully transparent (0, 0, 0, 0).
#include <png.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kCellWidth = 6;
constexpr int kCellHeight = 8;
constexpr int kColumns = 16;
constexpr int kRows = 8;
// Codes run from 0 to 127. Both arrays of GlyphTable have this size, so the range check in
// readTable is what keeps its indexing within them.
constexpr int kGlyphCount = kColumns * kRows;
constexpr int kWidth = kCellWidth * kColumns;
constexpr int kHeight = kCellHeight * kRows;

struct FontColour {
    const char* fileName;
    uint8_t r, g, b;
};

// Each entry becomes one image, drawn from the same glyphs; main goes through them in this order.
constexpr std::array<FontColour, 4> kColours = {{
    {"FA_bianco.png", 255, 255, 255},
    {"FA_giallo.png", 255, 224, 32},
    {"FA_rosso.png", 255, 72, 72},
    {"FA_verde.png", 96, 255, 96},
}};

using Glyph = std::array<std::string, kCellHeight>;

// A code the table does not give keeps present false and eight empty strings as rows, so present
// has to be asked before a pixel is looked up.
struct GlyphTable {
    std::array<Glyph, kGlyphCount> glyphs;
    std::array<bool, kGlyphCount> present{};
};

// Returns false so that a caller can report and give up in one return statement.
bool fail(const std::string& where, const std::string& what) {
    std::fprintf(stderr, "fontgen: %s: %s\n", where.c_str(), what.c_str());
    return false;
}

// std::getline leaves the carriage return of a CRLF line in place. It would make a glyph row 7
// characters long and a blank line look filled.
void dropCarriageReturn(std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
}

// Comments and blank lines are skipped between glyphs. Inside a glyph the next eight lines are all
// taken as rows, since a '#' at the start there is a lit pixel.
bool readTable(const char* path, GlyphTable& table) {
    std::ifstream in(path);
    if (!in) return fail(path, "cannot be read");
    std::string line;
    int lineNumber = 0;
    auto where = [&] { return std::string(path) + ":" + std::to_string(lineNumber); };
    while (std::getline(in, line)) {
        ++lineNumber;
        dropCarriageReturn(line);
        if (line.empty() || line[0] == '#') continue;
        int code = -1;
        char rest = 0;
        // sscanf gives 1 when the line ends after the number, leaving rest at 0, and 2 when a
        // character follows. "glyph 65 A" passes, as text after a space is ignored; "glyph 65x"
        // does not.
        if (std::sscanf(line.c_str(), "glyph %d%c", &code, &rest) < 1 ||
            (rest != 0 && rest != ' ')) {
            return fail(where(), "expected \"glyph CODE\"");
        }
        if (code < 0 || code >= kGlyphCount) return fail(where(), "glyph code outside 0..127");
        if (table.present[code])
            return fail(where(), "glyph " + std::to_string(code) + " given twice");
        Glyph& glyph = table.glyphs[code];
        for (int row = 0; row < kCellHeight; ++row) {
            if (!std::getline(in, line)) return fail(where(), "glyph cut short");
            ++lineNumber;
            dropCarriageReturn(line);
            if (line.size() != static_cast<size_t>(kCellWidth) ||
                line.find_first_not_of("#.") != std::string::npos) {
                return fail(where(), "a glyph row is 6 characters of '#' and '.'");
            }
            glyph[row] = line;
        }
        // Set after all eight rows have passed, so a present glyph has 8 rows of 6 characters,
        // which render relies on.
        table.present[code] = true;
    }
    // Codes left out are no error; their cells stay transparent.
    return true;
}

// Expects kWidth * kHeight * 4 = 24,576 bytes, rows from top to bottom, as render makes them.
bool writePng(const std::string& path, const std::vector<uint8_t>& rgba) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return fail(path, "cannot be written");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        // One call serves both failures, as libpng passes over a structure that was not created.
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return fail(path, "libpng could not start");
    }
    // libpng reports write errors by longjmp; nothing here owns resources needing destructors.
    if (setjmp(png_jmpbuf(png))) {
        // Reached by a jump out of any libpng call below. The pointers were set before the jump
        // point and not changed since, so they can still be used to clean up.
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return fail(path, "writing failed");
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kHeight; ++y) {
        png_write_row(png, rgba.data() + static_cast<size_t>(y) * kWidth * 4);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing writes out what stdio still buffers, so a full disk may show up first here.
    if (std::fclose(file) != 0) return fail(path, "writing failed");
    return true;
}

// The picture starts as zeros, which is transparent black, so just the lit pixels need writing.
std::vector<uint8_t> render(const GlyphTable& table, const FontColour& colour) {
    std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4, 0);
    for (int code = 0; code < kGlyphCount; ++code) {
        if (!table.present[code]) continue;
        // Code 65 is in column 1 and row 4, so its cell starts at x = 6, y = 32 and its first
        // pixel at byte (32 * 96 + 6) * 4 = 12,312.
        const int x0 = (code % kColumns) * kCellWidth;
        const int y0 = (code / kColumns) * kCellHeight;
        for (int row = 0; row < kCellHeight; ++row) {
            for (int col = 0; col < kCellWidth; ++col) {
                if (table.glyphs[code][row][col] != '#') continue;
                uint8_t* p = &rgba[(static_cast<size_t>(y0 + row) * kWidth + x0 + col) * 4];
                p[0] = colour.r;
                p[1] = colour.g;
                p[2] = colour.b;
                p[3] = 255;
            }
        }
    }
    return rgba;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fontgen GLYPH_TABLE OUTPUT_FOLDER\n");
        return 2;
    }
    GlyphTable table;
    // The whole table is read before the first image is opened, so a mistake in it leaves the
    // existing images untouched.
    if (!readTable(argv[1], table)) return 1;
    for (const FontColour& colour : kColours) {
        // The folder has to exist, as fopen does not create one. The first image that fails ends
        // the run, and those written before it stay.
        if (!writePng(std::string(argv[2]) + "/" + colour.fileName, render(table, colour)))
            return 1;
    }
    return 0;
}
