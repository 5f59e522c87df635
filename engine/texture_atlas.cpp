/*
 * Copies small textures into shared page surfaces and notes on each packed surface where its copy
 * lies. PackIntoAtlas finds a place on a page of the same format or makes a new page, copies the
 * texels with their border, and only then sets the surface's atlasPage, which switches drawing to
 * the copy. LeaveAtlas clears that pointer, but the place is free again only once the page has no
 * users left. Pages belong to one device, and those of an earlier device are dropped before
 * anything is packed for a new one.
 */
#include "engine/texture_atlas.h"

#include "engine/engine_state.h"
#include "engine/surfaces.h"
#include "platform/render_device.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A row of copies of at most `height` texels, filled from the left.
struct Shelf {
    // x is the next free column. It only grows, as single places are not given back; the height is
    // that of the first copy put on the shelf.
    int32_t y = 0, height = 0, x = 0;
};

struct Page {
    Surface* surface = nullptr;
    int32_t format = 0;
    // Surfaces whose atlasPage is this page. When it falls to 0, LeaveAtlas empties the shelves.
    int32_t users = 0;
    int32_t nextShelfY = 0;
    std::vector<Shelf> shelves;
};

struct AtlasState {
    bool on = true;
    std::vector<Page> pages;
    // The device the pages were made on.
    const plat::RenderDevice* device = nullptr;
};

// Never destroyed: textures may be freed by other objects' destructors at exit.
AtlasState& Atlas() {
    static AtlasState* const state = new AtlasState;
    return *state;
}

// A free place of w x h texels on the page (padding included), or false.
// The shelf that wastes the least height is taken; a new shelf opens below
// the last one when none fits.
bool Place(Page& page, int32_t w, int32_t h, int32_t& x, int32_t& y) {
    const int32_t side = page.surface->width, bottom = page.surface->height;
    Shelf* best = nullptr;
    for (Shelf& shelf : page.shelves)
        if (shelf.height >= h && side - shelf.x >= w && (!best || shelf.height < best->height))
            best = &shelf;
    // A much taller shelf would waste most of its height on this copy.
    if (best && best->height > h + h / 2 && bottom - page.nextShelfY >= h)
        best = nullptr;
    if (!best) {
        // Nothing has been reserved when this fails, so the caller can go on to another page.
        if (bottom - page.nextShelfY < h || w > side)
            return false;
        page.shelves.push_back({page.nextShelfY, h, 0});
        page.nextShelfY += h;
        best = &page.shelves.back();
    }
    x = best->x;
    y = best->y;
    best->x += w;
    return true;
}

Page* NewPage(int32_t format) {
    const EngineState& s = Engine::State();
    const int32_t side = std::min({Engine::kAtlasPageSide, s.caps.maxTextureWidth, s.caps.maxTextureHeight});
    // The smallest box, one texel with its border on both sides, is 5 texels wide.
    if (side < 2 * Engine::kAtlasPadding + 1)
        return nullptr;
    Surface* surface = nullptr;
    if (Engine::CreateSurface(Engine::InitSurfaceDesc(side, side, kSurfaceTexture, format), &surface) != 0 ||
        !surface)
        return nullptr;
    TextureRecord record;
    record.width = surface->width;
    record.height = surface->height;
    record.invWidth = 1.0f / float(surface->width);
    record.invHeight = 1.0f / float(surface->height);
    // The page uses its whole surface, unlike a sprite texture that may fill only a part of it.
    record.usedU = record.usedV = 1.0f;
    record.halfU = 0.5f / float(surface->width);
    record.halfV = 0.5f / float(surface->height);
    record.format = format;
    Engine::SetTextureRecord(surface, &record);
    Page page;
    page.surface = surface;
    page.format = format;
    Atlas().pages.push_back(std::move(page));
    // The pointer holds only until another page is added, since the vector may move its elements.
    // Surfaces therefore refer to the page's Surface, which stays where it is.
    return &Atlas().pages.back();
}

