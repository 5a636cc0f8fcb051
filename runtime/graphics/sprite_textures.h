// The GL textures of sprite slots: each slot has two texture names (0 = none), the
// first made from its image on first textured use, the second the 3D store's.
#pragma once

#include <cstdint>

namespace korvane {

class OpenGLZazorade;

// Binds sprite slot s's texture for GL drawing, making it from the slot's image on first
// use (an opaque 5:6:5 texture), and switches texturing on; true.
// A negative slot, or one past the table, switches texturing off instead; false.
// Call with the renderer loaded (beginGlDrawing).
bool bindSpriteTexture(OpenGLZazorade& engine, int32_t slot);

// Deletes both texture names of sprite slot s when the renderer is loaded and sets them
// to 0. Called wherever a slot is freed or reloaded.
void releaseSpriteTextures(OpenGLZazorade& engine, int32_t slot);

// The same for every slot: the engine's destruction.
void releaseAllSpriteTextures(OpenGLZazorade& engine);

}  // namespace korvane
