// 2D primitives, blending and the viewport: the drawing commands and the surface
// operations behind them. Coordinates are relative to the viewport origin.
#pragma once

#include <cstdint>

namespace korvane {

// Commands.

// Blending for the drawing that follows, until the next frame: 0 plain, -1..0 mixed
// with what is there (-0.5 about half transparent), 0..1 added to it.
void SETBLENDMODE(double mode);
// Fills the rectangle from corner (x1, y1) to corner (x2, y2), both included, with an RGB colour.
void FILLRECT(double x1, double y1, double x2, double y2, double colour);
// Sets one pixel to an RGB colour, blended as SETBLENDMODE says.
void PLOTPIXEL(double x, double y, double colour);
// The RGB colour of the pixel at x, y of the frame being drawn; 0 outside the screen.
double READPIXEL(double x, double y);
// Draws a line from (x1, y1) to (x2, y2), both ends included, blended as SETBLENDMODE says.
void PLOTLINE(double x1, double y1, double x2, double y2, double colour);
// Draws only inside the rectangle from now on, with x, y as the new origin; a width or height of 0
// gives the whole screen back.
void SETCLIPAREA(double x, double y, double width, double height);
// The screen size the program asked for at start-up (640 x 480 unless set otherwise; the display is
// 320 x 240).
void SCREENDIMS(double& width, double& height);

// Surface operations (5:6:5 colours). fillRect clips to the surface and uses the
// blitter while blending is off; plotLine always goes through the blend function.
void fillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t colour);
void plotLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour);

}  // namespace korvane
