/*
 * Places multi-tile track pieces on the map, answers which ways lead through their tiles, and
 * takes them off again. Shape, directions and path come from a table drawn for rotation 0, so a
 * query turns its cell back into the table and turns the resulting direction mask forward. Placing
 * first captures the track under the piece, then claims the tiles and numbers the path; removal
 * lays the captured track again. The low byte of the state counts open construction steps, and
 * until it is 0 a switch answers with the captured track. The save code and the lookup by origin,
 * rotation and type work on the same fields.
 */
#include "transport/special_track.h"

#include "data/generated/route_tables.h"
#include "files/chunk_stream.h"
#include "files/chunk_transfer.h"
#include "files/record_layout.h"
#include "transport/route_construction.h"
#include "transport/signals.h"
#include "transport/transport_log.h"
#include "world/directions.h"
#include "world/object_manager.h"
#include "world/world.h"
#include "world/world_map.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <tuple>

namespace {

constexpr uint32_t kTagPiece = ChunkTag("spt1");
constexpr uint32_t kTagEntries = ChunkTag("spt2");
constexpr uint32_t kTagCaptured = ChunkTag("spt3");
constexpr uint32_t kTags[] = {kTagPiece, kTagEntries, kTagCaptured};

// Captured word layout.
constexpr uint32_t kRouteTypeShift = 4;
// Bits 0-3 hold the directions, 4-8 the route type and 9-24 one 4-bit value per direction, which
// leaves 25 and 26 for the signal. The words go into saved games as they are, so moving a field
// would misread older saves.
constexpr uint32_t kValueShift = 9;
constexpr uint32_t kSignalBit = 1u << 25;
// Says only that the signal's kind was not 0; the full kind stands beside the word in
// capturedKind_.
constexpr uint32_t kSignalKindBit = 1u << 26;

// Reads a table cell as a whole number, -1 outside.
int32_t TableInt(const ValueTable& table, int32_t column, int32_t row) {
    // Tested before the casts, which would turn -1 into column 4294967295.
    if (column < 0 || row < 0)
        return -1;
    return table.IntCell(uint32_t(column), uint32_t(row));
}

// The (column, row) of the table that a local cell of a turned piece reads.
void TurnedCell(int32_t lx, int32_t ly, int32_t w, int32_t h, int32_t rotation, int32_t& column,
                int32_t& row) {
    // Here w and h are the extents before the turn. For a table 3 wide and 2 high at rotation 1
    // the piece is 2 wide and 3 high: its cell (1, 0) reads row 2 - 1 - 1 = 0, column 0, and its
    // cell (0, 2) reads row 1, column 2. The mask makes a rotation of 4 count as 0, which
    // TableToLocal relies on.
    switch (rotation & 3) {
    case 0:
        row = ly;
        column = lx;
        break;
    case 1:
        row = h - lx - 1;
        column = ly;
        break;
    case 2:
        row = h - ly - 1;
        column = w - lx - 1;
        break;
    default:
        row = lx;
        column = w - ly - 1;
        break;
    }
}

int32_t TurnedTableValue(const ValueTable& table, int32_t lx, int32_t ly, int32_t rotation) {
    int32_t column = 0, row = 0;
    TurnedCell(lx, ly, int32_t(table.ColumnCount()), int32_t(table.RowCount()), rotation, column, row);
    return TableInt(table, column, row);
}

// Moves each side's bit on by the rotation and wraps after side 3: mask 3 (sides 0 and 1) at
// rotation 3 becomes 9 (sides 3 and 0).
uint32_t TurnSpecialMask(uint32_t mask, uint32_t rotation) {
    uint32_t out = 0;
    for (uint32_t i = 0; i < 4; ++i)
        if (mask & (1u << i))
            out |= 1u << ((i + rotation) % 4);
    return out;
}

} // namespace

// Answers -1 for an unknown type. PlacePiece claims a tile of code 2 in any case, one of code 1
// only when no building stands there; other codes belong to no part of the piece.
int32_t SpecialTrackAreaCode(int32_t lx, int32_t ly, int32_t type, int32_t rotation) {
    const SpecialTracksRow* row = SpecialTracksTable::Find(type);
    return row ? TurnedTableValue(row->AreaDescription, lx, ly, rotation) : -1;
}

// The missing value -1 has to be caught before masking, because -1 & 15 is 15 and would read as
// open on four sides.
uint32_t SpecialTrackDirections(int32_t lx, int32_t ly, int32_t type, int32_t rotation) {
    const SpecialTracksRow* row = SpecialTracksTable::Find(type);
    const int32_t mask = row ? TurnedTableValue(row->Directions, lx, ly, rotation) : -1;
    return mask < 0 ? 0 : TurnSpecialMask(uint32_t(mask) & 15, uint32_t(rotation) & 3);
}

