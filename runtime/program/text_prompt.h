// The text-entry prompt: a line typed with the character buttons (A gives ",",
// B a space, the stick pressed in "9"), drawn with a blinking cursor, ended with
// Start. One character at most per frame; every frame goes through PRESENTFRAME.
#pragma once

#include "runtime/core/rstring.h"

namespace korvane {

// Edits text at (x, y) until line feed; the text keeps the result.
void INPUTTEXT(RString& text, double x, double y);
// Reads a line from an empty text and gives its number (0 when nothing was typed).
void INPUTNUMBER(double& number, double x, double y);
// Asks for a file name at (0, 100), starting from "File:".
RString FILEPROMPT();

}  // namespace korvane
