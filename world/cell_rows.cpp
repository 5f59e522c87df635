/*
 * Keeps what a map cell cannot hold in its own words: rows in one pool per cell kind, found
 * through the cell's row bits. Plain, footprint and waterway cells store index + 1, take a row
 * with their first value and give it back once it is empty, while a route cell stores the bare
 * index and owns a row as long as it is a route. Attached objects lie one step further, since a
 * slot field holds index + 1 of an attachment row that names the object. Setters whose change
 * matters to the route graphs or stations note the cell with the map's change marks before they
 * write, and ChangeKind moves a cell between the pools.
 */
#include "world/cell_rows.h"

#include "data/generated/route_tables.h"
#include "files/chunk_transfer.h"
#include "platform/endian.h"
#include "world/directions.h"
#include "world/object_manager.h"
#include "world/span_piece.h"
#include "world/special_track.h"
#include "world/world_map.h"
#include "world/world_services.h"

#include <optional>
#include <type_traits>

namespace {

// A row's fields in their stored order, each handed to f.
template <class F>
constexpr void Fields(PlainRow& r, F&& f) {
    f(r.slot0);
    f(r.slot1);
}
template <class F>
constexpr void Fields(FootprintRow& r, F&& f) {
    // Here slot1 is stored ahead of slot0, unlike in the other rows. Transfer, Decode and the size
    // check all go through this list, so putting the two in the usual order would swap the slots
    // of stored rows.
    f(r.building);
    f(r.slot1);
    f(r.slot0);
}
template <class F>
constexpr void Fields(WaterwayRow& r, F&& f) {
    f(r.building);
    f(r.value);
    f(r.slot0);
    f(r.slot1);
}
template <class F>
constexpr void Fields(AttachmentRow& r, F&& f) {
    f(r.objectId);
    f(r.slotValue[0]);
    f(r.slotValue[1]);
}
template <class F>
constexpr void Fields(RouteCell& r, F&& f) {
    f(r.bits);
    f(r.extra);
    f(r.edgeHeights);
    f(r.saved);
    f(r.nodeId);
    f(r.slotValue[0]);
    f(r.slotValue[1]);
    f(r.slot[0]);
    f(r.slot[1]);
    f(r.signal);
}

// The bytes of a stored row, from its fields: its kSize.
template <class Row>
constexpr uint32_t StoredRowBytes() {
    // Runs the field list over an empty row at compile time and adds up the widths. Padding and
    // members left out of the list do not count, so the sum is the stored size and not
    // sizeof(Row).
    Row row{};
    uint32_t bytes = 0;
    Fields(row, [&bytes](auto& field) { bytes += uint32_t(sizeof(field)); });
    return bytes;
}
// A field added to a list without its bytes added to kSize, or the other way round, stops the
// build here.
static_assert(StoredRowBytes<PlainRow>() == PlainRow::kSize &&
              StoredRowBytes<FootprintRow>() == FootprintRow::kSize &&
              StoredRowBytes<WaterwayRow>() == WaterwayRow::kSize &&
              StoredRowBytes<AttachmentRow>() == AttachmentRow::kSize &&
              StoredRowBytes<RouteCell>() == RouteCell::kSize);

template <class Row>
void TransferFields(Row& row) {
    Fields(row, [](auto& field) { ::Transfer(field); });
}

// Reads the fields from a stored row, little-endian and back to back.
template <class Row>
void DecodeFields(Row& row, const uint8_t* bytes) {
    Fields(row, [&bytes](auto& field) {
        using T = std::remove_reference_t<decltype(field)>;
        // A field that is not four bytes wide takes the 16-bit path, so a field of another width
        // needs a branch of its own before it can join a list.
        if constexpr (sizeof(T) == 4)
            field = T(plat::LoadLE32(bytes));
        else
            field = T(plat::LoadLE16(bytes));
        // The pointer is captured by reference, so each field starts where the one before it
        // ended. Nothing checks a length: the caller must supply the row's full kSize bytes.
        bytes += sizeof(T);
    });
}

} // namespace

void PlainRow::Transfer() {
    TransferFields(*this);
}
void FootprintRow::Transfer() {
    TransferFields(*this);
}
void WaterwayRow::Transfer() {
    TransferFields(*this);
}
void AttachmentRow::Transfer() {
    TransferFields(*this);
}
void RouteCell::Transfer() {
    TransferFields(*this);
}
void PlainRow::Decode(const uint8_t* bytes) {
    DecodeFields(*this, bytes);
}
void FootprintRow::Decode(const uint8_t* bytes) {
    DecodeFields(*this, bytes);
}
void WaterwayRow::Decode(const uint8_t* bytes) {
    DecodeFields(*this, bytes);
}
void AttachmentRow::Decode(const uint8_t* bytes) {
    DecodeFields(*this, bytes);
}
void RouteCell::Decode(const uint8_t* bytes) {
    DecodeFields(*this, bytes);
}

// Empties the five pools and nothing else. Cells keep their row bits, so the grid has to be
// replaced or cleared along with this, and signals named by route rows are not deleted as
// FreeRouteRow would do.
void ResetCellRows() {
    CellRows& rows = Rows();
    rows.route.Reset();
    rows.attachment.Reset();
    rows.waterway.Reset();
    rows.plain.Reset();
    rows.footprint.Reset();
}

