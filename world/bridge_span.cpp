/*
 * Plans, prices, builds, retypes, saves and removes bridges and tunnels, each kept as a linked
 * chain of span objects laid along one straight run of tiles. Building checks the price first,
 * plans the pieces as plain data, then creates an object for each piece, attaches it to its map
 * tiles and links it to the piece before. Later work starts from one piece and gathers the others
 * through the stored prev and next ids. Those lookups go to the current world unless a world is
 * passed in, so the right world must be current. A separate pass cuts links that do not match and
 * opens rings.
 */
#include "world/bridge_span.h"

#include "data/generated/tables.h"
#include "files/chunk_stream.h"
#include "files/record_layout.h"
#include "platform/endian.h"
#include "world/directions.h"
#include "world/money.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/prices.h"
#include "world/world.h"
#include "world/world_map.h"
#include "world/world_services.h"
#include "world/world_warnings.h"

#include <algorithm>

namespace {

constexpr uint32_t kTagSpan = ChunkTag("brg1");
constexpr uint32_t kTags[] = {kTagSpan};
constexpr uint32_t kSpanBytes = 52;
// A run of at least this many tiles gets a ramp at both ends.
constexpr int32_t kTwoRampLength = 7;
// Graphic set of route pieces, and the frame of the long deck module.
constexpr int32_t kRouteGraphicSet = 8;
constexpr int32_t kLongDeckFrame = 2;

// The column has two uses. On a carried route type, 2 means a tunnel and other values are handled
// as a bridge; on a piece's own picture row, 0 marks a tunnel portal.
int32_t IsBridgeOf(int32_t row) {
    return RouteBuilderTable::ColumnOr(row, &RouteBuilderRow::IsBridge, 0);
}

int32_t GfxIndexOf(int32_t row) {
    return RouteBuilderTable::ColumnOr(row, &RouteBuilderRow::GfxIndex, 0);
}

// The result is again a route row, not a picture row: the picture row of a ramp takes a second
// step, GfxIndexOf(RampRowOf(row)).
int32_t RampRowOf(int32_t row) {
    return RouteBuilderTable::ColumnOr(row, &RouteBuilderRow::RampIndex, 0);
}

// The extent along the run of a piece's image; ramps and one-tile deck
// pieces cover one tile and the long module none unless the graphics say.
int32_t PieceExtent(int32_t row, int32_t frame, int32_t nameField, bool alongX) {
    const auto& hook = StaticServices().pieceExtent;
    // A negative answer from the hook counts as 0, which makes PlanBridgePieces lay no long
    // modules.
    if (hook)
        return std::max(hook(row, frame, nameField, alongX), 0);
    return frame == kLongDeckFrame ? 0 : 1;
}

// Whether a piece's direction is that of an end piece: one of the four
// single directions, where a middle piece holds its orientation (5 or 10).
bool IsEndDirection(int32_t direction) {
    return direction == 1 || direction == 2 || direction == 4 || direction == 8;
}

// The opposite of a one-direction mask; any other mask as it stands.
uint32_t OppositeMask(uint32_t mask) {
    const uint32_t direction = StraightDirectionFromMask(mask);
    return direction < 4 ? OppositeDirectionMask(direction) : mask;
}

// The right and bottom edges are passed as one past the last tile. Without an installed hook the
// call does nothing, so worlds with no view can use the same code.
void InvalidateMiniMap(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (Services().invalidateMiniMapRect)
        Services().invalidateMiniMapRect(left, top, right, bottom);
}

void RequestObjectRedraw() {
    if (StaticServices().requestObjectRedraw)
        StaticServices().requestObjectRedraw();
}

} // namespace

BridgeSpan* GetBridgeSpan(ObjectHandle id) {
    return GetBridgeSpan(CurrentWorld(), id);
}

BridgeSpan* GetBridgeSpan(World& world, ObjectHandle id) {
    // The category sits in the bits above the object index, so an id of another category is turned
    // away before any lookup.
    if ((id >> kObjectIndexBits) != uint32_t(kCategorySpan))
        return nullptr;
    // The cast gives null both for a missing object and for one that is not a BridgeSpan, so
    // callers have just one failure to test for.
    return dynamic_cast<BridgeSpan*>(MapObjectFromId(world, id));
}

