/*
 * Collects images, textured quads and strings to be shown over the map, then hands them to the
 * engine in one pass. The Queue functions only append a TextQueueItem to the world's TextQueue;
 * nothing reaches the engine until DrawTextQueue walks the list. The marker helpers find their
 * picture first and take their blinking alpha from the pulse, which DrawTextQueue moves on after
 * drawing, so markers queued between two drawings share one alpha. Items hold a plain pointer to
 * their image, so that image must outlive the wait until the drawing.
 */
#include "view/text_queue.h"

#include "engine/draw_layers.h"
#include "engine/font_manager.h"
#include "engine/graphic_sets.h"
#include "engine/tiled_image.h"
#include "world/yearly_modifiers.h"

namespace {

constexpr uint32_t kHalfWhite = 0x80FFFFFFu;
// The graphic set of the signs, whose first image is the catchment marker.
constexpr int32_t kCatchmentMarkerSet = 5;

// Gives handle 0 for a null image or one without textures, so callers can test the handle instead
// of the image.
TextureHandle TextFirstTexture(const TiledImage* image) {
    return image && !image->textures.empty() ? TextureHandle(image->textures[0]) : TextureHandle(0);
}

// The cursor's frame of a cell over tile (x + 1, y + 1), in a mode and tint.
void QueueCellFrame(World& world, int32_t x, int32_t y, uint32_t mode, uint32_t colour, uint32_t alpha) {
    GraphicSets::SetFallbackLoader(nullptr);
    const TiledImage* marker = GraphicSets::FetchByName("cursor_sb2_cursor.tga", 1);
    if (!marker)
        return;
    QueueScreenText(world, marker->ScreenRectAt({x + 1, y + 1}), marker, 0, mode, colour, alpha);
}

bool DrawQueueItem(const TextQueueItem& item) {
    // The two are merged by OR, so a colour must leave its top byte clear for the alpha to come
    // through unchanged: 0x40000000 with 0x00FF0000 gives 0x40FF0000.
    const uint32_t tinted = item.alpha | item.colour;
    // An image takes precedence over text, and a nonzero quad selects drawing by texture
    // coordinates from the image's first texture alone.
    if (item.image && item.quad) {
        const TextureHandle texture = TextFirstTexture(item.image);
        if (!texture)
            return false;
        switch (item.mode) {
        case 0:
            return Engine::QueueTexturedQuad(kTextQueueLayer, texture, item.rect, item.textureRect,
                                             0xFFFFFFFFu, 0, 1, 1);
        case 1:
            return Engine::QueueTexturedQuad(kTextQueueLayer, texture, item.rect, item.textureRect, tinted, 0,
                                             1, 1);
        case 3:
            return Engine::QueueTexturedRect(kTextQueueLayer, texture, item.rect, item.colour, 1, 1);
        default:
            return false;
        }
    }
    // Modes 0 and 1 draw through the image itself, while 2 and 3 queue just its first texture as a
    // rectangle.
    if (item.image) {
        switch (item.mode) {
        case 0:
            return item.image->Draw(kTextQueueLayer, item.rect, 0xFFFFFFFFu, 1, 1);
        case 1:
            return item.image->Draw(kTextQueueLayer, item.rect, tinted, 1, 1);
        case 2:
            return Engine::QueueTexturedRect(kTextQueueLayer, TextFirstTexture(item.image), item.rect,
                                             kHalfWhite, 1, 1);
        case 3:
            return Engine::QueueTexturedRect(kTextQueueLayer, TextFirstTexture(item.image), item.rect, tinted,
                                             1, 1);
        default:
            return false;
        }
    }
    if (item.text.empty())
        return false;
    // Into the layer's own lists, drawn this frame over the map: a sprite
    // of a layer the map does not draw would never show.
    return FontManager::DrawMapText(kTextQueueLayer, item.font < 0 ? 0 : item.font,
                                    {item.rect.left, item.rect.top}, tinted, item.text);
}

} // namespace

TextQueue& TextQueueOf(World& world) {
    return world.Attached<TextQueue>();
}

void QueueScreenText(World& world, const EngineRect& rect, const TiledImage* image, uint32_t order,
                     uint32_t mode, uint32_t colour, uint32_t alpha) {
    QueueScreenQuad(world, rect, EngineRect{}, image, 0, order, mode, colour, alpha);
}

void QueueScreenQuad(World& world, const EngineRect& rect, const EngineRect& textureRect,
                     const TiledImage* image, uint32_t quad, uint32_t order, uint32_t mode, uint32_t colour,
                     uint32_t alpha) {
    TextQueueItem item;
    item.rect = rect;
    item.textureRect = textureRect;
    item.image = image;
    item.quad = quad;
    item.order = order;
    item.mode = mode;
    item.colour = colour;
    item.alpha = alpha;
    TextQueueOf(world).items.push_back(std::move(item));
}

void QueueScreenString(World& world, int32_t x, int32_t y, const std::string& text, int32_t font,
                       uint32_t colour) {
    TextQueueItem item;
    // Text needs only a starting point, so the rectangle has no size; drawing reads its left and
    // top.
    item.rect = {x, y, x, y};
    item.text = text;
    item.font = font;
    // The item's alpha stays 0, so the colour given here must carry its own alpha byte.
    item.colour = colour;
    TextQueueOf(world).items.push_back(std::move(item));
}

void QueueCursorMarker(World& world, int32_t x, int32_t y) {
    // Mode 0 draws in plain white, so the zero colour and alpha have no effect.
    QueueCellFrame(world, x, y, 0, 0, 0);
}

void QueueCellMarker(World& world, int32_t x, int32_t y, uint32_t colour) {
    // The mask clears the top byte so that the pulse alone sets the alpha.
    QueueCellFrame(world, x, y, 1, colour & 0xFFFFFFu, GetTextAlpha(world));
}

void QueueCatchmentMarker(World& world, int32_t x, int32_t y) {
    const TiledImage* marker = SpriteFetch(kCatchmentMarkerSet, 0, 0);
    if (!marker)
        return;
    QueueScreenText(world, marker->ScreenRectAt({x, y}), marker, 0, 1, GetCursorColor(2) & 0xFFFFFFu,
                    GetTextAlpha(world));
}

uint32_t GetTextAlpha(World& world) {
    return uint32_t(TextQueueOf(world).pulse) << 24;
}

void ClearTextQueue(World& world) {
    // Swapping with an empty vector also gives up the storage, which clear() would keep.
    std::vector<TextQueueItem>().swap(TextQueueOf(world).items);
}

void DrawTextQueue(World& world) {
    TextQueue& q = TextQueueOf(world);
    q.drawn = 0;
    // Nothing may queue an item during this loop, since growing the vector would invalidate the
    // iteration.
    for (const TextQueueItem& item : q.items)
        q.drawn += DrawQueueItem(item) ? 1 : 0;
    // The direction flips on reaching a limit, so from 64 the pulse takes 64 drawings to reach 192
    // and 64 more to return.
    if (!q.falling) {
        q.pulse += 2;
        if (q.pulse >= 192)
            q.falling = 1;
    } else {
        q.pulse -= 2;
        if (q.pulse <= 64)
            q.falling = 0;
    }
    std::vector<TextQueueItem>().swap(q.items);
}