// Fills `ways` with pairs of joined sides and returns how many there are. The table packs up to
// four masks into one number, four bits each: 165 (0xA5) gives 5 (sides 0 and 2) and 10 (sides 1
// and 3). A result of 0 tells ExitsFrom to work the ways out by other rules.
uint32_t SpecialTrackWays(int32_t lx, int32_t ly, int32_t type, int32_t rotation, uint32_t (&ways)[4]) {
    const SpecialTracksRow* row = SpecialTracksTable::Find(type);
    const int32_t given = row ? TurnedTableValue(row->CrossingDirections, lx, ly, rotation) : -1;
    if (given <= 0)
        return 0;
    const uint32_t turn = uint32_t(rotation) & 3;
    uint32_t count = 0, used = 0;
    for (uint32_t digit = 0; digit < 4; ++digit) {
        const uint32_t mask = (uint32_t(given) >> (4 * digit)) & 15;
        // A way joins exactly two sides; empty digits and other masks are passed over without
        // ending the loop.
        if (std::popcount(mask) != 2)
            continue;
        ways[count++] = TurnSpecialMask(mask, turn);
        // Collected unturned, because it is compared below with the directions as the table holds
        // them; only the masks put into `ways` are turned.
        used |= mask;
    }
    // The cell's directions: one more way when they are two sides no given
    // way joins, else the two sides they hold beyond the given ways (the
    // other line of a crossing).
    const int32_t read = TurnedTableValue(row->Directions, lx, ly, rotation);
    // With the given way 5 and directions 15, the rest is 10 and becomes the second way. With the
    // ways 5 and 3 and directions 6, nothing is left over, yet 6 joins two sides that neither way
    // joins, so it is added whole.
    const uint32_t directions = read < 0 ? 0 : uint32_t(read) & 15;
    uint32_t more = directions & ~used;
    if (std::popcount(directions) == 2 &&
        std::find(ways, ways + count, TurnSpecialMask(directions, turn)) == ways + count)
        more = directions;
    // Four digits may have filled the array already, so the count is tested before one more is
    // written.
    if (std::popcount(more) == 2 && count < 4)
        ways[count++] = TurnSpecialMask(more, turn);
    return count;
}

// Gives the extent after turning and leaves width and height untouched when it answers false. A
// quarter turn swaps the sides: 3 x 2 becomes 2 x 3 at rotations 1 and 3.
bool SpecialTrackFootprint(int32_t type, int32_t rotation, uint32_t& width, uint32_t& height) {
    const SpecialTracksRow* row = SpecialTracksTable::Find(type);
    if (!row || row->AreaDescription.Empty() || rotation < 0 || rotation > 3)
        return false;
    const uint32_t w = row->AreaDescription.ColumnCount(), h = row->AreaDescription.RowCount();
    // The captured grids have a fixed side, and both the path index and the step count are kept in
    // a byte, so a larger table could not be held.
    if (w > kSpecialTrackMaxSide || h > kSpecialTrackMaxSide ||
        row->PathTable.RowCount() > kSpecialTrackMaxPathPoints) {
        TransportWarning("special track %d: a %u x %u footprint with %u path points is beyond the piece's "
                         "limits; refused",
                         type, w, h, row->PathTable.RowCount());
        return false;
    }
    width = rotation % 2 == 0 ? w : h;
    height = rotation % 2 == 0 ? h : w;
    return true;
}

bool SpecialTrack::Local(int32_t x, int32_t y, uint32_t& lx, uint32_t& ly) const {
    // Subtracted in 64 bits, so that far-off coordinates cannot overflow. The test against the
    // fixed side as well as the piece's own extent keeps the result a valid index into captured_.
    const int64_t dx = int64_t(x) - x_, dy = int64_t(y) - y_;
    if (dx < 0 || dy < 0 || dx >= width_ || dy >= height_ || dx >= int64_t(kSpecialTrackMaxSide) ||
        dy >= int64_t(kSpecialTrackMaxSide))
        return false;
    lx = uint32_t(dx);
    ly = uint32_t(dy);
    return true;
}

const SpecialTrack::CellEntry* SpecialTrack::EntryAt(int32_t x, int32_t y) const {
    uint32_t lx = 0, ly = 0;
    if (!Local(x, y, lx, ly))
        return nullptr;
    // Entries are keyed row by row with the turned width: at width 3 the cell (1, 2) has key 7.
    // PlacePiece builds the same key, so the two must change together.
    auto it = entries_.find(ly * uint32_t(width_) + lx);
    return it == entries_.end() ? nullptr : &it->second;
}

// The inverse of the turn that table lookups make; width_ and height_ must already be those of the
// turned piece. For a 3 x 2 table at rotation 1, table cell (0, 0) comes out as local (1, 0),
// which TurnedCell leads back to (0, 0). On false, lx and ly may hold a cell off the piece.
bool SpecialTrack::TableToLocal(int32_t a, int32_t b, int32_t& lx, int32_t& ly) const {
    const SpecialTracksRow* row = SpecialTracksTable::Find(type_);
    if (!row)
        return false;
    const int32_t w = int32_t(row->AreaDescription.ColumnCount()),
                  h = int32_t(row->AreaDescription.RowCount());
    // Turning back is the opposite turn, within the turned piece's extent.
    const bool quarter = (rotation_ & 1) != 0;
    TurnedCell(a, b, quarter ? h : w, quarter ? w : h, 4 - (rotation_ & 3), lx, ly);
    return lx >= 0 && ly >= 0 && lx < width_ && ly < height_;
}