struct BridgeSpanRecordFields {
    static constexpr auto kLayout = MD_RECORD_LAYOUT(BridgeSpan, kSpanBytes, MD_BRIDGE_SPAN_FIELDS);
    // Compilation stops if the listed fields leave any of the record's 52 bytes undescribed, so a
    // changed field list must still add up to the whole record.
    static_assert(kLayout.FieldsCoverEveryByte());
};

void BridgeSpan::Serialize() {
    // The base object's part goes through the stream before the span's own tagged record; swapping
    // the two would change the layout of saved games.
    MapObject::Serialize();
    BridgeSpanRecordFields::kLayout.TransferTagged(kTags, {kTagSpan}, *this);
}

// Asks about the piece's own picture row, not the route it carries. A tunnel's hidden middle
// pieces have a non-zero row and give false here; use routeType_ to learn whether the whole chain
// is a tunnel.
bool BridgeSpan::IsTunnel() const {
    return IsBridgeOf(pieceRow_) == 0;
}

bool BridgeSpan::IsTunnelEntranceAt(int32_t x, int32_t y) const {
    if (!IsTunnel())
        return false;
    // A portal opens outward, so its direction must match the end it stands at. Along x the low
    // end has direction 2 and the high end 8; along y these are 4 and 1. A portal several tiles
    // long is an entrance only at its outer tile.
    const bool atEnd = x == x1_ && y == y1_;
    const bool atStart = x == x0_ && y == y0_;
    if (orientation_ == int32_t(kOrientationAlongY))
        return (atEnd && direction_ == 1) || (atStart && direction_ == 4);
    if (orientation_ == int32_t(kOrientationAlongX))
        return (atEnd && direction_ == 8) || (atStart && direction_ == 2);
    return false;
}

// The order is this piece, then the ones before it from nearest to farthest, then the ones after
// it. It is not the order along the run unless the call starts at the first piece. CanRetypeChain
// relies on what comes last.
std::vector<BridgeSpan*> BridgeSpan::GetChain() {
    std::vector<BridgeSpan*> chain{this};
    auto seen = [&chain](const BridgeSpan* piece) {
        return std::find(chain.begin(), chain.end(), piece) != chain.end();
    };
    // The search for pieces already seen ends the walk on a ring of links, and the size limit
    // bounds it on any other chain. In a closed ring this first walk collects every piece and the
    // second adds none.
    for (BridgeSpan* piece = GetBridgeSpan(prev_); piece && !seen(piece) && chain.size() < kMaxChainPieces;
         piece = GetBridgeSpan(piece->prev_))
        chain.push_back(piece);
    for (BridgeSpan* piece = GetBridgeSpan(next_); piece && !seen(piece) && chain.size() < kMaxChainPieces;
         piece = GetBridgeSpan(piece->next_))
        chain.push_back(piece);
    return chain;
}

int32_t BridgeSpan::GetChainLength() {
    // The sum is kept in 64 bits and capped on return, so extreme coordinates cannot overflow it.
    int64_t tiles = 0;
    for (const BridgeSpan* piece : GetChain())
        tiles += piece->TileCount();
    return SaturateToInt32(double(tiles));
}

