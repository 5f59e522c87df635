/*
 * Turns requests for sprites, meshes and text into DrawItem records at the end of a layer's list;
 * nothing is drawn here. Most public functions put what is special to their mode into a local
 * item, then hand it to Sprite, which checks the arguments, fills the common fields and appends
 * it. Plain sprites and the two kinds of text write their items themselves. A request that fails a
 * check returns false and adds no item. Text is copied when it is queued, while meshes, frame
 * pairs and system fonts are kept as pointers. A shared DrawImageParams object at the end collects
 * the arguments of an image request.
 */
#include "engine/draw_layers.h"

#include "engine/bitmap_font.h"
#include "engine/quad_draw.h"
#include "engine/surfaces.h"

#include <cstring>

namespace {

// The checks every member makes; fills the common fields on success.
DrawLayer* Begin(int32_t layer, TextureHandle texture, const EngineRect& sort, DrawItem& item) {
    DrawLayer* l = Engine::Layer(layer);
    // The item is written only after the checks have passed. The sort rectangle is the one
    // checked; the destination is taken as given.
    if (!l || !Engine::IsValidTexture(texture) || !Engine::CheckDrawRect(sort))
        return nullptr;
    item.texture = texture;
    item.x1 = sort.left, item.y1 = sort.top, item.x2 = sort.right, item.y2 = sort.bottom;
    return l;
}

bool Append(DrawLayer* l, const DrawItem& item) {
    l->items.push_back(item);
    return true;
}

// Fills the fields every sprite mode sets.
void SetSprite(DrawItem& item, uint32_t colour, bool tinted, uint8_t mode, const EngineRect& dest,
               uint32_t param1, int32_t blend, int32_t filter, uint32_t orderKey, uint16_t flags) {
    item.mode = mode;
    item.dest = dest;
    item.param1 = param1;
    // An untinted item stores colour 0, but its state block is chosen as for opaque white, so the
    // 0 must not be read as transparent black.
    item.colour = tinted ? colour : 0;
    item.stateBlock = uint16_t(Engine::SpriteStateBlock(blend, filter, tinted ? colour : 0xFFFFFFFF));
    item.orderKey = orderKey;
    item.flags = flags;
}

// The item comes by value with params, data or destF already set by the caller. Neither Begin nor
// SetSprite touches those, so a new mode can add its own values there without changing the shared
// path.
bool Sprite(int32_t layer, TextureHandle texture, uint32_t colour, bool tinted, uint8_t mode,
            const EngineRect& dest, const EngineRect& sort, uint32_t param1, int32_t blend, int32_t filter,
            uint32_t orderKey, uint16_t flags, DrawItem item) {
    DrawLayer* l = Begin(layer, texture, sort, item);
    if (!l || !Engine::CheckBlend(blend, 9110))
        return false;
    SetSprite(item, colour, tinted, mode, dest, param1, blend, filter, orderKey, flags);
    return Append(l, item);
}

// A plain sprite, the most common item, is built in place in the list.
bool PlainSprite(int32_t layer, TextureHandle texture, uint32_t colour, bool tinted, const EngineRect& dest,
                 const EngineRect& sort, uint32_t param1, int32_t blend, int32_t filter, uint32_t orderKey,
                 uint16_t flags) {
    DrawLayer* l = Engine::Layer(layer);
    // All checks come before emplace_back, because a refusal after it would leave a half-filled
    // item in the list.
    if (!l || !Engine::IsValidTexture(texture) || !Engine::CheckDrawRect(sort) ||
        !Engine::CheckBlend(blend, 9111))
        return false;
    // The reference is valid only until the list grows again, so the item is finished before
    // anything else is queued.
    DrawItem& item = l->items.emplace_back();
    item.texture = texture;
    item.x1 = sort.left, item.y1 = sort.top, item.x2 = sort.right, item.y2 = sort.bottom;
    SetSprite(item, colour, tinted, kItemSprite, dest, param1, blend, filter, orderKey, flags);
    return true;
}

} // namespace

