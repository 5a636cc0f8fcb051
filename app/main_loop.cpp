// Set-up, one pass of the main loop, and the whole run.
#include "app/wakejingle.h"
#include "runtime/files/listing.h"
#include "runtime/files/resources.h"
#include "runtime/graphics/text.h"
#include "runtime/input/input_commands.h"
#include "runtime/program/frame_presentation.h"

namespace wakejingle {

void setUp() {
    State& s = state();
    korvane::USERESOURCES("Wakejingle.sbx", "");
    s.running = 1;
    s.volume = 0.5;
    korvane::PRINTCONSOLE("  Wakejingle  \n");
    korvane::PRINTCONSOLE("-------------------\n");
    korvane::PRINTCONSOLE("The Wakejingle project\n");
    korvane::PRINTCONSOLE("wakejingle@example.org\n");
    korvane::QUITCOMBO(0);  // the volume buttons belong to the application
    korvane::SCREENMODE(320, 240, 0);
    korvane::LOADFONTFILE("grafica/FA_bianco.png", kWhiteFont);
    korvane::LOADFONTFILE("grafica/FA_giallo.png", kYellowFont);
    korvane::LOADFONTFILE("grafica/FA_rosso.png", kRedFont);
    korvane::LOADFONTFILE("grafica/FA_verde.png", kGreenFont);
    korvane::SELECTFONT(kWhiteFont);
    // Browsing starts one level above the program's own folder; a start folder
    // that cannot be read lists nothing, and the program's own is browsed instead.
    openFolder("..", korvane::CURRENTDIR());
}

void mainLoopPass() {
    State& s = state();
    updateKeyEdges();
    drawMainFrame();
    drawList();
    drawStatusLine();
    korvane::SELECTFONT(kWhiteFont);
    korvane::PRESENTFRAME();

    if (keyEdgeOf(kKeyStickUp) == 1) moveUp();
    if (keyEdgeOf(kKeyStickDown) == 1) moveDown();
    if (keyEdgeOf(kKeyL) == 2) pageUp();
    if (keyEdgeOf(kKeyR) == 2) pageDown();
    if (keyEdgeOf(kKeyA) == 2) s.running = 0;
    if (keyEdgeOf(kKeyB) == 2) activateSelected();
    if (keyEdgeOf(kKeyX) == 2) installSelected();
    if (keyEdgeOf(kKeyY) == 2) showHelp();
    if (keyEdgeOf(kKeyVolumeUp) == 1) volumeUp();
    if (keyEdgeOf(kKeyVolumeDown) == 1) volumeDown();
}

void run() {
    setUp();
    while (state().running != 0) mainLoopPass();
    showCredits();
}

}  // namespace wakejingle