// Finds the far end of the chain for something at one of this piece's end tiles. The outputs are
// written only on success, so the caller must set them beforehand: they stay as they were for a
// tile that is not an end, an excluded entry or a missing link.
void BridgeSpan::FindChainEnd(int32_t x, int32_t y, uint32_t entry, int32_t& outX, int32_t& outY) {
    const bool alongX = orientation_ == int32_t(kOrientationAlongX);
    auto walk = [this](bool forward) {
        BridgeSpan* last = this;
        // The step limit is needed besides the test for this piece, because a damaged chain could
        // loop among later pieces without coming back here.
        for (size_t steps = 0; steps < kMaxChainPieces; ++steps) {
            BridgeSpan* following = GetBridgeSpan(forward ? last->next_ : last->prev_);
            if (!following || following == this)
                break;
            last = following;
        }
        return last;
    };
    // One entry value is excluded at each end: 3 at the start and 1 at the end along x, 0 and 2
    // along y. On a one-tile piece both ends are the same tile, so the entry value picks the
    // branch: along x, 3 walks back and the others walk forward.
    if (x == x0_ && y == y0_ && entry != (alongX ? 3u : 0u)) {
        if (next_ == 0)
            return;
        const BridgeSpan* last = walk(true);
        outX = last->x1_;
        outY = last->y1_;
    } else if (x == x1_ && y == y1_ && entry != (alongX ? 1u : 2u)) {
        if (prev_ == 0)
            return;
        const BridgeSpan* first = walk(false);
        outX = first->x0_;
        outY = first->y0_;
    }
}

// Row 0 stands for no route and passes at once. Otherwise the new row must not have an earlier
// start year than the old one, and a route with an overhead line cannot be replaced by one
// without.
bool CanUpgradeRouteType(int32_t oldRow, int32_t newRow) {
    if (oldRow == 0 || newRow == 0)
        return true;
    const RouteBuilderRow* from = RouteBuilderTable::Find(oldRow);
    const RouteBuilderRow* to = RouteBuilderTable::Find(newRow);
    if (!from || !to)
        return false;
    if (from->StartYear > to->StartYear)
        return false;
    return !(from->OverheadLine && !to->OverheadLine);
}

bool BridgeSpan::CanRetypeChain(int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t newType) {
    const std::vector<BridgeSpan*> chain = GetChain();
    // This works when called on the piece at the high end of the run: with no next piece, the last
    // entry of GetChain is the farthest one back. For a run over x 3 to 9, this piece must end at
    // 9 and the last entry must start at 3; a call on a middle piece returns false.
    const BridgeSpan* last = chain.back();
    if (x1_ != std::max(xa, xb) || y1_ != std::max(ya, yb))
        return false;
    if (last->x0_ != std::min(xa, xb) || last->y0_ != std::min(ya, yb))
        return false;
    const int32_t oldRamp = RampRowOf(routeType_);
    const int32_t newRamp = RampRowOf(newType);
    if (!CanUpgradeRouteType(oldRamp, newRamp))
        return false;
    // Changing to a different ramp route is allowed only if both the old and the new one can cross
    // track. An old ramp row of 0 skips this test.
    if (oldRamp != newRamp && oldRamp >= 1 &&
        !(GetRouteCanCrossTrack(oldRamp) && GetRouteCanCrossTrack(newRamp)))
        return false;
    // A tunnel can only become another tunnel and a bridge another bridge, since the pieces are
    // kept and only their rows change.
    return (IsBridgeOf(routeType_) == 2) == (IsBridgeOf(newType) == 2);
}

// Frames, directions and rectangles stay as planned, so this does not lay the pieces out anew for
// the new type. Call CanRetypeChain first; nothing is checked here.
void BridgeSpan::SetChainRouteType(int32_t newType) {
    const int32_t middleRow = GfxIndexOf(newType);
    const int32_t endRow = GfxIndexOf(RampRowOf(newType));
    // A piece's role is told by its direction: an end (ramp or portal)
    // faces one way, a middle piece carries the run's orientation. Its row
    // cannot tell: a bridge's ramp row is a bridge row too.
    for (BridgeSpan* piece : GetChain()) {
        piece->routeType_ = newType;
        piece->pieceRow_ = IsEndDirection(piece->direction_) ? endRow : middleRow;
    }
}

// Stores the type held at the moment of the call. To keep the former type it has to run before
// SetChainRouteType.
void BridgeSpan::SaveChainRouteType() {
    for (BridgeSpan* piece : GetChain())
        piece->savedRouteType_ = piece->routeType_;
}

