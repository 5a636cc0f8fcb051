// The help screen and the closing credits.
#include "app/wakejingle.h"
#include "runtime/graphics/screen_slots.h"
#include "runtime/graphics/text.h"
#include "runtime/program/frame_presentation.h"

namespace wakejingle {

using korvane::DRAWTEXT;

namespace {

constexpr const char* kContactAddress = "wakejingle@example.org";

constexpr const char* kAboutLines[6] = {
    "Wakejingle allows to easily change the",
    "GP2X startup sound.Listens,view and finally",
    "selects your preferred wav sound.",
    "For Questions please email me at:",
    kContactAddress,
    "-------------------------------------------",
};

// The leading blanks put every colon in the fifteenth character. They survive because showHelp
// draws these lines at a fixed x with DRAWTEXT; centreText would trim them and break the
// alignment.
constexpr const char* kKeyLines[10] = {
    "        Joy Up: Cursor up 1 row",
    "      Joy Down: Cursor down 1 row",
    " Left Shoulder: Cursor up 18 rows",
    "Right Shoulder: Cursor down 18 rows",
    "      A button: Exit to GP2X menu",
    "      B button: Play .WAV or change dir",
    "      X button: Copy .WAV in startup dir",
    "     Volume Up: Volume Up",
    "   Volume Down: Volume down",
    "      Y button: This help :-)",
};

constexpr const char* kCreditLines[9] = {
    " Wakejingle v.1.01",
    "------------------------",
    "Idea and programming by ",
    "the Wakejingle project",
    kContactAddress,
    "------------------------",
    "Thanks to all testers!",
    "------------------------",
    "   Wrote with Korvane!  ",
};

constexpr double kCreditsMs = 2500;

}  // namespace

// Draws over the current screen in whatever font is selected, then blocks until B has gone down
// and up again. Because B is already released on return, the next key scan does not take that
// press as a command, and the next pass's drawMainFrame paints over the window.
void showHelp() {
    drawWindow(3, 1, 49, 27, "Keys Info", kMessageColour);
    for (int i = 0; i < 6; ++i) centreText(kAboutLines[i], 20 + 10 * i);
    // The loop bounds repeat the array sizes, so a new line needs both changed; ten lines fill y
    // 80 to 170, leaving the prompt at 204 clear.
    for (int i = 0; i < 10; ++i) DRAWTEXT(kKeyLines[i], 38, 80 + 10 * i);
    centreText("Press B to continue", 204);
    korvane::PRESENTFRAME();
    waitForButtonB();
}

void showCredits() {
    korvane::CLEARBACKDROP();
    korvane::SELECTFONT(kYellowFont);
    for (int i = 0; i < 9; ++i) DRAWTEXT(kCreditLines[i], 0, 10 * i);
    korvane::PRESENTFRAME();
    waitMilliseconds(kCreditsMs);  // no button is read: the credits cannot be skipped
}

}  // namespace wakejingle
