/*
 * Keeps a picture as one texture or a grid of them, places it on the tile map and draws it.
 * LoadImage decodes the picture, makes the textures and derives sizes, hotspot and footprint;
 * UpdateZoomMetrics then caches the sizes that placement in viewport 0 uses. CellRect maps a
 * texture's index to picture pixels, and the drawing and pixel-reading code for grids is built on
 * it. DrawImage takes its request from the shared parameters of GetDrawImageParams, which must be
 * filled in first, and either queues sprites with a sort rectangle or draws at once.
 */
#include "engine/tiled_image.h"

#include "engine/draw_layers.h"
#include "engine/engine_services.h"
#include "engine/image_footprint.h"
#include "engine/quad_draw.h"
#include "engine/surfaces.h"
#include "engine/texture_atlas.h"
#include "engine/textures.h"
#include "engine/tga_reader.h"

#include <algorithm>
#include <cmath>

namespace {

// Read by DrawFootprintOutline, which draws nothing until SetFootprintOutlines turns this on.
bool footprintOutlines = false;
// Larger footprints get only their outline in the debug drawing.
constexpr int64_t kMaxOutlinedCells = 1024;

// Intersection of two rectangles; false when they do not overlap.
bool Intersect(const EngineRect& a, const EngineRect& b, EngineRect& out) {
    // Rectangles that merely touch do not overlap, as right and bottom are exclusive. The output
    // is written even when the result is false and may then be inside out.
    out = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    return out.left < out.right && out.top < out.bottom;
}

} // namespace

TiledImage::~TiledImage() {
    FreeTextures();
}

// With no columns CellRect returns an empty rectangle, so it never divides by zero. The picture's
// sizes are left as they were; drawing code tests the texture list instead.
void TiledImage::FreeTextures() {
    for (uint32_t handle : textures)
        Engine::DeleteTexture(handle);
    textures.clear();
    columns_ = rows_ = 0;
}

// The object deletes itself with its last reference, so a caller must not touch it after this
// unless it holds another one.
void TiledImage::Release() {
    if (--refCount < 1)
        delete this;
}

// The order of steps matters: the textures come first, then the display box and markers read from
// the full-size picture, then the division into frames, and last the zoomed sizes, which need one
// frame's height.
bool TiledImage::LoadImage(const void* data, size_t size, int32_t format, int32_t frames,
                           int32_t resolutionShift, std::string* reason) {
    // The old picture goes before the new one is decoded, so a failed load leaves the image
    // without textures rather than with the previous picture.
    FreeTextures();
    // Sizes are shifted by this value both ways from here on, so it has to stay between 0 and
    // kMaxScaleShift.
    shift = std::clamp(resolutionShift, 0, Engine::kMaxScaleShift);
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels = ReadTga(data, size, width, height, {}, reason);
    if (!pixels.empty()) {
        // The two display formats are handled apart: they get a colour key, stay out of the atlas
        // and are kept as a single texture whatever their size.
        const bool keyed = format == kFormatDisplayVideo || format == kFormatDisplaySystem;
        const EngineState& s = Engine::State();
        // Grid cells are at most the device's texture size once scaled down.
        const int32_t maxWidth = std::max(1, s.caps.maxTextureWidth) << shift;
        // With a device limit of 2048 and a shift of 1, a cell may cover 4096 source pixels, which
        // shrink to 2048 texels. The lower bound of 1 keeps the divisions below valid.
        const int32_t maxHeight = std::max(1, s.caps.maxTextureHeight) << shift;
        if (keyed || (width <= maxWidth && height <= maxHeight)) {
            uint32_t key = 0;
            const bool hasKey = keyed && FindKeyColour(pixels.data(), width, height, width * 4, format, key);
            uint32_t handle = Engine::CreateTexture(width, height, format, shift, pixels.data(), width * 4,
                                                    hasKey ? &key : nullptr, nullptr);
            if (handle) {
                if (!keyed)
                    Engine::PackIntoAtlas(handle);
                textures.push_back(handle);
                columns_ = rows_ = 1;
                // Cell sizes are kept in unscaled source pixels; CellRect applies the shift.
                cellWidth_ = width;
                cellHeight_ = height;
            }
        } else {
            // Rounds up, so the remainder gets a cell of its own: 5000 pixels in cells of 2048
            // give (5000 + 2047) / 2048 = 3 columns.
            columns_ = (width + maxWidth - 1) / maxWidth;
            rows_ = (height + maxHeight - 1) / maxHeight;
            cellWidth_ = maxWidth;
            cellHeight_ = maxHeight;
            // The break below leaves just the inner loop. The texture count then falls short of
            // row * columns_, and this condition ends the outer loop too.
            for (int32_t row = 0; row < rows_ && (textures.size() == size_t(row * columns_)); ++row) {
                for (int32_t column = 0; column < columns_; ++column) {
                    const int32_t x = column * maxWidth, y = row * maxHeight;
                    // Cells in the last column and row take what is left: for 5000 pixels in cells
                    // of 2048, the third column is 904 wide.
                    const int32_t w = std::min(maxWidth, width - x), h = std::min(maxHeight, height - y);
                    // Points into the full picture. Passing the whole picture's pitch lets the
                    // cell be cut out without copying its rows first.
                    const uint32_t* first = pixels.data() + size_t(y) * size_t(width) + size_t(x);
                    uint32_t handle =
                        Engine::CreateTexture(w, h, format, shift, first, width * 4, nullptr, nullptr);
                    if (!handle)
                        break;
                    textures.push_back(handle);
                }
            }
            // A grid with a missing cell would draw with a hole: none at all.
            if (textures.size() != size_t(columns_) * size_t(rows_))
                FreeTextures();
        }
        if (!textures.empty()) {
            // The picture size stays unscaled and covers all frames, while the image size is
            // scaled down and, after the division below, covers one frame.
            pictureWidth_ = width;
            pictureHeight_ = height;
            // The display box starts out as large as the image itself, before ReadDisplayBox is
            // given the values.
            imageWidth = displayWidth = width >> shift;
            imageHeight = displayHeight = height >> shift;
            ReadDisplayBox(data, size, displayWidth, displayHeight, offsetX, offsetY);
            const ImagePlacement placement = PlaceByMarkers(pixels.data(), width, height, displayWidth,
                                                            displayHeight, offsetX, offsetY, !keyed);
            hotspotX = placement.hotspotX;
            hotspotY = placement.hotspotY;
            footprintX = placement.footprintX;
            footprintY = placement.footprintY;
        }
    }
    // Runs after a failed load as well. The minimum of 1 keeps the divisions valid; frames are
    // stacked downwards, so a scaled height of 96 with 4 frames gives 24 rows each.
    frameCount = std::max(1, frames);
    displayHeight /= frameCount;
    imageHeight /= frameCount;
    // After the division, so that the zoomed box is one frame's.
    if (!textures.empty())
        UpdateZoomMetrics();
    return !textures.empty();
}