// Has to run before the piece claims its tiles: afterwards they would count as built on and be
// skipped. The signals on the tiles are deleted here, so this is no mere reading.
void SpecialTrack::Capture() {
    WorldMap& map = GetWorld().Map();
    for (uint32_t ly = 0; ly < uint32_t(height_); ++ly) {
        for (uint32_t lx = 0; lx < uint32_t(width_); ++lx) {
            const uint32_t tx = uint32_t(x_) + lx, ty = uint32_t(y_) + ly;
            // A word of 0 has route type 0, which RestoreCaptured takes as no track to lay; tiles
            // skipped below keep it.
            captured_[ly][lx] = 0;
            capturedKind_[ly][lx] = 0;
            if (map.GetBuildingAt(tx, ty) != 0 || map.GetCellKind(tx, ty) == kCellFootprint)
                continue;
            uint32_t word = map.GetTrackDirections(tx, ty) & 15;
            word |= (map.GetRouteTypeAt(1, tx, ty) & 31) << kRouteTypeShift;
            for (uint32_t d = 0; d < 4; ++d) {
                const int32_t value = map.GetTrackOwner(tx, ty, 1u << d, true);
                // Four bits hold -8 to 7 in two's complement: -1 is stored as 15, and
                // RestoreCaptured reads it back as 15 - 16 = -1.
                word |= (uint32_t(value) & 15) << (kValueShift + 4 * d);
            }
            if (const Signal* signal = GetSignal(map.GetRouteSignal(tx, ty))) {
                word |= kSignalBit;
                if (signal->kind != 0)
                    word |= kSignalKindBit;
                // The kind has to be copied now, as the signal is destroyed just below.
                capturedKind_[ly][lx] = signal->kind;
                // The tile stops being a route cell: its signal goes with it.
                DeleteSignal(signal->id);
            }
            captured_[ly][lx] = word;
        }
    }
}

// The checks come first, so a false answer has changed neither the map nor the piece, and the
// caller can simply delete the object.
bool SpecialTrack::PlacePiece(int32_t x, int32_t y, uint8_t rotation, uint8_t type, uint32_t routeType) {
    uint32_t w = 0, h = 0;
    if (!SpecialTrackFootprint(type, rotation, w, h))
        return false;
    MapBuildingCells& map = GetWorld().Map();
    // Negative coordinates are ruled out before the casts. The far corner is the last tile inside
    // the piece, hence the - 1.
    if (x < 0 || y < 0 || !map.Grid().InMap(uint32_t(x), uint32_t(y)) ||
        !map.Grid().InMap(uint32_t(x) + w - 1, uint32_t(y) + h - 1))
        return false;
    SetSubtypeForPlace(kSpecialTrackSubtype);
    x_ = x;
    y_ = y;
    width_ = int32_t(w);
    height_ = int32_t(h);
    type_ = type;
    typeIndex_ = type;
    rotation_ = rotation;
    // The route type sits above bit 8, and the low byte, the count of open steps, starts at 0.
    state_ = routeType << 9;
    switchWord_ = -1;
    // Needs the origin and extent set above, and must come before the PlaceFootprint calls below.
    Capture();

    entries_.clear();
    for (uint32_t ly = 0; ly < h; ++ly) {
        for (uint32_t lx = 0; lx < w; ++lx) {
            const int32_t code = SpecialTrackAreaCode(int32_t(lx), int32_t(ly), type, rotation);
            // A cell of code 1 gets its entry even where another building keeps the tile, so an
            // entry does not prove that the map tile names this piece.
            if (code == 1 || code == 2)
                entries_[ly * w + lx] = CellEntry{};
            const uint32_t tx = uint32_t(x) + lx, ty = uint32_t(y) + ly;
            if (code == 2 || (code == 1 && map.GetBuildingAt(tx, ty) == 0))
                map.PlaceFootprint(tx, ty, id_, 1, 1, 2);
        }
    }
    // The row exists, since SpecialTrackFootprint found it at the top.
    const ValueTable& path = SpecialTracksTable::Find(type)->PathTable;
    for (uint32_t p = 0; p < path.RowCount(); ++p) {
        int32_t lx = 0, ly = 0;
        if (!TableToLocal(path.IntCell(0, p), path.IntCell(1, p), lx, ly))
            continue;
        // Points on cells without an entry are ignored; when two points fall on one cell, the
        // later index stays.
        auto it = entries_.find(uint32_t(ly) * w + uint32_t(lx));
        if (it != entries_.end())
            it->second.pathIndex = uint8_t(p);
    }
    NoteNetworkTiles();
    return true;
}

