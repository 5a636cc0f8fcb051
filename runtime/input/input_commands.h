// Input commands: keys, typed characters, waits, the quit combination, the
// pointer and the pad, all served from the console's buttons.
#pragma once

#include "runtime/core/rstring.h"

namespace korvane {

// 1 while the key of code is down, else 0; reads the buttons afresh on every call.
double KEYSTATE(double code);
// One typed character, or the empty text.
RString TYPEDCHAR();
// Waits for a typed character (A, B, Start or the stick pressed in).
void WAITFORKEY();
// Waits for a click: the pointer's left button, or A, the click of this console.
void WAITFORCLICK();
// Switches the quit combination (Volume Up with Volume Down) on (nonzero, as at start-up) or
// off (0). While it is on, holding it ends the program inside PRESENTFRAME or a wait for a
// button: code after the program's loop does not run. Off, the program sees both buttons as
// Key::VolumeBoth (code 1) and leaves its own way.
void QUITCOMBO(double flag);

// The pointer's position, kept inside the screen, and its two buttons as 0/1 (no pointer on this
// console: the buttons read 0).
void POINTERSTATE(double& x, double& y, double& left, double& right);
// n = 0, 1, 2: the pointer's motion X, Y, wheel; 3, 4, 5: its left, right, middle button; 0 here.
double POINTERAXIS(double n);
// Moves the pointer to x, y (kept inside the screen at the next POINTERSTATE).
void MOVEPOINTER(double x, double y);
// Shows (nonzero) or hides the pointer; nothing is drawn for it on this console.
void SHOWPOINTER(double flag);

// The pad's X axis, -1 (left) to 1 (right); the stick gives a tiny value, so test its sign.
double PADX(double pad);
// The pad's Y axis, -1 (up) to 1 (down); the stick gives a tiny value, so test its sign.
double PADY(double pad);
// The pad's Z axis, -1 to 1; always 0 on this console.
double PADZ(double pad);
// The pad's X rotation: R gives a positive value, L a negative one.
double PADRX(double pad);
// The pad's Y rotation; always 0 on this console.
double PADRY(double pad);
// The pad's Z rotation: Volume Down gives a positive value, Volume Up a negative one.
double PADRZ(double pad);
// 1 while pad button n is down: 0 A, 1 B, 2 X, 3 Y, 4 stick pressed in, 5 Start, 6 Select, 7 Volume
// Down, 8 Volume Up, 9 L, 10 R.
double PADBUTTON(double pad, double n);
// The pad's hat across: -1 left, 1 right, 0 centred (always 0 on this console).
double PADHATX(double pad);
// The pad's hat up and down: -1 up, 1 down, 0 centred (always 0 on this console).
double PADHATY(double pad);
// The pad's axes in whole steps (0 on this console) and buttons 0 and 1 (A and B).
void PADSTATE(double& x, double& y, double& b1, double& b2);
// The number of pads: 1 once the buttons are open.
double PADCOUNT();
// The name of pad index ("GP2X"), or the empty text when there is no such pad.
RString PADNAME(double index);
// Asks the pad to rumble; this console has no motor, so nothing happens.
void PADRUMBLE(double pad, double strength, double duration, double mode);

}  // namespace korvane