void BridgeSpan::SetChainFlag(uint32_t mask, bool on) {
    // A chain under construction or tentative carries no way: the route
    // graphs read its tiles anew.
    MapChangeMarks& map = GetWorld().Map();
    for (BridgeSpan* piece : GetChain()) {
        // The rectangle reaches one tile beyond the piece on each side, so the neighbouring tiles
        // that join it are read anew too. The sums are made in 64 bits to avoid overflow at
        // extreme coordinates.
        map.NoteNetworkRect(
            std::min(piece->X0(), piece->X1()) - int64_t(1), std::min(piece->Y0(), piece->Y1()) - int64_t(1),
            std::max(piece->X0(), piece->X1()) + int64_t(1), std::max(piece->Y0(), piece->Y1()) + int64_t(1));
        if (on)
            piece->flags_ |= mask;
        else
            piece->flags_ &= ~mask;
    }
}

uint32_t BridgeSpan::SlotSource() const {
    // Source 2 is the tunnel slot, 1 the bridge slot.
    return IsBridgeOf(routeType_) == 2 ? 2 : 1;
}

namespace {

// Calls visit(x, y) for every tile of the piece that lies on the map.
template <typename Visit>
void ForEachPieceTile(const BridgeSpan& piece, Visit&& visit) {
    // Coordinates are clamped to the map before they become unsigned; a negative one would
    // otherwise turn into a huge index. The end is one past the last tile, so a piece over x 3 to
    // 5 visits 3, 4 and 5.
    const MapGrid& map = GetWorldMap();
    const int64_t xEnd = std::min<int64_t>(int64_t(piece.X1()) + 1, map.GetWidth());
    const int64_t yEnd = std::min<int64_t>(int64_t(piece.Y1()) + 1, map.GetHeight());
    for (int64_t y = std::max<int64_t>(piece.Y0(), 0); y < yEnd; ++y) {
        for (int64_t x = std::max<int64_t>(piece.X0(), 0); x < xEnd; ++x)
            visit(uint32_t(x), uint32_t(y));
    }
}

} // namespace

bool BridgeSpan::PieceInUse() const {
    MapRouteObjects& map = GetWorld().Map();
    // Vehicles on a bridge run on the ground level of its way, those in a
    // tunnel on the way's tunnel level.
    const RouteBuilderRow* carried = RouteBuilderTable::Find(routeType_);
    const uint32_t way = carried ? uint32_t(carried->RouteType) : 0;
    // Level 0 is the ground level used for bridges. In a tunnel, way 1 uses level 1 and way 2 uses
    // level 2.
    const uint32_t level = IsBridgeOf(routeType_) == 2 ? (way == 1 ? 1u : 2u) : 0u;
    bool inUse = false;
    ForEachPieceTile(*this, [&](uint32_t x, uint32_t y) {
        // Both slots of the tile are read for this piece's source and orientation, so traffic on
        // another route crossing the tile does not count. Once something is found, the remaining
        // tiles skip their tests.
        for (uint32_t i = 0; i < 2 && !inUse; ++i)
            inUse = map.GetRouteSlotValue(x, y, i, SlotSource(), uint32_t(orientation_)) != 0;
        inUse = inUse || ((way == 1 || way == 2) && VehicleOnTile(way, x, y, level));
    });
    return inUse;
}

bool BridgeSpan::IsChainInUse() {
    for (const BridgeSpan* piece : GetChain()) {
        if (piece->PieceInUse())
            return true;
    }
    return false;
}

std::set<uint32_t> BridgeSpan::CollectChainOccupants() {
    std::set<uint32_t> occupants;
    MapRouteObjects& map = GetWorld().Map();
    for (const BridgeSpan* piece : GetChain()) {
        ForEachPieceTile(*piece, [&](uint32_t x, uint32_t y) {
            const uint32_t value =
                map.GetRouteSlotValue(x, y, 0, piece->SlotSource(), uint32_t(piece->orientation_));
            if (value != 0)
                occupants.insert(value);
        });
    }
    return occupants;
}

