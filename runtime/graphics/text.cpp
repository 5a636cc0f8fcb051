#include "runtime/graphics/text.h"

#include <algorithm>
#include <cstring>

#include "runtime/core/numeric_convert.h"
#include "runtime/core/runtime_state.h"
#include "runtime/files/resources.h"
#include "runtime/graphics/blitter.h"
#include "runtime/graphics/coordinates.h"
#include "runtime/graphics/engine.h"
#include "runtime/graphics/font_loading.h"
#include "runtime/graphics/image.h"
#include "runtime/graphics/screen_surface.h"
#include "runtime/graphics/video.h"

namespace korvane {
namespace {

int32_t clampSlot(double slot) {
    return std::clamp<int32_t>(toInt32(slot), 0, kFontSlots - 1);
}

const BitmapFont* currentFont() {
    // One look-up of the runtime's state: every DRAWTEXT asks.
    const RuntimeState& state = runtimeState();
    const OpenGLZazorade* e = state.engine;
    if (!e) return nullptr;
    return &e->fonts[std::clamp<int32_t>(state.currentFont, 0, kFontSlots - 1)];
}

}  // namespace

void drawText(const BitmapFont& font, const char* text, int32_t n, int32_t x, int32_t y) {
    const ScreenSurface& s = screenSurface();
    // Every glyph is at most one cell high: a line above or below the viewport draws nothing.
    if (n <= 0 || y >= s.clipHeight || int64_t{y} + font.cellHeight <= 0) return;
    const unsigned glyphMask = font.glyphCount == 256 ? 255 : 127;  // 256 or 128 glyphs
    if (s.blendLevel != 0) {
        // Blended glyphs are mixed pixel by pixel on the CPU.
        int64_t at = x;
        for (int32_t i = 0; i < n; ++i, at += font.cellWidth) {
            if (at >= s.clipWidth) break;  // nothing more of the line is visible
            if (at < INT32_MIN) continue;  // left of the viewport (drawImage skips the rest)
            drawImage(font.glyphs[static_cast<unsigned char>(text[i]) & glyphMask],
                      static_cast<int32_t>(at), y);
        }
        return;
    }
    // One keyed (or plain) copy program per glyph, of the glyph's ink box clipped to
    // the viewport: the same pixels drawImage would write.
    const DisplayHardware& hardware = displayHardware();
    const uint32_t front = hardware.frontPhysical;
    const int64_t clipWidth = s.clipWidth, clipHeight = s.clipHeight;
    const int32_t clipX = s.clipX, clipY = s.clipY;
    const int32_t advance = font.cellWidth;
    auto inkOf = [&](int32_t i) -> const GlyphInk& {
        return font.ink[static_cast<unsigned char>(text[i]) & glyphMask];
    };
    // A glyph whose cell the viewport may cut.
    auto drawClipped = [&](const GlyphInk& ink, int64_t at) {
        if (ink.height == 0) return;  // a glyph without ink, or an empty one
        const int64_t inkX = at + ink.x, inkY = int64_t{y} + ink.y;
        const int64_t left = std::max<int64_t>(inkX, 0);
        const int64_t right = std::min<int64_t>(inkX + ink.width, clipWidth);
        const int64_t top = std::max<int64_t>(inkY, 0);
        const int64_t bottom = std::min<int64_t>(inkY + ink.height, clipHeight);
        if (left >= right || top >= bottom) return;
        blitCopyWith(hardware, ink.operation, ink.source, ink.rowBytes,
                     static_cast<int32_t>(left - inkX), static_cast<int32_t>(top - inkY),
                     static_cast<int32_t>(left + clipX), static_cast<int32_t>(top + clipY),
                     static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top));
    };
    // The line in three parts: cells cut by the left edge (or the top or bottom),
    // whole cells, and cells cut by the right edge. Past the right edge nothing more
    // of the line is visible.
    const bool rowsVisible = y >= 0 && int64_t{y} + font.cellHeight <= clipHeight;
    auto wholeCell = [&](int64_t at) {
        return rowsVisible && advance >= 0 && at >= 0 && at + advance <= clipWidth;
    };
    int32_t i = 0;
    int64_t at = x;
    for (; i < n && at < clipWidth && !wholeCell(at); ++i, at += advance) drawClipped(inkOf(i), at);
    if (i < n && wholeCell(at)) {
        // The whole cells: as many as fit before the right edge. The room left is below
        // 2^31 (0 < room <= clipWidth), so the division is a 32-bit one: a 64-bit one is
        // a long library call on the console's processor.
        const uint32_t room = static_cast<uint32_t>(clipWidth - at);
        const int32_t end = advance == 0
                                ? n
                                : static_cast<int32_t>(std::min<int64_t>(
                                      n, i + int64_t{room / static_cast<uint32_t>(advance)}));
        const BlitterCopyRun copies(front);
        if (copies.ready()) {
            // The physical address of the cell's top-left pixel, advancing with the cells.
            uint32_t cell =
                hardware.backPhysical +
                static_cast<uint32_t>(kSurfaceRowBytes * (int64_t{y} + clipY) + 2 * (clipX + at));
            const uint32_t step = 2 * static_cast<uint32_t>(advance);
            for (int32_t c = i; c < end; ++c, cell += step) {
                const GlyphInk& ink = inkOf(c);
                if (ink.height == 0) continue;
                copies.copy(ink.operation, cell + static_cast<uint32_t>(ink.screenOffset),
                            ink.sourceWord, ink.sourceControl, ink.rowBytes, ink.size);
            }
        }
        at += int64_t{advance} * (end - i);
        i = end;
    }
    for (; i < n && at < clipWidth; ++i, at += advance) drawClipped(inkOf(i), at);
}

void LOADFONTFILE(const RString& name, double slot) {
    const int32_t s = clampSlot(slot);
    runtimeState().currentFont = s;
    OpenGLZazorade* e = engine();
    if (!e) return;
    BitmapFont& font = e->fonts[s];
    RString path;
    if (resolve_resource(name, path) && loadFontFile(font, path.c_text(), e->fontKeyColour)) return;
    makeBuiltinFont(font);
}

void SELECTFONT(double slot) {
    runtimeState().currentFont = clampSlot(slot);
}

void DRAWTEXT(const RString& text, double x, double y, double /*flag*/) {
    if (const BitmapFont* font = currentFont())
        drawText(*font, text.c_text(), text.length(), singleTrunc(x), singleTrunc(y));
}

void DRAWTEXT(const char* text, double x, double y, double /*flag*/) {
    if (const BitmapFont* font = currentFont())
        drawText(*font, text, static_cast<int32_t>(std::strlen(text)), singleTrunc(x),
                 singleTrunc(y));
}

void DRAWTEXT(double value, double x, double y, double flag) {
    char buffer[kNumberTextRoom];
    formatNumberText(value, buffer);
    DRAWTEXT(static_cast<const char*>(buffer), x, y, flag);
}

void FONTCELLSIZE(double& width, double& height) {
    const BitmapFont* font = currentFont();
    width = font ? font->cellWidth : 0;
    height = font ? font->cellHeight : 0;
}

}  // namespace korvane