namespace {

// Layers 2 and 8 share the road copy of each layered field, so writing one changes what the other
// reads.
bool IsRoadLayer(uint32_t layer) {
    return layer == 2 || layer == 8;
}

// The row of a kind whose cells store index + 1; null without one.
template <class Row>
Row* OptionalRow(CellRowPool<Row>& pool, const WorldCell& cell) {
    uint32_t bits = cell.RowBits();
    // An index the pool does not contain reads as no row, just as 0 does.
    return bits != 0 && pool.Contains(bits - 1) ? &pool[bits - 1] : nullptr;
}

template <class Row>
const Row* OptionalRow(const CellRowPool<Row>& pool, const WorldCell& cell) {
    uint32_t bits = cell.RowBits();
    return bits != 0 && pool.Contains(bits - 1) ? &pool[bits - 1] : nullptr;
}

// Returns the cell's row, taking and linking a new one if it has none. Callers use it only when
// they have something to store, since an empty row would otherwise stay behind.
template <class Row>
Row& TakeOptionalRow(CellRowPool<Row>& pool, WorldCell& cell) {
    if (Row* row = OptionalRow(pool, cell))
        return *row;
    uint32_t index = pool.Alloc();
    // The taken row is blanked first, so nothing from an earlier use or from the free list shows
    // through.
    pool[index] = Row{};
    // Row 0 is stored as 1, which leaves 0 free to mean that the cell has no row.
    cell.SetRowBits(index + 1);
    return pool[index];
}

template <class Row>
void ReleaseOptionalRow(CellRowPool<Row>& pool, WorldCell& cell) {
    uint32_t bits = cell.RowBits();
    if (bits != 0 && pool.Contains(bits - 1))
        pool.Release(bits - 1);
    // The bits are cleared even when the pool did not contain the index, so a bad index does not
    // outlive the call.
    cell.ClearRowBits();
}

// Takes the bare index a route cell stores and cannot reach the cell itself: the caller has to
// clear the cell's row bits afterwards.
void FreeRouteRow(uint32_t index) {
    CellRowPool<RouteCell>& pool = Rows().route;
    if (!pool.Contains(index))
        return;
    // The signal goes with its row. Where no deleteSignal service is set, its id is simply
    // dropped.
    uint32_t signal = pool[index].signal;
    if (signal != 0 && Services().deleteSignal)
        Services().deleteSignal(signal);
    // Blanking has to come before Release: a free row carries the link to the next free one, which
    // SnapshotRouteRows follows, and blanking afterwards would wipe it.
    pool[index] = RouteCell{};
    pool.Release(index);
}

// The fields of both slots (0 and 1) in the rows given, const with them,
// from one look at the cell's row; null where the cell has none.
template <class RowSet>
std::array<std::conditional_t<std::is_const_v<RowSet>, const uint32_t*, uint32_t*>, 2>
SlotFields(RowSet& rows, const WorldCell& cell) {
    switch (cell.Kind()) {
    case kCellPlain:
        if (auto* row = OptionalRow(rows.plain, cell))
            return {&row->slot0, &row->slot1};
        return {};
    case kCellFootprint:
        if (auto* row = OptionalRow(rows.footprint, cell))
            return {&row->slot0, &row->slot1};
        return {};
    // The route row is looked up through RouteRowOf because its index is stored without the + 1 of
    // the other kinds.
    case kCellRoute:
        if (auto* row = RouteRowOf(rows, cell))
            return {&row->slot[0], &row->slot[1]};
        return {};
    case kCellWaterway:
        if (auto* row = OptionalRow(rows.waterway, cell))
            return {&row->slot0, &row->slot1};
        return {};
    default:
        return {};
    }
}

// A slot's field (slot 0 or 1) in the rows given, const with them.
template <class RowSet>
std::conditional_t<std::is_const_v<RowSet>, const uint32_t*, uint32_t*>
SlotField(RowSet& rows, const WorldCell& cell, uint32_t slot) {
    // Whatever is not slot 0 reads as slot 1 here, so callers turn away slots above 1 beforehand.
    return SlotFields(rows, cell)[slot == 0 ? 0 : 1];
}

// Turns a direction mask into an edge number 0 to 3, or -1 where the mask yields no straight
// direction.
int EdgeIndex(uint32_t mask) {
    const uint32_t d = StraightDirectionFromMask(mask);
    return d < 4 ? int(d) : -1;
}

int32_t EdgeHeightAt(const RouteCell& row, int edge) {
    // Four signed 4-bit heights share the word, edge 0 lowest, each ranging from -8 to 7. With
    // edgeHeights 0xFF21 edge 0 is 1, edge 1 is 2, and edges 2 and 3 read 15, which becomes -1.
    int32_t v = (row.edgeHeights >> (4 * edge)) & 15;
    return v >= 8 ? v - 16 : v;
}

// Only sub-kinds 1 to 3 keep edge heights. SetEdgeHeights and GetEdgeHeight obey this, while
// GetEdgeHeights reads the stored bits whatever the sub-kind.
bool HasEdgeHeights(const RouteCell& row) {
    uint32_t sub = row.bits & 15;
    return sub >= 1 && sub <= 3;
}

const SpanPiece* AttachedPiece(const WorldCell& cell, uint32_t slot) {
    // The cast also gives null for an attached object that is no SpanPiece, so callers need a
    // single test.
    return dynamic_cast<const SpanPiece*>(MapObjectFromId(GetSlotObject(cell, slot)));
}

// The attachment row of a slot when its piece runs along the mask.
AttachmentRow* SlotRowFor(const WorldCell& cell, uint32_t source, uint32_t mask) {
    // Sources 1 and 2 stand for slots 0 and 1. Source 0 means the cell's own route row and is
    // dealt with by the callers.
    if (source != 1 && source != 2)
        return nullptr;
    uint32_t slot = source - 1;
    const SpanPiece* piece = AttachedPiece(cell, slot);
    if (!piece || (piece->GetOrientation() & mask) == 0)
        return nullptr;
    uint32_t a = GetSlotAttachment(cell, slot);
    return Rows().attachment.Contains(a - 1) ? &Rows().attachment[a - 1] : nullptr;
}

// Whether a route sub-kind holds track, or is read by the track graph as
// a crossing: the sub-kinds whose cells the track graph reads anything of.
bool SubKindHoldsTrack(uint32_t sub) {
    // The second test holds for 3, 7, 11 and 15, whose two low bits are both set.
    return sub == 1 || (sub & 3) == 3;
}

// Whether a change is noted for the track graph too: always, where the
// cell holds track as it stands, or never.
enum class TrackNote { Always, IfTrack, Never };

// The route graphs update where a route cell changed, around it too where
// the change decides how the ways beside it connect; the stations' links
// around it. Without track, a change is noted for the road graph only:
// the track graph reads nothing of a tile that holds no track before or
// after it.
void NoteRouteCell(MapChangeMarks& map, const WorldCell& cell, bool around = false,
                   TrackNote track = TrackNote::Always) {
    // IfTrack is settled from the row as it stands at this moment, so the note has to be made
    // before the row is changed or freed.
    if (track == TrackNote::IfTrack) {
        const RouteCell* row = RouteRowOf(map.Grid().Rows(), cell);
        track = row && SubKindHoldsTrack(row->bits & 15) ? TrackNote::Always : TrackNote::Never;
    }
    // A change noted around the cell goes to the wider note whatever track says.
    if (around)
        map.NoteNetworkCellAround(cell);
    else if (track == TrackNote::Always)
        map.NoteNetworkCell(cell);
    else
        map.NoteRoadNetworkCell(cell);
    map.NoteStationCell(cell);
}

void NoteRouteCell(const WorldCell& cell, bool around = false, TrackNote track = TrackNote::Always) {
    NoteRouteCell(GetWorldMap(), cell, around, track);
}

// The change of one layer's field: the track graph hears of a road
// layer's only where the tile holds track.
void NoteLayerCell(MapChangeMarks& map, const WorldCell& cell, uint32_t layer) {
    NoteRouteCell(map, cell, false, layer == 1 ? TrackNote::Always : TrackNote::IfTrack);
}

void MarkLayerChanged(MapChangeMarks& map, const WorldCell& cell, uint32_t layer) {
    // Used where a layer's way appears, vanishes or changes direction: besides the note, the
    // layer's network is marked as changed. Flags and saved fields only note the cell.
    NoteLayerCell(map, cell, layer);
    if (layer == 1)
        map.MarkTrackNetworkChangedAtNotedTiles();
    else
        map.MarkRoadNetworkChangedAtNotedTiles();
}

} // namespace

