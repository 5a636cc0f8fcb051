// Sprite slot textures. No texture is made from a sprite yet, so releasing a
// slot's textures only forgets their names.
#include "runtime/graphics/sprite_textures.h"

#include "runtime/graphics/engine.h"

namespace korvane {

void releaseSpriteTextures(OpenGLZazorade& engine, int32_t slot) {
    engine.spriteTextureNames[slot][0] = 0;
    engine.spriteTextureNames[slot][1] = 0;
}

}  // namespace korvane
