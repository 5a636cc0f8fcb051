// A program on the runtime for the input process tests. Its first argument says
// what the application does:
//   quit      presents 120 frames at the fastest rate, printing "frame N" for each,
//             then "loop finished"
//   quit-off  the same after QUITCOMBO 0
//   quit-keep FOLDER  the same as quit, keeping the number of each frame shown as line 0 of
//             FOLDER/best.txt (WRITEDATALINE) and as [probe] frame in FOLDER/kept.ini
//             (PUTSETTING)
//   draw      moves a square with the stick for 40 frames (A paints it red)
//   trail     60 frames of 700 key reads each (so the 1,000-read ticks fall inside
//             frames): every read goes into a running digest, drawn as a trail of
//             squares, and printed as "digest N" at the end; Start ends it early
//   catch     a small game of chance and time: stars fall from RANDOMINT places at a
//             speed of FRAMETIME, a catcher moves with the stick, TIMERTOTAL and the
//             time of day are drawn, and every frame sleeps 5 ms; 60 frames, then
//             "drawn N", a digest of everything drawn (Start ends it early)
//   catch-seeded  the same after SEEDRANDOM(5)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/core/rstring.h"
#include "runtime/files/datafiles.h"
#include "runtime/files/settings.h"
#include "runtime/files/shell.h"
#include "runtime/graphics/primitives.h"
#include "runtime/graphics/text.h"
#include "runtime/input/input_commands.h"
#include "runtime/program/frame_presentation.h"
#include "runtime/program/spine.h"
#include "tests/support/command_words.h"

namespace korvane {

namespace {

// keepIn: a folder for the frame numbers, or empty.
void presentFrames(bool quitComboOn, const std::string& keepIn = "") {
    if (!quitComboOn) QUITCOMBO(0);
    RString settings = (keepIn + "/kept.ini").c_str();
    if (!keepIn.empty()) OPENSETTINGS(settings);
    const RString data = (keepIn + "/best.txt").c_str();
    SETFRAMERATE(0);
    for (int frame = 1; frame <= 120; ++frame) {
        PRESENTFRAME();
        std::printf("frame %d\n", frame);
        if (keepIn.empty()) continue;
        WRITEDATALINE(data, 0, RString(frame));
        PUTSETTING("probe", "frame", RString(frame));
    }
    std::puts("loop finished");
}

void drawFrames() {
    double x = 100, y = 100;
    for (int frame = 0; frame < 40; ++frame) {
        x += 4 * (KEYSTATE(205) - KEYSTATE(203));
        y += 4 * (KEYSTATE(208) - KEYSTATE(200));
        const double colour = KEYSTATE(30) != 0 ? 0x0000FF : 0xFFFFFF;
        FILLRECT(0, 0, 319, 239, 0x402010);
        FILLRECT(x, y, x + 15, y + 15, colour);
        DRAWTEXT(RString("frame ") + RString(frame), 4, 4);
        PRESENTFRAME();
    }
    std::puts("drawn");
}

void drawTrail() {
    static const double codes[] = {30, 32, 28, 200, 203, 205, 208};
    uint32_t digest = 2166136261u;
    FILLRECT(0, 0, 319, 239, 0x102030);
    for (int frame = 0; frame < 60; ++frame) {
        for (int read = 0; read < 700; ++read) {
            const double down = KEYSTATE(codes[read % 7]);
            digest = (digest ^ static_cast<uint32_t>(down * (1 + read % 7))) * 16777619u;
        }
        const double x = (frame % 20) * 16, y = 40 + (frame / 20) * 16;
        FILLRECT(x, y, x + 14, y + 14, digest & 0xFFFFFF);
        if (KEYSTATE(28) != 0) break;
        PRESENTFRAME();
    }
    std::printf("digest %u\n", static_cast<unsigned>(digest));
}

void catchStars() {
    uint32_t digest = 2166136261u;
    const auto mix = [&digest](double v) {
        digest = (digest ^ static_cast<uint32_t>(static_cast<int64_t>(std::floor(v)))) * 16777619u;
    };
    double stars[5][2];
    for (auto& star : stars) {
        star[0] = RANDOMINT(300);
        star[1] = RANDOMINT(100);
    }
    double catcher = 150;
    for (int frame = 0; frame < 60; ++frame) {
        const double ms = FRAMETIME();
        catcher += 0.2 * ms * (KEYSTATE(205) - KEYSTATE(203));
        FILLRECT(0, 0, 319, 239, 0x200818);
        for (auto& star : stars) {
            star[1] += 0.15 * ms;
            if (star[1] > 230) {
                star[0] = RANDOMINT(300);
                star[1] = 0;
            }
            FILLRECT(star[0], star[1], star[0] + 5, star[1] + 5, 0x40FFFF);
            mix(star[0]);
            mix(star[1]);
        }
        FILLRECT(catcher, 226, catcher + 30, 231, 0xFFFFFF);
        mix(catcher);
        const double timer = TIMERTOTAL();
        DRAWTEXT(RString(std::floor(timer)), 4, 4);
        mix(timer);
        RString key("time");
        const RString day = SYSTEMQUERY(key);
        DRAWTEXT(day, 4, 14);
        for (int i = 0; i < day.length(); ++i) mix(static_cast<unsigned char>(day.c_text()[i]));
        if (KEYSTATE(28) != 0) break;
        SLEEPMS(5);
        PRESENTFRAME();
    }
    std::printf("drawn %u\n", static_cast<unsigned>(digest));
}

}  // namespace

void applicationMain() {
    const std::string action = testing::commandWord(COMMANDLINE().c_text(), 1);
    if (action == "quit") {
        presentFrames(true);
    } else if (action == "quit-off") {
        presentFrames(false);
    } else if (action == "quit-keep") {
        presentFrames(true, testing::commandWord(COMMANDLINE().c_text(), 2));
    } else if (action == "draw") {
        drawFrames();
    } else if (action == "trail") {
        drawTrail();
    } else if (action == "catch") {
        catchStars();
    } else if (action == "catch-seeded") {
        SEEDRANDOM(5);
        catchStars();
    }
}

}  // namespace korvane
