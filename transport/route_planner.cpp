/*
 * Turns the ways lying on the map into a graph for route search, one planner for road and one for
 * track. Tiles where ways branch or a station connects become nodes, and the stretches between
 * them, followed across bridges and tunnels, become edges with a length and an arrival direction.
 * A build scans tiles into a byte map of notes, settles node numbers shared with the map cells,
 * walks the edges from those notes, and copies the result into a flat array for searching. An
 * update repeats this just for tiles the map has logged as changed, so the notes must stay in step
 * with the cells between calls. Routes kept from earlier searches are dropped when a node they
 * read or a tile they passed may have changed.
 */
#include "transport/route_planner.h"

#include "data/generated/route_tables.h"
#include "transport/route_planner_bits.h"
#include "transport/route_search.h"
#include "transport/special_track.h"
#include "transport/transport_log.h"
#include "world/bridge_span.h"
#include "world/world_map.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <queue>
#include <tuple>

using namespace route_planner_bits;

// The sources are asked in order and the first that applies decides. A special track piece answers
// for its tile even with an empty mask, so bridges, tunnels and the plain layer are not asked
// there. A tunnel or bridge mask hides the layer's own directions, which ScanTile combines
// instead.
uint32_t RouteTileUsable(uint32_t x, uint32_t y, uint32_t mode) {
    const WorldMap& map = GetWorldMap();
    if (mode == kRouteModeTrack)
        if (const SpecialTrack* piece = TrackPieceAt(map, x, y))
            return piece->GetRouteMask(int32_t(x), int32_t(y));
    // Most tiles hold no bridge or tunnel piece to ask.
    if (TileHoldsPieces(map, x, y)) {
        if (const uint32_t tunnel = TunnelEntranceMask(x, y, mode))
            return tunnel;
        if (const uint32_t bridge = BridgeEndMask(x, y, mode))
            return bridge;
    }
    return RouteLayerUsable(map, x, y, mode);
}

// The answer is a mask of four direction bits, 0 when the layer offers nothing. A finished way
// gives its directions straight from the packed bits. One under construction must also appear in
// the tile's sub-kind, and then flag A decides between the current directions and the saved ones.
uint32_t RouteLayerUsable(const WorldMap& map, uint32_t x, uint32_t y, uint32_t mode) {
    uint32_t bits = 0;
    if (mode > kRouteModeTrack || !RouteBits(map, x, y, bits) || !HasLayer(bits & 15, mode))
        return 0;
    if (!UnderConstruction(bits, mode))
        return LayerDirections(bits, mode);
    if (!HasLayer(map.GetRouteSubKind(x, y), mode))
        return 0;
    const uint32_t layer = LayerOf(mode);
    if (!map.GetRouteFlagA(layer, x, y))
        return map.GetRouteDirections(layer, x, y);
    // A way under construction offers what it had before the build.
    const int32_t saved = map.GetSavedDirections(layer, x, y);
    // The saved value is signed, so the test for more than zero shuts out negative values as well
    // as an empty mask before the cast to unsigned.
    if (map.GetSavedRouteType(layer, x, y) != 0 && map.GetRouteFlagB(layer, x, y) && saved > 0)
        return uint32_t(saved) & 15;
    return 0;
}

// This is stricter and looser than RouteTileUsable in different places, so the two are not
// interchangeable. Bridges and tunnels are not asked, so a tile whose way belongs to a span alone
// is not passable, and IsNodeTile refuses it even though its usable mask is not empty.
bool RouteTilePassable(uint32_t x, uint32_t y, uint32_t mode) {
    const WorldMap& map = GetWorldMap();
    if (mode == kRouteModeTrack && TrackPieceAt(map, x, y))
        return RouteTileUsable(x, y, mode) != 0;
    uint32_t bits = 0;
    if (mode > kRouteModeTrack || !RouteBits(map, x, y, bits) || !HasLayer(bits & 15, mode))
        return false;
    if (!UnderConstruction(bits, mode))
        return LayerDirections(bits, mode) != 0;
    if (!HasLayer(map.GetRouteSubKind(x, y), mode))
        return false;
    const uint32_t layer = LayerOf(mode);
    // With flag A set, road and track part. Road with a saved type and flag B goes by its current
    // directions, with flag B alone it is closed, and without flag B it goes by the saved
    // directions. Track needs both the saved type and flag B, and then goes by its current
    // directions.
    if (map.GetRouteFlagA(layer, x, y)) {
        const bool savedType = map.GetSavedRouteType(layer, x, y) != 0;
        const bool flagB = map.GetRouteFlagB(layer, x, y);
        if (mode == kRouteModeRoad) {
            if (savedType && flagB)
                return map.GetRouteDirections(layer, x, y) != 0;
            if (flagB)
                return false;
            return map.GetSavedDirections(layer, x, y) > 0;
        }
        if (!savedType || !flagB)
            return false;
    }
    return map.GetRouteDirections(layer, x, y) != 0;
}

// Without split, two directions over both nibbles are enough, so a straight mask of 5 is a node.
// With split, a lone nibble needs three directions, so 5 is not a node but 7 is, while a mask with
// something in both nibbles is a node whatever the counts.
bool IsRouteNodeMask(uint32_t mask, uint32_t ignored, bool split) {
    (void)ignored;
    if (!split)
        return NibbleDirections(mask) + NibbleDirections(mask >> 4) >= 2;
    const uint32_t low = mask & 15;
    const uint32_t high = (mask >> 4) & 15;
    if (high == 0)
        return NibbleDirections(low) >= 3;
    if (low != 0)
        return true;
    return NibbleDirections(high) >= 3;
}