// Copies the w x h texels at `from` into the page at (x, y), each edge
// repeated kAtlasPadding times round it.
void CopyPadded(const plat::TextureLock& from, int32_t w, int32_t h, const plat::TextureLock& to, int32_t x,
                int32_t y) {
    constexpr int32_t pad = Engine::kAtlasPadding;
    const size_t bpp = size_t(plat::BytesPerPixel(to.format));
    // Rows -2 and -1 repeat row 0, and rows h and h + 1 repeat the last. Each of them also gets
    // its side texels, which fills the corners of the border.
    for (int32_t row = -pad; row < h + pad; ++row) {
        const uint8_t* in = from.pixels + size_t(std::clamp(row, 0, h - 1)) * size_t(from.pitch);
        // Points at the copy's first texel of the row, not at the border; x and y must leave room
        // for the padding to the left and above.
        uint8_t* out = to.pixels + size_t(y + row) * size_t(to.pitch) + size_t(x) * bpp;
        std::memcpy(out, in, size_t(w) * bpp);
        for (int32_t k = 1; k <= pad; ++k) {
            std::memcpy(out - size_t(k) * bpp, in, bpp);
            std::memcpy(out + size_t(w - 1 + k) * bpp, in + size_t(w - 1) * bpp, bpp);
        }
    }
}

// The box of the w x h texels whose alpha is not 0, a texel wider on each
// side within the image; all of it for a format without alpha.
void FindInk(const plat::TextureLock& pixels, int32_t w, int32_t h, Surface& s) {
    s.inkLeft = 0, s.inkTop = 0, s.inkRight = w, s.inkBottom = h;
    uint32_t alphaMask = 0;
    switch (pixels.format) {
    case plat::PixelFormat::Argb8888:
        alphaMask = 0xFF000000u;
        break;
    case plat::PixelFormat::Argb4444:
        alphaMask = 0xF000u;
        break;
    case plat::PixelFormat::Argb1555:
        alphaMask = 0x8000u;
        break;
    default:
        return;
    }
    const bool wide = plat::BytesPerPixel(pixels.format) == 4;
    // The box starts inside out, so the first texel with alpha sets all four edges, and a box that
    // is still inside out afterwards means there was none.
    int32_t left = w, top = h, right = 0, bottom = 0;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = pixels.pixels + size_t(y) * size_t(pixels.pitch);
        for (int32_t x = 0; x < w; ++x) {
            uint32_t texel = 0;
            if (wide) {
                std::memcpy(&texel, row + size_t(x) * 4, 4);
            } else {
                uint16_t narrow = 0;
                std::memcpy(&narrow, row + size_t(x) * 2, 2);
                texel = narrow;
            }
            if ((texel & alphaMask) == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x + 1);
            top = std::min(top, y);
            bottom = y + 1;
        }
    }
    if (left >= right) {
        s.inkLeft = s.inkTop = s.inkRight = s.inkBottom = 0;
        return;
    }
    // right and bottom are exclusive. Ink in columns 3 to 7 gives 3 and 8, widened to 2 and 9 in
    // an image at least 9 wide.
    s.inkLeft = std::max(left - 1, 0);
    s.inkTop = std::max(top - 1, 0);
    s.inkRight = std::min(right + 1, w);
    s.inkBottom = std::min(bottom + 1, h);
}

} // namespace