// Undoes PlacePiece tile by tile: clears the tile, lays the captured track and sets its signal
// again. The object itself lives on, and RemoveSpecialTrack deletes it afterwards.
void SpecialTrack::RestoreCaptured() {
    WorldMap& map = GetWorld().Map();
    NoteNetworkTiles();
    // A negative extent counts as 0 and a large one is cut to the grid's side, so the loops stay
    // inside captured_.
    const uint32_t w = std::min<uint32_t>(uint32_t(std::max(width_, 0)), kSpecialTrackMaxSide);
    const uint32_t h = std::min<uint32_t>(uint32_t(std::max(height_, 0)), kSpecialTrackMaxSide);
    if (x_ < 0 || y_ < 0)
        return;
    for (uint32_t ly = 0; ly < h; ++ly) {
        for (uint32_t lx = 0; lx < w; ++lx) {
            const uint32_t tx = uint32_t(x_) + lx, ty = uint32_t(y_) + ly;
            if (!map.InMap(tx, ty))
                continue;
            // A tile that another building kept or has taken since is not cleared.
            if (map.GetBuildingAt(tx, ty) == id_)
                map.ResetCell(tx, ty);
            const uint32_t word = captured_[ly][lx];
            const uint32_t routeType = (word >> kRouteTypeShift) & 31;
            if (routeType == 0)
                continue;
            map.SetRouteKindAndClear(tx, ty, 1);
            map.SetRouteType(1, tx, ty, routeType);
            map.SetTrackDirections(tx, ty, word & 15);
            for (uint32_t d = 0; d < 4; ++d) {
                const int32_t value = int32_t((word >> (kValueShift + 4 * d)) & 15);
                map.SetEdgeHeights(tx, ty, value >= 8 ? value - 16 : value, 1u << d);
            }
            if (word & kSignalBit) {
                // The stored kind is used as it is unless it is 0 while the flag says it was not;
                // then -1 stands for a signal of some kind other than 0.
                const int32_t kind =
                    capturedKind_[ly][lx] != 0 || !(word & kSignalKindBit) ? capturedKind_[ly][lx] : -1;
                if (Signal* signal = CreateSignal(tx, ty, kind))
                    signal->committedKind = kind;
            }
            // Emptied once laid, so that a second call does not lay the track and its signals
            // again.
            captured_[ly][lx] = 0;
            capturedKind_[ly][lx] = 0;
        }
    }
    map.MarkTrackNetworkChangedAtNotedTiles();
}

void SpecialTrack::DecrementCount() {
    // Only the last step opens the piece's ways.
    if (GetCount() == 1)
        NoteNetworkTiles();
    // Stops at 0: one step less would borrow from the bits above the count, where the route type
    // is kept.
    if (GetCount() > 0)
        state_ = (state_ & ~0xFFu) | uint32_t(GetCount() - 1);
}

void SpecialTrack::SetCount(bool on) {
    const SpecialTracksRow* row = SpecialTracksTable::Find(type_);
    // One per path point, the same number of steps that QueueConstruction adds. An unknown type
    // gets 0 and so counts as finished.
    const uint32_t count = on && row ? row->PathTable.RowCount() & 0xFF : 0;
    SetState((state_ & ~0xFFu) | count);
}

void SpecialTrack::NoteNetworkTiles() const {
    // Both corners are inclusive. The sum is made in 64 bits so that it cannot overflow, and a
    // piece without an extent notes nothing.
    if (width_ > 0 && height_ > 0)
        GetWorld().Map().NoteNetworkRect(x_, y_, int64_t(x_) + width_ - 1, int64_t(y_) + height_ - 1);
}

void SpecialTrack::QueueConstruction() {
    const SpecialTracksRow* row = SpecialTracksTable::Find(type_);
    // Without a table row or an owner no steps are queued, so the count is cleared; left above 0,
    // it would keep the piece closed.
    if (!row || GetOwner() < 0) {
        SetCount(false);
        return;
    }
    // A piece laid again while its steps are still queued keeps them and
    // counts down what they hold: queued twice, commands could grow the
    // queue faster than the workers empty it.
    if (const uint32_t queued = QueuedPieceSteps(id_); queued > 0) {
        // The count has one byte, so more than 255 queued steps are held as 255 instead of
        // spilling into the bits above.
        SetState((state_ & ~0xFFu) | std::min(queued, 0xFFu));
        return;
    }
    const ValueTable& path = row->PathTable;
    const uint32_t n = path.RowCount();
    for (uint32_t p = 0; p < n; ++p) {
        // A point off the piece is still a step, so that the count reaches 0.
        int32_t lx = 0, ly = 0;
        // The failed call may have left a cell off the piece in lx and ly; the step is put on the
        // origin instead.
        if (!TableToLocal(path.IntCell(0, p), path.IntCell(1, p), lx, ly))
            lx = ly = 0;
        // Steps carry falling numbers: for three points 3, 2 and 1. Only the first has the last
        // argument true.
        AddConstructionStep(uint32_t(x_ + lx), uint32_t(y_ + ly), uint32_t(GetOwner()),
                            uint32_t(GetRouteType()), kSpecialTrackStep, id_, n - p, p == 0);
    }
}

bool SpecialTrack::IsSwitch() const {
    const SpecialTracksRow* row = SpecialTracksTable::Find(type_);
    return row && row->IsSwitch;
}

