// Korvane in one header: every runtime command a program can call, the entry a program
// writes, the names of the keys KEYSTATE knows and the buttons they answer to, and a
// colour helper.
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

// The key codes KEYSTATE knows (`KEYSTATE(Key::Start)` and `KEYSTATE(28)` are the same
// call). The numbers are PC keyboard scan codes by descent, but on the console and on the
// virtual console each answers to a button, whatever keyboard is attached: in the virtual
// console's window that button is pressed by the window key named below. Where a second
// code answers to the same button, it is named too.
struct Key {
    static constexpr double Up = 200;          // stick up (window: Up arrow)
    static constexpr double Down = 208;        // stick down (window: Down arrow)
    static constexpr double Left = 203;        // stick left (window: Left arrow)
    static constexpr double Right = 205;       // stick right (window: Right arrow)
    static constexpr double A = 30;            // A (window: A key; code 44 answers too)
    static constexpr double B = 32;            // B (window: B key; code 45 answers too)
    static constexpr double X = 31;            // X (window: X key; code 29 answers too)
    static constexpr double Y = 17;            // Y (window: Y key; code 58 answers too)
    static constexpr double L = 42;            // left shoulder (window: Q key)
    static constexpr double R = 54;            // right shoulder (window: W key)
    static constexpr double Start = 28;        // Start (window: Enter)
    static constexpr double Select = 15;       // Select (window: Tab)
    static constexpr double StickPress = 57;   // the stick pressed in (window: Space)
    static constexpr double VolumeUp = 209;    // Volume Up (window: + key)
    static constexpr double VolumeDown = 201;  // Volume Down (window: - key)
    static constexpr double VolumeBoth = 1;    // both volume buttons (window: + key and - key)
};

// A colour as the drawing commands take it: red + 256 green + 65536 blue, 0..255 each.
constexpr double rgb(int red, int green, int blue) {
    return red + 256.0 * green + 65536.0 * blue;
}

}  // namespace korvane
