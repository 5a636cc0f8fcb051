// The kept GL state of a frame context: wanted by the runtime, applied to the library.
#include "runtime/graphics/gl_state_cache.h"

#include <algorithm>
#include <iterator>

namespace korvane {

namespace {

// A capability belongs to two attribute groups and comes back with either: GL_BLEND is restored
// after a push of GL_ENABLE_BIT or of GL_COLOR_BUFFER_BIT.
struct Capability {
    GLenum name;
    GLbitfield attributes;  // the attribute groups that push and pop it
};
// In bit order: the bit of entry i is 1 << i.
constexpr Capability kCapabilities[] = {
    {GL_TEXTURE_2D, GL_ENABLE_BIT | GL_TEXTURE_BIT},
    {GL_BLEND, GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT},
    {GL_DITHER, GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT},
    {GL_COLOR_MATERIAL, GL_ENABLE_BIT | GL_LIGHTING_BIT},
    {GL_DEPTH_TEST, GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT},
};

// The queries serve reload(), which reads each array's layout and pointer back from the library.
struct Array {
    GLenum name;
    GLenum size, type, stride, pointer;  // their queries
};
constexpr Array kArrayTable[] = {
    {GL_VERTEX_ARRAY, GL_VERTEX_ARRAY_SIZE, GL_VERTEX_ARRAY_TYPE, GL_VERTEX_ARRAY_STRIDE,
     GL_VERTEX_ARRAY_POINTER},
    {GL_TEXTURE_COORD_ARRAY, GL_TEXTURE_COORD_ARRAY_SIZE, GL_TEXTURE_COORD_ARRAY_TYPE,
     GL_TEXTURE_COORD_ARRAY_STRIDE, GL_TEXTURE_COORD_ARRAY_POINTER},
    {GL_COLOR_ARRAY, GL_COLOR_ARRAY_SIZE, GL_COLOR_ARRAY_TYPE, GL_COLOR_ARRAY_STRIDE,
     GL_COLOR_ARRAY_POINTER},
};

void setBit(uint32_t& bits, int index, bool on) {
    const uint32_t bit = 1u << index;
    bits = on ? bits | bit : bits & ~bit;
}

// Checks at compile time that entry i of each table has bit i in the header's switches; with a
// table out of order, one state's bit would switch another state in the library. The last line
// ties GL_DITHER to the fixed shift by 2 in kDitherBit.
constexpr bool tablesInBitOrder() {
    for (int i = 0; i < static_cast<int>(std::size(kCapabilities)); ++i)
        if (GlStateCache::capabilityIndex(kCapabilities[i].name) != i) return false;
    for (int i = 0; i < static_cast<int>(std::size(kArrayTable)); ++i)
        if (GlStateCache::arrayIndex(kArrayTable[i].name) != i) return false;
    return GlStateCache::capabilityIndex(GL_DITHER) == 2;
}
static_assert(tablesInBitOrder());

}  // namespace

GlStateCache::GlStateCache() {
    // kArrayCount is private, so this check has to stand in a member. applyDifference() and
    // reload() index the table up to that count.
    static_assert(std::size(kArrayTable) == kArrayCount);
}

void GlStateCache::texturesDeleted(GLsizei count, const GLuint* names) {
    for (GLsizei i = 0; i < count; ++i) {
        // Name 0 is GL's default texture, which cannot be deleted. For the others the wanted
        // binding is cleared along with the applied one, or a later apply() would bind a name that
        // no longer exists.
        if (names[i] == 0) continue;
        if (wanted_.texture2D == names[i]) wanted_.texture2D = 0;
        if (applied_.texture2D == names[i]) applied_.texture2D = 0;
    }
}

void GlStateCache::pushed(GLbitfield mask) {
    // The whole wanted state is stored whatever the mask; popped() picks out the groups the mask
    // names. With kStackDepth entries in use, a further push is not recorded.
    if (stackDepth_ < kStackDepth) stack_[stackDepth_++] = {mask, wanted_};
}

void GlStateCache::popped() {
    // A pop with nothing recorded changes nothing. Otherwise only the groups in the mask return to
    // the wanted state: GL_LIGHTING_BIT, for instance, brings back the shade model and the colour
    // material enable. The arrays are client state, outside these groups, and are left alone.
    if (stackDepth_ == 0) return;
    const Pushed& p = stack_[--stackDepth_];
    State& w = wanted_;
    for (int i = 0; i < static_cast<int>(std::size(kCapabilities)); ++i)
        if ((p.mask & kCapabilities[i].attributes) != 0)
            setBit(w.capabilities, i, (p.state.capabilities >> i & 1u) != 0);
    if ((p.mask & GL_LIGHTING_BIT) != 0) w.shadeModel = p.state.shadeModel;
    if ((p.mask & GL_CURRENT_BIT) != 0)
        for (int c = 0; c < 4; ++c) w.colour[c] = p.state.colour[c];
    if ((p.mask & GL_TEXTURE_BIT) != 0) w.texture2D = p.state.texture2D;
    // The library restored the same; what it popped it had applied before the push.
    State& a = applied_;
    a.capabilities = w.capabilities;
    a.shadeModel = w.shadeModel;
    for (int c = 0; c < 4; ++c) a.colour[c] = w.colour[c];
    a.texture2D = w.texture2D;
}

void GlStateCache::applyDifference(const GlFunctions& library) {
    const bool all = !appliedKnown_;
    const State& w = wanted_;
    State& a = applied_;
    // Capabilities first: colour material takes the colour set after it.
    const uint32_t capabilities = all ? ~0u : w.capabilities ^ a.capabilities;
    // The exclusive or leaves a bit set where the two states differ: wanted 0b00111 against
    // applied 0b00100 gives 0b00011, so texturing and blending are enabled and dithering is not
    // touched. When the library's state is unknown all bits are set, and the table's size bounds
    // the loop.
    for (int i = 0; i < static_cast<int>(std::size(kCapabilities)); ++i) {
        if ((capabilities >> i & 1u) == 0) continue;
        if ((w.capabilities >> i & 1u) != 0)
            library.Enable(kCapabilities[i].name);
        else
            library.Disable(kCapabilities[i].name);
    }
    const uint32_t arrays = all ? ~0u : w.arrays ^ a.arrays;
    for (int i = 0; i < kArrayCount; ++i) {
        if ((arrays >> i & 1u) != 0) {
            if ((w.arrays >> i & 1u) != 0)
                library.EnableClientState(kArrayTable[i].name);
            else
                library.DisableClientState(kArrayTable[i].name);
        }
        // The pointer is compared apart from the enable bit, so a pointer changed while its array
        // is off still reaches the library.
        const ArrayPointer& p = w.pointers[i];
        if (!all && p == a.pointers[i]) continue;
        // The cases are the bits of arrayIndex(), so with three arrays the default is the colour
        // array; a fourth array would need a case of its own.
        switch (i) {
            case 0:
                library.VertexPointer(p.size, p.type, p.stride, p.pointer);
                break;
            case 1:
                library.TexCoordPointer(p.size, p.type, p.stride, p.pointer);
                break;
            default:
                library.ColorPointer(p.size, p.type, p.stride, p.pointer);
                break;
        }
    }
    if (all || w.shadeModel != a.shadeModel) library.ShadeModel(w.shadeModel);
    if (all || !std::equal(std::begin(w.colour), std::end(w.colour), std::begin(a.colour)))
        library.Color4f(w.colour[0], w.colour[1], w.colour[2], w.colour[3]);
    if (all || w.texture2D != a.texture2D) library.BindTexture(GL_TEXTURE_2D, w.texture2D);
    applied_ = wanted_;
    appliedKnown_ = true;
}

void GlStateCache::reload(const GlFunctions& library) {
    State s;
    s.capabilities = 0;
    for (int i = 0; i < static_cast<int>(std::size(kCapabilities)); ++i)
        setBit(s.capabilities, i, library.IsEnabled(kCapabilities[i].name) == GL_TRUE);
    for (int i = 0; i < kArrayCount; ++i) {
        const Array& array = kArrayTable[i];
        setBit(s.arrays, i, library.IsEnabled(array.name) == GL_TRUE);
        // A GL query that fails leaves its target unchanged, so the zeroes give the state defined
        // values in that case too.
        GLint size = 0, type = 0, stride = 0;
        library.GetIntegerv(array.size, &size);
        library.GetIntegerv(array.type, &type);
        library.GetIntegerv(array.stride, &stride);
        GLvoid* pointer = nullptr;
        library.GetPointerv(array.pointer, &pointer);
        s.pointers[i] = {size, static_cast<GLenum>(type), stride, pointer};
    }
    GLint shade = 0, texture = 0;
    library.GetIntegerv(GL_SHADE_MODEL, &shade);
    library.GetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    s.shadeModel = static_cast<GLenum>(shade);
    s.texture2D = static_cast<GLuint>(texture);
    library.GetFloatv(GL_CURRENT_COLOR, s.colour);
    // Wanted changes that had not yet been applied are dropped here. The recorded pushes stay, so
    // a later popped() still finds its entry.
    wanted_ = applied_ = s;
    appliedKnown_ = true;
}

}  // namespace korvane