uint32_t SpecialTrack::GetNodeId(int32_t x, int32_t y) const {
    if (!HoldsNodeIds())
        return 0;
    const CellEntry* entry = EntryAt(x, y);
    return entry ? entry->nodeId : 0;
}

void SpecialTrack::SetNodeId(int32_t x, int32_t y, uint32_t value) {
    if (!IsSwitch())
        return;
    // EntryAt is shared with the const getters; the cast is sound because this method is not const
    // and entries_ belongs to the object. The node keeps its low 16 bits.
    if (CellEntry* entry = const_cast<CellEntry*>(EntryAt(x, y)))
        entry->nodeId = uint16_t(value);
}

// 0 answers for an empty slot, a cell without an entry and an index above 1 alike, so callers
// cannot tell these apart.
uint32_t SpecialTrack::GetCellSlot(int32_t x, int32_t y, uint32_t i, uint32_t) const {
    const CellEntry* entry = EntryAt(x, y);
    return entry && i < 2 ? entry->slot[i] : 0;
}

void SpecialTrack::SetCellSlot(int32_t x, int32_t y, uint32_t i, uint32_t value, uint32_t) {
    CellEntry* entry = const_cast<CellEntry*>(EntryAt(x, y));
    if (entry && i < 2)
        entry->slot[i] = value;
}

// -1 means the cell has no entry; the callers here treat 255 as a cell that no path point names.
int32_t SpecialTrack::GetPathIndexAt(int32_t x, int32_t y) const {
    const CellEntry* entry = EntryAt(x, y);
    return entry ? entry->pathIndex : -1;
}

// Goes by the table's shape, not by who holds the map tile. Only cells of code 2 count;
// IsSwitchTile answers for code 1.
bool SpecialTrack::CoversTile(int32_t x, int32_t y) const {
    uint32_t lx = 0, ly = 0;
    return Local(x, y, lx, ly) && SpecialTrackAreaCode(int32_t(lx), int32_t(ly), type_, rotation_) == 2;
}

bool SpecialTrack::IsSwitchTile(int32_t x, int32_t y) const {
    uint32_t lx = 0, ly = 0;
    return IsSwitch() && Local(x, y, lx, ly) &&
           SpecialTrackAreaCode(int32_t(lx), int32_t(ly), type_, rotation_) == 1;
}

uint32_t SpecialTrack::GetDirectionsAt(int32_t x, int32_t y) const {
    uint32_t lx = 0, ly = 0;
    return Local(x, y, lx, ly) ? SpecialTrackDirections(int32_t(lx), int32_t(ly), type_, rotation_) : 0;
}

uint32_t SpecialTrack::GetUsableDirections(int32_t x, int32_t y) const {
    if (IsSwitch())
        return GetDirectionsAt(x, y);
    // Any other piece gives two neighbouring sides by its rotation alone, whatever the tile:
    // rotation 3 gives sides 0 and 3, mask 9.
    return (1u << ((rotation_ + 1) % 4)) + (1u << rotation_);
}

uint32_t SpecialTrack::GetRouteMask(int32_t x, int32_t y) const {
    if (GetPositionFlag() || GetCount() != 0) {
        // Under construction a switch offers the track that lay under it
        // until the workers have laid it; a crossing offers nothing. (The
        // switch word keeps the committed route type, not the ways.)
        if (!IsSwitch())
            return 0;
        const uint32_t word = CapturedWord(x, y);
        // With steps open, a tile that had no route under it offers nothing. With the position
        // flag set, the captured directions are given even then.
        if (((word >> kRouteTypeShift) & 31) == 0 && !GetPositionFlag())
            return 0;
        return word & 15;
    }
    return FinishedRouteMask(x, y);
}

uint32_t SpecialTrack::WaysAt(int32_t x, int32_t y, uint32_t (&ways)[4]) const {
    uint32_t lx = 0, ly = 0;
    // Empty until the piece is finished, so that ExitsFrom does not lead a train over ways not yet
    // laid and judges by the mask instead.
    if (GetPositionFlag() || GetCount() != 0 || !Local(x, y, lx, ly))
        return 0;
    return SpecialTrackWays(int32_t(lx), int32_t(ly), type_, rotation_, ways);
}

// The sides by which one can leave after coming in at `side`. With ways 5 and 10 and mask 15,
// coming in at side 0 leads out at side 2 alone. A side that is closed or above 3 gives 0.
uint32_t SpecialTrack::ExitsFrom(int32_t x, int32_t y, uint32_t side) const {
    const uint32_t mask = GetRouteMask(x, y);
    const uint32_t in = side < 4 ? 1u << side : 0;
    if (!(mask & in))
        return 0;
    uint32_t ways[4];
    if (const uint32_t n = WaysAt(x, y, ways); n > 0) {
        uint32_t exits = 0;
        for (uint32_t i = 0; i < n; ++i)
            if (ways[i] & in)
                exits |= ways[i] & ~in;
        return exits & mask;
    }
    // Without ways of its own: a switch parts its ways at the side they
    // share, a crossing of four sides is passed straight on, and anything
    // else as plain track.
    if (const uint32_t shared = GetSharedSide(x, y); shared < 4)
        return side == shared ? mask & ~in : mask & (1u << shared);
    if (mask == 15)
        return 1u << ((side + 2) % 4);
    return mask & ~in;
}

