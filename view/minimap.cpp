/*
 * Keeps a small and a large 16-bit picture of the map and converts between map tiles and points of
 * the diamond that shows it on screen. Changed areas are queued by Invalidate; Update paints the
 * queued rectangles into both pictures, asking ColourOf for each tile, then copies the pictures to
 * the textures that exist. Neighbouring tiles can share a pixel, so a byte per pixel marks those
 * last painted by a road or track, and Reset clears these marks. The colours come from one palette
 * shared by the MiniMap objects, whose generation count tells Update when to repaint the whole
 * map. Queueing and painting read the map through the world that MiniMapOf sets.
 */
#include "view/minimap.h"

#include "data/generated/interface_tables.h"
#include "engine/engine_state.h"
#include "engine/surfaces.h"
#include "engine/textures.h"
#include "files/chunk_stream.h"
#include "platform/endian.h"
#include "view/interface_state.h"
#include "view/map_view_state.h"
#include "world/cell_rows.h"
#include "world/living_building.h"
#include "world/map_object.h"
#include "world/object_manager.h"
#include "world/world_map.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>

namespace {

constexpr int32_t kPaletteRows = 300;
// Terrain type t takes row 100 + t, so types 0 to 199 stay inside the table; RowPixel gives 0
// beyond it.
constexpr int32_t kTerrainRow = 100;
constexpr int32_t kMountainRow = 13;
constexpr int32_t kTrackRow = 22;
constexpr int32_t kSpriteCellRow = 26;
constexpr int32_t kOtherBuildingRow = 27;
constexpr int32_t kHouseRow = 40;
constexpr int32_t kSpecialBuildingRow = 46;
constexpr int32_t kFactoryRow = 47;
constexpr uint32_t kSpriteCellKind = 3;

// The same rows in two forms, raw as 0xRRGGBB and pixel as 16-bit, filled together. Clearing built
// alone makes the next reader refill them; only a new generation makes the pictures repaint.
struct Palette {
    std::array<uint32_t, kPaletteRows> raw{};
    std::array<uint16_t, kPaletteRows> pixel{};
    bool built = false;
    // Counts the changes of the database's colours.
    uint32_t generation = 0;
};

Palette& ThePalette() {
    static Palette palette;
    return palette;
}

const Palette& BuiltPalette() {
    Palette& p = ThePalette();
    if (!p.built) {
        for (int32_t i = 0; i < kPaletteRows; ++i) {
            const MiniMap_S_DlgRow* row = MiniMap_S_DlgTable::Find(i);
            // A row the table lacks becomes black, so the lookups need no test of their own for
            // gaps.
            const uint32_t c = row ? uint32_t(row->ColorRed & 0xFF) << 16 |
                                         uint32_t(row->ColorGreen & 0xFF) << 8 |
                                         uint32_t(row->ColorBlue & 0xFF)
                                   : 0;
            p.raw[size_t(i)] = c;
            p.pixel[size_t(i)] = ToMiniMapPixel(0xFF000000u | c);
        }
        p.built = true;
    }
    return p;
}

uint16_t RowPixel(int32_t row) {
    return row >= 0 && row < kPaletteRows ? BuiltPalette().pixel[size_t(row)] : 0;
}

uint16_t OwnerPixel(World& world, int32_t owner) {
    return ToMiniMapPixel(uint32_t(GetPlayerDrawColour(uint32_t(owner), true, world)));
}

// The owner flag of a player id; 0 outside 0..4.
bool OwnerShown(World& world, int32_t owner) {
    return owner >= 0 && InterfaceStateOf(world).OwnerFlag(uint32_t(owner)) == 1;
}

} // namespace

// Keeps the top 5, 6 and 5 bits of red, green and blue and drops the alpha. 0xFFFF8000 gives red
// 31, green 32 and blue 0, hence 0xFC00.
uint16_t ToMiniMapPixel(uint32_t argb) {
    return uint16_t(((argb >> 19) & 0x1F) << 11 | ((argb >> 10) & 0x3F) << 5 | ((argb >> 3) & 0x1F));
}