// Returns 0 for a refusal as well as for no cost: when a piece is in use, a portal's front tile is
// taken, there is no owner or the owner cannot afford the sum. Otherwise it is the rate times the
// tiles, so pieces of 1, 4 and 1 tiles at 100 each cost 600.
int32_t BridgeSpan::GetChainDemolitionCost() {
    MapRouteObjects& map = GetWorld().Map();
    double cost = 0;
    for (const BridgeSpan* piece : GetChain()) {
        if (piece->PieceInUse())
            return 0;
        if (piece->IsTunnel()) {
            // A portal with a vehicle on the tile in front of its entrance
            // is in use as well.
            int64_t fx = 0, fy = 0;
            bool front = true;
            if (piece->IsTunnelEntranceAt(piece->x1_, piece->y1_)) {
                // Steps one tile out of the portal: direction 8 goes to x + 1 and direction 1 to y
                // + 1. The low end below does the reverse.
                fx = int64_t(piece->x1_) + (piece->direction_ == 8 ? 1 : 0);
                fy = int64_t(piece->y1_) + (piece->direction_ == 1 ? 1 : 0);
            } else if (piece->IsTunnelEntranceAt(piece->x0_, piece->y0_)) {
                fx = int64_t(piece->x0_) - (piece->direction_ == 2 ? 1 : 0);
                fy = int64_t(piece->y0_) - (piece->direction_ == 4 ? 1 : 0);
            } else {
                front = false;
            }
            // A portal at the map's edge may have its front tile outside the map; that tile then
            // cannot block the demolition.
            if (front && fx >= 0 && fy >= 0 && map.Grid().InMap(uint32_t(fx), uint32_t(fy))) {
                for (uint32_t i = 0; i < 2; ++i) {
                    if (map.GetRouteSlotValue(uint32_t(fx), uint32_t(fy), i, 0,
                                              uint32_t(piece->orientation_)) != 0)
                        return 0;
                }
                if (VehicleOnTile(1, uint32_t(fx), uint32_t(fy), 0) ||
                    VehicleOnTile(2, uint32_t(fx), uint32_t(fy), 0))
                    return 0;
            }
        }
        cost += double(GetRouteDemolitionCost(piece->routeType_)) * double(piece->TileCount());
    }
    const int32_t total = SaturateToInt32(cost);
    // Without an owner nobody can pay.
    const Player* owner = GetPlayer(GetWorld(), uint32_t(owner_));
    return owner && owner->CanAfford(total) ? total : 0;
}

std::vector<SpriteRef> BridgeSpan::GetDrawImages() const {
    const int32_t carried = IsBridgeOf(routeType_);
    const int32_t own = IsBridgeOf(pieceRow_);
    // The middle of a tunnel is underground and has no picture; only its portals are drawn.
    if (carried == 2 && own != 0)
        return {};
    SpriteRef first{kRouteGraphicSet, pieceRow_, frame_};
    first.nameFieldA = direction_;
    // Bridge pieces and tunnel portals are made of two pictures, held in neighbouring frames;
    // other pieces have one. The unsigned sum keeps a frame at the top of the range from
    // overflowing.
    if (own != 0 || (carried == 2 && own == 0)) {
        SpriteRef second = first;
        second.frame = int32_t(uint32_t(frame_) + 1u);
        return {first, second};
    }
    return {first};
}

// Sorts the corners, so the start is never above the end. GetChainDemolitionCost, FindChainEnd and
// the tile loops depend on this.
void BridgeSpan::SetRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    x0_ = std::min(x0, x1);
    x1_ = std::max(x0, x1);
    y0_ = std::min(y0, y1);
    y1_ = std::max(y0, y1);
}

void BridgeSpan::SetPieceGraphics(int32_t orientation, int32_t pieceRow, int32_t frame, int32_t direction) {
    orientation_ = orientation;
    pieceRow_ = pieceRow;
    frame_ = frame;
    direction_ = direction;
}