// Both masks are directions of travel: fromMask is how the tile was entered and toMask how it is
// left. The side entered through is therefore the opposite of fromMask. Travel in direction 0
// comes in through side 2. The result is either 0 or kRouteStepForbidden, and roads have no
// forbidden steps.
uint32_t RouteStepPenalty(uint32_t x, uint32_t y, uint32_t fromMask, uint32_t toMask, uint32_t mode) {
    if (mode != kRouteModeTrack)
        return 0;
    // A crossing is passed straight on. Where a switch's ways part, a
    // train goes from the side they share into either way or back, never
    // from one way into the other.
    if (const SpecialTrack* piece = TrackPieceAt(GetWorldMap(), x, y)) {
        // A tile with ways of its own: only along one of them.
        uint32_t ways[4];
        if ((fromMask & 15) != 0 && (toMask & 15) != 0 && piece->WaysAt(int32_t(x), int32_t(y), ways) > 0)
            return piece->ExitsFrom(int32_t(x), int32_t(y), Opposite(DirIndex(fromMask))) & toMask
                       ? 0
                       : kRouteStepForbidden;
        if (StraightOnlyTile(GetWorldMap(), x, y))
            return fromMask == toMask ? 0 : kRouteStepForbidden;
        // A value above 3 means the tile has no shared side, and an empty mask means a route
        // starts or ends here; neither restricts the step.
        const uint32_t shared = piece->GetSharedSide(int32_t(x), int32_t(y));
        if (shared > 3 || (fromMask & 15) == 0 || (toMask & 15) == 0)
            return 0;
        // Take shared side 0 and travel in direction 0: the train enters through side 2, which is
        // not shared, so it may leave in direction 0 alone. With shared side 2 the same train
        // enters by the shared side and may leave in whichever direction it likes.
        const uint32_t side = Opposite(DirIndex(fromMask));
        return side == shared || DirIndex(toMask) == shared ? 0 : kRouteStepForbidden;
    }
    // On plain track, masks 5 and 10 are the two straight lines and 15 is four ways meeting. A
    // straight tile lets a route start either way, since fromMask is 0 then. Curves and three-way
    // tiles give no penalty here.
    const uint32_t t = GetWorldMap().GetTrackDirections(x, y);
    if (t == 15 || (fromMask != 0 && (t == 5 || t == 10)))
        return fromMask == toMask ? 0 : kRouteStepForbidden;
    return 0;
}

// Packs RouteStepPenalty's verdicts into 16 bits, four for each direction of travel in: bit td * 4
// + nd is set when a train travelling td may not leave in nd. Directions missing from travel
// contribute no bits, so a clear bit there says nothing about the turn.
uint32_t ForbiddenTrackTurns(uint32_t x, uint32_t y, uint32_t travel) {
    uint32_t forbidden = 0;
    if (TrackPieceAt(GetWorldMap(), x, y)) {
        for (uint32_t td = 0; td < 4; ++td)
            for (uint32_t nd = 0; nd < 4 && (travel & DirectionMask(td)); ++nd)
                if (RouteStepPenalty(x, y, DirectionMask(td), DirectionMask(nd), kRouteModeTrack) != 0)
                    forbidden |= 1u << (td * 4 + nd);
        return forbidden;
    }
    // Elsewhere a four-way tile and a straight one are passed straight on.
    const uint32_t t = GetWorldMap().GetTrackDirections(x, y);
    // On a straight tile with mask 5 and travel 1, the result is 14: from direction 0 the
    // directions 1, 2 and 3 are barred and going on in 0 is free. Travel 4 sets the same kind of
    // group eight bits higher, giving 0xB00.
    if (t == 15 || t == 5 || t == 10)
        for (uint32_t td = 0; td < 4; ++td)
            if (travel & DirectionMask(td))
                forbidden |= (15u & ~DirectionMask(td)) << (td * 4);
    return forbidden;
}

namespace {

// Where a way enters the piece's chain at the tile: a tunnel's mouth, or
// the end of a bridge.
bool EntersChainAt(const BridgeSpan& span, uint32_t x, uint32_t y, bool tunnel) {
    if (span.IsTunnel() != tunnel)
        return false;
    return tunnel ? span.IsTunnelEntranceAt(int32_t(x), int32_t(y))
                  : span.IsChainEndAt(int32_t(x), int32_t(y));
}

// Looks at the two objects a tile can hold and takes the first finished span whose builder row
// belongs to the mode's layer. A span whose route type has no row is passed over, so it lends no
// way to either mode.
uint32_t ChainEntranceMask(uint32_t x, uint32_t y, uint32_t mode, bool tunnel) {
    if (mode > kRouteModeTrack)
        return 0;
    const MapRouteLayers& map = GetWorldMap();
    if (!map.Grid().InMap(x, y))
        return 0;
    for (ObjectHandle id : {map.GetLayer1Object(x, y), map.GetLayer2Object(x, y)}) {
        const BridgeSpan* span = id ? GetBridgeSpan(id) : nullptr;
        // A chain not yet built or only tentative carries nothing.
        if (!span ||
            (span->GetFlags() & (BridgeSpan::kFlagUnderConstruction | BridgeSpan::kFlagTentative)) != 0 ||
            !EntersChainAt(*span, x, y, tunnel))
            continue;
        const RouteBuilderRow* row = RouteBuilderTable::Find(span->GetRouteType());
        if (row && uint32_t(row->RouteType) == LayerOf(mode))
            return span->GetOrientation() & 15;
    }
    return 0;
}

// Unlike ChainEntranceMask, this tests neither the mode nor whether the span is finished, so
// callers decide beforehand that the way may be used. The direction must be one of the span's own.
// endX and endY are written just when true is returned.
bool ChainFarEnd(uint32_t x, uint32_t y, uint32_t direction, bool tunnel, uint32_t& endX, uint32_t& endY) {
    const MapRouteLayers& map = GetWorldMap();
    if (!map.Grid().InMap(x, y))
        return false;
    for (ObjectHandle id : {map.GetLayer1Object(x, y), map.GetLayer2Object(x, y)}) {
        BridgeSpan* span = id ? GetBridgeSpan(id) : nullptr;
        if (!span || !EntersChainAt(*span, x, y, tunnel) ||
            (span->GetOrientation() & DirectionMask(direction & 3)) == 0)
            continue;
        // The far end starts out as the tile itself, so a search that finds nothing shows as an
        // unchanged position and the next object is tried.
        int32_t farX = int32_t(x), farY = int32_t(y);
        span->FindChainEnd(int32_t(x), int32_t(y), direction & 3, farX, farY);
        if ((farX == int32_t(x) && farY == int32_t(y)) || farX < 0 || farY < 0 ||
            !map.Grid().InMap(uint32_t(farX), uint32_t(farY)))
            continue;
        endX = uint32_t(farX);
        endY = uint32_t(farY);
        return true;
    }
    return false;
}

} // namespace