// The full 24-bit colour with its alpha byte 0; a row outside the table gives 0 as well.
uint32_t GetMiniMapColour(int32_t row) {
    return row >= 0 && row < kPaletteRows ? BuiltPalette().raw[size_t(row)] : 0;
}

// Only the table is read again, at its next use. Pictures already painted keep their old colours
// until something queues their tiles.
void InvalidateMiniMapColours() {
    ThePalette().built = false;
}

// Besides dropping the table, this raises the count that each MiniMap compares in its own Update,
// so every one repaints its whole map at its next Update.
void NoteMiniMapColoursChanged() {
    InvalidateMiniMapColours();
    ++ThePalette().generation;
}

// Both pictures start black with no marks. Taking the current generation keeps the first Update
// from seeing a colour change that came before this object.
MiniMap::MiniMap()
    : small_(size_t(kSmallSide) * kSmallSide, 0), large_(size_t(kLargeSide) * kLargeSide, 0),
      smallMarks_(small_.size(), 0), largeMarks_(large_.size(), 0) {
    paletteGeneration_ = ThePalette().generation;
}

MiniMap::~MiniMap() {
    ReleaseTextures();
}

// Rectangles are half-open: x1 and y1 lie one past the last tile. They are clipped to the map here
// because Paint indexes by them without another check, and one that ends up empty is dropped.
void MiniMap::Invalidate(const MiniMapRect& rect) {
    const MapGrid& map = world_->Map();
    const int32_t w = int32_t(map.GetWidth()), h = int32_t(map.GetHeight());
    MiniMapRect r{std::max(rect.x0, 0), std::max(rect.y0, 0), std::min(rect.x1, w), std::min(rect.y1, h)};
    if (r.x0 >= r.x1 || r.y0 >= r.y1)
        return;
    // Without frames to paint them (a game run without display) the queue
    // would grow with every change: past a bound it becomes the one
    // rectangle that holds all of it.
    if (pending_.size() >= kPendingLimit) {
        // The bounding box may cover tiles that did not change, which costs time but loses no
        // update: {0,0,2,2} and {10,5,12,6} become {0,0,12,6}.
        MiniMapRect all = r;
        for (const MiniMapRect& p : pending_) {
            all.x0 = std::min(all.x0, p.x0);
            all.y0 = std::min(all.y0, p.y0);
            all.x1 = std::max(all.x1, p.x1);
            all.y1 = std::max(all.y1, p.y1);
        }
        pending_.assign(1, all);
        return;
    }
    pending_.push_back(r);
}

void MiniMap::InvalidateAll() {
    const MapGrid& map = world_->Map();
    Invalidate({0, 0, int32_t(map.GetWidth()), int32_t(map.GetHeight())});
}

uint16_t MiniMap::TileColour(uint32_t x, uint32_t y) const {
    bool road = false, track = false;
    return ColourOf(x, y, road, track);
}

