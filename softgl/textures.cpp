// Texture objects: names, 5:6:5 images, their parameters and their read-back.
#include <cstring>
#include <new>

#include "softgl/state.h"

namespace korvane::softgl {

namespace {

// Keeps texture objects in one table indexed by name, grown on demand, with each image in a block
// of its own from the host. A name comes from GenTextures, becomes current through BindTexture and
// gets its image from TexImage2D. Names are resolved by lookUp, for which name 0 and deleted names
// are no texture; read-back goes through boundImage, which also requires an image. Growing the
// table moves its entries, so a Texture pointer must not be held across GenTextures.
constexpr int32_t kLargestSide = 1024;

Texture* lookUp(GLuint name) {
    State& s = state();
    return name != 0 && name < s.textureCapacity && s.textures[name].exists ? &s.textures[name]
                                                                            : nullptr;
}

// Room for names below `capacity`; false when memory runs out.
bool growTable(GLuint capacity) {
    State& s = state();
    if (capacity <= s.textureCapacity) return true;
    // Starts at 64 and doubles: a table of 64 asked for 65 becomes 128, so making names one at a
    // time seldom copies.
    GLuint grown = s.textureCapacity < 64 ? 64 : s.textureCapacity * 2;
    while (grown < capacity) grown *= 2;
    auto* table = static_cast<Texture*>(allocate(sizeof(Texture) * grown));
    if (table == nullptr) return false;
    // The block is raw memory, so entries are constructed in place. Copying an entry copies its
    // texels pointer: the images pass to the new table, and only the old table itself is released.
    for (GLuint i = 0; i < grown; ++i)
        new (&table[i]) Texture(i < s.textureCapacity ? s.textures[i] : Texture{});
    release(s.textures);
    s.textures = table;
    s.textureCapacity = grown;
    return true;
}

int32_t shiftOf(int32_t side) {
    // A side of 256 gives 8; 100, 0 and negative sides match no power and give -1.
    int32_t shift = 0;
    while ((1 << shift) < side) ++shift;
    return (1 << shift) == side ? shift : -1;
}

}  // namespace

void GenTextures(GLsizei count, GLuint* names) {
    if (count < 0) return fail(GL_INVALID_VALUE, "glGenTextures", 0);
    State& s = state();
    // The search restarts at 1 in each call, so the lowest free names, deleted ones included, go
    // out first.
    GLuint next = 1;
    for (GLsizei i = 0; i < count; ++i) {
        while (next < s.textureCapacity && s.textures[next].exists) ++next;
        // A capacity of next + 1 makes entry `next` valid. On failure the name is 0 and the loop
        // goes on, so each requested element of `names` is still written.
        if (!growTable(next + 1)) {
            names[i] = 0;
            fail(GL_OUT_OF_MEMORY, "glGenTextures", static_cast<uint32_t>(count));
            continue;
        }
        s.textures[next] = Texture{};
        s.textures[next].exists = true;
        names[i] = next++;
    }
}

void BindTexture(GLenum target, GLuint name) {
    if (target != GL_TEXTURE_2D) return fail(GL_INVALID_ENUM, "glBindTexture", target);
    if (name != 0 && lookUp(name) == nullptr)  // only names from GenTextures
        return fail(GL_INVALID_OPERATION, "glBindTexture", name);
    state().boundTexture = name;
}

void DeleteTextures(GLsizei count, const GLuint* names) {
    State& s = state();
    for (GLsizei i = 0; i < count; ++i) {
        Texture* t = lookUp(names[i]);
        // Name 0 and unknown names are skipped without an error; a name listed twice is released
        // once, as its first turn clears `exists`.
        if (t == nullptr) continue;
        release(t->texels);
        *t = Texture{};
        if (s.boundTexture == names[i]) s.boundTexture = 0;  // the default texture, imageless
    }
}

GLboolean IsTexture(GLuint name) {
    return lookUp(name) != nullptr ? GL_TRUE : GL_FALSE;
}

const Texture* boundImage() {
    const Texture* t = lookUp(state().boundTexture);
    return t != nullptr && t->texels != nullptr ? t : nullptr;
}

void TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                GLint border, GLenum format, GLenum type, const GLvoid* pixels) {
    const char* call = "glTexImage2D";
    if (target != GL_TEXTURE_2D) return fail(GL_INVALID_ENUM, call, target);
    if (format != GL_RGB) return fail(GL_INVALID_ENUM, call, format);
    if (type != GL_UNSIGNED_SHORT_5_6_5) return fail(GL_INVALID_ENUM, call, type);
    if (internalFormat != GL_RGB && internalFormat != GL_RGB5)
        return fail(GL_INVALID_ENUM, call, static_cast<uint32_t>(internalFormat));
    const int32_t ws = shiftOf(width), hs = shiftOf(height);
    // The rasteriser finds texels with masks and widthShift, which need power-of-two sides.
    if (level != 0 || border != 0 || ws < 0 || hs < 0 || width > kLargestSide ||
        height > kLargestSide)
        return fail(GL_INVALID_VALUE, call, static_cast<uint32_t>(width));
    Texture* t = lookUp(state().boundTexture);
    if (t == nullptr) return fail(GL_INVALID_OPERATION, call, 0);  // the default texture
    const size_t bytes =
        sizeof(uint16_t) * static_cast<size_t>(width) * static_cast<size_t>(height);
    // An image of the same size reuses its block; a new texture has sides of 0, so it allocates
    // here.
    if (t->width != width || t->height != height) {
        release(t->texels);
        *t = Texture{};
        t->exists = true;
        t->texels = static_cast<uint16_t*>(allocate(bytes));
        // The name stays in use with sides of 0 and no image, so a later TexImage2D tries to
        // allocate again.
        if (t->texels == nullptr) return fail(GL_OUT_OF_MEMORY, call, 0);
        t->width = width;
        t->height = height;
        t->widthShift = ws;
    }
    if (pixels != nullptr)
        std::memcpy(t->texels, pixels, bytes);
    else
        std::memset(t->texels, 0, bytes);
}