// Works out the pieces without touching the map, so the preview and the real construction get the
// same layout. The list runs from the low end to the high end, which is the order BuildBridge
// links them in.
std::vector<BridgePiece> PlanBridgePieces(int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t routeType) {
    std::vector<BridgePiece> plannedPieces;
    if (xa > xb)
        std::swap(xa, xb);
    if (ya > yb)
        std::swap(ya, yb);
    // A run along y keeps x; a single tile counts as a run along x.
    const bool alongX = !(xa == xb && ya != yb);
    const int32_t mask = alongX ? 2 : 4;
    const int32_t orientation =
        alongX ? int32_t(BridgeSpan::kOrientationAlongX) : int32_t(BridgeSpan::kOrientationAlongY);
    const RouteBuilderRow* row = RouteBuilderTable::Find(routeType);
    const int32_t deckRow = row ? row->GfxIndex : 0;
    const int32_t rampRow = GfxIndexOf(row ? row->RampIndex : 0);
    const int32_t rampFrame = row ? row->RampModule : 0;
    const int32_t length = (xb - xa) + (yb - ya) + 1;

    int32_t cursor = alongX ? xa : ya;
    auto append = [&](int32_t pieceRow, int32_t frame, int32_t direction, int32_t tiles) {
        BridgePiece piece;
        piece.routeType = routeType;
        piece.pieceRow = pieceRow;
        piece.frame = frame;
        piece.direction = direction;
        // A piece covers at least one tile and is cut off at the run's end, so a ramp longer than
        // a short run does not stick out. The cursor still moves by the full length.
        const int32_t last = cursor + std::max(tiles, 1) - 1;
        if (alongX) {
            piece.x0 = cursor;
            piece.x1 = std::min(last, xb);
            piece.y0 = piece.y1 = ya;
        } else {
            piece.y0 = cursor;
            piece.y1 = std::min(last, yb);
            piece.x0 = piece.x1 = xa;
        }
        cursor = last + 1;
        plannedPieces.push_back(piece);
    };

    // The extent may come back as 0 when the graphics give none, yet a ramp must still take up a
    // tile.
    const int32_t rampTiles = std::max(PieceExtent(rampRow, rampFrame, mask, alongX), 1);
    append(rampRow, rampFrame, mask, rampTiles);
    int32_t remaining = length - rampTiles;
    if (length >= kTwoRampLength)
        remaining -= rampTiles;
    remaining = std::max(remaining, 0);
    const int32_t module = PieceExtent(deckRow, kLongDeckFrame, orientation, alongX);
    // One module's length is held back for single deck tiles, which go on either side of the long
    // ones. With length 10, one-tile ramps and a module of 3, 8 tiles remain: 8 / 3 - 1 gives 1
    // long piece and leaves 5 single tiles, 2 before and 3 after. A module of 0 means single tiles
    // only, and the test avoids dividing by it.
    const int32_t longCount = module > 0 ? std::max(remaining / module - 1, 0) : 0;
    remaining -= longCount * module;
    const int32_t before = remaining / 2;
    const int32_t after = remaining - before;
    for (int32_t i = 0; i < before; ++i)
        append(deckRow, 0, orientation, 1);
    for (int32_t i = 0; i < longCount; ++i)
        append(deckRow, kLongDeckFrame, orientation, module);
    for (int32_t i = 0; i < after; ++i)
        append(deckRow, 0, orientation, 1);
    // Shorter runs get just the first ramp; their last piece is a deck tile if any tiles remain.
    if (length >= kTwoRampLength)
        append(rampRow, rampFrame, int32_t(OppositeMask(uint32_t(mask))), rampTiles);
    return plannedPieces;
}

// A result of 0 means the span cannot be built: it is not straight or inside the map, the route
// row is unknown, or the run is too long. A MaxLength of 0 sets no limit. BuildBridge uses this as
// its only check before planning.
int32_t GetBridgeSpanCost(int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t routeType) {
    if (!GetWorldMap().IsStraightSpanInsideMap(uint32_t(xa), uint32_t(ya), uint32_t(xb), uint32_t(yb)))
        return 0;
    const int64_t length = std::abs(int64_t(xb) - xa) + std::abs(int64_t(yb) - ya) + 1;
    const RouteBuilderRow* row = RouteBuilderTable::Find(routeType);
    if (!row)
        return 0;
    if (row->MaxLength != 0 && length > row->MaxLength)
        return 0;
    return SaturateToInt32(double(int64_t(GetRouteConstructionCost(routeType)) * length));
}