// Layers are tried from the ground up and the last to apply wins: terrain, building or sprite
// cell, route, then the objects on the tile. The road and track flags are handed back because
// Paint needs them for its marks.
uint16_t MiniMap::ColourOf(uint32_t x, uint32_t y, bool& road, bool& track) const {
    World& world = *world_;
    WorldMap& map = world.Map();
    // Terrain is read at even coordinates, so a block of two by two tiles shares one type: tile
    // (5, 7) reads (4, 6).
    uint16_t c = RowPixel(kTerrainRow + map.GetTerrainType(x & ~1u, y & ~1u));
    MapObject* building = BuildingFromId(world, map.GetBuildingAt(x, y));
    // A building id in the cell itself takes precedence over the one found by GetBuildingAt, even
    // if that id leads to no building.
    if (const uint32_t id = map.GetCellBuilding(x, y))
        building = BuildingFromId(world, id);
    if (!building) {
        if (map.GetCellKind(x, y) == kSpriteCellKind)
            c = RowPixel(kSpriteCellRow);
    } else {
        bool ownerRule = true;
        switch (building->GetSubtype()) {
        case 1:
            c = RowPixel(kFactoryRow);
            ownerRule = false;
            break;
        case LivingBuilding::kSubtype: {
            const auto* house = dynamic_cast<const LivingBuilding*>(building);
            // Up to level 5 a house shows the house colour whoever owns it. Above that the terrain
            // colour stays unless the owner's replaces it below.
            if (house && house->GetLevel() <= 5) {
                c = RowPixel(kHouseRow);
                ownerRule = false;
            }
            break;
        }
        case 4:
            c = RowPixel(kSpecialBuildingRow);
            break;
        case 5:
            c = RowPixel(kMountainRow);
            ownerRule = false;
            break;
        default:
            c = RowPixel(kOtherBuildingRow);
            break;
        }
        if (ownerRule && OwnerShown(world, building->GetOwner()))
            c = OwnerPixel(world, building->GetOwner());
    }
    track = map.HasTrack(x, y);
    road = map.HasRoad(x, y);
    // Looked up only for a route that shows its owner.
    const auto commonEdge = [&map, x, y](int32_t& common) {
        const WorldCell* cell = map.FindCell(x, y);
        return cell && GetCommonEdgeHeight(map.Rows(), *cell, common);
    };
    // Stays -1 unless the edge lookup fills it. The lookup must stand before OwnerShown in the
    // conditions below, which reads the value it leaves.
    int32_t common = -1;
    // Track is tested before road, so a crossing takes the track's colour.
    if (track) {
        c = RowPixel(kTrackRow);
        if (map.GetRouteSubKind(x, y) == 1 && commonEdge(common) && OwnerShown(world, common))
            c = OwnerPixel(world, common);
    } else if (road) {
        // With a route byte of 0 the colour found so far shows through, unless a shown owner
        // replaces it; other roads take the house row.
        if (map.GetRouteByte(x, y) == 0) {
            if (commonEdge(common) && OwnerShown(world, common))
                c = OwnerPixel(world, common);
        } else {
            c = RowPixel(kHouseRow);
        }
    }
    // Layer 2 comes last, so its owner's colour wins where both layers hold an object of a shown
    // owner.
    for (uint32_t id : {map.GetLayer1Object(x, y), map.GetLayer2Object(x, y)}) {
        const MapObject* object = id ? MapObjectFromId(world, id) : nullptr;
        if (object && OwnerShown(world, object->GetOwner()))
            c = OwnerPixel(world, object->GetOwner());
    }
    return c;
}

// Tile number n of the range owns pixels[first[n]] up to, not including, pixels[first[n + 1]]; the
// closing entry gives the last tile its end. With 3 tiles on a side of 8 the scale is 2.67, and
// the tiles get pixels 0-2, 2-4 and 5-7: pixel 2 belongs to two of them. Below a scale of 1 each
// tile still gets one pixel, shared with others.
void MiniMap::ScaledSpans::Measure(int32_t from, int32_t to, float scale, int32_t side) {
    first.clear();
    pixels.clear();
    for (int32_t tile = from; tile < to; ++tile) {
        first.push_back(uint32_t(pixels.size()));
        // The limit to side - 1 keeps float rounding at the last tile from giving an index past
        // the picture's edge.
        for (float i = 0.0f; i < scale; i += 1.0f)
            pixels.push_back(std::min(int32_t(float(tile) * scale + i), side - 1));
    }
    first.push_back(uint32_t(pixels.size()));
}