// The extra frames are attached to the first texture, so a picture must have been loaded before.
bool TiledImage::AddSubImage(const uint32_t* pixels, int32_t width, int32_t height) {
    hasSubImages = true;
    if (textures.empty())
        return false;
    return Engine::CacheTextureFrames(textures[0], pixels, width, height);
}

// Caches viewport 0's sizes for ScreenRectAt and PlaceOnMap. They follow a change of that
// viewport's tile height or zoom, or of the hotspot or display size, only when this is called
// again.
void TiledImage::UpdateZoomMetrics() {
    const Viewport& vp = Viewport::Get(0);
    const int64_t h = vp.tileHeight;
    const float scale = vp.zoomScale;
    // In 64 bits: a display box of a TGA side shifted by the largest scale
    // shift and zoomed does not fit 32; the result is held to 32 bits.
    const int64_t unit = int64_t(1) << std::clamp(shift, 0, Engine::kMaxScaleShift);
    // Multiplying by the unit undoes the scale shift: a display width of 64 at shift 1 stands for
    // 128 source pixels.
    const int64_t w = displayWidth * unit;
    const int64_t hh = displayHeight * unit;
    // The added 1 also appears in ScreenRectAt and PlaceOnMapScaled; the three must agree, or a
    // picture would sit differently from one viewport to another.
    const int64_t x = hotspotX * unit + 1;
    const int64_t y = hotspotY * unit + 1;
    // A tile height of 40 leaves sizes unchanged and one of 20 halves them, so 128 becomes 64. The
    // product is 64-bit because both factors are.
    auto zoomed = [h](int64_t v) { return int32_t(std::clamp<int64_t>(v * h / 40, INT32_MIN, INT32_MAX)); };
    zoomedWidth = zoomed(w);
    zoomedHeight = zoomed(hh);
    zoomedHotspotX = zoomed(x);
    zoomedHotspotY = zoomed(y);
    // The float set follows the zoom scale and is not rounded here; PlaceOnMap uses it and leaves
    // the rounding to PlacedRect.
    zoomedWidthF = float(w) * scale;
    zoomedHeightF = float(hh) * scale;
    zoomedHotspotXF = float(x) * scale;
    zoomedHotspotYF = float(y) * scale;
}