BridgeSpan* CreateBridgeSpan(int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t routeType,
                             int32_t owner) {
    if (!GetWorldMap().IsStraightSpanInsideMap(uint32_t(xa), uint32_t(ya), uint32_t(xb), uint32_t(yb)))
        return nullptr;
    MapObject* object = CreateMapObject(kCategorySpan, 0);
    auto* span = dynamic_cast<BridgeSpan*>(object);
    if (!span) {
        // An object of the wrong type is deleted again, so a failed call leaves none behind.
        if (object)
            DeleteMapObject(object->GetId());
        return nullptr;
    }
    span->SetOwner(owner);
    span->SetRouteTypeField(routeType);
    span->SetRect(xa, ya, xb, yb);
    span->ClearFlags();
    // The rectangle must be set before this, since the tiles are taken from the span's sorted
    // corners. RemoveBridgeChain undoes it with the same corners.
    GetWorldMap().AttachSpanToRect(uint32_t(span->X0()), uint32_t(span->Y0()), uint32_t(span->X1()),
                                   uint32_t(span->Y1()), span->GetId());
    RequestObjectRedraw();
    return span;
}

int32_t BuildBridge(int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t routeType, int32_t owner) {
    // Both coordinates are swapped together, so the run goes from low to high as PlanBridgePieces
    // lays it.
    if (xa > xb || (xa == xb && ya > yb)) {
        std::swap(xa, xb);
        std::swap(ya, yb);
    }
    const int32_t price = GetBridgeSpanCost(xa, ya, xb, yb, routeType);
    if (price == 0)
        return 0;
    const std::vector<BridgePiece> pieces = PlanBridgePieces(xa, ya, xb, yb, routeType);
    const int32_t orientation = xa == xb && ya != yb ? int32_t(BridgeSpan::kOrientationAlongY)
                                                     : int32_t(BridgeSpan::kOrientationAlongX);
    BridgeSpan* previous = nullptr;
    for (const BridgePiece& piece : pieces) {
        BridgeSpan* span = CreateBridgeSpan(piece.x0, piece.y0, piece.x1, piece.y1, piece.routeType, owner);
        if (!span)
            break;
        span->SetPieceGraphics(orientation, piece.pieceRow, piece.frame, piece.direction);
        // Links are set from both sides as the chain grows, since ValidateBridgeChains cuts a link
        // that is not mutual.
        span->SetPrev(previous ? previous->GetId() : 0);
        if (previous)
            previous->SetNext(span->GetId());
        previous = span;
    }
    InvalidateMiniMap(std::min(xa, xb), std::min(ya, yb), std::max(xa, xb) + 1, std::max(ya, yb) + 1);
    return price;
}

int32_t RemoveBridgeChain(BridgeSpan* span, uint8_t withEffect) {
    if (!span)
        return 0;
    WorldMap& map = GetWorldMap();
    // Taking the pieces off their tiles notes those tiles.
    const RouteBuilderRow* carried = RouteBuilderTable::Find(span->GetRouteType());
    if (carried && carried->RouteType == 1)
        map.MarkTrackNetworkChangedAtNotedTiles();
    else if (carried && carried->RouteType == 2)
        map.MarkRoadNetworkChangedAtNotedTiles();
    // The ids are collected before anything is deleted, because deleting a piece breaks the links
    // GetChain follows. The span passed in is among the pieces deleted, so the caller must not use
    // it afterwards.
    std::vector<ObjectHandle> ids;
    for (BridgeSpan* piece : span->GetChain())
        ids.push_back(piece->GetId());
    for (ObjectHandle id : ids) {
        BridgeSpan* piece = GetBridgeSpan(id);
        if (!piece)
            continue;
        // The tiles are freed while the piece still exists, because its corners are read from it;
        // only then is the object deleted.
        map.DetachSpanFromRect(uint32_t(piece->X0()), uint32_t(piece->Y0()), uint32_t(piece->X1()),
                               uint32_t(piece->Y1()), id);
        if (withEffect && StaticServices().demolitionEffect)
            StaticServices().demolitionEffect(piece->X0(), piece->Y0(), 0);
        // The sum is made as a double and capped, so a corner at the top of the range does not
        // overflow.
        InvalidateMiniMap(piece->X0(), piece->Y0(), SaturateToInt32(double(piece->X1()) + 1),
                          SaturateToInt32(double(piece->Y1()) + 1));
        DeleteMapObject(id);
    }
    RequestObjectRedraw();
    return 0;
}