// False where a train has a choice, such as coming in at the shared side of a switch. Closed sides
// are not asked.
bool SpecialTrack::OneExitPerSide(int32_t x, int32_t y) const {
    const uint32_t mask = GetRouteMask(x, y);
    for (uint32_t side = 0; side < 4; ++side)
        if ((mask & (1u << side)) && std::popcount(ExitsFrom(x, y, side)) > 1)
            return false;
    return true;
}

// Joins the table's directions, the ways and the links along the path. GetRouteMask calls it only
// once the piece is finished, as WaysAt would give nothing before.
uint32_t SpecialTrack::FinishedRouteMask(int32_t x, int32_t y) const {
    uint32_t mask = GetDirectionsAt(x, y);
    uint32_t ways[4];
    for (uint32_t i = 0, n = WaysAt(x, y, ways); i < n; ++i)
        mask |= ways[i];
    const int32_t index = GetPathIndexAt(x, y);
    // A cell with no directions at all gets none from the path either.
    if (mask == 0 || index < 0 || index == 255)
        return mask;
    for (uint32_t d = 0; d < 4; ++d) {
        const int32_t next = GetPathIndexAt(x + kDirections[d].dx, y + kDirections[d].dy);
        // Neighbours link when their path indexes differ by one: index 4 opens towards 3 and 5,
        // not towards 6.
        if (next >= 0 && next != 255 && (next == index + 1 || next + 1 == index))
            mask |= kDirections[d].mask;
    }
    return mask;
}

// The side where a switch's ways meet is the one towards the previous path point: at index 3, the
// neighbour holding 2. 4 means there is none, as on index 0, which has no point before it, or on a
// tile with fewer than three open sides.
uint32_t SpecialTrack::GetSharedSide(int32_t x, int32_t y) const {
    const int32_t index = GetPathIndexAt(x, y);
    if (!IsSwitch() || index <= 0 || index == 255 || std::popcount(GetRouteMask(x, y)) < 3)
        return 4;
    for (uint32_t d = 0; d < 4; ++d)
        if (GetPathIndexAt(x + kDirections[d].dx, y + kDirections[d].dy) == index - 1)
            return d;
    return 4;
}

// Outside the piece it gives 0, which reads as no track.
uint32_t SpecialTrack::CapturedWord(int32_t x, int32_t y) const {
    uint32_t lx = 0, ly = 0;
    return Local(x, y, lx, ly) ? captured_[ly][lx] : 0;
}

void SpecialTrack::Serialize() {
    Building::Serialize();
    if (StreamFailed())
        return;
    SerializePieceChunks();
    // The piece's type is the one its own chunk gives.
    if (StreamMode() == kStreamLoad)
        typeIndex_ = type_;
}

// The piece's record ("spt1": type, rotation, state and switch word, bytes 2
// and 3 zero) and a cell entry's ("spt2": two slots, the node and the path
// index, byte 11 zero).
struct SpecialTrackRecordFields {
    static constexpr auto kPiece = MD_RECORD_LAYOUT(SpecialTrack, 12, MD_SPECIAL_TRACK_PIECE_FIELDS);
    static_assert(kPiece.FieldsFit());
    static constexpr auto kCellEntry =
        MD_RECORD_LAYOUT(SpecialTrack::CellEntry, 12, MD_SPECIAL_TRACK_CELL_ENTRY_FIELDS);
    static_assert(kCellEntry.FieldsFit());
};