// Puts the hotspot on the given map point itself, without adding the footprint as PlaceOnMap does.
// Viewport 0 uses the cached integer sizes; other viewports work them out from their own zoom.
EngineRect TiledImage::ScreenRectAt(MapCell point) const {
    const ScreenPoint p = MapToScreen(point.x, point.y);
    if (Viewport::GetCurrent() == 0)
        return {p.x - zoomedHotspotX, p.y - zoomedHotspotY, p.x - zoomedHotspotX + zoomedWidth,
                p.y - zoomedHotspotY + zoomedHeight};
    const float scale = Viewport::GetZoomScale();
    const int32_t left = p.x - int32_t(float((hotspotX << shift) + 1) * scale);
    const int32_t top = p.y - int32_t(float((hotspotY << shift) + 1) * scale);
    // The right and bottom sides are the rounded left and top plus a size rounded separately, so
    // the size does not depend on the position.
    return {left, top, left + int32_t(float(displayWidth << shift) * scale),
            top + int32_t(float(displayHeight << shift) * scale)};
}

namespace {

// A placed picture's sides: the screen point p less the hotspot, plus the
// size, in doubles (exact for these values) and rounded down, so that a
// picture moved by whole pixels keeps its size and moves by as many, also
// across the screen's top and left edges (rounding towards zero moved it a
// pixel there).
EngineRect PlacedRect(ScreenPoint p, float hotspotX, float hotspotY, float width, float height) {
    // Take a screen x of 10, a hotspot of 10.5 and a width of 10: the sides -0.5 and 9.5 round
    // down to -1 and 9. One pixel further right they are 0 and 10, still 10 wide. Rounding towards
    // zero would have made the first one 0 to 9.
    const double left = double(p.x) - double(hotspotX), top = double(p.y) - double(hotspotY);
    return {int32_t(std::floor(left)), int32_t(std::floor(top)), int32_t(std::floor(left + double(width))),
            int32_t(std::floor(top + double(height)))};
}

} // namespace

// Gives two results for a picture standing on tile x, y: its rectangle on the screen, and its
// footprint in quarter tiles for sorting. The hotspot is put at the footprint's far corner, x +
// footprintX and y + footprintY.
void TiledImage::PlaceOnMap(int32_t x, int32_t y, EngineRect& screen, EngineRect& footprint,
                            int32_t part) const {
    if (Viewport::GetCurrent() != 0) {
        PlaceOnMapScaled(x, y, Viewport::GetZoomScale(), screen, footprint, part);
        return;
    }
    screen = PlacedRect(MapToScreen(x + footprintX, y + footprintY), zoomedHotspotXF, zoomedHotspotYF,
                        zoomedWidthF, zoomedHeightF);
    footprint = FootprintRect(x, y, part);
}

void TiledImage::PlaceOnMapScaled(int32_t x, int32_t y, float scale, EngineRect& screen,
                                  EngineRect& footprint, int32_t part) const {
    // The same formulas as in UpdateZoomMetrics, but with the caller's scale, so the cached sizes
    // of viewport 0 play no part here.
    screen = PlacedRect(MapToScreen(x + footprintX, y + footprintY), float((hotspotX << shift) + 1) * scale,
                        float((hotspotY << shift) + 1) * scale, float(displayWidth << shift) * scale,
                        float(displayHeight << shift) * scale);
    footprint = FootprintRect(x, y, part);
}

EngineRect TiledImage::FootprintRect(int32_t x, int32_t y, int32_t part) const {
    return FootprintRectOf(x, y, part, footprintX, footprintY);
}

// The result is in scaled picture pixels, with right and bottom exclusive, and spans all frames.
// Cells are numbered row by row, in the order LoadImage added them.
EngineRect TiledImage::CellRect(size_t index) const {
    if (columns_ < 1 || index >= textures.size())
        return {};
    const int32_t column = int32_t(index % size_t(columns_));
    const int32_t row = int32_t(index / size_t(columns_));
    // Positions are multiplied out first and shifted afterwards. At shift 1, with cells of 4096 in
    // a picture 5000 wide, column 1 runs from 2048 to min(8192, 5000) >> 1 = 2500.
    const int32_t x = (column * cellWidth_) >> shift;
    const int32_t y = (row * cellHeight_) >> shift;
    const int32_t right = std::min((column + 1) * cellWidth_, pictureWidth_) >> shift;
    const int32_t bottom = std::min((row + 1) * cellHeight_, pictureHeight_) >> shift;
    return {x, y, right, bottom};
}