void PreviewBridge(World& world, int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t routeType,
                   uint32_t colour, uint32_t value) {
    // The pieces are planned on that world's map and queued to its drawing.
    WorldScope scope(world);
    PreviewBridge(xa, ya, xb, yb, routeType, colour, value);
}

void PreviewBridge(int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t routeType, uint32_t colour,
                   uint32_t value) {
    const auto& queue = StaticServices().queueOverlayImage;
    const bool tunnel = IsBridgeOf(routeType) == 2;
    for (const BridgePiece& piece : PlanBridgePieces(xa, ya, xb, yb, routeType)) {
        // Leaves out a tunnel's middle pieces, as GetDrawImages does, so that the preview shows
        // just the portals.
        if (tunnel && IsBridgeOf(piece.pieceRow) != 0)
            continue;
        SpriteRef sprite{kRouteGraphicSet, piece.pieceRow, piece.frame};
        sprite.nameFieldA = piece.direction;
        // The picture is placed by the tile corner just past the piece's high end, so a piece over
        // x 3 to 5 is queued at x 6.
        if (queue)
            queue(sprite, piece.x1 + 1, piece.y1 + 1, colour, value);
    }
}

uint8_t GetRouteCanCrossTrack(int32_t row) {
    return RouteBuilderTable::ColumnOr(row, &RouteBuilderRow::CanCrossTrack, 0);
}

uint32_t ValidateBridgeChains() {
    return ValidateBridgeChains(CurrentWorld());
}

uint32_t ValidateBridgeChains(World& world) {
    std::vector<MapObject*> spans;
    GetMapObjects(world, spans, 0, kCategorySpan, 0, 0);
    uint32_t cut = 0;
    // Links must be mutual and lead to spans.
    for (MapObject* object : spans) {
        auto* span = dynamic_cast<BridgeSpan*>(object);
        if (!span)
            continue;
        // The lookups name the world explicitly, so this pass does not depend on which world is
        // current. Each side of a link is tested on its own: if A names B as previous but B's next
        // is C, only A's link is cut and B keeps its link to C.
        const BridgeSpan* prev = GetBridgeSpan(world, span->GetPrev());
        if (span->GetPrev() != 0 && (!prev || prev == span || prev->GetNext() != span->GetId())) {
            span->SetPrev(0);
            ++cut;
        }
        const BridgeSpan* next = GetBridgeSpan(world, span->GetNext());
        if (span->GetNext() != 0 && (!next || next == span || next->GetPrev() != span->GetId())) {
            span->SetNext(0);
            ++cut;
        }
    }
    // Mutual links can still close a ring; open each ring once.
    for (MapObject* object : spans) {
        auto* span = dynamic_cast<BridgeSpan*>(object);
        if (!span)
            continue;
        // Since links are mutual by now, a walk that meets a visited piece has come back to its
        // own start. In a ring of A, B and C the walk from A ends at the piece whose prev is A;
        // that prev and A's next are cleared, and later walks simply end there.
        std::vector<BridgeSpan*> visited{span};
        for (BridgeSpan* piece = span; piece->GetPrev() != 0;) {
            // The result is used without a null test; this relies on the first pass, which has
            // cleared each link that names no span.
            BridgeSpan* prev = GetBridgeSpan(world, piece->GetPrev());
            if (std::find(visited.begin(), visited.end(), prev) != visited.end()) {
                piece->SetPrev(0);
                prev->SetNext(0);
                cut += 2;
                break;
            }
            visited.push_back(prev);
            piece = prev;
        }
    }
    if (cut != 0)
        WorldWarning("bridge chains: %u links that looped or named no span were cut", cut);
    return cut;
}
