// The window's keyboard as the console's buttons:
//   arrow keys      the stick (two arrows together give the diagonal contact alone)
//   A B X Y         A B X Y
//   Q W             L R
//   Enter / Tab     Start / Select
//   + / -           Volume Up / Volume Down (the keypad's too; = counts as +)
//   Space           the stick pressed in
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

namespace korvane::vconsole {

// The button word the keys held give: keys is indexed by SDLKey, count entries long.
uint32_t keyboardButtonWord(const uint8_t* keys, int count);

// The key a person calls name ("B key", "Enter", "Up arrow", "+ key"...): the names
// the program header's key comments use. SDLK_UNKNOWN when no bound key has it.
SDLKey windowKeyNamed(const std::string& name);

}  // namespace korvane::vconsole