void TexParameteri(GLenum target, GLenum name, GLint value) {
    const char* call = "glTexParameteri";
    if (target != GL_TEXTURE_2D) return fail(GL_INVALID_ENUM, call, target);
    // Accepted values are not stored, since nearest texels and wrapping are the only sampling the
    // rasteriser does.
    switch (name) {
        case GL_TEXTURE_MIN_FILTER:
        case GL_TEXTURE_MAG_FILTER:
            if (value != GL_NEAREST) fail(GL_INVALID_ENUM, call, static_cast<uint32_t>(value));
            return;
        case GL_TEXTURE_WRAP_S:
        case GL_TEXTURE_WRAP_T:
            if (value != GL_REPEAT) fail(GL_INVALID_ENUM, call, static_cast<uint32_t>(value));
            return;
        default:
            fail(GL_INVALID_ENUM, call, name);
    }
}

void GetTexImage(GLenum target, GLint level, GLenum format, GLenum type, GLvoid* pixels) {
    const char* call = "glGetTexImage";
    if (target != GL_TEXTURE_2D || format != GL_RGB || type != GL_UNSIGNED_SHORT_5_6_5)
        return fail(GL_INVALID_ENUM, call, format);
    const Texture* t = boundImage();
    if (level != 0 || t == nullptr) return fail(GL_INVALID_VALUE, call, 0);
    // The caller's block must hold width * height * 2 bytes, 131072 for 256 x 256; rows come
    // packed, in the order TexImage2D took them.
    std::memcpy(pixels, t->texels,
                sizeof(uint16_t) * static_cast<size_t>(t->width) * static_cast<size_t>(t->height));
}

void GetTexLevelParameteriv(GLenum target, GLint level, GLenum name, GLint* value) {
    const char* call = "glGetTexLevelParameteriv";
    if (target != GL_TEXTURE_2D || level != 0) return fail(GL_INVALID_ENUM, call, target);
    const Texture* t = boundImage();
    // Without an image the sizes read as 0 and no error is recorded; an unknown name leaves *value
    // as it was.
    const bool image = t != nullptr;
    switch (name) {
        case GL_TEXTURE_WIDTH:
            *value = image ? t->width : 0;
            return;
        case GL_TEXTURE_HEIGHT:
            *value = image ? t->height : 0;
            return;
        case GL_TEXTURE_RED_SIZE:
        case GL_TEXTURE_BLUE_SIZE:
            *value = image ? 5 : 0;
            return;
        case GL_TEXTURE_GREEN_SIZE:
            *value = image ? 6 : 0;
            return;
        case GL_TEXTURE_ALPHA_SIZE:
            *value = 0;
            return;
        default:
            fail(GL_INVALID_ENUM, call, name);
    }
}

}  // namespace korvane::softgl