RouteCell* RouteRowOf(const WorldCell& cell) {
    return RouteRowOf(Rows(), cell);
}

// A route cell's row bits are a bare index, so 0 is a valid row. The kind therefore has to be
// tested first, because the bits alone cannot tell that there is no route row.
RouteCell* RouteRowOf(CellRows& rows, const WorldCell& cell) {
    if (cell.Kind() != kCellRoute)
        return nullptr;
    uint32_t index = cell.RowBits();
    CellRowPool<RouteCell>& pool = rows.route;
    return pool.Contains(index) ? &pool[index] : nullptr;
}

const RouteCell* RouteRowOf(const CellRows& rows, const WorldCell& cell) {
    // The lookup writes nothing and the result is handed on as const, so casting the const away
    // changes no row.
    return RouteRowOf(const_cast<CellRows&>(rows), cell);
}

// Changes the cell's own words only. The route row, its signal and its attachment rows stay in
// their pools and no change is noted; ChangeKind is the call that gives them back.
void StripRouteCell(WorldCell& cell) {
    cell.SetKindBits(kCellPlain);
    cell.ClearRowBits();
}

// Moves a cell to another kind: note the change, lift off the attached objects, free the old row,
// set the new kind, put the objects back. The notes come first because they read the old row.
// Asking for the present kind, or for one out of range, leaves the cell and its row untouched.
void ChangeKind(WorldCell& cell, uint32_t kind) {
    uint32_t old = cell.Kind();
    if (old == kind || kind >= kCellKindCount)
        return;
    // A new route cell holds no way yet; a footprint may be a special
    // track's.
    if (old == kCellRoute || kind == kCellRoute)
        NoteRouteCell(cell, false,
                      old == kCellFootprint || kind == kCellFootprint ? TrackNote::Always
                                                                      : TrackNote::IfTrack);
    MapChangeMarks& map = GetWorldMap();
    if (old == kCellFootprint || kind == kCellFootprint)
        map.NoteFootprintCell(cell);
    // NoteRouteCell has done this already where a route is involved; this call covers changes
    // between the other kinds.
    map.NoteStationCell(cell);
    // The slot fields lie in the old kind's row, so the object ids are copied out before that row
    // goes. Only the ids are carried over: the new attachment rows start with blank slot values.
    uint32_t objects[2] = {GetSlotObject(cell, 0), GetSlotObject(cell, 1)};
    SetAttachment(cell, 0, 0);
    SetAttachment(cell, 0, 1);

    // The old kind's row always goes, so that no index is ever read from
    // another kind's pool.
    CellRows& rows = Rows();
    // Clearing the slots may have released an optional row already, as it does for a plain row,
    // which holds nothing else. The row bits are 0 by then and the release below finds nothing to
    // do.
    switch (old) {
    case kCellFootprint:
        ReleaseOptionalRow(rows.footprint, cell);
        break;
    case kCellRoute:
        FreeRouteRow(cell.RowBits());
        // Left standing, the bare index would be taken for index + 1 of an optional row under the
        // new kind.
        cell.ClearRowBits();
        break;
    case kCellWaterway:
        ReleaseOptionalRow(rows.waterway, cell);
        break;
    case kCellPlain:
        ReleaseOptionalRow(rows.plain, cell);
        break;
    default:
        cell.ClearRowBits();
        break;
    }
    if (kind == kCellRoute) {
        // A route cell gets its row at once, not with its first value as the other kinds do,
        // because its row bits have no number that means none.
        uint32_t index = rows.route.Alloc();
        rows.route[index] = RouteCell{};
        cell.SetRowBits(index);
    }
    cell.SetKindBits(kind);
    // The open-water plane depends on whether the kind is waterway, so only changes to or from
    // that kind touch the planes. The kind bits must be set by then, since the planes are worked
    // out from the cell.
    if (old == kCellWaterway || kind == kCellWaterway) {
        map.Grid().NotePlaneCell(cell);
        map.NoteWaterCellChange();
    }
    // SetAttachment files the object by the cell's present kind, so this waits until the new kind
    // and row are in place. A cell turned into decoration loses its objects here, as that kind has
    // no slots.
    if (objects[0] != 0)
        SetAttachment(cell, objects[0], 0);
    if (objects[1] != 0)
        SetAttachment(cell, objects[1], 1);
}

