// The one way out of a failing command: lower layers (array bounds, channels, the quit
// combination) end the program through the end path, which the program spine provides.
#pragma once

namespace korvane {

// Shuts down and hands the console to its menu program; exits with 0 when there is none.
[[noreturn]] void ENDPROGRAM();

}  // namespace korvane
