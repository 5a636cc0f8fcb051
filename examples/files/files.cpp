// Files: what a program keeps from one run to the next. A settings file (files.ini)
// counts the program's starts and keeps the last score; a data file (scores.dat)
// holds the five best scores, one line each. The game: a marker sweeps along a bar,
// A stops it, and the nearer the middle, the higher the score. Start ends the
// program; the runtime writes both files then, so the next run shows them.
// Everything follows the frame count, so a scripted run always shows the same frames.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "korvane.h"

namespace korvane {
namespace {

const char* const kScores = "scores.dat";
constexpr int kTableSize = 5;
constexpr int kShowFrames = 60;  // a score stays on the screen this long

struct Entry {
    int score;
    std::string name;
};

struct Game {
    int starts = 0;
    RString lastScore;
    std::vector<Entry> table;  // best first
    int frame = 0;             // frames since the round began
    int shown = -1;            // the score on the screen, -1 while playing
    int showFrames = 0;
    int newEntry = -1;  // the table line of the latest score, lit
};

// The settings file is held in memory: GETSETTING reads it, PUTSETTING changes it,
// and it is written back when the program ends.
void countStart(Game& g) {
    RString file = "files.ini";
    OPENSETTINGS(file);
    g.starts = static_cast<int>(textToNumber(GETSETTING("program", "starts"))) + 1;  // NO_DATA: 0
    PUTSETTING("program", "starts", RString(g.starts));
    g.lastScore = GETSETTING("game", "last");
    if (g.lastScore == "NO_DATA") g.lastScore = "none";
}

// A line "SCORE NAME": READDATANUMBER reads the number at its start. Lines never
// written read "NO_DATA" (or "NO_FILE" before the file exists) and end the table.
void readTable(Game& g) {
    for (int i = 0; i < kTableSize; ++i) {
        const std::string line = READDATALINE(kScores, i).c_text();
        if (line == "NO_DATA" || line == "NO_FILE") break;
        const size_t space = line.find(' ');
        g.table.push_back({static_cast<int>(READDATANUMBER(kScores, i)),
                           space == std::string::npos ? "" : line.substr(space + 1)});
    }
}

// Puts the score in its place if it is among the best, and writes the table's lines.
void enterScore(Game& g, int score) {
    PUTSETTING("game", "last", RString(score));
    const Entry entry{score, "start " + std::to_string(g.starts)};
    auto place = std::find_if(g.table.begin(), g.table.end(),
                              [&](const Entry& e) { return e.score < score; });
    if (place == g.table.end() && g.table.size() >= kTableSize) return;
    const int line = static_cast<int>(place - g.table.begin());
    g.table.insert(place, entry);
    if (g.table.size() > kTableSize) g.table.pop_back();
    g.newEntry = line;
    for (int i = 0; i < static_cast<int>(g.table.size()); ++i)
        WRITEDATALINE(kScores, i, RString(g.table[i].score) + " " + g.table[i].name.c_str());
}

// The marker goes from 0 to 100 and back, two steps a frame.
int marker(int frame) {
    const int p = (frame * 2) % 200;
    return p <= 100 ? p : 200 - p;
}

void play(Game& g, bool& heldA) {
    const bool down = KEYSTATE(Key::A) != 0;
    if (g.shown < 0 && down && !heldA) {
        g.shown = 100 - 2 * std::abs(marker(g.frame) - 50);
        g.showFrames = kShowFrames;
        enterScore(g, g.shown);
    } else if (g.shown >= 0 && --g.showFrames == 0) {
        g.shown = -1;  // a new round
        g.frame = 0;
    }
    heldA = down;
    if (g.shown < 0) ++g.frame;
}

void draw(const Game& g) {
    FILLRECT(0, 0, 319, 239, rgb(30, 26, 40));
    DRAWTEXT(RString("Start number ") + g.starts + " of this program", 8, 8);
    DRAWTEXT(RString("Last score before: ") + g.lastScore, 8, 20);
    FILLRECT(58, 50, 262, 62, rgb(70, 64, 90));
    FILLRECT(156, 46, 164, 66, rgb(240, 200, 80));  // the middle
    const double x = 60 + 2 * marker(g.frame);
    FILLRECT(x - 1, 42, x + 1, 70, rgb(240, 240, 255));
    DRAWTEXT(g.shown < 0 ? RString("A: stop the marker") : RString("Score: ") + g.shown, 88, 80);
    DRAWTEXT("Best scores", 112, 110);
    for (int i = 0; i < static_cast<int>(g.table.size()); ++i) {
        const double y = 126 + 12 * i;
        if (i == g.newEntry) FILLRECT(60, y - 2, 260, y + 8, rgb(60, 90, 60));
        DRAWTEXT(RString(i + 1) + ". " + g.table[i].name.c_str(), 72, y);
        DRAWTEXT(RString(g.table[i].score), 224, y);
    }
    DRAWTEXT("Start: end and save", 84, 222);
}

}  // namespace

void applicationMain() {
    Game g;
    countStart(g);
    readTable(g);
    bool heldA = false;
    while (KEYSTATE(Key::Start) == 0) {
        play(g, heldA);
        draw(g);
        PRESENTFRAME();
    }
}

}  // namespace korvane