// One function both saves and loads, with the stream's mode setting the direction, so the order of
// transfers is the file format and must stay the same both ways.
void SpecialTrack::SerializePieceChunks() {
    TransferTagList(kTags, [this](uint32_t tag) {
        const bool loading = StreamMode() == kStreamLoad;
        if (tag == kTagPiece) {
            // A record cut short changes nothing.
            const auto kept = std::tuple(type_, rotation_, state_, switchWord_);
            // A whole record is 16 bytes, a 4-byte length and 12 of data. With fewer, the fields
            // may be partly overwritten, so the values kept above are put back.
            if (SpecialTrackRecordFields::kPiece.TransferSized(*this) <
                4 + SpecialTrackRecordFields::kPiece.Size()) {
                std::tie(type_, rotation_, state_, switchWord_) = kept;
                return;
            }
            if (!loading)
                return;
            if (rotation_ > 3) {
                const uint8_t stored = rotation_;
                // A stored 6 becomes 2. The rotation is used as a shift count and in turning
                // cells, so it has to stay within 0-3.
                rotation_ &= 3;
                TransportWarning("special track %u: rotation %u read as %u", id_, stored, rotation_);
            }
        } else if (tag == kTagEntries) {
            uint32_t count = uint32_t(entries_.size());
            if (Transfer(count) < 4)
                return;
            if (!loading) {
                for (auto& [index, entry] : entries_) {
                    uint32_t key = index;
                    TransferSizedValue(key);
                    SpecialTrackRecordFields::kCellEntry.TransferSized(entry);
                }
                return;
            }
            // Emptied before the count is checked, so a refused list leaves no old entries behind.
            // The product below is 64-bit because 200 million entries times 24 would already wrap
            // in 32 bits.
            entries_.clear();
            // Each entry takes 24 bytes: two lengths, the index and 12 bytes.
            if (uint64_t(count) * 24 > ChunkBytesLeft()) {
                ReportCountMismatch("special track", id_,
                                    "\"spt2\" counts " + std::to_string(count) + " cell entries in " +
                                        std::to_string(ChunkBytesLeft()) + " bytes");
                return;
            }
            const uint32_t cells = kSpecialTrackMaxSide * kSpecialTrackMaxSide;
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t key = 0;
                CellEntry loaded;
                // The index takes 8 bytes with its length. A short read ends the list: entries
                // already stored stay, and the partial one is lost with the local copy.
                if (TransferSizedValue(key) < 8 ||
                    SpecialTrackRecordFields::kCellEntry.TransferSized(loaded) <
                        4 + SpecialTrackRecordFields::kCellEntry.Size())
                    break;
                // Both parts of the entry have been read by now, so skipping it leaves the stream
                // at the start of the next.
                if (key >= cells) {
                    TransportWarning("special track %u: entry index %u dropped", id_, key);
                    continue;
                }
                // When an index occurs twice, the later entry replaces the earlier.
                CellEntry& entry = entries_[key];
                entry = loaded;
            }
        } else if (tag == kTagCaptured) {
            // The captured grid: side length, then per cell the word and the
            // signal's full kind.
            uint32_t side = kSpecialTrackMaxSide;
            if (Transfer(side) < 4)
                return;
            // Each cell takes 8 bytes, 4 for the word and 4 for the kind. Checking the size first
            // means the grid is read whole or left as it was.
            if (loading && (side != kSpecialTrackMaxSide ||
                            ChunkBytesLeft() < kSpecialTrackMaxSide * kSpecialTrackMaxSide * 8)) {
                TransportWarning("special track %u: \"spt3\" is damaged; the track under it is not kept",
                                 id_);
                return;
            }
            // The full grid is transferred whatever the piece's extent, which keeps the chunk's
            // size fixed for the check above.
            for (uint32_t ly = 0; ly < kSpecialTrackMaxSide; ++ly) {
                for (uint32_t lx = 0; lx < kSpecialTrackMaxSide; ++lx) {
                    Transfer(captured_[ly][lx]);
                    Transfer(capturedKind_[ly][lx]);
                }
            }
        }
    });
}

// Appends to `out` without clearing it: first the entries by key, then the footprint tile by tile,
// where cells the shape does not cover are named as having no entry.
void SpecialTrack::GetInfoText(std::string& out) const {
    char line[128];
    std::snprintf(line, sizeof line, "TrackID: %d\n", int32_t(type_));
    out += line;
    for (const auto& [index, entry] : entries_) {
        std::snprintf(line, sizeof line, "Index: %d slot0: %d slot1: %d\n", int32_t(index),
                      int32_t(entry.slot[0]), int32_t(entry.slot[1]));
        out += line;
    }
    for (int32_t ly = 0; ly < height_ && ly < int32_t(kSpecialTrackMaxSide); ++ly) {
        for (int32_t lx = 0; lx < width_ && lx < int32_t(kSpecialTrackMaxSide); ++lx) {
            const int32_t tx = x_ + lx, ty = y_ + ly;
            if (SpecialTrackAreaCode(lx, ly, type_, rotation_) <= 0) {
                std::snprintf(line, sizeof line, "Index: %s (%d,%d) \n", "No entry at", tx, ty);
            } else {
                std::snprintf(line, sizeof line, "Index: %d (%d,%d) slot0: %d slot1: %d\n", ly * width_ + lx,
                              tx, ty, int32_t(GetCellSlot(tx, ty, 0, 0)), int32_t(GetCellSlot(tx, ty, 1, 0)));
            }
            out += line;
        }
    }
}

SpecialTrack* CreateSpecialTrack(int32_t x, int32_t y, uint8_t rotation, uint8_t type, uint32_t routeType,
                                 int32_t owner) {
    uint32_t w = 0, h = 0;
    const MapGrid& map = GetWorldMap();
    // Checked before an object is made, so the common refusals leave nothing to undo.
    if (!SpecialTrackFootprint(type, rotation, w, h) || x < 0 || y < 0 ||
        !map.InMap(uint32_t(x) + w - 1, uint32_t(y) + h - 1))
        return nullptr;
    auto* piece = dynamic_cast<SpecialTrack*>(CreateMapObject(kCategoryBuilding, kSpecialTrackSubtype));
    if (!piece)
        return nullptr;
    // The owner is set first, so the piece already has one when it claims its tiles.
    piece->SetOwner(owner);
    if (!piece->PlacePiece(x, y, rotation, type, routeType)) {
        // Deleting is enough here: a failed PlacePiece has captured and claimed nothing, so there
        // is no track to restore.
        DeleteMapObject(piece->GetId());
        return nullptr;
    }
    return piece;
}

