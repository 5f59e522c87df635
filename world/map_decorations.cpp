// Decorations on the tile map, the change logs that record their removal
// and the marked rectangle of a building under construction.
#include "world/map_decorations.h"

#include "world/world.h"
#include "world/world_services.h"

#include <algorithm>

using namespace decoration_bits;

namespace {

// The queue belongs to the current world, so posting and taking must run while the same world is
// current.
std::vector<DecorationRecord>& PostedDecorations() {
    return CurrentWorld().postedDecorations;
}

constexpr uint32_t kMaxDecorationNumber = 127;
// frame + 1 must fit the seven bits it is read back from.
constexpr uint32_t kMaxDecorationFrame = 126;
// The size and the offsets back to the origin are read through three-bit masks, which hold at most
// 7.
constexpr uint32_t kMaxDecorationSize = 7;

} // namespace

std::vector<DecorationRecord> TakePostedDecorations() {
    std::vector<DecorationRecord> out;
    // The swap leaves the world's queue empty, so each record is handed out once.
    out.swap(PostedDecorations());
    return out;
}

uint32_t MapDecorations::GetDecorationNumber(uint32_t x, uint32_t y) const {
    const WorldCell* cell = Grid().FindCell(x, y);
    return cell ? (cell->word1 >> 17) & 127 : 0;
}

bool MapDecorations::IsCellMarked(uint32_t x, uint32_t y) const {
    const WorldCell* cell = Grid().FindCell(x, y);
    return cell && (cell->word1 & decoration_bits::kMarkBit);
}

// Checks the whole square before the first write, so a refusal leaves the map as it was.
bool MapDecorations::PlaceDecoration(uint32_t x, uint32_t y, uint32_t number, uint32_t frame) {
    if (number > kMaxDecorationNumber || frame > kMaxDecorationFrame)
        return false;
    // Without a size service every graphic covers one tile, and an answer of 0 counts as 1 too.
    uint32_t n = Services().decorationSize ? Services().decorationSize(number, frame) : 1;
    if (n == 0)
        n = 1;
    if (n > kMaxDecorationSize || !Grid().RectInMap(x, y, n, n))
        return false;
    for (uint32_t ty = y; ty < y + n; ++ty) {
        for (uint32_t tx = x; tx < x + n; ++tx) {
            const WorldCell& cell = *Grid().CellAt(tx, ty);
            uint32_t kind = cell.Kind();
            if (kind == kCellFootprint || kind == kCellRoute || kind == kCellDecoration ||
                kind >= kCellKindCount)
                return false;
            if (GetSlotObject(cell, 0) != 0 || GetSlotObject(cell, 1) != 0)
                return false;
        }
    }
    // The frame is stored plus one in the low bits, the number from bit 8 up. Number 5, frame 2
    // gives 5 * 256 + 3 = 1283; reading back takes the low seven bits, 3, less one.
    uint32_t graphic = (number << 8) + frame + 1;
    for (uint32_t dy = 0; dy < n; ++dy) {
        for (uint32_t dx = 0; dx < n; ++dx) {
            WorldCell& cell = *Grid().CellAt(x + dx, y + dy);
            ChangeKind(cell, kCellDecoration);
            uint32_t bits = (graphic << kGraphicShift);
            // The column field has two uses: the origin keeps the size n there, every other cell
            // its distance from the origin. The origin bit tells which one applies.
            if (dx == 0 && dy == 0)
                bits |= kOriginBit | (n << kColumnShift);
            else
                bits |= (dx << kColumnShift) | (dy << kRowShift);
            // Only the low nine bits outlive the placement; everything above them is written anew.
            cell.word1 = (cell.word1 & 0x1FF) | bits;
        }
    }
    MapGrid::InvalidateMiniMap(int32_t(x), int32_t(y), int32_t(x + n), int32_t(y + n));
    return true;
}

bool MapDecorations::IsDecorationFree(uint32_t x, uint32_t y) const {
    const WorldCell* cell = Grid().FindCell(x, y);
    if (!cell)
        return false;
    uint32_t kind = cell->Kind();
    if (kind == kCellFootprint || kind == kCellRoute || kind == kCellDecoration)
        return false;
    return ((cell->word0 >> 25) & 15) == 0;
}

// Answers null off the map and the cell itself when it is no decoration, so callers check the
// kind. From (12, 21) with offsets 2 and 1, x and y become (10, 20).
WorldCell* MapDecorations::FindDecorationOrigin(uint32_t& x, uint32_t& y) {
    WorldCell* cell = Grid().FindCell(x, y);
    // An origin must return here, since its column field holds the size and would be subtracted as
    // an offset.
    if (!cell || cell->Kind() != kCellDecoration || (cell->word1 & kOriginBit))
        return cell;
    x -= (cell->word1 >> kColumnShift) & 7;
    y -= (cell->word1 >> kRowShift) & 7;
    return Grid().FindCell(x, y);
}