// Answers for footprint cells alone; the building over a route or waterway cell comes from
// GetCellBuilding.
uint32_t GetFootprintBuilding(const WorldCell& cell) {
    if (cell.Kind() != kCellFootprint)
        return 0;
    const FootprintRow* row = OptionalRow(Rows().footprint, cell);
    return row ? row->building : 0;
}

void SetFootprintBuilding(WorldCell& cell, uint32_t id) {
    if (cell.Kind() != kCellFootprint)
        return;
    // The note is made even when the id stays the same.
    GetWorldMap().NoteFootprintCell(cell);
    CellRowPool<FootprintRow>& pool = Rows().footprint;
    if (id != 0) {
        TakeOptionalRow(pool, cell).building = id;
        return;
    }
    FootprintRow* row = OptionalRow(pool, cell);
    if (!row)
        return;
    // The row is shared with the two slots: it goes back to the pool only when both are empty, and
    // otherwise stays with its building set to 0.
    if (row->slot0 == 0 && row->slot1 == 0)
        ReleaseOptionalRow(pool, cell);
    else
        row->building = 0;
}

uint32_t GetCellBuilding(const WorldCell& cell) {
    if (const RouteCell* row = RouteRowOf(cell)) {
        // A route row keeps just the index part of the building's id, so the building category is
        // put back above it, and index 0 means no building. A waterway row keeps the whole id.
        uint32_t index = row->extra & kObjectIndexMask;
        return index != 0 ? (uint32_t(kCategoryBuilding) << kObjectIndexBits) + index : 0;
    }
    if (cell.Kind() == kCellWaterway) {
        const WaterwayRow* row = OptionalRow(Rows().waterway, cell);
        return row ? row->building : 0;
    }
    return 0;
}

namespace {
// Both waterway setters and the clearing of a slot end here, so the row goes with the last of its
// four values, whichever that is.
void ReleaseEmptyWaterwayRow(CellRowPool<WaterwayRow>& pool, WorldCell& cell) {
    WaterwayRow* row = OptionalRow(pool, cell);
    if (row && row->building == 0 && row->value == 0 && row->slot0 == 0 && row->slot1 == 0)
        ReleaseOptionalRow(pool, cell);
}
} // namespace

void SetCellBuilding(WorldCell& cell, uint32_t id) {
    if (RouteCell* row = RouteRowOf(cell)) {
        // A station's tile decides which ways beside it connect to it.
        if ((row->extra & kObjectIndexMask) != (id & kObjectIndexMask))
            NoteRouteCell(cell, true);
        // Only the index bits of the id are replaced. The rest of extra, such as the byte
        // GetRouteByte reads, must survive.
        row->extra = (row->extra & ~kObjectIndexMask) | (id & kObjectIndexMask);
        return;
    }
    if (cell.Kind() != kCellWaterway)
        return;
    // Clearing must not take a row: 0 is written into a row that exists, which is then released if
    // nothing else is left in it.
    if (id != 0) {
        TakeOptionalRow(Rows().waterway, cell).building = id;
    } else if (WaterwayRow* row = OptionalRow(Rows().waterway, cell)) {
        row->building = 0;
        ReleaseEmptyWaterwayRow(Rows().waterway, cell);
    }
}

uint32_t GetWaterwayValue(const WorldCell& cell) {
    return GetWaterwayValue(Rows(), cell);
}

uint32_t GetWaterwayValue(const CellRows& rows, const WorldCell& cell) {
    if (cell.Kind() != kCellWaterway)
        return 0;
    const WaterwayRow* row = OptionalRow(rows.waterway, cell);
    return row ? row->value : 0;
}

void SetWaterwayValue(WorldCell& cell, uint32_t value) {
    SetWaterwayValue(Rows(), cell, value);
}

// Notes no change with the map, unlike the building setters for footprint and route cells.
void SetWaterwayValue(CellRows& rows, WorldCell& cell, uint32_t value) {
    if (cell.Kind() != kCellWaterway)
        return;
    CellRowPool<WaterwayRow>& pool = rows.waterway;
    if (value != 0) {
        TakeOptionalRow(pool, cell).value = value;
    } else if (WaterwayRow* row = OptionalRow(pool, cell)) {
        row->value = 0;
        ReleaseEmptyWaterwayRow(pool, cell);
    }
}

uint32_t GetRouteSubKind(const WorldCell& cell) {
    return GetRouteSubKind(Rows(), cell);
}

uint32_t GetRouteSubKind(const CellRows& rows, const WorldCell& cell) {
    if (const RouteCell* row = RouteRowOf(rows, cell))
        return row->bits & 15;
    // A waterway has no route row and answers with the fixed sub-kind 4; the remaining kinds
    // answer 0.
    return cell.Kind() == kCellWaterway ? 4 : 0;
}

void SetRouteSubKind(WorldCell& cell, uint32_t sub) {
    if (RouteCell* row = RouteRowOf(cell)) {
        // The track graph has to hear of the change if there was track before or is track after.
        // Going from 2 to 3 is noted for it, while going from 2 to 4 is noted for the road graph
        // only.
        if ((row->bits & 15) != (sub & 15))
            NoteRouteCell(cell, false,
                          SubKindHoldsTrack(row->bits & 15) || SubKindHoldsTrack(sub & 15)
                              ? TrackNote::Always
                              : TrackNote::Never);
        row->bits = (row->bits & ~15u) | (sub & 15);
    }
}