// A target stands for the whole display box, of which the image may fill just a part; this finds
// that part. With a box 100 wide drawn 200 wide, an image of 50 at offset 10 starts 20 pixels in
// and is 100 wide.
EngineRect TiledImage::PictureTarget(const EngineRect& target) const {
    // Equal sizes mean that the image fills its box, so the offset is not looked at.
    if (imageWidth == displayWidth && imageHeight == displayHeight)
        return target;
    const float sx = float(target.right - target.left) / float(displayWidth);
    const float sy = float(target.bottom - target.top) / float(displayHeight);
    const int32_t left = target.left + int32_t(float(offsetX) * sx);
    const int32_t top = target.top + int32_t(float(offsetY) * sy);
    return {left, top, left + int32_t(float(imageWidth) * sx), top + int32_t(float(imageHeight) * sy)};
}

bool TiledImage::Draw(int32_t layer, const EngineRect& target, uint32_t colour, int32_t blend,
                      int32_t filter) const {
    return DrawFrame(layer, target, 0, colour, blend, filter);
}

// Frame n is the strip of rows from n * displayHeight on. The number is not checked against the
// frame count: a frame that meets no cell draws nothing and still returns true.
bool TiledImage::DrawFrame(int32_t layer, const EngineRect& target, int32_t n, uint32_t colour, int32_t blend,
                           int32_t filter) const {
    return DrawRegion(layer, target, {0, n * displayHeight, displayWidth, (n + 1) * displayHeight}, colour,
                      blend, filter);
}

bool TiledImage::DrawRegion(int32_t layer, const EngineRect& target, const EngineRect& source,
                            uint32_t colour, int32_t blend, int32_t filter) const {
    const int32_t sw = source.right - source.left, sh = source.bottom - source.top;
    if (textures.empty() || sw <= 0 || sh <= 0)
        return false;
    // Held in 64 bits, so that the products of offset and target size below are 64-bit too.
    const int64_t tw = target.right - target.left, th = target.bottom - target.top;
    bool ok = true;
    for (size_t i = 0; i < textures.size(); ++i) {
        const EngineRect cell = CellRect(i);
        EngineRect overlap;
        // A cell outside the requested region is not an error and leaves the result alone.
        if (!Intersect(cell, source, overlap))
            continue;
        // Neighbouring cells work out their common edge with the same formula and so meet exactly:
        // for a region of 100 drawn 150 wide, an edge at 50 lands on 75 for both.
        const EngineRect dest{target.left + int32_t((overlap.left - source.left) * tw / sw),
                              target.top + int32_t((overlap.top - source.top) * th / sh),
                              target.left + int32_t((overlap.right - source.left) * tw / sw),
                              target.top + int32_t((overlap.bottom - source.top) * th / sh)};
        // The quad wants texture coordinates, so the overlap is moved to the cell's own origin.
        const EngineRect inCell{overlap.left - cell.left, overlap.top - cell.top, overlap.right - cell.left,
                                overlap.bottom - cell.top};
        // The result is collected without stopping, so one failed quad does not keep the remaining
        // cells from being queued.
        ok &= Engine::QueueTexturedQuad(layer, textures[i], dest, inCell, colour, 0, blend, filter);
    }
    return ok;
}

bool TiledImage::DrawStretched(int32_t layer, const EngineRect& destination, float degrees, int32_t blend,
                               int32_t filter) const {
    // A frame of no height (more frames than the picture has rows) draws
    // nothing rather than divide by zero.
    if (textures.empty() || displayWidth < 1 || displayHeight < 1 || imageWidth < 1 || imageHeight < 1)
        return false;
    const EngineRect picture = PictureTarget(destination);
    // Scaled by the image size, not the display box, because PictureTarget has already taken off
    // the margins.
    const float sx = float(picture.right - picture.left) / float(imageWidth);
    const float sy = float(picture.bottom - picture.top) / float(imageHeight);
    bool ok = true;
    for (size_t i = 0; i < textures.size(); ++i) {
        const EngineRect cell = CellRect(i);
        const EngineRect dest{
            picture.left + int32_t(float(cell.left) * sx), picture.top + int32_t(float(cell.top) * sy),
            picture.left + int32_t(float(cell.right) * sx), picture.top + int32_t(float(cell.bottom) * sy)};
        ok &= Engine::QueueRotatedRect(layer, textures[i], 0, dest, degrees, blend, filter);
    }
    return ok;
}

