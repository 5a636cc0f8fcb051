// The engine's screen-mode flag, for the layers below graphics: a shell command
// runs with the flag clear. The graphics engine provides these.
#pragma once

namespace korvane {

// Whether the flag is set; false while there is no engine.
bool engineScreenModeFlag();
// Sets or clears the flag; does nothing while there is no engine.
void setEngineScreenModeFlag(bool set);

}  // namespace korvane