namespace {

// A field that a route row keeps once for the rail layer (1) and once for
// the road layers: the word it lies in, where each copy starts, its mask.
struct LayerField {
    // A pointer to the member lets one reader and one writer serve fields in both bits and saved.
    uint32_t RouteCell::*word;
    uint32_t railShift;
    uint32_t roadShift;
    uint32_t mask;
};

// Together with the sub-kind and the flags these fill bits completely: sub-kind 0-3, road type
// 4-8, rail type 9-13, road directions 14-17, rail directions 18-21, road tag 22-24, rail tag
// 25-27, flags 28-31. Widening one field would run into its neighbour.
constexpr LayerField kRouteTypeField{&RouteCell::bits, 9, 4, 31};
constexpr LayerField kRouteDirectionsField{&RouteCell::bits, 18, 14, 15};
constexpr LayerField kLayerTagField{&RouteCell::bits, 25, 22, 7};
// In saved the order differs: rail directions 0-3, road directions 4-7, road type 8-12, rail type
// 13-17. SnapshotRouteRows writes the same places with shifts of its own, so both must change
// together.
constexpr LayerField kSavedDirectionsField{&RouteCell::saved, 0, 4, 15};
constexpr LayerField kSavedRouteTypeField{&RouteCell::saved, 13, 8, 31};

// The layer's copy of the field; none without a row or for a layer that
// keeps no copy.
std::optional<uint32_t> ReadLayerField(const RouteCell* row, uint32_t layer, const LayerField& field) {
    if (!row || (layer != 1 && !IsRoadLayer(layer)))
        return std::nullopt;
    const uint32_t shift = layer == 1 ? field.railShift : field.roadShift;
    return (row->*field.word >> shift) & field.mask;
}

// Sets the layer's copy of the field; false, changing nothing, where
// ReadLayerField finds none.
bool WriteLayerField(RouteCell* row, uint32_t layer, const LayerField& field, uint32_t value) {
    if (!row || (layer != 1 && !IsRoadLayer(layer)))
        return false;
    const uint32_t shift = layer == 1 ? field.railShift : field.roadShift;
    uint32_t& word = row->*field.word;
    // The value is cut to the field's width so that it cannot spill into the next one: route type
    // 33 would be stored as 1.
    word = (word & ~(field.mask << shift)) | ((value & field.mask) << shift);
    return true;
}

// A saved field's change: the cell is noted for the layer, whatever it held.
void SetNotedLayerField(MapChangeMarks& map, WorldCell& cell, uint32_t layer, const LayerField& field,
                        uint32_t value) {
    RouteCell* row = RouteRowOf(map.Grid().Rows(), cell);
    // The read serves only as a test that the field exists, so a cell without a route row or a
    // layer without a copy is not noted.
    if (!ReadLayerField(row, layer, field))
        return;
    NoteLayerCell(map, cell, layer);
    WriteLayerField(row, layer, field, value);
}

} // namespace

// The answer 0 covers a cell that is no route, a layer that keeps no type and a layer without a
// way.
uint32_t GetRouteType(const WorldCell& cell, uint32_t layer) {
    return ReadLayerField(RouteRowOf(cell), layer, kRouteTypeField).value_or(0);
}

void SetRouteType(WorldCell& cell, uint32_t layer, uint32_t type) {
    SetRouteType(GetWorldMap(), cell, layer, type);
}

void SetRouteType(MapChangeMarks& map, WorldCell& cell, uint32_t layer, uint32_t type) {
    RouteCell* row = RouteRowOf(map.Grid().Rows(), cell);
    const std::optional<uint32_t> field = ReadLayerField(row, layer, kRouteTypeField);
    if (!field)
        return;
    const uint32_t present = *field;
    // The rule holds between two tracks only. Laying a first track and removing one with type 0
    // pass freely, and road layers are not tested at all.
    if (layer == 1 && present != 0 && type != 0) {
        // A track only moves to a type of the same or a later year and
        // never loses its overhead line.
        const RouteBuilderRow* from = RouteBuilderTable::Find(int32_t(present));
        const RouteBuilderRow* to = RouteBuilderTable::Find(int32_t(type));
        // A type without a table row counts as year 0 without an overhead line. A track of 1900
        // may not become one of 1880, and one with a line refuses a newer type that has none; both
        // calls return without a sign to the caller.
        int32_t fromYear = from ? from->StartYear : 0, toYear = to ? to->StartYear : 0;
        bool fromLine = from && from->OverheadLine, toLine = to && to->OverheadLine;
        if (fromYear > toYear || (fromLine && !toLine))
            return;
    }
    // Only a way that appears or vanishes marks the network, so a swap of one type for another is
    // stored without any note. The mask matches what is written: 32 would be stored as 0 and
    // counts as no way.
    if ((present == 0) != ((type & 31) == 0))
        MarkLayerChanged(map, cell, layer);
    WriteLayerField(row, layer, kRouteTypeField, type);
}

uint32_t GetRouteDirections(const WorldCell& cell, uint32_t layer) {
    return ReadLayerField(RouteRowOf(cell), layer, kRouteDirectionsField).value_or(0);
}

void SetRouteDirections(WorldCell& cell, uint32_t layer, uint32_t mask) {
    SetRouteDirections(GetWorldMap(), cell, layer, mask);
}

void SetRouteDirections(MapChangeMarks& map, WorldCell& cell, uint32_t layer, uint32_t mask) {
    RouteCell* row = RouteRowOf(map.Grid().Rows(), cell);
    const std::optional<uint32_t> present = ReadLayerField(row, layer, kRouteDirectionsField);
    if (!present)
        return;
    // Compares just the four bits that will be stored, so extra high bits in mask do not mark a
    // network that stays the same.
    if (*present != (mask & 15))
        MarkLayerChanged(map, cell, layer);
    WriteLayerField(row, layer, kRouteDirectionsField, mask);
}

uint32_t GetLayerTag(const WorldCell& cell, uint32_t layer) {
    return GetLayerTag(Rows(), cell, layer);
}

uint32_t GetLayerTag(const CellRows& rows, const WorldCell& cell, uint32_t layer) {
    return ReadLayerField(RouteRowOf(rows, cell), layer, kLayerTagField).value_or(0);
}

void SetLayerTag(WorldCell& cell, uint32_t layer, uint32_t value) {
    SetLayerTag(Rows(), cell, layer, value);
}

// Tags are written without a note to the map, which is why this overload needs only the rows.
void SetLayerTag(CellRows& rows, WorldCell& cell, uint32_t layer, uint32_t value) {
    WriteLayerField(RouteRowOf(rows, cell), layer, kLayerTagField, value);
}