// The step is taken from the far end of a span when there is one, so entering a tunnel at its
// mouth gives the tile beyond the other mouth, not the ground above it. The outputs are written
// even when the result lies off the map, and callers must look at the return value first.
bool NextTileAlong(uint32_t x, uint32_t y, uint32_t direction, uint32_t& outX, uint32_t& outY) {
    // A way into a tunnel or onto a bridge comes out at the far end of its
    // chain.
    uint32_t endX = 0, endY = 0;
    if (SpanFarEnd(x, y, direction, endX, endY)) {
        x = endX;
        y = endY;
    }
    const DirectionStep& step = kDirections[direction & 3];
    // A step of -1 becomes a huge unsigned number. From column 0 it wraps to 4294967295, which the
    // map test then refuses, so no separate check for negative positions is needed.
    outX = x + uint32_t(step.dx);
    outY = y + uint32_t(step.dy);
    return GetWorldMap().InMap(outX, outY);
}

uint32_t TunnelEntranceMask(uint32_t x, uint32_t y, uint32_t mode) {
    return ChainEntranceMask(x, y, mode, true);
}

uint32_t BridgeEndMask(uint32_t x, uint32_t y, uint32_t mode) {
    return ChainEntranceMask(x, y, mode, false);
}

bool TunnelFarEnd(uint32_t x, uint32_t y, uint32_t direction, uint32_t& endX, uint32_t& endY) {
    return ChainFarEnd(x, y, direction, true, endX, endY);
}

bool BridgeFarEnd(uint32_t x, uint32_t y, uint32_t direction, uint32_t& endX, uint32_t& endY) {
    return ChainFarEnd(x, y, direction, false, endX, endY);
}

// Slot 0 stays empty for good, because node number 0 stands for no node in the cells and in the
// edges.
RoutePlanner::RoutePlanner(uint32_t aMode) : mode_(aMode), nodes_(100) {}

uint32_t RoutePlanner::NodeCount() const {
    uint32_t n = 0;
    for (const auto& node : nodes_)
        n += node ? 1 : 0;
    return n;
}

// Edges are counted from the node they leave, so a stretch walkable both ways between two nodes
// counts twice.
uint32_t RoutePlanner::EdgeCount() const {
    uint32_t n = 0;
    for (const auto& node : nodes_)
        if (node)
            for (uint32_t neighbour : node->neighbour)
                n += neighbour != 0 ? 1 : 0;
    return n;
}

void RoutePlanner::SetExcludedDirections(uint32_t mask, uint32_t x, uint32_t y) {
    excludedMask_ = mask & 15;
    excludedX_ = x;
    excludedY_ = y;
}

// The kept routes were found in a graph without this node, so they go before the number is handed
// out. The result is 0 when no number is left.
uint32_t RoutePlanner::AddNode() {
    ForgetKeptRoutes();
    return NewNodeId();
}

// Takes the first free number at or after freeHint_. With 1 to 3 taken and the hint at 4, freeing
// 2 lowers the hint to 2; the next call returns 2 and sets the hint to 3, and the one after steps
// over 3 and returns 4.
uint32_t RoutePlanner::NewNodeId() {
    uint32_t id = freeHint_ == 0 ? 1 : freeHint_;
    while (id < nodes_.size() && nodes_[id])
        ++id;
    if (id > kMaxRouteNodes)
        return 0;
    if (id >= nodes_.size()) {
        // Grow by half at least, so that a large network is not copied over
        // and over; ids do not depend on the capacity.
        const size_t grown = std::max<size_t>(nodes_.size() + 500, nodes_.size() + nodes_.size() / 2);
        // The limit is one more than the highest number because slot 0 is unused. From 100 slots
        // the vector grows to 600, and from 2000 to 3000. The number was checked against the
        // maximum above, so the resized vector has room for it.
        nodes_.resize(std::min<size_t>(grown, size_t(kMaxRouteNodes) + 1));
    }
    nodes_[id] = std::make_unique<RouteGraphNode>();
    freeHint_ = id + 1;
    return id;
}

// Frees the slot alone. The tile keeps its number and other nodes keep their edges to this one, so
// the caller clears the cell and has the neighbouring edges walked again.
void RoutePlanner::FreeNode(uint32_t id) {
    if (id < nodes_.size() && nodes_[id]) {
        nodes_[id].reset();
        freeHint_ = std::min(freeHint_ == 0 ? id : freeHint_, id);
    }
}

// Claims one particular number, so that a cell's number can be kept as it is. It fails for 0, for
// a number beyond the maximum and for one already in use. freeHint_ is left alone, since NewNodeId
// steps over taken numbers by itself.
bool RoutePlanner::TakeNodeId(uint32_t id) {
    if (id == 0 || id > kMaxRouteNodes)
        return false;
    if (id >= nodes_.size())
        nodes_.resize(std::min<size_t>(std::max<size_t>(size_t(id) + 1, nodes_.size() + 500),
                                       size_t(kMaxRouteNodes) + 1));
    if (nodes_[id])
        return false;
    nodes_[id] = std::make_unique<RouteGraphNode>();
    return true;
}

// The number in the cell is believed only when the node it names stands on this very tile, because
// a cell has one number while road and track have a planner each.
uint32_t RoutePlanner::NodeAt(uint32_t x, uint32_t y) const {
    const uint32_t id = TileNodeId(GetWorldMap(), x, y);
    const RouteGraphNode* node = Node(id);
    return node && node->x == x && node->y == y ? id : 0;
}

// A passable straight tile is still a node when a station connects there, since routes need a
// place to begin and end. For track, a tile passed straight on is ruled out first, however many
// directions its mask shows.
bool RoutePlanner::IsNodeTile(uint32_t x, uint32_t y, bool split) const {
    if (!RouteTilePassable(x, y, mode_))
        return false;
    if (mode_ == kRouteModeTrack && StraightOnlyTile(GetWorldMap(), x, y))
        return false;
    const uint32_t usable = RouteTileUsable(x, y, mode_);
    if (IsRouteNodeMask(usable, 0, split))
        return true;
    return usable != 0 && StationConnects(x, y);
}

