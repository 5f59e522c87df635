// The tile map's change marks: the network marks and noted tiles, and the
// blocks whose buildings changed.
#include "world/map_change_marks.h"

#include "world/world_services.h"

#include <algorithm>

// Records map changes in two ways: a log of tile indexes for each route graph, and a byte for each
// block of tiles holding one bit per kind of reader. The noting methods turn a cell into its map
// index, then append it to the logs or set bits in its block; the queries test those bits over a
// rectangle. Flags and logs are separate state, so noting a tile raises no flag. Each log and the
// block grid also have a state meaning that everything changed, in which further notes are
// skipped.
void MapChangeMarks::MarkTrackNetworkChanged() {
    networkTiles_[1].whole = true;
    MarkTrackNetworkChangedAtNotedTiles();
}

// Leaves the log as it is, so the changed tiles must be noted separately. The signal blocks are
// told on each call, even when the flag was already set.
void MapChangeMarks::MarkTrackNetworkChangedAtNotedTiles() {
    flags_[1] = 1;
    if (Services().markSignalBlocksDirty)
        Services().markSignalBlocksDirty();
}

namespace {
// A full log drops its repeats; past this many distinct tiles a rebuild
// over the whole map is as quick.
constexpr size_t kMaxNotedTiles = 1u << 17;
// Half the limit, so a log that survives sorting has room for over 65536 more entries before the
// next sort. Without this margin, a log nearly full of distinct tiles would be sorted again after
// a few notes.
constexpr size_t kMaxDistinctNotedTiles = kMaxNotedTiles / 2;

void NoteNetworkIndex(MapChangeMarks::NetworkTiles& log, uint32_t index) {
    if (log.whole)
        return;
    if (log.tiles.size() >= kMaxNotedTiles) {
        // A graph left alone for long sees the same tiles noted over and
        // over (a station's, a town's roads): they are read once.
        std::sort(log.tiles.begin(), log.tiles.end());
        log.tiles.erase(std::unique(log.tiles.begin(), log.tiles.end()), log.tiles.end());
        ++log.sorts;
        if (log.tiles.size() >= kMaxDistinctNotedTiles) {
            // From here on notes return at once, until the log is forgotten and replaced by an
            // empty one.
            log.whole = true;
            log.tiles.clear();
            log.tiles.shrink_to_fit();
            return;
        }
    }
    // Only an immediate repeat is caught here: 7, 7, 9, 7 is stored as 7, 9, 7.
    if (log.tiles.empty() || log.tiles.back() != index)
        log.tiles.push_back(index);
}
} // namespace

void MapChangeMarks::NoteNetworkCell(const WorldCell& cell) {
    const int64_t cellIndex = Grid().IndexOfCell(cell);
    if (cellIndex < 0)
        return;
    for (NetworkTiles& log : networkTiles_)
        NoteNetworkIndex(log, uint32_t(cellIndex));
}

void MapChangeMarks::NoteRoadNetworkCell(const WorldCell& cell) {
    const int64_t cellIndex = Grid().IndexOfCell(cell);
    if (cellIndex >= 0)
        NoteNetworkIndex(networkTiles_[0], uint32_t(cellIndex));
}

void MapChangeMarks::NoteNetworkCellAround(const WorldCell& cell) {
    const int64_t cellIndex = Grid().IndexOfCell(cell);
    if (cellIndex < 0)
        return;
    const int64_t x = cellIndex % int64_t(Grid().GetWidth()), y = cellIndex / int64_t(Grid().GetWidth());
    // Three one-row rectangles form a cross without the diagonals. The coordinates are signed, so
    // on the top row y - 1 is -1 and is clipped instead of wrapping.
    NoteNetworkRect(x, y - 1, x, y - 1);
    NoteNetworkRect(x - 1, y, x + 1, y);
    NoteNetworkRect(x, y + 1, x, y + 1);
}

void MapChangeMarks::NoteNetworkRect(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    Grid().ClampToMap(x0, y0, x1, y1);
    for (int64_t y = y0; y <= y1; ++y)
        for (int64_t x = x0; x <= x1; ++x)
            for (NetworkTiles& log : networkTiles_)
                NoteNetworkIndex(log, uint32_t(y * int64_t(Grid().GetWidth()) + x));
}

