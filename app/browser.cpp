// The file browser: the listing, the visible rows, the status line and the moves.
#include <cmath>
#include <cstring>

#include "app/wakejingle.h"
#include "runtime/core/numeric_convert.h"
#include "runtime/files/listing.h"
#include "runtime/graphics/primitives.h"
#include "runtime/graphics/text.h"
#include "runtime/program/frame_presentation.h"

namespace wakejingle {

using korvane::DRAWTEXT;
using korvane::FORMATNUMBER;
using korvane::SELECTFONT;

namespace {

constexpr double kPageRows = 18;
constexpr double kStickWaitMs = 200;
constexpr double kStatusY = 224;
constexpr int32_t kRowNameChars = 20;

constexpr int32_t kFirstRowY = 18;
constexpr int32_t kRowStep = 10;

double rowY(double row) {
    return kFirstRowY + kRowStep * row;
}

// The first 20 characters of a name (all of a shorter one), copied on the stack:
// the rows are drawn every pass and need no texts of their own.
void drawRowName(const RString& name, double x, double y) {
    char shown[kRowNameChars + 1];
    const int32_t n = name.length() < kRowNameChars ? name.length() : kRowNameChars;
    std::memcpy(shown, name.c_text(), static_cast<size_t>(n));
    shown[n] = 0;
    DRAWTEXT(shown, x, y);
}

}  // namespace

void refreshList() {
    State& s = state();
    const double n = korvane::LISTFILES("*.wav", s.entries);
    s.selected = 0;
    s.dirCount = std::trunc(n * (1.0 / 65536));
    s.fileCount = korvane::INTMOD(n, 65536);
    s.entryCount = s.dirCount + s.fileCount;
}

bool selectedIsFile() {
    const State& s = state();
    return s.entryCount > 0 && s.selected >= s.dirCount;
}

void visibleRange(double& first, double& count, double& barRow) {
    const State& s = state();
    if (s.entryCount <= kPageRows) {
        first = 0;
        count = s.entryCount;
        barRow = s.selected;
    } else if (s.selected > kPageRows) {
        first = s.selected - kPageRows;
        count = kVisibleRows;
        barRow = kPageRows;
    } else {
        first = 0;
        count = kVisibleRows;
        barRow = s.selected;
    }
}

void drawHighlight(double row) {
    const double y = rowY(row);
    korvane::FILLRECT(9, y, 310, y + 8, kSelectionColour);
    SELECTFONT(kWhiteFont);
    for (double x : kColumnLineX) {
        drawGlyph(kGlyphColumn, x, y);
        drawGlyph(kGlyphColumn, x, y + 1);
    }
}

void drawList() {
    State& s = state();
    double first = 0;
    double count = 0;
    double barRow = 0;
    visibleRange(first, count, barRow);
    // An empty listing has nothing to select: no bar, no rows.
    if (s.entryCount <= 0) return;
    drawHighlight(barRow);
    // The range and the counts are whole numbers: the rows are drawn in integers.
    const int32_t firstEntry = korvane::toInt32(first);
    const int32_t rows = korvane::toInt32(count);
    const int32_t dirCount = korvane::toInt32(s.dirCount);
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t i = firstEntry + r;
        const int32_t y = kFirstRowY + kRowStep * r;
        SELECTFONT(i < dirCount ? kWhiteFont : kGreenFont);
        drawRowName(s.entries.element(i), 10, y);
        DRAWTEXT(s.headerInfo.text(i, kSizeField), 136, y);
        DRAWTEXT(s.headerInfo.text(i, kFormatField), 166, y);
        DRAWTEXT(s.headerInfo.text(i, kRateField), 222, y);
        DRAWTEXT(s.headerInfo.text(i, kTypeField), 257, y);
        DRAWTEXT(s.headerInfo.text(i, kChannelsField), 288, y);
    }
}

void drawStatusLine() {
    State& s = state();
    SELECTFONT(kYellowFont);
    if (s.entryCount > 0) DRAWTEXT(s.entries(s.selected), 10, kStatusY);
    DRAWTEXT(FORMATNUMBER(3, 0, s.selected) + "/" + korvane::numberToText(s.entryCount - 1), 216,
             kStatusY);
    DRAWTEXT("vol[" + FORMATNUMBER(3, 0, s.volume * 100) + "]", 262, kStatusY);
}

void moveUp() {
    State& s = state();
    if (s.entryCount <= 0) return;
    s.selected = s.selected > 0 ? s.selected - 1 : s.entryCount - 1;
    waitMilliseconds(kStickWaitMs);
}

void moveDown() {
    State& s = state();
    if (s.entryCount <= 0) return;
    s.selected = s.selected < s.entryCount - 1 ? s.selected + 1 : 0;
    waitMilliseconds(kStickWaitMs);
}

void pageUp() {
    State& s = state();
    s.selected = s.selected < kPageRows ? 0 : s.selected - kPageRows;
}

void pageDown() {
    State& s = state();
    if (s.entryCount <= 0) return;
    s.selected = s.selected < s.entryCount - 19 ? s.selected + kPageRows : s.entryCount - 1;
}

void openFolder(const RString& name, const RString& fallback) {
    State& s = state();
    korvane::CHANGEDIR(name);
    s.currentDir = korvane::CURRENTDIR();
    refreshList();
    // A folder that cannot be read lists nothing, not even "." and "..": go to the
    // fallback folder rather than show a listing without entries.
    if (s.entryCount == 0 && korvane::CHANGEDIR(fallback) != 0) {
        s.currentDir = korvane::CURRENTDIR();
        refreshList();
    }
    scanHeaders();
}

void enterDirectory(const RString& name) {
    // A copy: opening the folder replaces the current one.
    const RString cameFrom = state().currentDir;
    openFolder(name, cameFrom);
}

void activateSelected() {
    State& s = state();
    if (s.entryCount <= 0) return;
    if (s.selected < s.dirCount) {
        enterDirectory(s.entries(s.selected));
    } else {
        playSelected();
    }
}

}  // namespace wakejingle