// Gathers in one pass what the build needs to know of a tile and changes nothing; PlaceNode acts
// on the result. The note's low four bits are the usable directions, and the flags for spans and
// crossings sit above them, so later walks can read one byte instead of the cell.
RoutePlanner::TileScan RoutePlanner::ScanTile(uint32_t x, uint32_t y, bool split) const {
    const WorldMap& map = GetWorldMap();
    const WorldCell& cell = map.GetGrid()[size_t(y) * map.GetWidth() + x];
    TileScan scan;
    // A tunnel's mouth leads on along the tunnel, a bridge's end over the
    // bridge; only a tile holding pieces has either.
    const auto& routeRows = map.Rows().route;
    const RouteCell* routeRow =
        cell.Kind() == kCellRoute && cell.RowBits() < routeRows.Size() ? &routeRows[cell.RowBits()] : nullptr;
    const bool attached = routeRow ? (routeRow->slot[0] | routeRow->slot[1]) != 0 : cell.Kind() != kCellRoute;
    // The route row's two slots are looked at first, so the object lookups are skipped for the
    // many route tiles that hold no piece.
    const bool spans = attached && (map.GetLayer1Object(x, y) != 0 || map.GetLayer2Object(x, y) != 0);
    const uint32_t spanWays = spans ? TunnelEntranceMask(x, y, mode_) | BridgeEndMask(x, y, mode_) : 0;
    const uint32_t spanNote = spans ? kWalkSpan : 0;
    // The tiles of a special track carry track of their own.
    const SpecialTrack* piece = nullptr;
    if (cell.Kind() == kCellFootprint && mode_ == kRouteModeTrack)
        piece = TrackPieceAt(map, x, y);
    if (cell.Kind() != kCellRoute && !piece) {
        // A tile with no way of its own still notes its bridge or tunnel directions, so that walks
        // can pass over it, but it is left without node status.
        scan.note = uint8_t(spanWays | spanNote);
        return scan;
    }
    uint32_t usable = 0;
    bool passable = false;
    uint32_t note = 0;
    if (piece) {
        scan.onPiece = true;
        usable = piece->GetRouteMask(int32_t(x), int32_t(y));
        passable = usable != 0;
        scan.id = piece->GetNodeId(int32_t(x), int32_t(y));
        if (StraightOnlyTile(map, x, y))
            note = kWalkCrossing;
    } else if (routeRow) {
        const uint32_t bits = routeRow->bits;
        scan.id = routeRow->nodeId;
        scan.trackDirections = uint8_t((bits >> 18) & 15);
        if (!HasLayer(bits & 15, mode_)) {
        } else if (!UnderConstruction(bits, mode_)) {
            usable = LayerDirections(bits, mode_);
            passable = usable != 0;
        } else {
            // Ways under construction depend on flags and saved directions outside the row, so
            // they go through the full tests. Finished ways take the shorter path above, straight
            // from the bits.
            usable = RouteTileUsable(x, y, mode_);
            passable = RouteTilePassable(x, y, mode_);
        }
        if (mode_ == kRouteModeTrack && (bits & 3) == 3)
            note = kWalkCrossing;
    }
    // Span directions are joined in after passable is settled. They count towards branching, so
    // own directions 3 and a tunnel in 4 make 7, a node under split, but they cannot make a node
    // of a tile whose own way is not passable.
    usable |= spanWays;
    note |= usable | spanNote;
    scan.note = uint8_t(note);
    // A piece keeps node numbers only where it answers for them.
    scan.isNode = passable && !(piece && (note & kWalkCrossing)) && (!piece || piece->HoldsNodeIds()) &&
                  (IsRouteNodeMask(usable, 0, split) || (usable != 0 && StationConnects(x, y)));
    if (!scan.isNode && scan.id != 0) {
        // A number left on a tile of this mode only (the other mode's
        // planner owns those it shares) is stale.
        const uint32_t sub = map.GetRouteSubKind(x, y);
        scan.staleId = piece || (sub != 3 && HasLayer(sub, mode_) &&
                                 !(Node(scan.id) && Node(scan.id)->x == x && Node(scan.id)->y == y));
    }
    return scan;
}

// Keeps the number in the cell when it is already this tile's or still free. Otherwise the tile
// goes to fresh and waits until the scan is over. Numbering it at once could hand out a number
// that a later cell holds: an unnumbered tile scanned first would take 1 from a later tile marked
// 1.
bool RoutePlanner::PlaceNode(uint32_t x, uint32_t y, const TileScan& scan, std::vector<uint32_t>& placed,
                             std::vector<std::pair<uint32_t, uint32_t>>& fresh) {
    MapRouteObjects& map = GetWorldMap();
    const size_t index = size_t(y) * map.Grid().GetWidth() + x;
    walkMap_[index] = scan.note;
    if (!scan.isNode) {
        if (scan.staleId)
            map.SetTileNodeId(x, y, 0);
        return false;
    }
    const RouteGraphNode* node = Node(scan.id);
    if (node && node->x == x && node->y == y) {
        placed.push_back(scan.id);
    } else if (!node && TakeNodeId(scan.id)) {
        nodes_[scan.id]->x = x;
        nodes_[scan.id]->y = y;
        placed.push_back(scan.id);
    } else {
        fresh.emplace_back(x, y);
        return false;
    }
    // Tiles put in fresh do not get this bit here; NumberFreshNodes sets it once they really have
    // a number.
    walkMap_[index] = uint8_t(walkMap_[index] | kWalkNode);
    SetTurns(*nodes_[scan.id], scan.trackDirections, scan.onPiece);
    return true;
}

void RoutePlanner::NumberFreshNodes(const std::vector<std::pair<uint32_t, uint32_t>>& fresh,
                                    std::vector<uint32_t>& placed) {
    WorldMap& map = GetWorldMap();
    uint32_t dropped = 0;
    for (const auto& [x, y] : fresh) {
        const uint32_t id = NewNodeId();
        if (id == 0) {
            // The cells cannot name more nodes; the tile stays a plain way.
            map.SetTileNodeId(x, y, 0);
            ++dropped;
            continue;
        }
        // Cell and node must name each other, as lookups such as NodeAt compare both before they
        // believe a number.
        map.SetTileNodeId(x, y, id);
        nodes_[id]->x = x;
        nodes_[id]->y = y;
        SetTurns(*nodes_[id], map.GetTrackDirections(x, y), map.IsSpecialTrackAt(x, y));
        placed.push_back(id);
        walkMap_[size_t(y) * map.GetWidth() + x] |= kWalkNode;
    }
    if (dropped != 0)
        TransportWarning(
            "route graph (mode %u): %u junctions beyond the %u nodes a map can number are left out", mode_,
            dropped, kMaxRouteNodes);
}