namespace {
// Flag A has one bit for rail and one shared by road layers 2 and 8. Flag B has a bit for rail and
// one for layer 2 alone; for layer 8 it reads false and cannot be set. The number -1 stands for no
// bit.
int FlagABit(uint32_t layer) {
    return layer == 1 ? 29 : IsRoadLayer(layer) ? 28 : -1;
}
int FlagBBit(uint32_t layer) {
    return layer == 1 ? 30 : layer == 2 ? 31 : -1;
}
bool GetBit(const CellRows& rows, const WorldCell& cell, int bit) {
    const RouteCell* row = RouteRowOf(rows, cell);
    // The test for a negative bit stands before the shift, which would be undefined for -1.
    return row && bit >= 0 && ((row->bits >> bit) & 1);
}
// Notes the cell unless the bit reads as asked already.
void SetBit(MapChangeMarks& map, WorldCell& cell, uint32_t layer, int bit, bool on) {
    // The comparison and the note both need the old state, so they come ahead of the write.
    if (GetBit(map.Grid().Rows(), cell, bit) != on)
        NoteLayerCell(map, cell, layer);
    RouteCell* row = RouteRowOf(map.Grid().Rows(), cell);
    if (!row || bit < 0)
        return;
    // The shifted 1 is unsigned, which keeps bit 31, flag B of layer 2, well defined.
    row->bits = on ? row->bits | (1u << bit) : row->bits & ~(1u << bit);
}
} // namespace

bool GetRouteFlagA(const WorldCell& cell, uint32_t layer) {
    return GetBit(Rows(), cell, FlagABit(layer));
}
bool GetRouteFlagA(const CellRows& rows, const WorldCell& cell, uint32_t layer) {
    return GetBit(rows, cell, FlagABit(layer));
}
void SetRouteFlagA(WorldCell& cell, uint32_t layer, bool on) {
    SetRouteFlagA(GetWorldMap(), cell, layer, on);
}
void SetRouteFlagA(MapChangeMarks& map, WorldCell& cell, uint32_t layer, bool on) {
    SetBit(map, cell, layer, FlagABit(layer), on);
}
bool GetRouteFlagB(const WorldCell& cell, uint32_t layer) {
    return GetBit(Rows(), cell, FlagBBit(layer));
}
bool GetRouteFlagB(const CellRows& rows, const WorldCell& cell, uint32_t layer) {
    return GetBit(rows, cell, FlagBBit(layer));
}
void SetRouteFlagB(WorldCell& cell, uint32_t layer, bool on) {
    SetRouteFlagB(GetWorldMap(), cell, layer, on);
}
void SetRouteFlagB(MapChangeMarks& map, WorldCell& cell, uint32_t layer, bool on) {
    SetBit(map, cell, layer, FlagBBit(layer), on);
}

int32_t GetSavedDirections(const WorldCell& cell, uint32_t layer) {
    return GetSavedDirections(Rows(), cell, layer);
}

int32_t GetSavedDirections(const CellRows& rows, const WorldCell& cell, uint32_t layer) {
    const std::optional<uint32_t> directions =
        ReadLayerField(RouteRowOf(rows, cell), layer, kSavedDirectionsField);
    // Here -1 means that there is no such field, while 0 is a saved mask without directions.
    // GetSavedRouteType makes no such difference and gives 0 for both.
    return directions ? int32_t(*directions) : -1;
}

void SetSavedDirections(WorldCell& cell, uint32_t layer, uint32_t value) {
    SetSavedDirections(GetWorldMap(), cell, layer, value);
}

void SetSavedDirections(MapChangeMarks& map, WorldCell& cell, uint32_t layer, uint32_t value) {
    SetNotedLayerField(map, cell, layer, kSavedDirectionsField, value);
}

uint32_t GetSavedRouteType(const WorldCell& cell, uint32_t layer) {
    return GetSavedRouteType(Rows(), cell, layer);
}

uint32_t GetSavedRouteType(const CellRows& rows, const WorldCell& cell, uint32_t layer) {
    return ReadLayerField(RouteRowOf(rows, cell), layer, kSavedRouteTypeField).value_or(0);
}

void SetSavedRouteType(WorldCell& cell, uint32_t layer, uint32_t value) {
    SetSavedRouteType(GetWorldMap(), cell, layer, value);
}

void SetSavedRouteType(MapChangeMarks& map, WorldCell& cell, uint32_t layer, uint32_t value) {
    SetNotedLayerField(map, cell, layer, kSavedRouteTypeField, value);
}

uint32_t GetTileNodeId(const WorldCell& cell) {
    const RouteCell* row = RouteRowOf(cell);
    return row ? row->nodeId : 0;
}
void SetTileNodeId(WorldCell& cell, uint32_t value) {
    if (RouteCell* row = RouteRowOf(cell))
        row->nodeId = uint16_t(value);
}
uint32_t GetRouteSignal(const WorldCell& cell) {
    return GetRouteSignal(Rows(), cell);
}
uint32_t GetRouteSignal(const CellRows& rows, const WorldCell& cell) {
    const RouteCell* row = RouteRowOf(rows, cell);
    return row ? row->signal : 0;
}
void SetRouteSignal(WorldCell& cell, uint32_t id) {
    SetRouteSignal(Rows(), cell, id);
}
// Stores the id and no more: the signal named before is not deleted. Whatever id the row holds
// when its cell stops being a route is passed to deleteSignal by FreeRouteRow.
void SetRouteSignal(CellRows& rows, WorldCell& cell, uint32_t id) {
    if (RouteCell* row = RouteRowOf(rows, cell))
        row->signal = id;
}
uint32_t GetRouteByte(const WorldCell& cell) {
    return GetRouteByte(Rows(), cell);
}
uint32_t GetRouteByte(const CellRows& rows, const WorldCell& cell) {
    const RouteCell* row = RouteRowOf(rows, cell);
    // The byte occupies bits 19 to 26 of extra, the word that also keeps the building's index.
    return row ? (row->extra >> 19) & 255 : 0;
}
void SetRouteByte(WorldCell& cell, uint32_t value) {
    SetRouteByte(Rows(), cell, value);
}
void SetRouteByte(CellRows& rows, WorldCell& cell, uint32_t value) {
    if (RouteCell* row = RouteRowOf(rows, cell))
        row->extra = (row->extra & ~(255u << 19)) | ((value & 255) << 19);
}