namespace Engine {

void SetSpriteAtlases(bool on) {
    Atlas().on = on;
}

bool SpriteAtlasesOn() {
    return Atlas().on;
}

bool PackIntoAtlas(TextureHandle handle) {
    AtlasState& a = Atlas();
    EngineState& s = State();
    Surface* surface = TextureSurface(handle);
    // False also for a surface that is already packed, so the result alone does not tell whether
    // it has a copy.
    if (!a.on || !surface || !s.device || surface->atlasPage || surface->hasColourKey ||
        !surface->hasTextureRecord)
        return false;
    const int32_t w = surface->texture.width, h = surface->texture.height;
    if (w < 1 || h < 1 || w > kAtlasMaxSprite || h > kAtlasMaxSprite)
        return false;
    if (a.device != s.device) {
        // Pages of a device that is gone: their textures are not this
        // device's to write or destroy.
        for (Surface* live : s.liveSurfaces)
            live->atlasPage = nullptr;
        // The list is emptied before the surfaces are released, so that code reached from
        // ReleaseSurface finds no page that is about to go.
        std::vector<Page> pages = std::move(a.pages);
        a.pages.clear();
        for (Page& p : pages) {
            p.surface->deviceTexture = plat::kNoTexture;
            ReleaseSurface(p.surface);
        }
        a.device = s.device;
    }
    const plat::TextureLock* pixels = s.device->TexturePixels(surface->deviceTexture);
    if (!pixels || pixels->width < w || pixels->height < h)
        return false;

    const int32_t boxW = w + 2 * kAtlasPadding, boxH = h + 2 * kAtlasPadding;
    Page* page = nullptr;
    int32_t x = 0, y = 0;
    // Place reserves room only when it returns true, so the pages tried before the match are
    // unchanged.
    for (Page& p : a.pages)
        if (p.format == surface->format && Place(p, boxW, boxH, x, y)) {
            page = &p;
            break;
        }
    if (!page) {
        page = NewPage(surface->format);
        if (!page || !Place(*page, boxW, boxH, x, y))
            return false;
    }
    // Place gave the corner of the padded box; from here on x and y are the corner of the copy
    // itself.
    x += kAtlasPadding;
    y += kAtlasPadding;
    plat::TextureLock lock;
    if (!s.device->LockTexture(page->surface->deviceTexture, lock))
        return false;
    // CopyPadded moves raw bytes and takes the texel size from the page alone, so both sides must
    // have the same pixel format.
    if (lock.format != pixels->format) {
        s.device->UnlockTexture(page->surface->deviceTexture, nullptr);
        return false;
    }
    CopyPadded(*pixels, w, h, lock, x, y);
    // Includes the border, which was written too; right and bottom are exclusive.
    const plat::DeviceRect dirty{x - kAtlasPadding, y - kAtlasPadding, x + w + kAtlasPadding,
                                 y + h + kAtlasPadding};
    if (!s.device->UnlockTexture(page->surface->deviceTexture, &dirty))
        return false;

    const float iu = 1.0f / float(page->surface->width), iv = 1.0f / float(page->surface->height);
    // Set only after every device step has succeeded; until then the surface goes on drawing from
    // its own texture.
    surface->atlasPage = page->surface;
    surface->atlasX = x;
    surface->atlasY = y;
    // Each edge lies a quarter texel in. At x = 2 with w = 64 on a page of 2048, U runs from 2.25
    // / 2048 to 66.25 / 2048; the right edge thus reaches into the border, which repeats the last
    // column.
    surface->atlasU0 = (float(x) + 0.25f) * iu;
    surface->atlasV0 = (float(y) + 0.25f) * iv;
    surface->atlasU1 = (float(x + w) + 0.25f) * iu;
    surface->atlasV1 = (float(y + h) + 0.25f) * iv;
    // The box is measured in the image's own texels, not in those of the page.
    FindInk(*pixels, w, h, *surface);
    ++page->users;
    return true;
}

void LeaveAtlas(Surface* surface) {
    if (!surface || !surface->atlasPage)
        return;
    for (Page& p : Atlas().pages) {
        if (p.surface != surface->atlasPage)
            continue;
        // While other copies remain, the place stays taken. With the last one gone, packing starts
        // again from the top and overwrites the old texels.
        if (--p.users <= 0) {
            p.users = 0;
            p.shelves.clear();
            p.nextShelfY = 0;
        }
        break;
    }
    surface->atlasPage = nullptr;
}

int32_t AtlasPageCount() {
    return int32_t(Atlas().pages.size());
}

int32_t AtlasSpriteCount() {
    int32_t n = 0;
    for (const Page& p : Atlas().pages)
        n += p.users;
    return n;
}

void ReleaseSpriteAtlases() {
    AtlasState& a = Atlas();
    EngineState& s = State();
    if (a.pages.empty())
        return;
    for (Surface* live : s.liveSurfaces)
        live->atlasPage = nullptr;
    // A stage that still named a page would be left pointing at a released surface.
    for (auto& stage : s.stageSurface)
        for (const Page& p : a.pages)
            if (stage == p.surface)
                stage = nullptr;
    std::vector<Page> pages = std::move(a.pages);
    a.pages.clear();
    for (Page& p : pages) {
        // The texture belongs to another device, so it is detached first and the release does not
        // hand it to the present one.
        if (a.device != s.device)
            p.surface->deviceTexture = plat::kNoTexture;
        ReleaseSurface(p.surface);
    }
}

// The surface must be packed, as atlasPage is read unchecked. With atlasX 2, a source from 8 to 16
// gives 10.25 and 18.25 divided by the page width; the full image gives the same values as
// AtlasWholeUV.
QuadUV AtlasSourceUV(const Surface& s, const EngineRect& source) {
    const float iu = 1.0f / float(s.atlasPage->width), iv = 1.0f / float(s.atlasPage->height);
    return {(float(s.atlasX + source.left) + 0.25f) * iu, (float(s.atlasY + source.top) + 0.25f) * iv,
            (float(s.atlasX + source.right) + 0.25f) * iu, (float(s.atlasY + source.bottom) + 0.25f) * iv};
}

} // namespace Engine