// Goes the opposite way to DrawFrame: from a screen point in the target back to a picture pixel of
// frame n, then to the cell that holds it. The colour is 0 when the result is false because the
// point lies outside.
bool TiledImage::ReadPixelAt(const EngineRect& target, int32_t x, int32_t y, uint32_t* colour,
                             int32_t n) const {
    *colour = 0;
    const int32_t tw = target.right - target.left, th = target.bottom - target.top;
    if (textures.empty() || tw <= 0 || th <= 0)
        return false;
    // Where the point falls in the frame, in picture pixels.
    const int32_t px = int32_t(int64_t(x - target.left) * displayWidth / tw);
    // The division gives the position within one frame, and the frame's first row is added after
    // it. On the x axis, a box 100 wide drawn 200 wide puts a point 50 pixels in at pixel 25.
    const int32_t py = int32_t(int64_t(y - target.top) * displayHeight / th) + n * displayHeight;
    // The left and top sides are tested on the screen point, since integer division rounds towards
    // zero: one pixel to the left at half scale gives -1 * 100 / 200 = 0, which would look inside.
    if (x < target.left || y < target.top || px >= displayWidth || py >= (n + 1) * displayHeight)
        return false;
    for (size_t i = 0; i < textures.size(); ++i) {
        const EngineRect cell = CellRect(i);
        // Cells do not share pixels because their right and bottom are exclusive, so at most one
        // of them passes.
        if (px < cell.left || px >= cell.right || py < cell.top || py >= cell.bottom)
            continue;
        const EngineRect local{0, 0, cell.right - cell.left, cell.bottom - cell.top};
        return Engine::ReadTexturePixel(textures[i], local, px - cell.left, py - cell.top, local, colour);
    }
    return false;
}

// Uses the first texture alone, so what a grid holds in its other cells is not drawn. The position
// is a point, and no target size is given.
bool TiledImage::Blit(int32_t layer, int32_t x, int32_t y) const {
    if (textures.empty())
        return false;
    return Engine::QueueBlit(layer, textures[0], {x, y}, {0, 0, displayWidth, displayHeight});
}

bool TiledImage::BlitFrame(int32_t layer, int32_t x, int32_t y, int32_t n) const {
    if (textures.empty())
        return false;
    return Engine::QueueBlit(layer, textures[0], {x, y},
                             {0, n * displayHeight, displayWidth, (n + 1) * displayHeight});
}

bool TiledImage::BlitFrameRegion(int32_t layer, int32_t x, int32_t y, const EngineRect& rect,
                                 int32_t n) const {
    if (textures.empty())
        return false;
    const int32_t top = n * displayHeight;
    // The rectangle is relative to the frame: with frames 24 rows high, row 5 of frame 2 is read
    // from row 53.
    return Engine::QueueBlit(layer, textures[0], {x, y},
                             {rect.left, top + rect.top, rect.right, top + rect.bottom});
}

// Converts a footprint from tiles to quarter tiles and picks a part of it: 0 is the whole, 1 to 4
// are its sides one quarter tile thick, 5 to 8 its corners. Tile 2, 3 with size 2 x 1 is {8, 12,
// 16, 16}, and part 4 of it is {8, 15, 16, 16}.
EngineRect FootprintRectOf(int32_t x, int32_t y, int32_t part, int32_t fx, int32_t fy) {
    const int32_t l = 4 * x, t = 4 * y, r = 4 * (x + fx), b = 4 * (y + fy);
    switch (part) {
    case 0:
        return {l, t, r, b};
    case 1:
        return {l, t, l + 1, b};
    case 2:
        return {r - 1, t, r, b};
    case 3:
        return {l, t, r, t + 1};
    case 4:
        return {l, b - 1, r, b};
    case 5:
        return {l, t, l + 1, t + 1};
    case 6:
        return {r - 1, t, r, t + 1};
    case 7:
        return {l, b - 1, l + 1, b};
    case 8:
        return {r - 1, b - 1, r, b};
    // An unknown part gives an empty rectangle.
    default:
        return {0, 0, 0, 0};
    }
}

// Projects the whole tile and then adds the remaining quarters from the low two bits. For a = 7
// that is tile 1 plus a quarter and a half, so 3/8 of the tile width to the right. Negative values
// work too: -1 is tile -1 plus three quarters.
ScreenPoint QuarterTileToScreen(int32_t a, int32_t b) {
    int32_t w = 0, h = 0;
    Viewport::GetTileSize(w, h);
    ScreenPoint p = Viewport::ProjectWithOrigin(Viewport::GetOrigin(), {a >> 2, b >> 2}, h);
    if (a & 1)
        p = {p.x + (w >> 3), p.y + (h >> 3)};
    // The second axis runs down and to the left, the first one down and to the right, which gives
    // the map its diamond shape.
    if (b & 1)
        p = {p.x - (w >> 3), p.y + (h >> 3)};
    if (a & 2)
        p = {p.x + (w >> 2), p.y + (h >> 2)};
    if (b & 2)
        p = {p.x - (w >> 2), p.y + (h >> 2)};
    return p;
}

