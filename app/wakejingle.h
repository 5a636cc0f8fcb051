// Wakejingle: the application's shared state and its routines.
//
// The program is a full-screen browser for .wav files on the console: it lists the
// directories and .wav files of a folder with five header facts per file, plays a
// file at an adjustable volume and installs one as the console's start-up sound.
#pragma once

#include <cstdint>

#include "app/header_table.h"
#include "runtime/core/rarray.h"
#include "runtime/core/rstring.h"

namespace wakejingle {

using korvane::NumberArray;
using korvane::RString;
using korvane::TextArray;

// Key codes the application reads.
inline constexpr double kKeyStickUp = 200;
inline constexpr double kKeyStickDown = 208;
inline constexpr double kKeyL = 42;
inline constexpr double kKeyR = 54;
inline constexpr double kKeyA = 30;
inline constexpr double kKeyB = 32;
inline constexpr double kKeyX = 31;
inline constexpr double kKeyY = 17;
inline constexpr double kKeyVolumeUp = 209;
inline constexpr double kKeyVolumeDown = 201;

// Font slots.
inline constexpr double kWhiteFont = 0;
inline constexpr double kYellowFont = 1;
inline constexpr double kRedFont = 2;
inline constexpr double kGreenFont = 3;

// Colours: red + 256 green + 65536 blue.
inline constexpr double kMainWindowColour = 9830400;  // blue 150
inline constexpr double kBottomWindowColour = 0;      // black
inline constexpr double kPathLineColour = 13145600;   // green 150, blue 200
inline constexpr double kSelectionColour = 150;       // red 150
inline constexpr double kMessageColour = 38400;       // green 150

// Frame pieces in the application fonts.
inline constexpr double kGlyphTopLeft = 16;
inline constexpr double kGlyphTopRight = 17;
inline constexpr double kGlyphBottomLeft = 18;
inline constexpr double kGlyphBottomRight = 19;
inline constexpr double kGlyphBottomEdge = 20;
inline constexpr double kGlyphTopEdge = 21;
inline constexpr double kGlyphColumnBottom = 22;
inline constexpr double kGlyphColumnTop = 23;
inline constexpr double kGlyphColumn = 24;
inline constexpr double kGlyphLeftEdge = 28;
inline constexpr double kGlyphRightEdge = 29;

// The x positions of the five column lines between the list columns.
inline constexpr double kColumnLineX[5] = {130, 160, 216, 252, 282};

// The key codes the scan reads each pass: 0..255.
inline constexpr int kKeyCodes = 256;

// Visible rows of the list.
inline constexpr int kVisibleRows = 19;

struct State {
    double running = 1;
    double volume = 0.5;
    RString currentDir;
    TextArray entries;
    double dirCount = 0;
    double fileCount = 0;
    double entryCount = 0;
    double selected = 0;
    HeaderTable headerInfo;  // (entry, field): the five display texts of each entry
    double shellStatus = 0;
    // Per key code, whole numbers kept as bytes: the scan updates all 256 every pass.
    int8_t keyHeld[kKeyCodes] = {};  // 1 while the key was down at the last scan
    int8_t keyEdge[kKeyCodes] = {};  // 2 pressed this scan, 1 held, -1 released this scan, 0 up
};

// The one application state of the process.
State& state();

// Keys.
void updateKeyEdges();
double keyEdgeOf(double code);
// Waits until B reads down, then until it reads up, polling the buttons.
void waitForButtonB();
// Returns once TIMERTOTAL has advanced by at least ms, asleep in between.
void waitMilliseconds(double ms);

// Drawing on the 6 x 8 character grid.
// One glyph of the current font (a one-character text) with its cell's top-left at (x, y).
void drawGlyph(double glyph, double x, double y);
RString trimText(const RString& text);
void centreText(const RString& text, double y);
void drawFrame(double c1, double r1, double c2, double r2);
void drawWindow(double c1, double r1, double c2, double r2, const RString& title, double colour);
void messageBody(const RString& title, const RString& line1, const RString& line2, double colour);
void showMessage(const RString& title, const RString& line1, const RString& line2, double colour);
// The path line text: the trimmed path, shortened to 20 + ".." + 20 characters above 45.
RString pathLineText(const RString& path);
void drawMainFrame();

// WAV header columns.
void scanHeaders();
RString formatTagName(double tag);
// The size a file needs for its header to be read: 48 bytes.
inline constexpr double kHeaderBytes = 48;

// File browser.
void refreshList();
void drawList();
void drawHighlight(double row);
void drawStatusLine();
// The first entry shown and the bar's row for the current selection.
void visibleRange(double& first, double& count, double& barRow);
void moveUp();
void moveDown();
void pageUp();
void pageDown();
// B pressed: enter the selected directory or play the selected file.
void activateSelected();
// Changes to the folder name, lists it and scans its headers; a folder that lists
// nothing is left for fallback (when that can be entered).
void openFolder(const RString& name, const RString& fallback);
void enterDirectory(const RString& name);
bool selectedIsFile();

// Playing and installing.
void playSelected();
void volumeUp();
void volumeDown();
void installSelected();
// The shell command that copies a file onto the start-up sound partition.
RString installCommand(const RString& fileName, const RString& partition);
// A text as one shell word that the shell takes literally.
RString shellWord(const RString& text);

// Help and credits.
void showHelp();
void showCredits();

// The main program: set-up, the main loop until A, the credits.
void setUp();
void mainLoopPass();
void run();

}  // namespace wakejingle