namespace Engine {

bool QueueSprite(int32_t layer, TextureHandle texture, const EngineRect& dest, const EngineRect& sort,
                 uint32_t param1, int32_t blend, int32_t filter, uint32_t orderKey, uint16_t flags) {
    // Passing false makes the stored colour 0; the white given here is not kept.
    return PlainSprite(layer, texture, 0xFFFFFFFF, false, dest, sort, param1, blend, filter, orderKey, flags);
}

bool QueueSpriteTinted(int32_t layer, TextureHandle texture, uint32_t colour, const EngineRect& dest,
                       const EngineRect& sort, uint32_t param1, int32_t blend, int32_t filter,
                       uint32_t orderKey, uint16_t flags) {
    // Always tinted, even with white: the item then stores 0xFFFFFFFF, where the functions that
    // compare the colour with white would store 0.
    return PlainSprite(layer, texture, colour, true, dest, sort, param1, blend, filter, orderKey, flags);
}

bool QueueSpriteTwoTextures(int32_t layer, TextureHandle texture, TextureHandle second, uint32_t colour,
                            uint32_t secondColour, const EngineRect& dest, const EngineRect& sort,
                            uint32_t param1, int32_t blend, int32_t filter, uint32_t orderKey,
                            uint16_t flags) {
    // Begin checks only the first texture, so the second is checked here, before its handle goes
    // into the item.
    if (!IsValidTexture(second))
        return false;
    DrawItem item;
    // The slots of params mean something different in each mode: here the second handle and its
    // colour. Code that reads them has to look at the mode first.
    item.params[0] = second;
    item.params[1] = secondColour;
    return Sprite(layer, texture, colour, true, kItemTwoTextures, dest, sort, param1, blend, filter, orderKey,
                  flags, item);
}

bool QueueSpriteF(int32_t layer, TextureHandle texture, const RectF& dest, const EngineRect& sort,
                  uint32_t param1, int32_t blend, int32_t filter, uint32_t orderKey, uint16_t flags) {
    // White counts as untinted in the function called, so this gives an item without a tint.
    return QueueSpriteFTinted(layer, texture, 0xFFFFFFFF, dest, sort, param1, blend, filter, orderKey, flags);
}

bool QueueSpriteFTinted(int32_t layer, TextureHandle texture, uint32_t colour, const RectF& dest,
                        const EngineRect& sort, uint32_t param1, int32_t blend, int32_t filter,
                        uint32_t orderKey, uint16_t flags) {
    DrawItem item;
    // The exact edges are kept here, while dest gets them cut to whole numbers towards zero: 10.7
    // becomes 10 and -0.5 becomes 0. The values therefore have to fit 32-bit integers.
    item.destF = {dest.left, dest.top, dest.right, dest.bottom};
    EngineRect whole{int32_t(dest.left), int32_t(dest.top), int32_t(dest.right), int32_t(dest.bottom)};
    return Sprite(layer, texture, colour, colour != 0xFFFFFFFF, kItemSpriteF, whole, sort, param1, blend,
                  filter, orderKey, flags, item);
}

bool QueueMesh(int32_t layer, TextureHandle texture, const EngineRect& dest, const EngineRect& sort,
               uint32_t param1, uint32_t param2, const MeshList* mesh, int32_t blend, int32_t filter,
               uint32_t orderKey, uint16_t flags) {
    return QueueMeshTinted(layer, texture, 0xFFFFFFFF, dest, sort, param1, param2, mesh, blend, filter,
                           orderKey, flags);
}

bool QueueMeshTinted(int32_t layer, TextureHandle texture, uint32_t colour, const EngineRect& dest,
                     const EngineRect& sort, uint32_t param1, uint32_t param2, const MeshList* mesh,
                     int32_t blend, int32_t filter, uint32_t orderKey, uint16_t flags) {
    DrawItem item;
    item.params[0] = param2;
    // Only the pointer is stored, so the mesh has to outlive the queued item, and a change to it
    // before then shows through the item as well.
    item.data = mesh;
    return Sprite(layer, texture, colour, colour != 0xFFFFFFFF, kItemMesh, dest, sort, param1, blend, filter,
                  orderKey, flags, item);
}

bool QueueSpriteRefresh(int32_t layer, TextureHandle texture, const EngineRect& dest, const EngineRect& sort,
                        uint32_t param1, const uint8_t* framePairs, int32_t frameCount, int32_t blend,
                        int32_t filter, uint32_t orderKey) {
    return QueueSpriteRefreshTinted(layer, texture, 0xFFFFFFFF, dest, sort, param1, framePairs, frameCount,
                                    blend, filter, orderKey);
}

bool QueueSpriteRefreshTinted(int32_t layer, TextureHandle texture, uint32_t colour, const EngineRect& dest,
                              const EngineRect& sort, uint32_t param1, const uint8_t* framePairs,
                              int32_t frameCount, int32_t blend, int32_t filter, uint32_t orderKey) {
    DrawItem item;
    // A negative count is stored as 0, since as an unsigned number it would become a huge one.
    item.params[0] = frameCount > 0 ? uint32_t(frameCount) : 0;
    // The frame pairs are not copied; the caller's array has to stay in place as long as the item
    // is queued.
    item.data = framePairs;
    // This mode takes no flags from the caller; they are set to 0.
    return Sprite(layer, texture, colour, colour != 0xFFFFFFFF, kItemRefresh, dest, sort, param1, blend,
                  filter, orderKey, 0, item);
}

// Does not go through Begin, since the texture field holds a font number here, which is checked
// with GetBitmapFont instead of IsValidTexture. Empty text is refused, whether by a count of 0 or
// by a zero first character.
bool QueueBitmapText(int32_t layer, int32_t font, uint32_t colour, PointI32 at, int32_t size,
                     const EngineRect& sort, uint8_t table, const char* chars, int32_t count,
                     uint32_t orderKey) {
    DrawLayer* l = Layer(layer);
    if (!l || !CheckDrawRect(sort) || !chars || count <= 0 || !chars[0] || !GetBitmapFont(font))
        return false;
    const char* copy = nullptr;
    // The item points at the stored copy, so the caller's buffer may go once this returns. The
    // count is passed by address, and everything below uses the value it has after the call.
    if (!StoreText(&copy, chars, &count))
        return false;
    DrawItem item;
    item.mode = kItemBitmapText;
    item.texture = TextureHandle(font);
    item.colour = colour;
    item.x1 = sort.left, item.y1 = sort.top, item.x2 = sort.right, item.y2 = sort.bottom;
    item.orderKey = orderKey;
    item.data = copy;
    item.params[0] = uint32_t(count);
    // Size and table share one slot, the size in the low eight bits: size 20 with table 2 gives 20
    // + 512 = 532. The size has to lie between 0 and 255 to be read back whole.
    item.params[1] = uint32_t(size & 0xFF) | (uint32_t(table) << 8);
    int32_t width = BitmapTextWidth(font, size, table, copy, count, 0);
    // The caller gives only the top-left corner; the width is measured from the copied text. At
    // (100, 40) with size 20 and a measured width of 90, dest is {100, 40, 190, 60}.
    item.dest = {at.x, at.y, at.x + width, at.y + size};
    item.stateBlock = uint16_t(SpriteStateBlock(1, 0, colour));
    return Append(l, item);
}

// Unlike bitmap text, this takes its rectangle from the caller and measures nothing, and it
// chooses no state block. The text is copied but the font is kept as a pointer, so the font has to
// outlive the item.
bool QueueGdiText(int32_t layer, const SystemFont* font, uint32_t colour, const EngineRect& dest,
                  const EngineRect& sort, const char16_t* chars, int32_t count, uint32_t orderKey) {
    DrawLayer* l = Layer(layer);
    if (!l || !font || !CheckDrawRect(sort) || !chars || count <= 0 || !chars[0])
        return false;
    const char16_t* copy = nullptr;
    if (!StoreWideText(&copy, chars, &count))
        return false;
    DrawItem item;
    item.mode = kItemGdiText;
    item.systemFont = font;
    item.colour = colour;
    item.dest = dest;
    item.x1 = sort.left, item.y1 = sort.top, item.x2 = sort.right, item.y2 = sort.bottom;
    item.orderKey = orderKey;
    item.data = copy;
    // Counts 16-bit units, not characters: one outside the basic plane takes two.
    item.params[0] = uint32_t(count);
    return Append(l, item);
}

bool QueueSpriteRotated(int32_t layer, TextureHandle texture, uint32_t colour, const EngineRect& dest,
                        const EngineRect& sort, uint32_t param1, float degrees, int32_t blend, int32_t filter,
                        uint32_t orderKey, uint16_t flags) {
    DrawItem item;
    // The factor is pi / 180, so 90 degrees are stored as about 1.5708. Neither dest nor the sort
    // rectangle is changed for the turn.
    float radians = degrees * 0.017453292f;
    // The bits of the float are kept as they are in an integer slot. A reader has to copy them
    // back the same way; converting the number would give a meaningless angle.
    std::memcpy(&item.params[0], &radians, sizeof radians);
    return Sprite(layer, texture, colour, colour != 0xFFFFFFFF, kItemRotated, dest, sort, param1, blend,
                  filter, orderKey, flags, item);
}

bool QueueSpriteUV(int32_t layer, TextureHandle texture, uint32_t colour, const EngineRect& dest,
                   const EngineRect& sort, uint32_t param1, const EngineRect& source, int32_t blend,
                   int32_t filter, uint32_t orderKey, uint16_t flags) {
    DrawItem item;
    // Negative edges survive the unsigned slots: -1 is stored as 0xFFFFFFFF and gives -1 again
    // when cast back to int32_t.
    item.params = {uint32_t(source.left), uint32_t(source.top), uint32_t(source.right),
                   uint32_t(source.bottom), 0};
    return Sprite(layer, texture, colour, colour != 0xFFFFFFFF, kItemSpriteUV, dest, sort, param1, blend,
                  filter, orderKey, flags, item);
}

} // namespace Engine

DrawImageParams& DrawImageParams::SetTarget(const EngineRect& t, int32_t b, int32_t f) {
    target = t;
    blend = b;
    filter = f;
    // Starts a new request by dropping the flags of the last one. It has to be called before
    // SetSource, or the kQueue bit set there is lost. Layer, sort rectangle and the other source
    // fields keep their old values.
    requestFlags = 0;
    return *this;
}

DrawImageParams& DrawImageParams::SetSource(int32_t l, const EngineRect& s, uint32_t p1, uint32_t key,
                                            uint16_t fl) {
    layer = l;
    sort = s;
    param1 = p1;
    orderKey = key;
    flags = fl;
    // Adds the bit to the flags already there; together with the returned reference this lets
    // SetTarget(...).SetSource(...) be written as one chain.
    requestFlags |= kQueue;
    return *this;
}

// Every caller gets the same object, made at the first call, and its values last from one use to
// the next. A request has to be used up before another is filled in, and a reference kept from
// earlier sees the new values.
DrawImageParams& GetDrawImageParams() {
    static DrawImageParams params;
    return params;
}