// Neighbour 0 means there is no edge. The arrival value 255 would read as direction 3 once masked,
// so readers test the neighbour first.
void RoutePlanner::ClearEdges(RouteGraphNode& node) const {
    std::fill(std::begin(node.neighbour), std::end(node.neighbour), 0u);
    std::fill(std::begin(node.length), std::end(node.length), 0u);
    std::fill(std::begin(node.arrival), std::end(node.arrival), uint8_t(255));
}

// Roads pass 0, so track crossing the same tile does not limit how a road node may be left.
void RoutePlanner::SetTurns(RouteGraphNode& node, uint32_t trackDirections, bool onPiece) const {
    node.turns = TurnsOf(mode_ == kRouteModeTrack ? trackDirections : 0);
    node.switchTile = onPiece;
}

void RoutePlanner::ResetEdges(uint32_t id) {
    const WorldMap& map = GetWorldMap();
    RouteGraphNode& node = *nodes_[id];
    ClearEdges(node);
    SetTurns(node, map.GetTrackDirections(node.x, node.y), map.IsSpecialTrackAt(node.x, node.y));
}

// walked holds a bit for each direction of a node whose edge is already settled. An edge found
// from one end is written into the other end too, which saves about half the walking on plain
// stretches.
void RoutePlanner::WalkEdgesOnce(uint32_t id, std::vector<uint8_t>& walked) {
    const uint32_t width = GetWorldMap().GetWidth();
    RouteGraphNode& node = *nodes_[id];
    const uint8_t note = walkMap_[size_t(node.y) * width + node.x];
    for (uint32_t d = 0; d < 4; ++d) {
        const uint8_t bit = uint8_t(DirectionMask(d));
        if (!(note & bit) || (walked[id] & bit))
            continue;
        // Marked before the walk, so a direction that leads nowhere is not tried again.
        walked[id] = uint8_t(walked[id] | bit);
        const WalkResult walk = WalkEdge(node, d);
        if (walk.cost == kNoRoute)
            continue;
        // The far end's walk back would pass the same tiles: it is not
        // walked again. Ends on spans, crossings or special tracks are
        // walked from both sides.
        if (!walk.plain || walk.node == id || walk.node >= nodes_.size() || !nodes_[walk.node])
            continue;
        RouteGraphNode& other = *nodes_[walk.node];
        // Arrival is the direction of travel at the far end, so the way back leaves by its
        // opposite. Leaving this node in direction 1 and arriving in 1 gives the other node an
        // edge in direction 3 with the same length, arriving here in direction 3.
        const uint32_t back = Opposite(walk.arrival & 3);
        const uint8_t backBit = uint8_t(DirectionMask(back));
        const uint8_t otherNote = walkMap_[size_t(other.y) * width + other.x];
        if (!(otherNote & backBit) || (walked[walk.node] & backBit) ||
            ((note | otherNote) & (kWalkSpan | kWalkCrossing)) || node.switchTile || other.switchTile)
            continue;
        walked[walk.node] = uint8_t(walked[walk.node] | backBit);
        other.neighbour[back] = id;
        other.length[back] = walk.cost;
        other.arrival[back] = uint8_t(Opposite(d));
    }
}

// Renews the edges leaving this node and nothing else, reading the directions from walkMap_, which
// must already hold the new notes. Nodes at the far ends are not touched, so an update has to list
// both ends of a changed stretch.
void RoutePlanner::WalkEdges(uint32_t id) {
    const MapGrid& map = GetWorldMap();
    ResetEdges(id);
    RouteGraphNode& node = *nodes_[id];
    const uint32_t usable = walkMap_[size_t(node.y) * map.GetWidth() + node.x] & 15u;
    for (uint32_t d = 0; d < 4; ++d) {
        if (usable & DirectionMask(d))
            WalkEdge(node, d);
    }
}

// A walk that finds no node leaves the edge as it was, so the edges must have been cleared
// beforehand or an old one would live on.
RoutePlanner::WalkResult RoutePlanner::WalkEdge(RouteGraphNode& node, uint32_t d) {
    const WalkResult walk = BuildWalk(node.x, node.y, d);
    if (walk.cost != kNoRoute) {
        node.neighbour[d] = walk.node;
        node.length[d] = walk.cost;
        node.arrival[d] = uint8_t(walk.arrival);
    }
    return walk;
}

// Searches read this flat copy, so it must be made again after a node's edges or turns change. A
// freed node gives an empty entry with no ways.
void RoutePlanner::CopySearchNode(uint32_t id) {
    SearchNode& flat = graph_[id];
    flat = SearchNode{};
    const RouteGraphNode* node = nodes_[id].get();
    if (!node)
        return;
    std::copy(std::begin(node->neighbour), std::end(node->neighbour), flat.neighbour);
    std::copy(std::begin(node->length), std::end(node->length), flat.length);
    for (uint32_t d = 0; d < 4; ++d) {
        if (node->neighbour[d] == 0)
            continue;
        // Stored as the side of the neighbour the edge comes in by: arriving in direction 1 means
        // entering by side 3.
        flat.side[d] = uint8_t(Opposite(node->arrival[d] & 3));
        flat.ways = uint8_t(flat.ways | DirectionMask(d));
    }
    flat.turns = node->turns;
    flat.switchTile = node->switchTile;
}

// Called at the start of a build or update, before nodes change, so a listener that looks at the
// graph from this callback still sees the old one. Cached track routes are dropped for the track
// planner alone.
void RoutePlanner::NoteGraphChange() const {
    RoutePlanners& planners = WorldRoutePlanners();
    if (mode_ == kRouteModeTrack && planners.clearCachedTrackRoutes)
        planners.clearCachedTrackRoutes();
    if (planners.graphRebuilt)
        planners.graphRebuilt(mode_);
}

