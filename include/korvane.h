// Korvane in one header: every runtime command a program can call, the entry a program
// writes, the names of the keys KEYSTATE knows on the console, and a colour helper.
//
//   #include "korvane.h"
//   void korvane::applicationMain() {
//       while (KEYSTATE(Key::Start) == 0) {
//           FILLRECT(0, 0, 319, 239, rgb(0, 0, 96));
//           DRAWTEXT("Hello", 10, 10);
//           PRESENTFRAME();
//       }
//   }
//
// Programs include only this; the runtime's own files include what they use.
#pragma once

#include "runtime/core/rarray.h"
#include "runtime/core/rstring.h"
#include "runtime/files/channels.h"
#include "runtime/files/datafiles.h"
#include "runtime/files/listing.h"
#include "runtime/files/resources.h"
#include "runtime/files/settings.h"
#include "runtime/files/shell.h"
#include "runtime/files/startup_partition.h"
#include "runtime/graphics/polygons.h"
#include "runtime/graphics/primitives.h"
#include "runtime/graphics/screen_slots.h"
#include "runtime/graphics/sprites.h"
#include "runtime/graphics/text.h"
#include "runtime/input/input_commands.h"
#include "runtime/net/http_download.h"
#include "runtime/net/session_commands.h"
#include "runtime/path/gridpath.h"
#include "runtime/program/backdrop_fade.h"
#include "runtime/program/frame_presentation.h"
#include "runtime/program/spine.h"
#include "runtime/program/text_prompt.h"
#include "runtime/sound/sound_commands.h"

namespace korvane {

// The key codes the console's buttons answer to (PC keyboard scan codes; KEYSTATE takes
// them as numbers, so `KEYSTATE(Key::Start)` and `KEYSTATE(28)` are the same call).
// Several codes answer to one button: the second name of a button is its other code.
struct Key {
    static constexpr double Up = 200;          // stick up (Up arrow)
    static constexpr double Down = 208;        // stick down (Down arrow)
    static constexpr double Left = 203;        // stick left (Left arrow)
    static constexpr double Right = 205;       // stick right (Right arrow)
    static constexpr double A = 30;            // A (the A key; also Z, code 44)
    static constexpr double B = 32;            // B (the D key; also X, code 45)
    static constexpr double X = 31;            // X (the S key; also Left Ctrl, code 29)
    static constexpr double Y = 17;            // Y (the W key; also Caps Lock, code 58)
    static constexpr double L = 42;            // left shoulder (Left Shift)
    static constexpr double R = 54;            // right shoulder (Right Shift)
    static constexpr double Start = 28;        // Start (Enter)
    static constexpr double Select = 15;       // Select (Tab)
    static constexpr double StickPress = 57;   // the stick pressed in (Space)
    static constexpr double VolumeUp = 209;    // Volume Up (Page Down)
    static constexpr double VolumeDown = 201;  // Volume Down (Page Up)
    static constexpr double VolumeBoth = 1;    // both volume buttons together (Esc)
};

// A colour as the drawing commands take it: red + 256 green + 65536 blue, 0..255 each.
constexpr double rgb(int red, int green, int blue) {
    return red + 256.0 * green + 65536.0 * blue;
}

}  // namespace korvane