namespace {

// The cells of an image drawn into a target: each cell's texture, its
// destination and the picture pixels it covers.
template <typename Visit>
bool ForEachCell(const TiledImage& image, const EngineRect& target, Visit visit) {
    // The same mapping from display box to image as in PictureTarget, worked out here from the
    // image's public fields.
    const EngineRect picture = [&] {
        if (image.imageWidth == image.displayWidth && image.imageHeight == image.displayHeight)
            return target;
        const float sx = float(target.right - target.left) / float(image.displayWidth);
        const float sy = float(target.bottom - target.top) / float(image.displayHeight);
        const int32_t left = target.left + int32_t(float(image.offsetX) * sx);
        const int32_t top = target.top + int32_t(float(image.offsetY) * sy);
        return EngineRect{left, top, left + int32_t(float(image.imageWidth) * sx),
                          top + int32_t(float(image.imageHeight) * sy)};
    }();
    // A single texture takes the picture rectangle as it is. Scaling its cell as below would make
    // the destination frameCount times too tall when several frames are stacked in the texture.
    if (image.textures.size() == 1)
        return visit(image.textures[0], picture, image.CellRect(0));
    const float sx = float(picture.right - picture.left) / float(image.imageWidth);
    const float sy = float(picture.bottom - picture.top) / float(image.imageHeight);
    bool ok = true;
    for (size_t i = 0; i < image.textures.size(); ++i) {
        const EngineRect cell = image.CellRect(i);
        // Only the first frame's rows are drawn.
        if (cell.top >= image.imageHeight)
            continue;
        // Rounded to the nearest pixel from the same expression on both sides of a shared edge, so
        // neighbouring cells leave no gap: an edge at 33 drawn at 1.5 is 49.5 and becomes 50 for
        // both.
        const EngineRect dest{picture.left + int32_t(std::lround(float(cell.left) * sx)),
                              picture.top + int32_t(std::lround(float(cell.top) * sy)),
                              picture.left + int32_t(std::lround(float(cell.right) * sx)),
                              picture.top + int32_t(std::lround(float(cell.bottom) * sy))};
        ok &= visit(image.textures[i], dest, cell);
    }
    return ok;
}

// Splits a sprite standing on a footprint (in quarter tiles) into vertical
// strips, one per footprint tile along its two front edges, each with its
// own sort rectangle, so that each part sorts by the map it covers.
bool QueueFootprintSplit(const DrawImageParams& p, uint32_t texture, const EngineRect& dest,
                         const EngineRect& cell) {
    const EngineRect& f = p.sort;
    struct Strip {
        int32_t screenLeft, screenRight;
        EngineRect sort;
    };
    std::vector<Strip> strips;
    // First along the bottom edge from left to right, then up the right edge. On the screen x
    // grows all the way, so the strips are in order from left to right. The footprint {8, 12, 16,
    // 16} gives two strips here and one from the next loop.
    for (int32_t a = f.left; a < f.right; a += 4) {
        // The last strip is narrower when the side is not a whole number of tiles, as with parts
        // one quarter tile thick.
        const int32_t a2 = std::min(a + 4, f.right);
        strips.push_back({QuarterTileToScreen(a, f.bottom).x,
                          QuarterTileToScreen(a2, f.bottom).x,
                          {a, f.top, a2, f.bottom}});
    }
    for (int32_t b = f.bottom; b > f.top; b -= 4) {
        const int32_t b2 = std::max(b - 4, f.top);
        strips.push_back({QuarterTileToScreen(f.right, b).x,
                          QuarterTileToScreen(f.right, b2).x,
                          {f.left, b2, f.right, b}});
    }
    // An empty footprint has no edges to split along, so the sprite is queued whole with the sort
    // rectangle it was given.
    if (strips.empty())
        return Engine::QueueSpriteUV(p.layer, texture, p.colour, dest, f, p.param1,
                                     {0, 0, cell.right - cell.left, cell.bottom - cell.top}, p.blend,
                                     p.filter, p.orderKey, p.flags);
    // The picture left of the footprint goes with the first strip, right of it with the last.
    strips.front().screenLeft = std::min(strips.front().screenLeft, dest.left);
    // Without this widening, parts of a picture that stick out beyond its footprint would belong
    // to no strip and would not be drawn.
    strips.back().screenRight = std::max(strips.back().screenRight, dest.right);
    const int32_t dw = dest.right - dest.left;
    const int32_t cw = cell.right - cell.left, ch = cell.bottom - cell.top;
    // A destination without width has nothing to show and would be a division by zero below.
    if (dw <= 0)
        return false;
    bool ok = true;
    for (const Strip& s : strips) {
        // Strips are cut to the destination, since a footprint may be wider than the picture or
        // cell; those left empty are skipped.
        const int32_t left = std::max(s.screenLeft, dest.left), right = std::min(s.screenRight, dest.right);
        if (left >= right)
            continue;
        const EngineRect part{left, dest.top, right, dest.bottom};
        // Takes the matching share of the texture's columns: for a cell 100 wide drawn 200 wide, a
        // strip from 50 to 100 shows columns 25 to 50. Its height is not split.
        const EngineRect source{int32_t(int64_t(left - dest.left) * cw / dw), 0,
                                int32_t(int64_t(right - dest.left) * cw / dw), ch};
        ok &= Engine::QueueSpriteUV(p.layer, texture, p.colour, part, s.sort, p.param1, source, p.blend,
                                    p.filter, p.orderKey, p.flags);
    }
    return ok;
}

} // namespace