// Comes last in a build or update, because emptying the log sooner would lose the list of tiles
// still to be handled. The split value is remembered since it decides which tiles are nodes, and
// an update asked for with another value must build afresh.
void RoutePlanner::FinishBuild(bool split) {
    MapChangeMarks& map = GetWorldMap();
    if (mode_ == kRouteModeRoad)
        map.ClearRoadNetworkChanged();
    else
        map.ClearTrackNetworkChanged();
    map.ForgetNetworkChangedTiles(mode_);
    // The kept routes that stand were checked against every tile the log
    // held; the emptied log is where the next query's reading starts.
    keptNotedTiles_ = 0;
    keptWhole_ = false;
    keptSorts_ = 0;
    built_ = true;
    builtSplit_ = split;
}

// The order matters: outdated nodes go first to free their numbers, then the tiles are scanned,
// new nodes numbered and the edges walked. Walks end at nodes, so walking before the numbering is
// complete would run past junctions that have no number yet.
void RoutePlanner::BuildGraph(bool split) {
    MapRouteObjects& map = GetWorldMap();
    NoteGraphChange();
    ForgetKeptRoutes();
    const RoutePlanners& planners = WorldRoutePlanners();
    // The station test is looked up once for the whole build rather than for each tile. The
    // pointer refers to the planners' own callback, so it is used only until stationTestSet_ is
    // cleared after the walks.
    stationTest_ = planners.stationConnection ? &planners.stationConnection : nullptr;
    stationTestSet_ = true;

    // Nodes whose tile is no node any more go; the others keep their ids.
    for (uint32_t id = 1; id < nodes_.size(); ++id) {
        RouteGraphNode* node = nodes_[id].get();
        if (!node)
            continue;
        // When the cell holds a different number, that number belongs to something else and is
        // left alone; the node here is freed without touching the cell.
        const bool holdsId = map.GetTileNodeId(node->x, node->y) == id;
        if (holdsId && IsNodeTile(node->x, node->y, split))
            continue;
        if (holdsId)
            map.SetTileNodeId(node->x, node->y, 0);
        FreeNode(id);
    }

    // Every node tile of the map; ids the cells hold (a loaded game) are
    // taken over first, so that a load keeps its numbering. The scan also
    // notes each tile's usable directions for the edge walks below.
    std::vector<uint32_t> placed;
    std::vector<std::pair<uint32_t, uint32_t>> fresh;
    const uint32_t width = map.Grid().GetWidth();
    const uint32_t height = map.Grid().GetHeight();
    walkMap_.assign(size_t(width) * height, 0);
    const std::vector<WorldCell>& grid = map.Grid().GetGrid();
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Plain ground and water without a row (the row holds a
            // cell's pieces) and decorations carry nothing: their note
            // stays empty. Most of a large map's scanned cells are water.
            const WorldCell& cell = grid[size_t(y) * width + x];
            const uint32_t kind = cell.Kind();
            if (((kind == kCellPlain || kind == kCellWaterway) && cell.RowBits() == 0) ||
                kind == kCellDecoration)
                continue;
            PlaceNode(x, y, ScanTile(x, y, split), placed, fresh);
        }
    }
    NumberFreshNodes(fresh, placed);

    // The index is filled once the numbers are final and emptied after the walks, as it would go
    // stale with the next change to a node.
    IndexNodeTiles(placed);
    // Their turns were set as they were placed, from the cells scanned.
    for (uint32_t id : placed)
        ClearEdges(*nodes_[id]);
    // The edges were cleared in a pass of their own because a walk also writes into the node at
    // its far end. Clearing each node just before its own walk would wipe edges already filled in
    // from the other side.
    std::vector<uint8_t> walked(nodes_.size(), 0);
    for (uint32_t id : placed)
        WalkEdgesOnce(id, walked);
    nodeTiles_.clear();
    stationTestSet_ = false;
    graph_.assign(nodes_.size(), SearchNode{});
    for (uint32_t id = 1; id < nodes_.size(); ++id)
        CopySearchNode(id);
    FinishBuild(split);
}

// The cell's number is tried first. The search through the whole node list is slow, but it finds a
// node whose tile was rebuilt, which must still be freed by its number.
uint32_t RoutePlanner::FindNodeOnTile(uint32_t x, uint32_t y) const {
    const uint32_t id = TileNodeId(GetWorldMap(), x, y);
    if (const RouteGraphNode* node = Node(id); node && node->x == x && node->y == y)
        return id;
    // The cell was rebuilt and lost its number.
    for (uint32_t other = 1; other < nodes_.size(); ++other)
        if (const RouteGraphNode* node = nodes_[other].get(); node && node->x == x && node->y == y)
            return other;
    return 0;
}

