// Sprites: the engine's 65536 numbered pictures, loaded from BMP or PNG files or
// captured from the screen, drawn plainly, stretched, scaled or rotated, tested for
// overlap and saved as BMP files. Slot numbers and sizes are truncated toward zero;
// positions go through single precision first. A slot outside 0..65535 does
// nothing and yields 0. Positions are in viewport coordinates.
#pragma once

#include "runtime/core/rstring.h"

namespace korvane {

// Loads a picture, found through the resource lookup, into a slot (0..65535); pixels of the
// key colour (SETKEYCOLOUR) and, in a PNG with alpha, of alpha 0 are transparent. Prints
// "LOADSPRITE: failed to open file: NAME" when the name is not found; an undecodable file leaves
// the slot empty.
void LOADSPRITE(const RString& name, double slot);
// LOADSPRITE with the key colour 0x8000FF, rgb(255, 0, 128), and without a message; 1 when
// loaded.
double TRYLOADSPRITE(const RString& name, double slot);

// Draws the slot's picture with its top-left corner at (x, y) (one blitter operation
// while blending is off).
void BLITSPRITE(double slot, double x, double y);
// Draws the slot's picture stretched into the rectangle from (x, y) to (x + width, y + height); a
// negative width or height places the rectangle left of or above (x, y), unmirrored.
void BLITSPRITESIZED(double slot, double x, double y, double width, double height);
// Draws the slot's picture scaled by (scaleX, scaleY) about the picture's centre as placed at (x,
// y).
void BLITSPRITESCALED(double slot, double x, double y, double scaleX, double scaleY);
// Draws the slot's picture turned by angle degrees (counter-clockwise) about the picture's centre
// as placed at (x, y).
void BLITSPRITEROT(double slot, double x, double y, double angle);
// Draws the slot's picture turned and zoomed: the turned square (max(width, height) x 1.42 on a
// side) scaled by |zoom|, centred on the picture's centre as placed at (x, y).
void BLITSPRITEROTZOOM(double slot, double x, double y, double angle, double zoom);

// 1 when the two pictures, placed at their positions, have a non-transparent pixel
// at the same position, else 0. Key-coloured pixels never count.
double SPRITESOVERLAP(double slot1, double x1, double y1, double slot2, double x2, double y2);

// The slot becomes a copy of the screen rectangle from (x, y), width x height
// (parts outside the viewport in the sprite key colour, transparent).
void CAPTURESPRITE(double slot, double x, double y, double width, double height);
// The slot picture's width and height; 0 and 0 when empty.
void SPRITEDIMS(double slot, double& width, double& height);

// Writes the slot's picture as a 24-bit BMP file; 1 when written.
double SAVESPRITEFILE(double slot, const RString& name);
// Writes the viewport's picture (320 x 240 from its origin, the rest in the key
// colour) as a 24-bit BMP file; 1 when written.
double SAVESCREENFILE(const RString& name);

// The transparency colour (RGB, truncated to unsigned 32 bits) of sprite and font
// files loaded from now on; pictures already loaded keep theirs.
void SETKEYCOLOUR(double colour);

}  // namespace korvane
