// Pathfinder: a beetle walks the cheapest route (GRIDPATH) across a map of cell costs
// to a goal the stick moves; A draws a new map, Start leaves. The floor is a textured
// polygon, walls and mud are rectangles over it, drawn once a map into the backdrop
// that every frame starts from; the beetle turns toward its next cell with
// BLITSPRITEROT. Its pictures are drawn by the program itself at start-up and captured
// into sprite slots. Everything follows the frame count, not the clock, so a scripted
// run always shows the same frames.
#include <cmath>

#include "korvane.h"

namespace korvane {
namespace {

constexpr int kCell = 20, kColumns = 16, kRows = 12;  // the map fills the screen
constexpr int kBeetleSlot = 1, kFloorSlot = 2;
constexpr int kBeetleSize = 24, kTileSize = 32;
constexpr double kKey = 0x8000FF;  // the key colour, rgb(255, 0, 128): transparent when captured
constexpr double kWallCost = 0, kFloorCost = 1, kMudCost = 6;
constexpr double kStep = 2;       // pixels a frame
constexpr double kTurn = 15;      // degrees a frame
constexpr int kRepeatFrames = 6;  // a held stick moves the goal again after this long

// The beetle, facing right: a shell of two halves, a head and six legs, on the key colour.
void drawBeetle() {
    FILLRECT(0, 0, kBeetleSize - 1, kBeetleSize - 1, kKey);
    for (int leg = 0; leg < 3; ++leg) {
        const int x = 6 + leg * 5;
        PLOTLINE(x, 3, x + 2, 7, rgb(40, 30, 20));
        PLOTLINE(x, 20, x + 2, 16, rgb(40, 30, 20));
    }
    for (int y = 0; y < 12; ++y) {
        const double dy = (y + 0.5 - 6) / 6;
        const int half = static_cast<int>(std::sqrt(1 - dy * dy) * 8);
        FILLRECT(11 - half, 6 + y, 11 + half, 6 + y, y < 6 ? rgb(200, 40, 30) : rgb(170, 30, 25));
    }
    PLOTLINE(3, 12, 19, 12, rgb(30, 10, 10));  // where the shell halves meet
    FILLRECT(18, 9, 22, 14, rgb(30, 30, 30));  // head
    PLOTPIXEL(21, 10, rgb(250, 250, 250));
    PLOTPIXEL(21, 13, rgb(250, 250, 250));
    FILLRECT(8, 8, 9, 9, rgb(20, 20, 20));  // spots
    FILLRECT(13, 15, 14, 16, rgb(20, 20, 20));
}

// A floor tile of four stone slabs with mortar between them.
void drawTile() {
    FILLRECT(0, 0, kTileSize - 1, kTileSize - 1, rgb(120, 112, 96));
    for (int slab = 0; slab < 4; ++slab) {
        const int x = (slab % 2) * 16, y = (slab / 2) * 16;
        const int shade = 150 + (slab * 37) % 40;
        FILLRECT(x + 1, y + 1, x + 14, y + 14, rgb(shade, shade - 8, shade - 24));
        PLOTLINE(x + 2, y + 2, x + 13, y + 2, rgb(shade + 30, shade + 22, shade + 6));
    }
}

// Draws each picture at the top-left corner and captures it into its slot.
void makePictures() {
    drawBeetle();
    CAPTURESPRITE(kBeetleSlot, 0, 0, kBeetleSize, kBeetleSize);
    drawTile();
    CAPTURESPRITE(kFloorSlot, 0, 0, kTileSize, kTileSize);
    CLEARBACKDROP();
}

struct World {
    NumberArray costs;      // [column][row]
    NumberArray route;      // [step][0: column, 1: row], from the beetle's cell to the goal
    int steps = 0;          // cells on the route
    int next = 0;           // the route cell the beetle walks to
    double x = 10, y = 10;  // the beetle's centre in pixels
    double heading = 0;     // degrees, counter-clockwise from facing right
    int goalColumn = kColumns - 2, goalRow = kRows - 2;
    int maps = 0;
};

int cellOf(double pixels) {
    return static_cast<int>(pixels) / kCell;
}

// Fills every cell of the given cost with a colour, blended as SETBLENDMODE says.
void fillCells(const World& w, double cost, double colour) {
    for (int c = 0; c < kColumns; ++c)
        for (int r = 0; r < kRows; ++r)
            if (w.costs.element(c, r) == cost)
                FILLRECT(c * kCell, r * kCell, c * kCell + kCell - 1, r * kCell + kCell - 1,
                         colour);
}

// The ground, which changes only with the map: the floor as one quad with the tile
// repeated across it, the walls, and the mud tinted over the floor. It becomes the
// backdrop, which every new frame starts from, so frames draw only what moves.
void drawGround(const World& w) {
    BEGINPOLYGON(kFloorSlot);
    POLYGONVERTEX(0, 0, 0, 0, rgb(255, 255, 255));
    POLYGONVERTEX(320, 0, 320, 0, rgb(255, 255, 255));
    POLYGONVERTEX(320, 240, 320, 240, rgb(255, 255, 255));
    POLYGONVERTEX(0, 240, 0, 240, rgb(255, 255, 255));
    ENDPOLYGON();
    fillCells(w, kWallCost, rgb(40, 44, 56));
    SETBLENDMODE(-0.6);  // once for all the mud
    fillCells(w, kMudCost, rgb(90, 60, 20));
    SETBLENDMODE(0);
    CAPTUREBACKDROP();
}

void newMap(World& w) {
    seed_random(static_cast<uint32_t>(1000 + w.maps++));
    w.costs.dimension(kColumns, kRows);
    for (int c = 0; c < kColumns; ++c)
        for (int r = 0; r < kRows; ++r) {
            const double roll = RANDOMINT(100);
            w.costs(c, r) = roll < 22 ? kWallCost : roll < 40 ? kMudCost : kFloorCost;
        }
    w.costs(cellOf(w.x), cellOf(w.y)) = kFloorCost;
    w.costs(w.goalColumn, w.goalRow) = kFloorCost;
    drawGround(w);
}

void plan(World& w) {
    w.steps = static_cast<int>(
        GRIDPATH(w.costs, w.route, 1, cellOf(w.x), cellOf(w.y), w.goalColumn, w.goalRow));
    w.next = w.steps > 1 ? 1 : 0;
}

double cellCentre(double cell) {
    return cell * kCell + kCell / 2.0;
}

// Turns toward the next route cell and walks there once facing it.
void walk(World& w) {
    if (w.next <= 0 || w.next >= w.steps) return;
    const double tx = cellCentre(w.route(w.next, 0)), ty = cellCentre(w.route(w.next, 1));
    const double dx = tx - w.x, dy = ty - w.y;
    const double distance = std::sqrt(dx * dx + dy * dy);
    if (distance < 0.5) {
        ++w.next;
        return;
    }
    double turn = ATANDEG(-dy, dx) - w.heading;  // the screen's y grows downward
    while (turn > 180) turn -= 360;
    while (turn < -180) turn += 360;
    if (std::fabs(turn) > kTurn) {
        w.heading += turn > 0 ? kTurn : -kTurn;
        return;
    }
    w.heading += turn;
    const double step = std::fmin(kStep, distance);
    w.x += dx / distance * step;
    w.y += dy / distance * step;
}

// The frame over the ground: the route, the goal, the beetle and the help line.
void drawWorld(const World& w) {
    for (int i = w.next; i < w.steps; ++i) {
        const double cx = cellCentre(w.route.element(i, 0)), cy = cellCentre(w.route.element(i, 1));
        FILLRECT(cx - 1, cy - 1, cx + 1, cy + 1, rgb(250, 220, 60));
    }
    const double gx = w.goalColumn * kCell, gy = w.goalRow * kCell;
    PLOTLINE(gx, gy, gx + kCell - 1, gy, rgb(250, 60, 60));
    PLOTLINE(gx + kCell - 1, gy, gx + kCell - 1, gy + kCell - 1, rgb(250, 60, 60));
    PLOTLINE(gx + kCell - 1, gy + kCell - 1, gx, gy + kCell - 1, rgb(250, 60, 60));
    PLOTLINE(gx, gy + kCell - 1, gx, gy, rgb(250, 60, 60));

    BLITSPRITEROT(kBeetleSlot, w.x - kBeetleSize / 2.0, w.y - kBeetleSize / 2.0, w.heading);
    SETBLENDMODE(-0.7);
    FILLRECT(0, 228, 319, 239, rgb(0, 0, 0));
    SETBLENDMODE(0);
    DRAWTEXT(w.steps > 0 ? "Stick: goal   A: new map   Start: end" : "No way there", 4, 230);
}

// A key pressed this frame, or held long enough to repeat.
bool pressed(double code, int& heldFrames) {
    if (KEYSTATE(code) == 0) {
        heldFrames = 0;
        return false;
    }
    return heldFrames++ % kRepeatFrames == 0;
}

}  // namespace

void applicationMain() {
    makePictures();
    World w;
    newMap(w);
    plan(w);
    int held[5] = {};
    for (;;) {
        if (KEYSTATE(Key::Start) != 0) return;
        bool changed = false;
        if (pressed(Key::A, held[0])) {
            newMap(w);
            changed = true;
        }
        const double moves[4][3] = {
            {Key::Up, 0, -1}, {Key::Down, 0, 1}, {Key::Left, -1, 0}, {Key::Right, 1, 0}};
        for (int i = 0; i < 4; ++i) {
            if (!pressed(moves[i][0], held[i + 1])) continue;
            const int c = w.goalColumn + static_cast<int>(moves[i][1]);
            const int r = w.goalRow + static_cast<int>(moves[i][2]);
            if (c < 0 || c >= kColumns || r < 0 || r >= kRows) continue;
            w.goalColumn = c;
            w.goalRow = r;
            changed = true;
        }
        if (changed) plan(w);
        walk(w);
        drawWorld(w);
        PRESENTFRAME();
    }
}

}  // namespace korvane