void RoutePlanner::UpdateGraph(bool split) {
    WorldMap& map = GetWorldMap();
    const WorldMap::NetworkTiles& log = map.NetworkChangedTiles(mode_);
    const uint32_t width = map.GetWidth();
    const uint32_t height = map.GetHeight();
    // Falls back to a full build when there is no graph yet, when the log says the whole map
    // changed, when the split differs, or when the notes do not fit the map's size.
    if (!built_ || log.whole || split != builtSplit_ || walkMap_.size() != size_t(width) * height) {
        BuildGraph(split);
        return;
    }
    NoteGraphChange();
    // Only the noted tiles can have changed. The edges that change are
    // those of the nodes on them and of the nodes whose stretches run
    // through or end next to a tile whose ways changed: walking out from
    // such a tile's neighbours (and across a tunnel or bridge that comes
    // up beside it) finds them, since the tiles up to the first changed
    // one are as before.
    dirty_.assign(log.tiles.begin(), log.tiles.end());
    // Each tile must come once: a second pass over it would read its new note as the old one and
    // miss the change. Sorting also gives new nodes their numbers in map order.
    std::sort(dirty_.begin(), dirty_.end());
    dirty_.erase(std::unique(dirty_.begin(), dirty_.end()), dirty_.end());
    dirty_.erase(std::remove_if(dirty_.begin(), dirty_.end(),
                                [&](uint32_t index) { return index >= walkMap_.size(); }),
                 dirty_.end());

    // Nodes on the noted tiles that are no node any more go, as in a
    // full build.
    std::vector<uint32_t> affected;
    for (uint32_t index : dirty_) {
        if (!(walkMap_[index] & kWalkNode))
            continue;
        const uint32_t x = index % width, y = index / width;
        const uint32_t id = FindNodeOnTile(x, y);
        if (id == 0)
            continue;
        const bool holdsId = map.GetTileNodeId(x, y) == id;
        if (holdsId && IsNodeTile(x, y, split))
            continue;
        if (holdsId)
            map.SetTileNodeId(x, y, 0);
        FreeNode(id);
        // The freed number stays in the list so that its search entry is emptied below, or filled
        // anew if a fresh node takes the number in the meantime.
        affected.push_back(id);
    }
    std::vector<uint32_t> placed;
    std::vector<std::pair<uint32_t, uint32_t>> fresh;
    std::vector<uint8_t> before(dirty_.size());
    for (size_t i = 0; i < dirty_.size(); ++i) {
        const uint32_t index = dirty_[i];
        // The old note has to be read before PlaceNode writes over it.
        before[i] = walkMap_[index];
        PlaceNode(index % width, index / width, ScanTile(index % width, index / width, split), placed, fresh);
    }
    NumberFreshNodes(fresh, placed);
    std::vector<uint32_t> changed, unchanged;
    // A tile that was a node counts as changed even when its note is the same, since its number or
    // its permitted turns may differ without showing in the note.
    for (size_t i = 0; i < dirty_.size(); ++i)
        (walkMap_[dirty_[i]] != before[i] || (before[i] & kWalkNode) ? changed : unchanged)
            .push_back(dirty_[i]);

    const bool track = mode_ == kRouteModeTrack;
    // For track, a crossing is treated as no node even when its node bit is set, so the search for
    // affected nodes goes on through it.
    const auto nodeOn = [&](uint32_t x, uint32_t y) -> uint32_t {
        const uint8_t note = walkMap_[size_t(y) * width + x];
        if (!(note & kWalkNode) || (track && (note & kWalkCrossing)))
            return 0;
        return TileNodeId(map, x, y);
    };
    // From a tile, the node on it and the nodes its ways lead to.
    std::vector<uint32_t>* reached = &affected;
    // Stops at a node on the tile itself; otherwise it follows the tile's ways to the first node
    // in each direction. These are the ends of the stretches running through the tile.
    const auto reach = [&](uint32_t x, uint32_t y) {
        if (const uint32_t id = nodeOn(x, y)) {
            reached->push_back(id);
            return;
        }
        const uint32_t ways = walkMap_[size_t(y) * width + x] & 15u;
        for (uint32_t d = 0; d < 4; ++d) {
            if (!(ways & DirectionMask(d)))
                continue;
            uint32_t nx = 0, ny = 0;
            if (!NextTileAlong(x, y, d, nx, ny))
                continue;
            const WalkResult walk = ContinueWalk(x, y, nx, ny, d);
            if (walk.node != 0)
                reached->push_back(walk.node);
        }
    };
    const auto reachAround = [&](uint32_t index) {
        const uint32_t x = index % width, y = index / width;
        reach(x, y);
        for (uint32_t d = 0; d < 4; ++d) {
            const uint32_t nx = x + uint32_t(kDirections[d].dx);
            const uint32_t ny = y + uint32_t(kDirections[d].dy);
            if (nx >= width || ny >= height)
                continue;
            reach(nx, ny);
            uint32_t fx = 0, fy = 0;
            // The neighbour in direction d may be the near end of a span leading further away in
            // d. The stretch then comes up at the far end, and its nodes would be missed if just
            // the neighbour were looked at.
            if ((walkMap_[size_t(ny) * width + nx] & DirectionMask(d)) && SpanFarEnd(nx, ny, d, fx, fy) &&
                map.InMap(fx, fy))
                reach(fx, fy);
        }
    };
    for (uint32_t index : changed)
        reachAround(index);
    affected.insert(affected.end(), placed.begin(), placed.end());
    std::sort(affected.begin(), affected.end());
    affected.erase(std::unique(affected.begin(), affected.end()), affected.end());
    if (!kept_.empty()) {
        // The live walks of a kept route read the noted tiles whose notes
        // stayed as well: the nodes around those count for it too.
        std::vector<uint32_t> read = affected;
        // From here reach collects into the wider list. Nodes around unchanged tiles can cost a
        // kept route its place, but their edges are not walked again.
        reached = &read;
        for (uint32_t index : unchanged)
            reachAround(index);
        ForgetAffectedRoutes(read);
    }

    // New numbers may have made the node list longer, and the copies below need a slot for them.
    if (graph_.size() != nodes_.size())
        graph_.resize(nodes_.size());
    for (uint32_t id : affected) {
        if (id < nodes_.size() && nodes_[id])
            WalkEdges(id);
        if (id < graph_.size())
            CopySearchNode(id);
    }
    FinishBuild(split);
}

// Numbers outside the mark list count as changed, and fragile routes go whatever the tiles are, so
// a doubtful route is searched for again rather than kept.
void RoutePlanner::ForgetAffectedRoutes(const std::vector<uint32_t>& affected) {
    if (kept_.empty())
        return;
    std::vector<uint8_t>& marked = affectedMarks_;
    marked.assign(nodes_.size(), 0);
    for (const uint32_t id : affected)
        if (id < marked.size())
            marked[id] = 1;
    // A route read the edges of the nodes it took from the open list, the
    // nodes its ends' walks reached and the tiles those walks passed: with
    // none of them changed, the search would take the same steps over the
    // same numbers.
    const uint32_t width = GetWorldMap().GetWidth();
    const auto stands = [&](const KeptRoute& kept) {
        if (kept.fragile)
            return false;
        for (const uint32_t id : kept.nodes)
            if (id >= marked.size() || marked[id])
                return false;
        return !WalksOver(kept, dirty_.data(), dirty_.size(), width);
    };
    kept_.EraseIf([&stands](const KeptRoute& kept) { return !stands(kept); });
}

