/*
 * Expands 30-bit glyph masks into an RGBA font picture laid out by character code, 16 cells to a
 * row. makeBuiltinFontBitmap first marks a glyph's white pixels in a small cell grid and then
 * colours the picture from it, since the outline depends on neighbours that must already be known.
 */
#include "runtime/graphics/builtin_font.h"

namespace korvane {
namespace {

constexpr uint32_t kMasks[96] = {
    0x00000000, 0x08021080, 0x00002940, 0x15F57D40,
    0x08E619C4, 0x14222140, 0x0ED114E0, 0x00001080,  // 32
    0x08210880, 0x04421040, 0x09575480, 0x08471080,
    0x04400000, 0x00070000, 0x08000000, 0x04222100,  // 40
    0x00E5294E, 0x004210C4, 0x00E1390E, 0x00E4390E,
    0x0084394A, 0x00E4384E, 0x00E5384E, 0x0042210E,  // 48
    0x00E5394E, 0x00E4394E, 0x00020080, 0x00220080,
    0x00820888, 0x000701C0, 0x00222082, 0x0040310E,  // 56
    0x00E0B526, 0x00A5394E, 0x00E5194E, 0x00E5094E,
    0x00E52946, 0x00E1384E, 0x0021384E, 0x00E5284E,  // 64
    0x00A5394A, 0x00E2108E, 0x00E5210C, 0x00A5194A,
    0x00E10842, 0x015AD6BF, 0x00A5294E, 0x00E5294E,  // 72
    0x0021394E, 0x00F294A7, 0x00A5194E, 0x00E4384E,
    0x0042108E, 0x00E5294A, 0x0045294A, 0x01FAD6B5,  // 80
    0x00A5114A, 0x0042394A, 0x00E1110E, 0x00610846,
    0x01041041, 0x00621086, 0x00000144, 0x00E00000,  // 88
    0x00000082, 0x00E53000, 0x00E53842, 0x00E13800,
    0x00E53908, 0x08273800, 0x00423888, 0x08873800,  // 96
    0x00A51842, 0x00421004, 0x04421004, 0x00A32842,
    0x00421084, 0x015ABC00, 0x00A51800, 0x00E53800,  // 104
    0x04E51800, 0x10E53000, 0x00253800, 0x00E409C0,
    0x00C23884, 0x00C52800, 0x00452800, 0x00EAD400,  // 112
    0x00A22800, 0x1C872800, 0x00E121C0, 0x00821888,
    0x00421084, 0x00223082, 0x0002A800, 0x3F18C63F,  // 120
};

constexpr int kCell = 8;

}  // namespace

uint32_t builtinGlyphMask(int code) {
    // Both bounds are tested before indexing; code 65 reads entry 33.
    return code >= 32 && code < 128 ? kMasks[code - 32] : 0;
}

void makeBuiltinFontBitmap(RgbaBitmap& bitmap) {
    bitmap.width = kBuiltinFontWidth;
    bitmap.height = kBuiltinFontHeight;
    // Everything starts transparent, so the cells of codes 0 to 31, the top two rows, need no
    // drawing.
    bitmap.data.assign(static_cast<size_t>(kBuiltinFontWidth) * kBuiltinFontHeight * 4, 0);
    for (int code = 32; code < 128; ++code) {
        const uint32_t mask = builtinGlyphMask(code);
        // White at (x + 1, y + 1) for every set bit x + 5 y.
        bool white[kCell][kCell] = {};
        // Shifting the shape by one pixel leaves room for its outline: white can cover only
        // columns 1 to 5 and rows 1 to 6 of the cell.
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 5; ++x)
                if (mask >> (x + 5 * y) & 1u) white[y + 1][x + 1] = true;
        // Code 65 lands at left 8, top 32.
        const int left = (code % 16) * kCell, top = (code / 16) * kCell;
        for (int y = 0; y < kCell; ++y) {
            // The outline reaches column 6 at most, so column 7 is skipped and stays transparent.
            for (int x = 0; x < 7; ++x) {
                uint8_t* p = bitmap.pixel(left + x, top + y);
                if (white[y][x]) {
                    p[0] = p[1] = p[2] = p[3] = 255;
                    continue;
                }
                // Only the four direct neighbours count, so a pixel touching white just at a
                // corner stays transparent. The bounds tests keep the lookups inside the grid.
                const bool nextToWhite =
                    (x > 0 && white[y][x - 1]) || (x < kCell - 1 && white[y][x + 1]) ||
                    (y > 0 && white[y - 1][x]) || (y < kCell - 1 && white[y + 1][x]);
                if (nextToWhite) {
                    p[0] = p[1] = p[2] = 8;
                    p[3] = 255;
                }
            }
        }
    }
}

}  // namespace korvane
