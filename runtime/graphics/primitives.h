// 2D primitives, blending and the viewport: the drawing commands and the surface
// operations behind them. Coordinates are relative to the viewport origin.
#pragma once

#include <cstdint>

namespace korvane {

// Commands.
void SETBLENDMODE(double mode);
void FILLRECT(double x1, double y1, double x2, double y2, double colour);
void PLOTPIXEL(double x, double y, double colour);
double READPIXEL(double x, double y);
void PLOTLINE(double x1, double y1, double x2, double y2, double colour);
void SETCLIPAREA(double x, double y, double width, double height);
void SCREENDIMS(double& width, double& height);

// Surface operations (5:6:5 colours). fillRect clips to the surface and uses the
// blitter while blending is off; plotLine always goes through the blend function.
void fillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t colour);
void plotLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour);

}  // namespace korvane