// Unlike ForgetAffectedRoutes, this goes by tiles alone and does not look at the nodes a route
// read. With a count of 0 the box stays inside out, and just the fragile routes go.
void RoutePlanner::ForgetRoutesWalkingOver(const uint32_t* tiles, size_t count, uint32_t width) {
    // The tiles' own box first: most routes lie clear of it, and are not
    // held against each tile.
    uint32_t x0 = UINT32_MAX, y0 = UINT32_MAX, x1 = 0, y1 = 0;
    for (size_t i = 0; i < count; ++i) {
        x0 = std::min(x0, tiles[i] % width);
        x1 = std::max(x1, tiles[i] % width);
        y0 = std::min(y0, tiles[i] / width);
        y1 = std::max(y1, tiles[i] / width);
    }
    const auto stands = [&](const KeptRoute& kept) {
        if (kept.fragile)
            return false;
        // The box holds the smallest x and y, then the largest x and y. A smallest x above the
        // largest marks an empty box: the walks passed no tiles, so such a route stands.
        const uint32_t* box = kept.box;
        if (box[0] > box[2] || box[0] > x1 || box[2] < x0 || box[1] > y1 || box[3] < y0)
            return true;
        return !WalksOver(kept, tiles, count, width);
    };
    kept_.EraseIf([&stands](const KeptRoute& kept) { return !stands(kept); });
}

// Tests the box around the walked tiles, not the tiles themselves, so a route may be dropped for a
// tile it merely passes near. With width 100 and a box from (10, 10) to (20, 12), tile 1115 is
// (15, 11) and counts as walked over.
bool RoutePlanner::WalksOver(const KeptRoute& kept, const uint32_t* tiles, size_t count, uint32_t width) {
    if (kept.box[0] > kept.box[2])
        return false;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t x = tiles[i] % width, y = tiles[i] / width;
        if (x >= kept.box[0] && x <= kept.box[2] && y >= kept.box[1] && y <= kept.box[3])
            return true;
    }
    return false;
}

// During a full build the test looked up at its start is used, where a null pointer means no
// callback was set. At other times the callback is looked up afresh. Without one,
// StationConnectionForMode answers.
bool RoutePlanner::StationConnects(uint32_t x, uint32_t y) const {
    if (stationTestSet_)
        return stationTest_ ? (*stationTest_)(x, y, mode_) != 0 : StationConnectionForMode(x, y, mode_) != 0;
    const RoutePlanners& planners = WorldRoutePlanners();
    if (planners.stationConnection)
        return planners.stationConnection(x, y, mode_) != 0;
    return StationConnectionForMode(x, y, mode_) != 0;
}

namespace {

// The product wraps around in 64 bits and its upper half picks the slot, which spreads
// neighbouring tiles apart. The mask must be a power of two less one.
uint64_t NodeTileSlot(uint64_t tile, uint64_t mask) {
    return (tile * 0x9E3779B97F4A7C15ull >> 32) & mask;
}

} // namespace

// A hash table with open addressing for finding a node by its tile during the walks. Its size is a
// power of two and at least twice the number of nodes, so empty slots remain and a search ends.
// With 600 nodes, 1024 is too small and 2048 is used.
void RoutePlanner::IndexNodeTiles(const std::vector<uint32_t>& placed) {
    size_t size = 1024;
    while (size < placed.size() * 2)
        size *= 2;
    nodeTiles_.assign(size, 0);
    const uint64_t mask = size - 1;
    const uint64_t width = GetWorldMap().GetWidth();
    for (uint32_t id : placed) {
        const RouteGraphNode& node = *nodes_[id];
        // One is added so that tile 0 does not look like an empty slot. With width 100, node 7 at
        // (3, 2) gets tile 204, and its entry has 204 in the upper 32 bits and 7 in the lower.
        const uint64_t tile = uint64_t(node.y) * width + node.x + 1;
        uint64_t slot = NodeTileSlot(tile, mask);
        while (nodeTiles_[slot] != 0 && (nodeTiles_[slot] >> 32) != tile)
            slot = (slot + 1) & mask;
        nodeTiles_[slot] = tile << 32 | id;
    }
}

// Outside a full build the table is empty and the cell is asked. During one, a tile missing from
// the table also falls back to the cell's number.
uint32_t RoutePlanner::NodeOfTile(const WorldMap& map, uint32_t x, uint32_t y) const {
    if (nodeTiles_.empty())
        return TileNodeId(map, x, y);
    const uint64_t mask = nodeTiles_.size() - 1;
    const uint64_t tile = uint64_t(y) * map.GetWidth() + x + 1;
    // An empty slot ends the search, since filling stepped from slot to slot in the same way. The
    // cast on return keeps the lower 32 bits, which are the node number.
    for (uint64_t slot = NodeTileSlot(tile, mask); nodeTiles_[slot] != 0; slot = (slot + 1) & mask)
        if ((nodeTiles_[slot] >> 32) == tile)
            return uint32_t(nodeTiles_[slot]);
    return TileNodeId(map, x, y);
}

RoutePlanners& WorldRoutePlanners(World& world) {
    return world.Attached<RoutePlanners>();
}

// Replaces planners that are already there, so pointers to them die here. The new ones hold no
// graph until their first build.
void CreateRoutePlanners() {
    RoutePlanners& planners = WorldRoutePlanners();
    planners.planner[0] = std::make_unique<RoutePlanner>(kRouteModeRoad);
    planners.planner[1] = std::make_unique<RoutePlanner>(kRouteModeTrack);
}

void DeleteRoutePlanners() {
    RoutePlanners& planners = WorldRoutePlanners();
    planners.planner[0].reset();
    planners.planner[1].reset();
}

// Null for a mode out of range or before the planners are made, so callers have to check.
RoutePlanner* GetRoutePlanner(uint32_t mode) {
    return mode <= kRouteModeTrack ? WorldRoutePlanners().planner[mode].get() : nullptr;
}

// If either planner is missing both are made anew, and a reference to the one that existed is no
// longer valid. A mode out of range gives the road planner.
RoutePlanner& EnsureRoutePlanner(uint32_t mode) {
    RoutePlanners& planners = WorldRoutePlanners();
    if (!planners.planner[0] || !planners.planner[1])
        CreateRoutePlanners();
    return *planners.planner[mode <= kRouteModeTrack ? mode : kRouteModeRoad];
}

// Takes ownership, and the planner held before is destroyed. With a mode out of range, the planner
// handed in is destroyed when the call ends.
void SetRoutePlanner(uint32_t mode, std::unique_ptr<RoutePlanner> planner) {
    if (mode <= kRouteModeTrack)
        WorldRoutePlanners().planner[mode] = std::move(planner);
}

// Does a full build with split set, whatever the change log says, and nothing when the mode has no
// planner.
void RebuildRoutePlannerGraph(uint32_t mode) {
    if (RoutePlanner* planner = GetRoutePlanner(mode))
        planner->BuildGraph(true);
}