void MiniMap::Paint(const MiniMapRect& rect) {
    const MapGrid& map = world_->Map();
    const int32_t w = int32_t(map.GetWidth()), h = int32_t(map.GetHeight());
    if (w <= 0 || h <= 0)
        return;
    // A repaint counts as partial only if it is smaller than the map in both directions. On a 100
    // by 100 map, 10 by 10 tiles are partial, but a strip of 100 by 10 is not and keeps the marks.
    const bool partial = rect.x1 - rect.x0 < w && rect.y1 - rect.y0 < h;
    struct Target {
        std::vector<uint16_t>& image;
        std::vector<uint8_t>& marks;
        int32_t side;
        PaintSpans& spans;
    };
    Target targets[2] = {{small_, smallMarks_, kSmallSide, smallSpans_},
                         {large_, largeMarks_, kLargeSide, largeSpans_}};
    // Each tile covers the pixels a scale of its image gives, the same for
    // every tile of a row and of a column: measured once for the rectangle.
    for (Target& t : targets) {
        t.spans.rows.Measure(rect.y0, rect.y1, float(t.side) / float(h), t.side);
        t.spans.columns.Measure(rect.x0, rect.x1, float(t.side) / float(w), t.side);
    }
    for (int32_t y = rect.y0; y < rect.y1; ++y)
        for (int32_t x = rect.x0; x < rect.x1; ++x) {
            bool road = false, track = false;
            const uint16_t c = ColourOf(uint32_t(x), uint32_t(y), road, track);
            // A tile that does not keep the marks (in a repaint, any but a
            // crossing of road and track) paints all its pixels; one that
            // keeps them only those no route has marked.
            const bool overwrite = partial && !(road && track);
            const uint8_t mark = road || track ? 1 : 0;
            for (Target& t : targets) {
                const ScaledSpans& rows = t.spans.rows;
                const ScaledSpans& columns = t.spans.columns;
                const size_t row = size_t(y - rect.y0), column = size_t(x - rect.x0);
                const uint32_t firstColumn = columns.first[column], endColumn = columns.first[column + 1];
                for (uint32_t r = rows.first[row]; r < rows.first[row + 1]; ++r) {
                    const size_t base = size_t(rows.pixels[r]) * size_t(t.side);
                    for (uint32_t k = firstColumn; k < endColumn; ++k) {
                        const size_t at = base + size_t(columns.pixels[k]);
                        // In a whole paint this stops a plain tile that comes later from wiping a
                        // thin road off a shared pixel. In a partial one the plain tile overwrites
                        // and clears the mark, so a removed road can disappear.
                        if (overwrite || t.marks[at] == 0) {
                            t.image[at] = c;
                            t.marks[at] = mark;
                        }
                    }
                }
            }
        }
}

// Does nothing while the queue is empty. The colour check comes first because it may fill the
// queue itself, and the textures are sent once after all rectangles are painted.
void MiniMap::Update() {
    if (paletteGeneration_ != ThePalette().generation) {
        paletteGeneration_ = ThePalette().generation;
        ClearUpdates();
        InvalidateAll();
    }
    if (pending_.empty())
        return;
    for (const MiniMapRect& rect : pending_)
        Paint(rect);
    pending_.clear();
    imagesMissing_ = false;
    SendToTextures();
}

// The whole map is queued before Reset, which then finds it there and does not queue it twice. If
// the pictures already exist, Reset only clears the marks and the painting waits for the next
// Update.
void MiniMap::PrepareForGame() {
    ClearUpdates();
    InvalidateAll();
    Reset();
}

void MiniMap::Reset() {
    if (imagesMissing_) {
        const MapGrid& map = world_->Map();
        const MiniMapRect whole{0, 0, int32_t(map.GetWidth()), int32_t(map.GetHeight())};
        const bool queued = std::any_of(pending_.begin(), pending_.end(), [&whole](const MiniMapRect& r) {
            return r.x0 == whole.x0 && r.y0 == whole.y0 && r.x1 == whole.x1 && r.y1 == whole.y1;
        });
        if (!queued)
            InvalidateAll();
        Update();
        // Update returns before it clears this flag when nothing is queued, as on a map without
        // tiles.
        imagesMissing_ = false;
    }
    // The marks go only after the painting above, which relies on them to keep routes visible.
    std::fill(smallMarks_.begin(), smallMarks_.end(), 0);
    std::fill(largeMarks_.begin(), largeMarks_.end(), 0);
}