bool GetEdgeHeights(const WorldCell& cell, int32_t out[4]) {
    return GetEdgeHeights(Rows(), cell, out);
}

bool GetEdgeHeights(CellRows& rows, const WorldCell& cell, int32_t out[4]) {
    const RouteCell* row = RouteRowOf(rows, cell);
    // All four entries are filled even when the call returns false, with -1. A stored edge can
    // read -1 too, so the return value is what tells whether there is a row.
    for (int i = 0; i < 4; ++i)
        out[i] = row ? EdgeHeightAt(*row, i) : -1;
    return row != nullptr;
}

uint32_t GetEdgeHeightMatchMask(const WorldCell& cell, int32_t height) {
    return GetEdgeHeightMatchMask(Rows(), cell, height);
}

uint32_t GetEdgeHeightMatchMask(const CellRows& rows, const WorldCell& cell, int32_t height) {
    const RouteCell* row = RouteRowOf(rows, cell);
    if (!row)
        return 0;
    // With edgeHeights 0xFF21, height 2 gives mask 2 for edge 1, and height -1 gives mask 12 for
    // edges 2 and 3.
    uint32_t mask = 0;
    for (int i = 0; i < 4; ++i)
        if (EdgeHeightAt(*row, i) == height)
            mask |= 1u << i;
    return mask;
}

bool GetCommonEdgeHeight(const WorldCell& cell, int32_t& out) {
    return GetCommonEdgeHeight(Rows(), cell, out);
}

bool GetCommonEdgeHeight(CellRows& rows, const WorldCell& cell, int32_t& out) {
    int32_t heights[4];
    if (!GetEdgeHeights(rows, cell, heights))
        return false;
    // Edges at -1 have no say and the others must agree: 2, -1, 2, -1 gives 2, while 2, -1, 3, -1
    // fails, as do four edges at -1. On failure out keeps its old value.
    bool found = false;
    int32_t common = -1;
    for (int32_t h : heights) {
        if (h == -1)
            continue;
        if (found && h != common)
            return false;
        found = true;
        common = h;
    }
    if (found)
        out = common;
    return found;
}

void SetEdgeHeights(WorldCell& cell, int32_t height, uint32_t mask) {
    SetEdgeHeights(Rows(), cell, height, mask);
}

void SetEdgeHeights(CellRows& rows, WorldCell& cell, int32_t height, uint32_t mask) {
    RouteCell* row = RouteRowOf(rows, cell);
    // The sub-kind has to be set to 1, 2 or 3 before the heights, or they are dropped without a
    // sign.
    if (!row || !HasEdgeHeights(*row))
        return;
    for (int i = 0; i < 4; ++i) {
        // Edges outside the mask keep their height. Four bits hold -8 to 7, so -1 is stored as 15
        // and reads back as -1, but 8 would read back as -8.
        if (mask & (1u << i))
            row->edgeHeights =
                uint16_t((row->edgeHeights & ~(15u << (4 * i))) | ((uint32_t(height) & 15) << (4 * i)));
    }
}

int32_t GetEdgeHeight(const WorldCell& cell, uint32_t mask) {
    // A piece attached along the mask takes precedence over the cell's own edges, and slot 0 over
    // slot 1.
    for (uint32_t slot = 0; slot < 2; ++slot) {
        const SpanPiece* piece = AttachedPiece(cell, slot);
        if (piece && (piece->GetOrientation() & mask) != 0)
            return piece->GetEdgeHeight(mask);
    }
    const RouteCell* row = RouteRowOf(cell);
    int edge = EdgeIndex(mask);
    // The answer is also -1 where the mask is no straight direction, as one edge has to be picked.
    if (!row || !HasEdgeHeights(*row) || edge < 0)
        return -1;
    return EdgeHeightAt(*row, edge);
}

uint32_t GetSlotAttachment(const WorldCell& cell, uint32_t slot) {
    return GetSlotAttachment(Rows(), cell, slot);
}

// Gives the number the slot field holds, an attachment row's index + 1, and not an object id;
// GetSlotObject takes the second step.
uint32_t GetSlotAttachment(const CellRows& rows, const WorldCell& cell, uint32_t slot) {
    if (slot > 1)
        return 0;
    const uint32_t* field = SlotField(rows, cell, slot);
    return field ? *field : 0;
}

uint32_t GetSlotObject(const WorldCell& cell, uint32_t slot) {
    return GetSlotObject(Rows(), cell, slot);
}

uint32_t GetSlotObject(const CellRows& rows, const WorldCell& cell, uint32_t slot) {
    uint32_t a = GetSlotAttachment(rows, cell, slot);
    const CellRowPool<AttachmentRow>& pool = rows.attachment;
    return a != 0 && pool.Contains(a - 1) ? pool[a - 1].objectId : 0;
}

std::array<uint32_t, 2> GetSlotObjects(const CellRows& rows, const WorldCell& cell) {
    const CellRowPool<AttachmentRow>& pool = rows.attachment;
    auto object = [&pool](const uint32_t* field) -> uint32_t {
        const uint32_t a = field ? *field : 0;
        return a != 0 && pool.Contains(a - 1) ? pool[a - 1].objectId : 0;
    };
    // One look at the cell's row serves both slots, where two calls of GetSlotObject would search
    // for it twice.
    const auto fields = SlotFields(rows, cell);
    return {object(fields[0]), object(fields[1])};
}

