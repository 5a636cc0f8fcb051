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
// Switches the quit combination (Volume Up with Volume Down) on or off.
void QUITCOMBO(double flag);

void POINTERSTATE(double& x, double& y, double& left, double& right);
double POINTERAXIS(double n);
void MOVEPOINTER(double x, double y);
void SHOWPOINTER(double flag);

double PADX(double pad);
double PADY(double pad);
double PADZ(double pad);
double PADRX(double pad);
double PADRY(double pad);
double PADRZ(double pad);
double PADBUTTON(double pad, double n);
double PADHATX(double pad);
double PADHATY(double pad);
void PADSTATE(double& x, double& y, double& b1, double& b2);
double PADCOUNT();
RString PADNAME(double index);
void PADRUMBLE(double pad, double strength, double duration, double mode);

}  // namespace korvane
