// The GL textures of sprite slots: each slot has two texture names (0 = none), the
// first made from its image on first textured use, the second the 3D store's.
#pragma once

#include <cstdint>

namespace korvane {

class OpenGLZazorade;

// Deletes both texture names of sprite slot s while video is up and sets them to 0.
// Called wherever a slot is freed or reloaded.
void releaseSpriteTextures(OpenGLZazorade& engine, int32_t slot);

}  // namespace korvane