namespace {
constexpr uint32_t kFootprintBlockShift = 4;
uint32_t FootprintBlocksAcross(uint32_t tiles) {
    // Rounds up so that a partial block at the edge gets its own byte: 100 tiles give 7 blocks,
    // the last covering 4 tiles.
    return (tiles + (1u << kFootprintBlockShift) - 1) >> kFootprintBlockShift;
}
} // namespace

namespace {
constexpr uint8_t kFootprintBit = 1, kStationCellBit = 2;
} // namespace

void MapChangeMarks::NoteBlockCell(const WorldCell& cell, uint8_t bits) {
    const int64_t cellIndex = Grid().IndexOfCell(cell);
    if (footprintBlocks_.empty() || cellIndex < 0)
        return;
    const size_t index = size_t(cellIndex);
    const uint32_t width = Grid().GetWidth();
    const uint32_t x = uint32_t(index % width), y = uint32_t(index / width);
    // On a map 100 tiles wide, tile (35, 20) lies in block column 2, row 1, so its byte is 1 * 7 +
    // 2 = 9.
    footprintBlocks_[size_t(y >> kFootprintBlockShift) * FootprintBlocksAcross(width) +
                     (x >> kFootprintBlockShift)] |= bits;
}

void MapChangeMarks::NoteFootprintCell(const WorldCell& cell) {
    NoteBlockCell(cell, kFootprintBit | kStationCellBit);
}

void MapChangeMarks::NoteStationCell(const WorldCell& cell) {
    NoteBlockCell(cell, kStationCellBit);
}

bool MapChangeMarks::BlocksChangedIn(uint8_t bit, int64_t x0, int64_t y0, int64_t x1, int64_t y1) const {
    if (footprintBlocks_.empty())
        return true;
    Grid().ClampToMap(x0, y0, x1, y1);
    if (x0 > x1 || y0 > y1)
        return false;
    const uint32_t across = FootprintBlocksAcross(Grid().GetWidth());
    // The answer is as coarse as the blocks: asking for x 10 to 20 reads columns 0 and 1, so a
    // change at x 31 in the same block row also gives true.
    for (uint32_t by = uint32_t(y0) >> kFootprintBlockShift; by <= uint32_t(y1) >> kFootprintBlockShift; ++by)
        for (uint32_t bx = uint32_t(x0) >> kFootprintBlockShift; bx <= uint32_t(x1) >> kFootprintBlockShift;
             ++bx)
            if (footprintBlocks_[size_t(by) * across + bx] & bit)
                return true;
    return false;
}

void MapChangeMarks::ClearBlockChanges(uint8_t bit) {
    // Until the first clearing every block counts as changed for both.
    if (footprintBlocks_.empty()) {
        // The first clearing creates the grid with the other reader's bit still set: clearing bit
        // 1 fills it with 2, so that reader still sees every block as changed.
        footprintBlocks_.assign(size_t(FootprintBlocksAcross(Grid().GetWidth())) *
                                    FootprintBlocksAcross(Grid().GetHeight()),
                                uint8_t((kFootprintBit | kStationCellBit) & ~bit));
        return;
    }
    // Clears the bit over the whole map, so a reader must finish all its queries first.
    for (uint8_t& block : footprintBlocks_)
        block &= uint8_t(~bit);
}

bool MapChangeMarks::FootprintChangedIn(int64_t x0, int64_t y0, int64_t x1, int64_t y1) const {
    return BlocksChangedIn(kFootprintBit, x0, y0, x1, y1);
}

void MapChangeMarks::ClearFootprintChanges() {
    ClearBlockChanges(kFootprintBit);
}

bool MapChangeMarks::StationCellsChangedIn(int64_t x0, int64_t y0, int64_t x1, int64_t y1) const {
    return BlocksChangedIn(kStationCellBit, x0, y0, x1, y1);
}

void MapChangeMarks::ClearStationCellChanges() {
    ClearBlockChanges(kStationCellBit);
}
