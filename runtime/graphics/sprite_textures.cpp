// Sprite slot textures: made on first textured use, deleted when the slot is freed or
// reloaded and when the engine goes.
#include "runtime/graphics/sprite_textures.h"

#include "runtime/graphics/engine.h"
#include "runtime/graphics/gl_drawing.h"
#include "runtime/graphics/image.h"

namespace korvane {

bool bindSpriteTexture(OpenGLZazorade& engine, int32_t slot) {
    const GlFunctions* gl = glDrawing();
    if (gl == nullptr) return false;
    if (slot < 0 || slot >= kSpriteSlots) {
        gl->Disable(GL_TEXTURE_2D);
        gl->Enable(GL_COLOR_MATERIAL);
        return false;
    }
    GLuint& name = engine.spriteTextureNames[slot][0];
    PixelImage& image = engine.sprites[slot];
    // Name 0 means not made yet. An empty slot keeps 0, so the bind below selects GL's default
    // texture and the call still returns true.
    if (name == 0 && image.pixels != nullptr) name = makeImageTexture(image);
    gl->BindTexture(GL_TEXTURE_2D, name);
    gl->Enable(GL_TEXTURE_2D);
    return true;
}

void releaseSpriteTextures(OpenGLZazorade& engine, int32_t slot) {
    if (slot < 0 || slot >= kSpriteSlots) return;
    const GlFunctions* gl = loadedGl();
    for (GLuint& name : engine.spriteTextureNames[slot]) {
        if (name != 0 && gl != nullptr) gl->DeleteTextures(1, &name);
        // Cleared even when no renderer is loaded: a name left here would stop bindSpriteTexture
        // from making a texture of the slot's next picture.
        name = 0;
    }
    // The image carries a texture name of its own, which must not outlast the slot's names.
    engine.sprites[slot].textureName = 0;
}

void releaseAllSpriteTextures(OpenGLZazorade& engine) {
    for (int32_t slot = 0; slot < kSpriteSlots; ++slot) releaseSpriteTextures(engine, slot);
}

}  // namespace korvane