// The texture is made at the first request and again whenever its handle is no longer valid. The
// handle refers to the member, so SendToTextures already sees the new texture and fills it from
// the picture in memory.
TextureHandle MiniMap::Texture(bool smallImage) {
    TextureHandle& handle = smallImage ? smallTexture_ : largeTexture_;
    if (!Engine::State().started)
        return 0;
    if (!Engine::IsValidTexture(handle)) {
        const int32_t side = smallImage ? kSmallSide : kLargeSide;
        handle = Engine::CreateTexture(side, side, kFormat565, 0, nullptr, 0, nullptr, nullptr);
        if (handle)
            SendToTextures();
    }
    return handle;
}

void MiniMap::SendToTextures() {
    if (!Engine::State().started)
        return;
    for (int k = 0; k < 2; ++k) {
        const bool isSmall = k == 0;
        const TextureHandle handle = isSmall ? smallTexture_ : largeTexture_;
        if (!Engine::IsValidTexture(handle))
            continue;
        Engine::TextureLockInfo lock;
        if (!Engine::LockTexture(handle, &lock) || !lock.pixels)
            continue;
        const std::vector<uint16_t>& image = Image(isSmall);
        const int32_t side = isSmall ? kSmallSide : kLargeSide;
        // The smaller of the two sizes bounds the copy, so a locked texture of another size is
        // neither overrun nor read past the picture.
        const int32_t rows = std::min(side, lock.height), columns = std::min(side, lock.width);
        for (int32_t y = 0; y < rows; ++y)
            for (int32_t x = 0; x < columns; ++x) {
                // Pixels go through 32-bit colour because the locked texture's own format decides
                // how they are written, and it need not be 565.
                const uint32_t argb =
                    Engine::FromNativeColour(image[size_t(y) * size_t(side) + size_t(x)], kFormat565);
                Engine::WritePixel(lock, lock.format, argb, x, y);
            }
        Engine::UnlockTexture(handle);
    }
}

// The pictures stay in memory, so textures made later are filled without repainting. While the
// engine is not started the handles are left as they are.
void MiniMap::ReleaseTextures() {
    if (!Engine::State().started)
        return;
    for (TextureHandle handle : {smallTexture_, largeTexture_})
        if (Engine::IsValidTexture(handle))
            Engine::DeleteTexture(handle);
    smallTexture_ = largeTexture_ = 0;
}

// Writes the small picture, then the large one, each pixel as two bytes, low byte first, whatever
// the machine's byte order. The marks are not written, and a failure is reported only after both
// transfers.
bool MiniMap::Save() {
    for (int k = 0; k < 2; ++k) {
        const std::vector<uint16_t>& image = Image(k == 0);
        std::vector<uint8_t> bytes(image.size() * 2);
        for (size_t i = 0; i < image.size(); ++i)
            plat::StoreLE16(bytes.data() + 2 * i, image[i]);
        TransferSized(bytes.data(), uint32_t(bytes.size()));
    }
    return !StreamFailed();
}

// The world is set at every call, since the constructor takes none and the map is read through it.
MiniMap& MiniMapOf(World& world) {
    MiniMap& miniMap = world.Attached<MiniMap>();
    miniMap.SetWorld(world);
    return miniMap;
}