// Chooses one of three ways by the request flags: float corners (bit 8), queued sprites (kQueue),
// or drawing at once. Bit 8 is tested first and so wins over kQueue. The size check protects the
// divisions by the display box in all three.
bool DrawImage(const TiledImage* image) {
    if (!image || image->textures.empty() || image->displayWidth < 1 || image->displayHeight < 1)
        return false;
    const DrawImageParams& p = GetDrawImageParams();
    // These flags choose the drawing call; p.flags is a separate value that is passed on to the
    // queue functions.
    const uint32_t flags = p.requestFlags;
    if (flags & 8) {
        // Corners in floating point, so that scaled cells meet without gaps.
        const float sx = float(p.target.right - p.target.left) / float(image->displayWidth);
        const float sy = float(p.target.bottom - p.target.top) / float(image->displayHeight);
        bool ok = true;
        for (size_t i = 0; i < image->textures.size(); ++i) {
            const EngineRect cell = image->CellRect(i);
            // The image's offset in its display box is added before scaling, so no separate
            // picture rectangle is needed here.
            const RectF dest{float(p.target.left) + float(cell.left + image->offsetX) * sx,
                             float(p.target.top) + float(cell.top + image->offsetY) * sy,
                             float(p.target.left) + float(cell.right + image->offsetX) * sx,
                             float(p.target.top) + float(cell.bottom + image->offsetY) * sy};
            // Bits 8 and 1 together, with or without kQueue, ask for the tint. Other combinations
            // with bit 8 take the untinted call.
            if ((flags & ~uint32_t(DrawImageParams::kQueue)) == 9)
                ok &= Engine::QueueSpriteFTinted(p.layer, image->textures[i], p.colour, dest, p.sort,
                                                 p.param1, p.blend, p.filter, p.orderKey, p.flags);
            else
                ok &= Engine::QueueSpriteF(p.layer, image->textures[i], dest, p.sort, p.param1, p.blend,
                                           p.filter, p.orderKey, p.flags);
        }
        return ok;
    }
    if (flags & DrawImageParams::kQueue) {
        const uint32_t mode = flags & ~uint32_t(DrawImageParams::kQueue);
        return ForEachCell(
            *image, p.target, [&](uint32_t texture, const EngineRect& dest, const EngineRect& cell) {
                switch (mode) {
                case 0:
                    return Engine::QueueSprite(p.layer, texture, dest, p.sort, p.param1, p.blend, p.filter,
                                               p.orderKey, p.flags);
                case 1:
                    return Engine::QueueSpriteTinted(p.layer, texture, p.colour, dest, p.sort, p.param1,
                                                     p.blend, p.filter, p.orderKey, p.flags);
                // Modes 2 and 3 differ in the tint alone: 2 passes opaque white in place of the
                // colour. Modes 4 and 5 form the same kind of pair.
                case 2:
                case 3:
                    return Engine::QueueMeshTinted(p.layer, texture, mode == 3 ? p.colour : 0xFFFFFFFFu, dest,
                                                   p.sort, p.param1, uint32_t(p.modeParam1), p.mesh, p.blend,
                                                   p.filter, p.orderKey, p.flags);
                case 4:
                case 5:
                    return Engine::QueueSpriteRefreshTinted(
                        p.layer, texture, mode == 5 ? p.colour : 0xFFFFFFFFu, dest, p.sort, p.param1,
                        p.framePairs, p.modeParam1, p.blend, p.filter, p.orderKey);
                case 65:
                    return Engine::QueueSpriteRotated(p.layer, texture, p.colour, dest, p.sort, p.param1,
                                                      p.angle, p.blend, p.filter, p.orderKey, p.flags);
                case 129: {
                    // The result is kept before the outline is drawn, so the debug drawing cannot
                    // change what is reported. For a grid this runs once for each visited cell.
                    bool ok = QueueFootprintSplit(p, texture, dest, cell);
                    if (p.flags & 64)
                        DrawFootprintOutline(p.layer, p.sort, 0, 0, 0);
                    return ok;
                }
                // An unknown mode draws nothing and makes DrawImage return false.
                default:
                    return false;
                }
            });
    }
    return ForEachCell(*image, p.target, [&](uint32_t texture, const EngineRect& dest, const EngineRect&) {
        // On this path the spare parameter carries the frame number; it is looked at for flags 32
        // and 33.
        const int32_t frame = p.spare;
        switch (flags) {
        case 1:
            return Engine::DrawSpriteNowTinted(texture, p.colour, dest, p.blend, p.filter);
        case 32:
        case 33: {
            // Frame numbers 0 and 1 go through the calls without a source rectangle; from 2 on,
            // the frame's rows are named explicitly.
            if (frame < 2 && flags == 33)
                return Engine::DrawSpriteNowTinted(texture, p.colour, dest, p.blend, p.filter);
            if (frame < 2)
                return Engine::DrawSpriteNow(texture, dest, p.blend, p.filter);
            // Counted in image rows, not display rows: frame 3 of an image 24 high covers rows 72
            // to 96.
            const EngineRect source{0, frame * image->imageHeight, image->imageWidth,
                                    (frame + 1) * image->imageHeight};
            if (flags == 33)
                return Engine::DrawSpriteForImageTinted(texture, p.colour, dest, source, p.blend, p.filter);
            return Engine::DrawSpriteForImage(texture, dest, source, p.blend, p.filter);
        }
        // Here the flags are compared as a whole, so 0 and values not listed above are drawn
        // untinted.
        default:
            return Engine::DrawSpriteNow(texture, dest, p.blend, p.filter);
        }
    });
}