void MapDecorations::RemoveDecorationAt(uint32_t x, uint32_t y) {
    WorldCell* cell = Grid().FindCell(x, y);
    if (!cell || cell->Kind() != kCellDecoration)
        return;
    // Copies, because the search moves them and the damaged case still needs the tile asked for.
    uint32_t ox = x, oy = y;
    WorldCell* origin = FindDecorationOrigin(ox, oy);
    if (!origin || origin->Kind() != kCellDecoration || !(origin->word1 & kOriginBit)) {
        // A damaged square: clear the one cell, there is nothing to record.
        ChangeKind(*cell, kCellPlain);
        MapGrid::InvalidateMiniMap(int32_t(x), int32_t(y), int32_t(x + 1), int32_t(y + 1));
        return;
    }
    // Size and graphic are taken from the origin before the loop below changes its kind.
    uint32_t word = origin->word1;
    uint32_t n = std::max(1u, (word >> kColumnShift) & 7);
    DecorationRecord record{ox, oy, (word >> 17) & 127, ((word >> kGraphicShift) & 127) - 1};
    for (auto& log : changeLogs_)
        log->records_.push_back(record);
    const uint32_t width = Grid().GetWidth(), height = Grid().GetHeight();
    // Clipped to the map, and cells of the square that hold something else by now stay untouched.
    for (uint32_t ty = oy; ty < oy + n && ty < height; ++ty)
        for (uint32_t tx = ox; tx < ox + n && tx < width; ++tx)
            if (Grid().CellAt(tx, ty)->Kind() == kCellDecoration)
                ChangeKind(*Grid().CellAt(tx, ty), kCellPlain);
    MapGrid::InvalidateMiniMap(int32_t(ox), int32_t(oy), int32_t(ox + n), int32_t(oy + n));
}

MapChangeLog* MapDecorations::CreateMapChangeLog() {
    // The map owns the log; held by unique_ptr, it keeps its address when the vector grows.
    changeLogs_.push_back(std::make_unique<MapChangeLog>());
    return changeLogs_.back().get();
}

void MapDecorations::DeleteMapChangeLog(MapChangeLog* log) {
    World& world = CurrentWorld();
    // Only pointers are compared, so a log that is not in the list is ignored without being read.
    auto it =
        std::find_if(changeLogs_.begin(), changeLogs_.end(), [&](const auto& p) { return p.get() == log; });
    if (it == changeLogs_.end())
        return;
    for (const DecorationRecord& r : log->records_) {
        if (world.services.postPlaceDecoration)
            world.services.postPlaceDecoration(r.x, r.y, r.number, r.frame);
        else
            PostedDecorations().push_back(r);
    }
    // Last, because this destroys the log whose records the loop walks.
    changeLogs_.erase(it);
}

void MapDecorations::SetMarkedRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!marked_.set) {
        marked_ = {};
        marked_.set = true;
    }
    auto mark = [&](int32_t l, int32_t t, int32_t r, int32_t b, bool on) {
        // Right and bottom are exclusive. The 64-bit comparison keeps a negative edge negative
        // against the unsigned map size: -2 to 3 covers columns 0 to 2.
        int32_t x0 = std::max(l, 0), y0 = std::max(t, 0);
        int32_t x1 = std::min<int64_t>(r, Grid().GetWidth()), y1 = std::min<int64_t>(b, Grid().GetHeight());
        for (int32_t y = y0; y < y1; ++y) {
            for (int32_t x = x0; x < x1; ++x) {
                WorldCell& cell = *Grid().CellAt(uint32_t(x), uint32_t(y));
                if (cell.Kind() != kCellDecoration)
                    continue;
                cell.word1 = on ? cell.word1 | kMarkBit : cell.word1 & ~kMarkBit;
            }
        }
    };
    // The old rectangle is cleared before the new one is marked, or their overlap would lose its
    // marks. An unchanged rectangle is still marked again, which reaches decorations placed in it
    // since.
    if (left != marked_.left || top != marked_.top || right != marked_.right || bottom != marked_.bottom)
        mark(marked_.left, marked_.top, marked_.right, marked_.bottom, false);
    mark(left, top, right, bottom, true);
    marked_.left = left;
    marked_.top = top;
    marked_.right = right;
    marked_.bottom = bottom;
}