// Undoes the diamond: v + u runs along the map's x axis and v - u along its y axis, each from 0 to
// h. In a control of 200 by 100 at the origin, point (150, 50) gives u = 25 and v = 50, thus 75
// and 25 of 100; with the whole picture as source and a 100 by 100 map that is tile (75, 25).
// Points outside the diamond are not clamped and can give tiles off the map; on false the outputs
// are untouched.
bool MiniMapPointToTile(const EngineRect& control, const EngineRect& source, int32_t side, int32_t mapWidth,
                        int32_t mapHeight, int32_t mx, int32_t my, int32_t& tileX, int32_t& tileY) {
    const int64_t h = int64_t(control.bottom) - control.top;
    if (h == 0 || side <= 0)
        return false;
    const int64_t u = (int64_t(mx) - (int64_t(control.left) + control.right) / 2) / 2;
    const int64_t v = int64_t(my) - control.top;
    const int64_t ix = (int64_t(source.right) - source.left) * (v + u) / h + source.left;
    const int64_t iy = (int64_t(source.bottom) - source.top) * (v - u) / h + source.top;
    tileX = int32_t(double(ix) * mapWidth / side);
    tileY = int32_t(double(iy) * mapHeight / side);
    return true;
}

// The way back for a whole-map view: tile (75, 25) of 100 by 100 in a 200 by 100 control gives u =
// 25, v = 50 and the point (150, 50). Only the control's height sets the scale, so the diamond is
// twice as wide as high. A map without size gives the top corner.
void MiniMapTileToPoint(const EngineRect& control, int32_t mapWidth, int32_t mapHeight, int32_t cellX,
                        int32_t cellY, int32_t& px, int32_t& py) {
    const int64_t h = int64_t(control.bottom) - control.top;
    // Fractions of the map along each axis, then the diamond's halves.
    const double fx = mapWidth > 0 ? double(cellX) / mapWidth : 0.0;
    const double fy = mapHeight > 0 ? double(cellY) / mapHeight : 0.0;
    const double u = (fx - fy) * double(h) / 2.0, v = (fx + fy) * double(h) / 2.0;
    px = int32_t((int64_t(control.left) + control.right) / 2 + int64_t(2.0 * u));
    py = int32_t(control.top + int64_t(v));
}

// Takes the upright box around the four view corners and cuts each of its sides to the diamond.
// Sides that fall outside or shrink to nothing are left out, so the result holds from none to four
// lines.
std::vector<MiniMapLine> MiniMapViewOutline(const EngineRect& control, int32_t mapWidth, int32_t mapHeight,
                                            const int32_t cellX[4], const int32_t cellY[4]) {
    std::vector<MiniMapLine> lines;
    int32_t left = INT32_MAX, right = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;
    for (int i = 0; i < 4; ++i) {
        int32_t px = 0, py = 0;
        MiniMapTileToPoint(control, mapWidth, mapHeight, cellX[i], cellY[i], px, py);
        left = std::min(left, px);
        right = std::max(right, px);
        top = std::min(top, py);
        bottom = std::max(bottom, py);
    }
    const int32_t centre = (control.left + control.right) / 2, middle = (control.top + control.bottom) / 2;
    // A horizontal edge at y spans the diamond from left + 2e to right - 2e.
    const auto horizontal = [&](int32_t y) {
        // In a 200 by 100 control at the origin, y = 25 lies 25 from the middle, so the edge can
        // run from x = 50 to 150.
        const int32_t e = std::abs(y - middle);
        const int32_t x1 = std::max(left, control.left + 2 * e), x2 = std::min(right, control.right - 2 * e);
        if (x1 < x2 && y >= control.top && y <= control.bottom)
            lines.push_back({x1, y, x2, y});
    };
    // A vertical edge at x spans it from top + d / 2 to bottom - d / 2.
    const auto vertical = [&](int32_t x) {
        const int32_t d = std::abs(x - centre);
        const int32_t y1 = std::max(top, control.top + d / 2), y2 = std::min(bottom, control.bottom - d / 2);
        if (y1 < y2)
            lines.push_back({x, y1, x, y2});
    };
    if (left >= control.left)
        vertical(left);
    if (right <= control.right)
        vertical(right);
    if (top >= control.top)
        horizontal(top);
    // Needs no test here, because horizontal itself rejects a y outside the control.
    horizontal(bottom);
    return lines;
}