void RemoveSpecialTrack(SpecialTrack* piece) {
    if (!piece)
        return;
    // Must come before the deletion, since the captured track and the id that marks the piece's
    // tiles are in the object. The callback runs last, when the piece is gone from the map.
    piece->RestoreCaptured();
    DeleteMapObject(piece->GetId());
    if (const auto& removed = WorldSpecialTracks().pieceRemoved)
        removed();
}

SpecialTrackWorld& WorldSpecialTracks(World& world) {
    return world.Attached<SpecialTrackWorld>();
}

SpecialTrackHooks& GetSpecialTrackHooks() {
    return GetSpecialTrackHooks(CurrentWorld());
}

SpecialTrackHooks& GetSpecialTrackHooks(World& world) {
    return world.HookTable<SpecialTrackHooks>();
}

bool SpecialTrackFindFootprint(int32_t type, int32_t rotation, int32_t graphicSet, uint32_t& width,
                               uint32_t& height) {
    // The picture's size is preferred; without a hook, with a refusal or with an empty size the
    // table's footprint is used.
    const auto& picture = GetSpecialTrackHooks().pictureFootprint;
    uint32_t w = 0, h = 0;
    if (rotation >= 0 && rotation <= 3 && picture && picture(type, rotation, graphicSet, w, h) && w > 0 &&
        h > 0) {
        // Cells beyond the table read as not covered: no larger search.
        width = std::min(w, kSpecialTrackMaxSide);
        height = std::min(h, kSpecialTrackMaxSide);
        return true;
    }
    return SpecialTrackFootprint(type, rotation, width, height);
}

namespace {

// The piece of that rotation and type (and route type, unless negative)
// whose origin is (x, y), looked for through the covered cells of its
// footprint in the graphic set; with owner >= 0 only one of that owner.
SpecialTrack* FindPieceBy(int32_t x, int32_t y, uint8_t rotation, uint8_t type, int32_t graphicSet,
                          int64_t routeType, int32_t owner) {
    uint32_t w = 0, h = 0;
    if (x < 0 || y < 0 || !SpecialTrackFindFootprint(type, rotation, graphicSet, w, h))
        return nullptr;
    // Every covered cell is looked at, switch cells too: a piece of switch
    // cells alone (a one-tile curve piece) has no track cell to be found by.
    const MapRouteObjects& map = GetWorldMap();
    for (uint32_t ly = 0; ly < h; ++ly)
        for (uint32_t lx = 0; lx < w; ++lx) {
            if (SpecialTrackAreaCode(int32_t(lx), int32_t(ly), type, rotation) <= 0)
                continue;
            auto* piece =
                dynamic_cast<SpecialTrack*>(map.FindSpecialTrack(uint32_t(x) + lx, uint32_t(y) + ly));
            // A tile of the searched area may belong to a neighbouring piece, so origin, rotation
            // and type must match as well.
            if (piece && piece->GetX() == x && piece->GetY() == y && piece->GetRotation() == rotation &&
                piece->GetType() == type && (routeType < 0 || piece->GetRouteType() == routeType) &&
                (owner < 0 || piece->GetOwner() == owner))
                return piece;
        }
    return nullptr;
}

} // namespace

SpecialTrack* FindSpecialTrackPiece(int32_t x, int32_t y, uint8_t rotation, uint8_t type, int32_t owner) {
    // The -1 accepts any route type. The parameter is 64-bit so that it stays distinct from every
    // 32-bit route type.
    return FindPieceBy(x, y, rotation, type, kSpecialTrackFindGraphicSet, -1, owner);
}

SpecialTrack* FindSpecialTrackOfRouteType(int32_t x, int32_t y, uint8_t rotation, uint8_t type,
                                          uint32_t routeType) {
    const RouteBuilderRow* row = RouteBuilderTable::Find(int32_t(routeType));
    // An unknown route type is searched with graphic set 0.
    const int32_t set = row ? row->SpecialTrackGfxIndex : 0;
    return FindPieceBy(x, y, rotation, type, set, routeType, -1);
}

bool RedrawSpecialTrack(int32_t x, int32_t y, uint8_t rotation, uint8_t type, uint32_t routeType) {
    const SpecialTrack* piece = FindSpecialTrackOfRouteType(x, y, rotation, type, routeType);
    if (!piece)
        return false;
    // The answer tells whether the piece was found, not whether anything was drawn: without a hook
    // it is still true.
    if (const auto& redraw = GetSpecialTrackHooks().redrawTiles)
        redraw(piece->GetX(), piece->GetY(), uint32_t(std::max(piece->GetWidth(), 0)),
               uint32_t(std::max(piece->GetHeight(), 0)));
    return true;
}

void InstallSpecialTracks() {
    // CreateSpecialTrack asks for this category and subtype and casts the result to SpecialTrack,
    // so the factory has to be registered before the first piece is made.
    RegisterMapObjectClass(kCategoryBuilding, kSpecialTrackSubtype,
                           [](int32_t) { return std::make_unique<SpecialTrack>(); });
}