void SetFootprintOutlines(bool on) {
    footprintOutlines = on;
}

// The colour is settled by overriding: the mode gives a default, flag 1 replaces it, flag 16
// replaces that, and a colour other than 0 beats them all. The rectangle is in quarter tiles.
void DrawFootprintOutline(int32_t layer, const EngineRect& rect, int32_t mode, uint32_t flags,
                          uint32_t colour) {
    if (!footprintOutlines)
        return;
    uint32_t c = mode == 0 ? 0xFFFF0000u : mode == 1 ? 0xFFFFAAAAu : 0xFFFFCCCCu;
    if (flags & 1)
        c = 0xFFFFFFFFu;
    if (flags & 16)
        c = 0xFF7FFF00u;
    if (colour)
        c = colour;
    auto line = [&](ScreenPoint a, ScreenPoint b) { Engine::QueueLine(layer, c, a.x, a.y, b.x, b.y, 1); };
    // Multiplied in 64 bits, so that a very large footprint cannot overflow and slip under the
    // limit.
    const int64_t cells = int64_t(rect.right - rect.left) * int64_t(rect.bottom - rect.top);
    // The limit of 1024 quarter cells equals 8 x 8 tiles; drawn cell by cell at four lines each,
    // that is at most 4096 lines.
    if (rect.right - rect.left <= 1 || rect.bottom - rect.top <= 1 || cells > kMaxOutlinedCells) {
        // A single quarter cell or a line of them (or a footprint too large to
        // draw cell by cell): its outline.
        const ScreenPoint a = QuarterTileToScreen(rect.left, rect.top),
                          b = QuarterTileToScreen(rect.right, rect.top);
        const ScreenPoint c2 = QuarterTileToScreen(rect.right, rect.bottom),
                          d = QuarterTileToScreen(rect.left, rect.bottom);
        // The corners are joined in order around the shape, and the last line returns to the first
        // corner.
        line(a, b);
        line(b, c2);
        line(c2, d);
        line(d, a);
        return;
    }
    // Cells are outlined one by one, so a side shared by two neighbours is queued twice.
    for (int32_t a = rect.left; a < rect.right; ++a) {
        for (int32_t b = rect.top; b < rect.bottom; ++b) {
            const ScreenPoint p0 = QuarterTileToScreen(a, b), p1 = QuarterTileToScreen(a + 1, b);
            const ScreenPoint p2 = QuarterTileToScreen(a + 1, b + 1), p3 = QuarterTileToScreen(a, b + 1);
            line(p0, p1);
            line(p1, p2);
            line(p2, p3);
            line(p3, p0);
        }
    }
}