// Puts an object into a slot, replacing what was there, or empties the slot when id is 0. The
// attachment row and the cell's own row are taken and released as needed. Nothing is noted with
// the map, so that is left to the caller.
void SetAttachment(WorldCell& cell, uint32_t id, uint32_t slot) {
    if (slot > 1)
        return;
    CellRows& rows = Rows();
    uint32_t kind = cell.Kind();
    if (id != 0) {
        // A decoration (or a damaged kind) has nowhere to keep the piece:
        // test before taking a row that nothing would hold.
        if (kind == kCellDecoration || kind >= kCellKindCount)
            return;
        // The old attachment row has to go back to its pool, or nothing would refer to it any
        // more. This may release the cell's own row too, and TakeOptionalRow below then takes a
        // new one.
        if (GetSlotAttachment(cell, slot) != 0)
            SetAttachment(cell, 0, slot);
        uint32_t index = rows.attachment.Alloc();
        rows.attachment[index] = AttachmentRow{};
        rows.attachment[index].objectId = id;
        uint32_t a = index + 1;
        switch (kind) {
        case kCellPlain: {
            PlainRow& row = TakeOptionalRow(rows.plain, cell);
            (slot == 0 ? row.slot0 : row.slot1) = a;
            break;
        }
        case kCellFootprint: {
            FootprintRow& row = TakeOptionalRow(rows.footprint, cell);
            (slot == 0 ? row.slot0 : row.slot1) = a;
            break;
        }
        case kCellRoute:
            if (RouteCell* row = RouteRowOf(cell))
                row->slot[slot] = a;
            else
                rows.attachment.Release(index);
            // A route cell whose index is not in the pool has no field for the slot, so the
            // attachment row just taken is given back.
            break;
        case kCellWaterway: {
            WaterwayRow& row = TakeOptionalRow(rows.waterway, cell);
            (slot == 0 ? row.slot0 : row.slot1) = a;
            break;
        }
        }
        return;
    }
    uint32_t* field = SlotField(Rows(), cell, slot);
    if (!field)
        return;
    // The number is copied out before the field is cleared, because the switch may release the row
    // that field points into. From there on field must not be used.
    uint32_t a = *field;
    *field = 0;
    switch (kind) {
    case kCellPlain: {
        PlainRow* row = OptionalRow(rows.plain, cell);
        if (row && row->slot0 == 0 && row->slot1 == 0)
            ReleaseOptionalRow(rows.plain, cell);
        break;
    }
    case kCellFootprint: {
        FootprintRow* row = OptionalRow(rows.footprint, cell);
        if (row && row->building == 0 && row->slot0 == 0 && row->slot1 == 0)
            ReleaseOptionalRow(rows.footprint, cell);
        break;
    }
    case kCellWaterway:
        ReleaseEmptyWaterwayRow(rows.waterway, cell);
        break;
    // A route row stays with its slots at 0; it is freed only when the cell changes kind.
    default:
        break;
    }
    // Only the attachment row is released. The object it named is not touched.
    if (a != 0 && rows.attachment.Contains(a - 1))
        rows.attachment.Release(a - 1);
}

uint32_t GetRouteSlotValue(const WorldCell& cell, uint32_t i, uint32_t source, uint32_t mask) {
    if (i > 1)
        return 0;
    // Source 0 addresses the cell's own row and ignores the mask, while a slot answers only if its
    // piece runs along the mask.
    if (source == 0) {
        const RouteCell* row = RouteRowOf(cell);
        return row ? row->slotValue[i] : 0;
    }
    const AttachmentRow* row = SlotRowFor(cell, source, mask);
    return row ? row->slotValue[i] : 0;
}

void SetRouteSlotValue(WorldCell& cell, uint32_t i, uint32_t value, uint32_t source, uint32_t mask) {
    if (i > 1)
        return;
    if (source == 0) {
        if (RouteCell* row = RouteRowOf(cell))
            row->slotValue[i] = value;
        return;
    }
    // Without a piece along the mask the value is dropped without a sign to the caller.
    if (AttachmentRow* row = SlotRowFor(cell, source, mask))
        row->slotValue[i] = value;
}

// Copies each route row's present directions and types into its saved fields, and works out anew
// which heights tracks lie at. The saved fields and the answers of HeightInUse stand for the
// moment of this call.
void SnapshotRouteRows() {
    for (bool& flag : Rows().heightsInUse)
        flag = false;
    CellRowPool<RouteCell>& pool = Rows().route;
    std::vector<bool> isFree(pool.Size(), false);
    // The pool does not tell used rows from free ones by index, so the free list is walked to mark
    // the free ones. The walk ends at an index outside the pool or at a row met before, so a list
    // that loops cannot hang it.
    for (uint32_t i = pool.FreeHead(); i < pool.Size() && !isFree[i]; i = pool[i].Link())
        isFree[i] = true;
    for (uint32_t i = 0; i < pool.Size(); ++i) {
        if (isFree[i])
            continue;
        RouteCell& row = pool[i];
        // These shifts are those of the route type and directions fields above and must move with
        // them.
        uint32_t trackDirs = (row.bits >> 18) & 15, roadDirs = (row.bits >> 14) & 15;
        uint32_t trackType = (row.bits >> 9) & 31, roadType = (row.bits >> 4) & 31;
        // The mask covers the 18 bits of the four saved fields, and the bits above them are kept.
        // Track directions 5 with track type 2 and no road give 5 + (2 << 13) = 16389.
        row.saved =
            (row.saved & ~0x3FFFFu) | trackDirs | (roadDirs << 4) | (roadType << 8) | (trackType << 13);
        if (trackType == 0)
            continue;
        for (int d = 0; d < 4; ++d) {
            int32_t h = EdgeHeightAt(row, d);
            // Only edges the track runs to count, and only heights 0 to 3, the four that
            // heightsInUse has a flag for.
            if ((trackDirs & (1u << d)) && h >= 0 && h <= 3)
                Rows().heightsInUse[h] = true;
        }
    }
    // Special tracks recompute last, when the saved fields of the rows are up to date.
    std::vector<MapObject*> tracks;
    GetMapObjects(tracks, kSelectCategory | kSelectSubtype, kCategoryBuilding, kSpecialTrackSubtype, 0);
    for (MapObject* object : tracks)
        if (auto* track = dynamic_cast<SpecialTrackBase*>(object))
            track->RecomputeDerivedState();
}

bool HeightInUse(uint32_t height) {
    // Heights of 4 and above answer false before the array is indexed. A negative height passed in
    // becomes a huge unsigned number and ends the same way.
    return height < 4 && Rows().heightsInUse[height];
}
