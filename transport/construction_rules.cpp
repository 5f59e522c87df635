#include "transport/construction_rules.h"

#include "data/generated/route_tables.h"
#include "transport/signal_commands.h"
#include "transport/special_track.h"
#include "transport/station.h"
#include "world/bridge_span.h"
#include "world/cell_rows.h"
#include "world/game_clock.h"
#include "world/game_settings.h"
#include "world/world.h"
#include "world/world_map.h"

#include <algorithm>

namespace {

bool RowFlag(uint32_t row, uint8_t RouteBuilderRow::*flag) {
    const RouteBuilderRow* r = RouteBuilderTable::Find(int32_t(row));
    return r && r->*flag != 0;
}

// Whether the row is the way a bridge or tunnel row lays at its span's two
// ends (its ramp or portal piece).
bool IsSpanEndRow(uint32_t row) {
    if (row == 0)
        return false;
    for (int32_t i = 0; i < RouteBuilderTable::RowCount(); ++i) {
        const RouteBuilderRow* r = RouteBuilderTable::Find(i);
        if (r && (r->IsBridge == 1 || r->IsBridge == 2) && r->RampIndex == int32_t(row))
            return true;
    }
    return false;
}

// Whether the tile carries a way piece of the company in any direction of
// the layer.
bool OwnsAnyDirection(const MapRouteLayers& map, uint32_t layer, uint32_t x, uint32_t y, int32_t player) {
    const uint32_t mask = map.GetRouteDirections(layer, x, y);
    return (map.GetEdgeHeightMatchMask(x, y, player) & mask) != 0;
}

bool StationNear(uint32_t x, uint32_t y) {
    return StationAtTile(int32_t(x), int32_t(y)) != nullptr;
}

struct TilePredicateEntry {
    BuildTilePredicate test;
    void* param;
};

// The tests registered in a world: land closed to new ways.
struct BuildTilePredicates {
    std::vector<TilePredicateEntry> closed;
};

std::vector<TilePredicateEntry>& TilePredicates(World& world) {
    return world.HookTable<BuildTilePredicates>().closed;
}

void AddPredicate(std::vector<TilePredicateEntry>& predicates, BuildTilePredicate test, void* param) {
    if (test)
        predicates.push_back({test, param});
}

void RemovePredicate(std::vector<TilePredicateEntry>& predicates, BuildTilePredicate test, void* param) {
    predicates.erase(
        std::remove_if(predicates.begin(), predicates.end(),
                       [&](const TilePredicateEntry& e) { return e.test == test && e.param == param; }),
        predicates.end());
}

bool AnyPredicateHolds(const std::vector<TilePredicateEntry>& predicates, uint32_t x, uint32_t y) {
    for (const TilePredicateEntry& entry : predicates)
        if (entry.test(x, y, entry.param))
            return true;
    return false;
}

// A station stands on the tile, or one that the trial plans will stand
// there: bridges, tunnels and their ramps keep off both alike.
bool StationOrPlannedAt(uint32_t x, uint32_t y, const RouteQueryContext* trial) {
    return StationNear(x, y) || (trial && trial->stationAt && trial->stationAt(x, y, trial->param));
}

// The attachment slots under a span plan: a tunnel may pass under a bridge
// at right angles and a bridge over a tunnel's hidden middle; nothing else
// shares a tile with another span.
bool SpanSlotsAllow(const MapRouteLayers& map, uint32_t x, uint32_t y, uint32_t back, uint32_t spanKind) {
    const uint32_t first = map.GetLayer1Object(x, y);
    const uint32_t second = map.GetLayer2Object(x, y);
    if (first != 0) {
        const BridgeSpan* span = GetBridgeSpan(first);
        if (spanKind != 2 || !span || back == 0 || (span->GetOrientation() & StraightThrough(back)) != 0 ||
            SpanKindOf(uint32_t(span->GetRouteType())) == spanKind)
            return false;
    }
    if (second != 0) {
        const BridgeSpan* span = GetBridgeSpan(second);
        if (spanKind == 2 || !span || span->IsTunnel())
            return false;
    }
    return true;
}

// The tile check of a bridge or tunnel over a route cell: a tunnel passes
// under any way; a bridge crosses ways only at right angles.
bool SpanOverRouteAllowed(const WorldMap& map, uint32_t x, uint32_t y, uint32_t back,
                          const BuildSearchContext& context, uint32_t spanKind) {
    if (spanKind == 2)
        return true;
    if (map.GetRouteSubKind(x, y) > 3 || StationOrPlannedAt(x, y, context.trial))
        return false;
    const uint32_t layer = context.routeType;
    const uint32_t own = map.GetRouteDirections(layer, x, y);
    const uint32_t other = map.GetRouteDirections(OtherRouteLayer(layer), x, y);
    if (back == 0 || (own & back) != 0)
        return false;
    if (other != 0 && other != (StraightThrough(back) ^ 15u))
        return false;
    if (layer == 1 && other != 0 && !RowFlag(map.GetRouteTypeAt(2, x, y), &RouteBuilderRow::CanCrossTrack))
        return false;
    return true;
}

// Whether the tile lies on the row or the column of the plan's start, as
// every tile of a plan must unless flag 8 frees the route.
bool OnStartAxis(uint32_t x, uint32_t y, const BuildSearchContext& context) {
    return (context.flags & kPlanFreeRoute) != 0 || int64_t(x) == context.start.x ||
           int64_t(y) == context.start.y;
}

const SpecialTrack* SpecialTrackOn(uint32_t x, uint32_t y) {
    return dynamic_cast<const SpecialTrack*>(GetWorldMap().FindSpecialTrack(x, y));
}

// Whether two rows carry the same kind of train: monorail, magnetic and
// horse track keep to their own.
bool SameTrackKind(const RouteBuilderRow& a, const RouteBuilderRow& b) {
    return a.IsMonoRail == b.IsMonoRail && a.IsSupraConductor == b.IsSupraConductor &&
           a.IsHorseTrack == b.IsHorseTrack;
}

// Whether a span row whose ends are a ramp or portal row of its own (a
// piece no plan lays as way: a span kind, or free of cost) serves the way:
// one of its route type and kind that agrees with it in the overhead line,
// so that electric engines cross on an electrified way's spans.
bool SpanEndsServeWay(const RouteBuilderRow& span, const RouteBuilderRow& way) {
    const RouteBuilderRow* ramp = span.RampIndex > 0 ? RouteBuilderTable::Find(span.RampIndex) : nullptr;
    return ramp && span.RouteType == way.RouteType && ramp->RouteType == way.RouteType && way.IsBridge == 0 &&
           way.ConstructionCost > 0 && SameTrackKind(span, way) &&
           (span.OverheadLine != 0) == (way.OverheadLine != 0) &&
           (ramp->IsBridge != 0 || ramp->ConstructionCost <= 0);
}

// A piece one tile large: its move rules look at the tile's own mask.
bool IsOneTilePiece(const SpecialTrack& piece) {
    uint32_t w = 0, h = 0;
    return SpecialTrackFootprint(piece.GetType(), piece.GetRotation(), w, h) && w == 1 && h == 1;
}

bool Neighbour(uint32_t x, uint32_t y, uint32_t direction, uint32_t steps, uint32_t& nx, uint32_t& ny) {
    int32_t dx = 0, dy = 0;
    OffsetOfDirection(uint8_t(direction & 15u), dx, dy);
    const int64_t tx = int64_t(x) + int64_t(dx) * steps, ty = int64_t(y) + int64_t(dy) * steps;
    if (tx < 0 || ty < 0 || !GetWorldMap().InMap(uint32_t(tx), uint32_t(ty)))
        return false;
    nx = uint32_t(tx);
    ny = uint32_t(ty);
    return true;
}

// The one-tile special track whose rails cover the tile, for a track plan.
const SpecialTrack* OneTilePieceCovering(uint32_t x, uint32_t y, uint32_t routeType) {
    const SpecialTrack* piece = routeType == 1 ? SpecialTrackOn(x, y) : nullptr;
    return piece && IsOneTilePiece(*piece) && piece->CoversTile(int32_t(x), int32_t(y)) ? piece : nullptr;
}

// Track laid on its own, not a station's or a special track's.
bool CarriesPlainTrack(World& world, uint32_t x, uint32_t y) {
    const WorldMap& map = world.Map();
    return map.InMap(x, y) && map.GetCellKind(x, y) == kCellRoute && map.HasTrack(x, y) &&
           map.GetCellBuilding(x, y) == 0;
}

// Whether a curve piece lies on one of the tile's four neighbours.
bool CurvePieceBeside(uint32_t x, uint32_t y) {
    for (uint32_t d = 1; d <= 8; d <<= 1) {
        uint32_t nx = 0, ny = 0;
        if (!Neighbour(x, y, d, 1, nx, ny))
            continue;
        const SpecialTrack* piece = SpecialTrackOn(nx, ny);
        if (piece && piece->GetType() == kCurvePieceType)
            return true;
    }
    return false;
}

// The harder game keeps a free route's track, over or under a span too,
// from running on beside a curve piece: on a tile of its own track alone.
bool HarderGameRefusesBesideCurve(const MapRouteLayers& map, uint32_t x, uint32_t y,
                                  const BuildSearchContext& context) {
    return context.routeType == 1 && GetUiState().DifficultySwitch != 0 && (context.flags & kPlanFreeRoute) &&
           map.GetRouteDirections(1, x, y) != 0 && map.GetRouteDirections(2, x, y) == 0 &&
           CurvePieceBeside(x, y);
}

// The direction mask of the piece's origin cell, turned by its rotation:
// the line a switch's switch cell is entered along.
uint32_t PieceOriginDirections(const SpecialTrack& piece) {
    return SpecialTrackDirections(0, 0, piece.GetType(), piece.GetRotation()) & 15u;
}

// The mask of the layer on a route cell, 0 elsewhere.
uint32_t LayerMask(uint32_t layer, uint32_t x, uint32_t y) {
    const MapRouteLayers& map = GetWorldMap();
    return map.Grid().GetCellKind(x, y) == kCellRoute ? map.GetRouteDirections(layer, x, y) : 0;
}

// The track station whose connection point on a neighbour faces the tile.
const Station* TrackStationFacing(uint32_t x, uint32_t y) {
    const MapBuildingCells& map = GetWorldMap();
    for (uint32_t d = 1; d <= 8; d <<= 1) {
        uint32_t nx = 0, ny = 0;
        if (!Neighbour(x, y, d, 1, nx, ny))
            continue;
        const Station* station = GetStation(map.GetCellBuilding(nx, ny));
        if (station && station->GetMode() == kModeTrack &&
            (station->GetConnectionMaskAt(int32_t(nx), int32_t(ny)) & ReverseDirection(uint8_t(d))) != 0)
            return station;
    }
    return nullptr;
}

// Tries to accept a straight move onto (x, y) as the first ramp tile of a
// bridge or tunnel; on success the span is remembered in the context.
bool TrySpan(const PathStep& to, const PathStep& from, BuildSearchContext& context) {
    const uint32_t b = to.back & 15u;
    const uint32_t move = ReverseDirection(uint8_t(b));
    const uint32_t layer = context.routeType;
    if ((from.back & 15u) != b)
        return false;
    const uint32_t fromMask = LayerMask(layer, from.x, from.y);
    if (fromMask != 0 && fromMask != move)
        return false;
    uint32_t fx = 0, fy = 0;
    if (!Neighbour(to.x, to.y, move, 4, fx, fy))
        return false;
    uint32_t bridgeRow = 0, tunnelRow = 0;
    const World& world = CurrentWorld();
    ChooseSpanRows(context.wayRow, world.clock ? world.clock->GetCurrentYear() : 0, bridgeRow, tunnelRow);
    uint32_t spanRow = 0;
    SpanTileTest middle = nullptr;
    if ((context.flags & kPlanBridges) && bridgeRow != 0 && CanBridgeOver(fx, fy, context)) {
        spanRow = bridgeRow;
        middle = CanBridgeOver;
    } else if ((context.flags & kPlanTunnels) && tunnelRow != 0) {
        BuildSearchContext tunnel = context;
        tunnel.spanRow = tunnelRow;
        if (CanTunnelUnder(fx, fy, tunnel)) {
            spanRow = tunnelRow;
            middle = CanTunnelUnder;
        }
    }
    if (!middle)
        return false;
    BuildSearchContext measuring = context;
    measuring.spanRow = spanRow;
    SpanSegment segment;
    const uint32_t length = MeasureSpan(
        to.x, to.y, b, middle,
        [](uint32_t x, uint32_t y, const BuildSearchContext& c) {
            return IsFreeGroundInTrial(x, y, c.trial);
        },
        measuring, segment);
    const RouteBuilderRow* row = RouteBuilderTable::Find(int32_t(spanRow));
    if (length == 0 || !row || (row->MaxLength > 0 && length > uint32_t(row->MaxLength)))
        return false;
    // The far end piece: the tile after the far ramp.
    uint32_t ex = 0, ey = 0;
    if (!Neighbour(to.x, to.y, move, length, ex, ey))
        return false;
    uint32_t rx = 0, ry = 0;
    if (!Neighbour(ex, ey, b, 1, rx, ry) ||
        GetBridgeSpanCost(int32_t(to.x), int32_t(to.y), int32_t(rx), int32_t(ry), int32_t(spanRow)) == 0)
        return false;
    uint32_t beyond[2] = {0, 0};
    const bool hasBeyond = Neighbour(to.x, to.y, move, 5, beyond[0], beyond[1]);
    if ((hasBeyond && StationOrPlannedAt(beyond[0], beyond[1], context.trial)) ||
        StationOrPlannedAt(from.x, from.y, context.trial) ||
        StationOrPlannedAt(segment.x0, segment.y0, context.trial) ||
        StationOrPlannedAt(segment.x1, segment.y1, context.trial))
        return false;
    // The far end piece joins the span straight on.
    const uint32_t farMask = LayerMask(layer, ex, ey);
    if (farMask != 0 && (farMask & ~StraightThrough(move)) != 0)
        return false;
    context.lastSpanLength = length;
    context.segments.push_back(segment);
    return true;
}

} // namespace

void AddBuildTilePredicate(BuildTilePredicate test, void* param) {
    AddBuildTilePredicate(CurrentWorld(), test, param);
}

void RemoveBuildTilePredicate(BuildTilePredicate test, void* param) {
    RemoveBuildTilePredicate(CurrentWorld(), test, param);
}

void AddBuildTilePredicate(World& world, BuildTilePredicate test, void* param) {
    AddPredicate(TilePredicates(world), test, param);
}

void RemoveBuildTilePredicate(World& world, BuildTilePredicate test, void* param) {
    RemovePredicate(TilePredicates(world), test, param);
}

namespace {

bool BlockedByBuildHooks(World& world, uint32_t x, uint32_t y, const RouteQueryContext* trial) {
    return AnyPredicateHolds(TilePredicates(world), x, y) ||
           (trial && trial->closed && trial->closed(x, y, trial->param));
}

} // namespace

bool IsBlockedByBuildHooks(uint32_t x, uint32_t y, const RouteQueryContext* trial) {
    return BlockedByBuildHooks(CurrentWorld(), x, y, trial);
}

uint32_t CurveRotation(uint32_t curveMask) {
    switch (curveMask & 15u) {
    case 3:
        return 0;
    case 6:
        return 1;
    case 12:
        return 2;
    case 9:
        return 3;
    default:
        return 255;
    }
}

uint32_t SpanKindOf(uint32_t row) {
    const RouteBuilderRow* r = row != 0 ? RouteBuilderTable::Find(int32_t(row)) : nullptr;
    return r && (r->IsBridge == 1 || r->IsBridge == 2) ? uint32_t(r->IsBridge) : 0;
}

bool IsFreeGround(uint32_t x, uint32_t y) {
    return IsFreeGround(CurrentWorld(), x, y);
}

bool IsFreeGroundInTrial(uint32_t x, uint32_t y, const RouteQueryContext* trial) {
    return IsFreeGround(CurrentWorld(), x, y, trial);
}

bool IsFreeGround(World& world, uint32_t x, uint32_t y, const RouteQueryContext* trial) {
    // The station and trial tests below reach the world they are bound to.
    WorldScope scope(world);
    const WorldMap& map = world.Map();
    const WorldCell* cell = map.FindCell(x, y);
    if (!cell || IsBlockedByBuildHooks(x, y, trial) || map.GetLayer1Object(x, y) != 0 ||
        map.GetLayer2Object(x, y) != 0)
        return false;
    if (cell->Kind() == kCellDecoration)
        return true;
    if (cell->Kind() != kCellPlain)
        return false;
    const TerrainRow* terrain = map.TerrainAt(x, y);
    return terrain && !terrain->IsWater && terrain->CanBuildRoute && !StationOrPlannedAt(x, y, trial);
}

void BuildTileMemo::NextCall(uint32_t width, uint32_t height) {
    const size_t tiles = size_t(width) * height;
    if (words_.size() != tiles || width_ != width) {
        words_ = plat::ZeroedArray<uint16_t>(tiles);
        width_ = width;
        call_ = 0;
    }
    if (++call_ > 255) {
        words_.Zero();
        call_ = 1;
    }
    height_ = height;
    hooks_ = HookList::Unknown;
    openWord_ = uint16_t(call_ << 8 | kOpenKnown | kOpen);
}

uint16_t& BuildTileMemo::Word(uint32_t x, uint32_t y) {
    uint16_t& word = words_[size_t(y) * width_ + x];
    if ((word >> 8) != call_)
        word = uint16_t(call_ << 8);
    return word;
}

bool BuildTileMemo::HoldsPiece(uint32_t x, uint32_t y) {
    return PieceAt(GetWorldMap(), x, y);
}

bool BuildTileMemo::PieceAt(const MapRouteLayers& map, uint32_t x, uint32_t y) {
    if (!map.Grid().InMap(x, y))
        return false;
    uint16_t& word = Word(x, y);
    if (!(word & kPieceKnown)) {
        const WorldCell& cell = *map.Grid().FindCell(x, y);
        const bool piece =
            GetSlotObject(map.Grid().Rows(), cell, 0) != 0 || GetSlotObject(map.Grid().Rows(), cell, 1) != 0;
        word = uint16_t(word | kPieceKnown | (piece ? kPiece : 0));
    }
    return (word & kPiece) != 0;
}

bool BuildTileMemo::PortalBeside(uint32_t x, uint32_t y) {
    return PortalAround(GetWorldMap(), x, y);
}

bool BuildTileMemo::PortalAround(const MapRouteLayers& map, uint32_t x, uint32_t y) {
    uint16_t& word = Word(x, y);
    if (!(word & kPortalKnown)) {
        bool portal = false;
        for (uint32_t d = 0; d < 4 && !portal; ++d) {
            const uint32_t nx = x + uint32_t(kDirections[d].dx), ny = y + uint32_t(kDirections[d].dy);
            if (!PieceAt(map, nx, ny))
                continue;
            for (const uint32_t id : {map.GetLayer1Object(nx, ny), map.GetLayer2Object(nx, ny)}) {
                const BridgeSpan* span = GetBridgeSpan(id);
                portal = portal ||
                         (span && span->IsTunnel() && span->IsTunnelEntranceAt(int32_t(nx), int32_t(ny)));
            }
        }
        word = uint16_t(word | kPortalKnown | (portal ? kPortal : 0));
    }
    return (word & kPortal) != 0;
}

bool BuildTileMemo::ReadOpenGround(uint32_t x, uint32_t y, uint32_t routeType,
                                   const RouteQueryContext* trial) {
    World& world = CurrentWorld();
    const WorldMap& map = world.Map();
    const WorldCell* cell = map.FindCell(x, y);
    if (!cell)
        return false;
    uint16_t& word = Word(x, y);
    if (!(word & kOpenKnown)) {
        const TerrainRow* terrain = map.TerrainAt(x, y);
        const bool open = cell->Kind() == kCellPlain && terrain && terrain->CanBuildRoute &&
                          !terrain->IsWater && !PieceAt(map, x, y) && !StationAt(world, x, y) &&
                          !PortalAround(map, x, y) && (routeType != 1 || !TrackStationFacing(x, y)) &&
                          !ClosedByHooks(world, x, y, trial);
        // The reads above set their own bits of the same word.
        word = uint16_t(word | kOpenKnown | (open ? kOpen : 0));
        return open;
    }
    return (word & kOpen) != 0;
}

bool BuildTileMemo::ClosedByHooks(World& world, uint32_t x, uint32_t y, const RouteQueryContext* trial) {
    // Most worlds register no hook: the call asks for the list once.
    if (hooks_ == HookList::Unknown)
        hooks_ = TilePredicates(world).empty() ? HookList::Empty : HookList::Some;
    return hooks_ == HookList::Some ? BlockedByBuildHooks(world, x, y, trial)
                                    : trial && trial->closed && trial->closed(x, y, trial->param);
}

bool BuildTileMemo::StationAtOrBy(uint32_t x, uint32_t y) {
    return StationAt(CurrentWorld(), x, y);
}

bool BuildTileMemo::StationAt(World& world, uint32_t x, uint32_t y) {
    uint16_t& word = Word(x, y);
    if (!(word & kStationKnown))
        word = uint16_t(word | kStationKnown |
                        (StationAtTile(world, int32_t(x), int32_t(y)) != nullptr ? kStation : 0));
    return (word & kStation) != 0;
}

namespace {

// TunnelEntranceAllowsStep, asking the memo first whether any portal lies
// beside the tile.
bool PortalsAllowStep(const BuildSearchContext& context, uint32_t x, uint32_t y, uint32_t back,
                      uint32_t routeType) {
    if (context.memo && !context.memo->PortalBeside(x, y))
        return true;
    return TunnelEntranceAllowsStep(x, y, back, routeType);
}

} // namespace

bool TunnelEntranceAllowsStep(uint32_t x, uint32_t y, uint32_t back, uint32_t routeType) {
    const MapRouteLayers& map = GetWorldMap();
    const uint32_t move = ReverseDirection(uint8_t(back & 15u));
    for (uint32_t d = 1; d <= 8; d <<= 1) {
        int32_t dx = 0, dy = 0;
        OffsetOfDirection(uint8_t(d), dx, dy);
        const int64_t nx = int64_t(x) + dx, ny = int64_t(y) + dy;
        if (nx < 0 || ny < 0 || !map.Grid().InMap(uint32_t(nx), uint32_t(ny)))
            continue;
        for (const uint32_t id : {map.GetLayer1Object(uint32_t(nx), uint32_t(ny)),
                                  map.GetLayer2Object(uint32_t(nx), uint32_t(ny))}) {
            const BridgeSpan* span = GetBridgeSpan(id);
            if (!span || !span->IsTunnel() || !span->IsTunnelEntranceAt(int32_t(nx), int32_t(ny)))
                continue;
            const RouteBuilderRow* row = RouteBuilderTable::Find(span->GetRouteType());
            if (row && uint32_t(row->RouteType) == routeType && (span->GetOrientation() & move) == 0)
                return false;
        }
    }
    return true;
}

bool CanUpgradeRouteType(uint32_t existingRow, uint32_t newRow) {
    if (existingRow == 0 || newRow == 0)
        return true;
    const RouteBuilderRow* existing = RouteBuilderTable::Find(int32_t(existingRow));
    const RouteBuilderRow* fresh = RouteBuilderTable::Find(int32_t(newRow));
    if (!existing || !fresh)
        return false;
    if (existing->StartYear > fresh->StartYear)
        return false;
    return !(existing->OverheadLine && !fresh->OverheadLine);
}

int32_t GetFixedWayMask(uint32_t x, uint32_t y, uint32_t routeType, const BuildSearchContext* context) {
    if (context && SpanKindOf(context->spanRow) == 2)
        return -1;
    const MapGrid& map = GetWorldMap();
    if (!map.InMap(x, y))
        return -1;
    Station* station = context && context->memo && !context->memo->StationAtOrBy(x, y)
                           ? nullptr
                           : StationAtTile(int32_t(x), int32_t(y));
    if (routeType == 1) {
        // Beside a track station's connection point that faces the tile:
        // the way runs on along the platforms.
        if (const Station* beside = TrackStationFacing(x, y)) {
            const uint32_t rotation = beside->GetRotation();
            return rotation == 2 || rotation == 8 ? 10 : 5;
        }
        if (const SpecialTrack* piece = SpecialTrackOn(x, y);
            piece && piece->CoversTile(int32_t(x), int32_t(y)))
            return int32_t(piece->GetDirectionsAt(int32_t(x), int32_t(y)) & 0xFFu);
    }
    if (station) {
        if (routeType == 1)
            return station->GetMode() != kModeTrack
                       ? 0
                       : int32_t(station->GetWayMaskAt(int32_t(x), int32_t(y)) & 0xFFu);
        // A road stop's own road cells (which name the stop) stay open to
        // the road that serves it.
        if (station->GetMode() == kModeTrack)
            return 0;
    }
    if (context && (context->flags & (kPlanBridges | kPlanTunnels)) != 0)
        for (const SpanSegment& segment : context->segments)
            if (segment.Holds(x, y))
                return segment.x0 == segment.x1 ? 5 : 10;
    return -1;
}

bool BuildingAllowsStep(uint32_t x, uint32_t y, uint32_t back, uint32_t routeType) {
    const MapGrid& map = GetWorldMap();
    if (map.GetCellKind(x, y) != kCellFootprint)
        return true;
    const SpecialTrack* piece = routeType == 1 ? SpecialTrackOn(x, y) : nullptr;
    if (!piece)
        return false;
    if (piece->IsSwitch())
        return true;
    if (!piece->CoversTile(int32_t(x), int32_t(y)))
        return false;
    const uint32_t directions = piece->GetDirectionsAt(int32_t(x), int32_t(y));
    const uint32_t wanted = IsOneTilePiece(*piece) ? back : ReverseDirection(uint8_t(back & 15u));
    return (directions & wanted) != 0;
}

bool CarriesOnlyOtherWay(uint32_t x, uint32_t y, uint32_t routeType) {
    if (routeType != 1 && routeType != 2)
        return false;
    return LayerMask(OtherRouteLayer(routeType), x, y) != 0 && LayerMask(routeType, x, y) == 0;
}

bool CanBridgeOver(uint32_t x, uint32_t y, const BuildSearchContext& context) {
    World& world = CurrentWorld();
    const WorldMap& map = world.Map();
    const uint32_t kind = map.GetCellKind(x, y);
    if (!map.InMap(x, y) || kind == kCellFootprint || map.TouchesTunnelEntrance(x, y) ||
        map.GetLayer1Object(x, y) != 0 || StationOrPlannedAt(x, y, context.trial))
        return false;
    if (map.IsWater(x, y) || kind == kCellWaterway)
        return true;
    const uint32_t track = LayerMask(1, x, y);
    if (track == 0)
        return false;
    if (context.routeType == 1)
        return (map.GetEdgeHeightMatchMask(x, y, context.player) & track) == 0;
    return context.routeType == 2 && !RowFlag(map.GetRouteTypeAt(1, x, y), &RouteBuilderRow::CanCrossStreet);
}

bool CanTunnelUnder(uint32_t x, uint32_t y, const BuildSearchContext& context) {
    const WorldMap& map = GetWorldMap();
    if (!map.InMap(x, y))
        return false;
    if (map.GetLayer2Object(x, y) != 0 && SpanKindOf(context.spanRow) == 2)
        return false;
    const uint32_t kind = map.GetCellKind(x, y);
    if (map.IsWater(x, y) || kind == kCellFootprint || kind == kCellWaterway)
        return true;
    if (kind == kCellRoute) {
        const uint32_t ways = LayerMask(1, x, y) | LayerMask(2, x, y);
        return (map.GetEdgeHeightMatchMask(x, y, context.player) & ways) == 0;
    }
    return false;
}

uint32_t MeasureSpan(uint32_t x, uint32_t y, uint32_t back, SpanTileTest middle, SpanTileTest ramp,
                     const BuildSearchContext& context, SpanSegment& out) {
    const uint32_t move = ReverseDirection(uint8_t(back & 15u));
    if (move == 0 || !GetWorldMap().InMap(x, y))
        return 0;
    // steps: how far the front edge has moved from (x, y).
    uint32_t steps = 0;
    const auto rampOf4 = [&]() {
        for (uint32_t i = 0; i < 4; ++i) {
            uint32_t tx = 0, ty = 0;
            if (!Neighbour(x, y, move, steps + i, tx, ty) || !ramp(tx, ty, context))
                return false;
        }
        steps += 4;
        return true;
    };
    if (!rampOf4())
        return 0;
    for (;;) {
        uint32_t tx = 0, ty = 0;
        if (!Neighbour(x, y, move, steps, tx, ty) || !middle(tx, ty, context))
            break;
        ++steps;
    }
    if (steps == 4 || !rampOf4())
        return 0;
    uint32_t ex = 0, ey = 0;
    if (!Neighbour(x, y, move, steps, ex, ey))
        return 0;
    out.length = steps;
    out.x0 = std::min(x, ex);
    out.y0 = std::min(y, ey);
    out.x1 = std::max(x, ex);
    out.y1 = std::max(y, ey);
    return steps;
}

bool SpanRowServesWay(uint32_t spanRow, uint32_t wayRow) {
    const RouteBuilderRow* span = RouteBuilderTable::Find(int32_t(spanRow));
    const RouteBuilderRow* way = wayRow != 0 ? RouteBuilderTable::Find(int32_t(wayRow)) : nullptr;
    if (!span || !way || (span->IsBridge != 1 && span->IsBridge != 2))
        return false;
    return span->RampIndex == int32_t(wayRow) || SpanEndsServeWay(*span, *way);
}

void ChooseSpanRows(uint32_t wayRow, int64_t year, uint32_t& bridgeRow, uint32_t& tunnelRow) {
    bridgeRow = 0;
    tunnelRow = 0;
    const RouteBuilderRow* way = wayRow != 0 ? RouteBuilderTable::Find(int32_t(wayRow)) : nullptr;
    if (!way)
        return;
    // A span row names the way its ends are laid in; one that names the
    // way itself comes before one that serves it with ends of its own.
    uint32_t generalBridge = 0, generalTunnel = 0;
    for (int32_t i = 0; i < RouteBuilderTable::RowCount(); ++i) {
        const RouteBuilderRow* row = RouteBuilderTable::Find(i);
        if (!row || row->StartYear > year || (row->IsBridge != 1 && row->IsBridge != 2))
            continue;
        uint32_t& exact = row->IsBridge == 1 ? bridgeRow : tunnelRow;
        uint32_t& general = row->IsBridge == 1 ? generalBridge : generalTunnel;
        if (row->RampIndex == int32_t(wayRow))
            exact = uint32_t(i);
        else if (SpanEndsServeWay(*row, *way))
            general = uint32_t(i);
    }
    if (bridgeRow == 0)
        bridgeRow = generalBridge;
    if (tunnelRow == 0)
        tunnelRow = generalTunnel;
}

bool RouteTileAllowed(uint32_t x, uint32_t y, uint32_t back, const BuildSearchContext& context, bool atEnd) {
    World& world = CurrentWorld();
    const WorldMap& map = world.Map();
    const WorldCell* cell = map.FindCell(x, y);
    if (!cell || IsBlockedByBuildHooks(x, y, context.trial))
        return false;
    const TerrainRow* terrain = map.TerrainAt(x, y);
    const uint32_t spanKind = SpanKindOf(context.spanRow);
    const uint32_t kind = cell->Kind();
    if ((kind == kCellPlain || kind == kCellRoute || kind == kCellDecoration) && !OnStartAxis(x, y, context))
        return false;
    if (spanKind != 0) {
        // The middle of a bridge or tunnel.
        if (!SpanSlotsAllow(map, x, y, back, spanKind))
            return false;
        switch (kind) {
        case kCellPlain:
        case kCellDecoration:
        case kCellWaterway:
            return spanKind == 2 || !StationOrPlannedAt(x, y, context.trial);
        case kCellFootprint:
            return spanKind == 2;
        case kCellRoute:
            return !HarderGameRefusesBesideCurve(map, x, y, context) &&
                   SpanOverRouteAllowed(map, x, y, back, context, spanKind);
        default:
            return false;
        }
    }
    switch (kind) {
    case kCellPlain:
    case kCellDecoration:
        // Bridges and tunnels hang in the attachment slots; nothing is laid
        // under or over them here.
        if (context.memo)
            return terrain && terrain->CanBuildRoute && !terrain->IsWater &&
                   !context.memo->HoldsPiece(x, y) &&
                   (kind == kCellDecoration || !context.memo->StationAtOrBy(x, y));
        return terrain && terrain->CanBuildRoute && !terrain->IsWater && map.GetLayer1Object(x, y) == 0 &&
               map.GetLayer2Object(x, y) == 0 && (kind == kCellDecoration || !StationNear(x, y));
    case kCellFootprint: {
        // A special track: along its rails, or into its switch cell along
        // the line of its origin cell.
        const SpecialTrack* piece = context.routeType == 1 ? SpecialTrackOn(x, y) : nullptr;
        if (!piece)
            return false;
        if (piece->CoversTile(int32_t(x), int32_t(y)))
            return true;
        if (!piece->IsSwitchTile(int32_t(x), int32_t(y)))
            return false;
        return back == 0 || StraightThrough(back) == PieceOriginDirections(*piece);
    }
    case kCellRoute:
        break;
    default:
        return false;
    }
    const uint32_t layer = context.routeType;
    int32_t fixed = -1;
    if (!atEnd) {
        // Something fixes the way's directions here: it runs on only along them.
        fixed = GetFixedWayMask(x, y, layer, nullptr);
        if (fixed != -1)
            return (uint32_t(fixed) & back) != 0;
    } else {
        // A way does not end on a tile of the other way type alone.
        if (CarriesOnlyOtherWay(x, y, layer))
            return false;
        fixed = GetFixedWayMask(x, y, layer, nullptr);
    }
    if (fixed != -1)
        return fixed != 0 && map.GetRouteDirections(layer, x, y) != 0;
    if (map.GetLayer1Object(x, y) != 0 || map.GetLayer2Object(x, y) != 0)
        return false;
    const uint32_t sub = map.GetRouteSubKind(x, y);
    if (sub == 0 || sub > 3)
        return false;
    const uint32_t own = map.GetRouteDirections(layer, x, y);
    const uint32_t other = map.GetRouteDirections(OtherRouteLayer(layer), x, y);
    const uint32_t straight = StraightThrough(back);
    if (layer == 2 && map.GetRouteSignal(x, y) != 0)
        return false;
    if (other != 0) {
        // A level crossing: at right angles, over a straight way, with both
        // rows agreeing.
        if (other != 5 && other != 10)
            return false;
        if (back != 0 && other != (straight ^ 15u))
            return false;
        if (own != 0 && (own | (other ^ 15u)) != (other ^ 15u))
            return false;
        const uint32_t otherRow = map.GetRouteTypeAt(OtherRouteLayer(layer), x, y);
        if (layer == 1)
            return RowFlag(context.wayRow, &RouteBuilderRow::CanCrossStreet) &&
                   RowFlag(otherRow, &RouteBuilderRow::CanCrossTrack);
        return RowFlag(context.wayRow, &RouteBuilderRow::CanCrossTrack) &&
               RowFlag(otherRow, &RouteBuilderRow::CanCrossStreet);
    }
    if (own == 0)
        return true;
    const uint32_t existingRow = map.GetRouteTypeAt(layer, x, y);
    if (layer == 1) {
        if (HarderGameRefusesBesideCurve(map, x, y, context))
            return false;
        // Another company's track is never joined.
        if (!OwnsAnyDirection(map, 1, x, y, context.player))
            return false;
        if (existingRow >= 1 && existingRow != context.wayRow)
            return RowFlag(existingRow, &RouteBuilderRow::CanCrossTrack) &&
                   RowFlag(context.wayRow, &RouteBuilderRow::CanCrossTrack) &&
                   CanUpgradeRouteType(existingRow, context.wayRow);
        return true;
    }
    // A span's end piece joins the road that leads to it, laid before or
    // after the span, whatever the rows' street flags say.
    if (existingRow >= 1 && existingRow != context.wayRow && !IsSpanEndRow(existingRow) &&
        !IsSpanEndRow(context.wayRow))
        return RowFlag(existingRow, &RouteBuilderRow::CanCrossStreet) &&
               RowFlag(context.wayRow, &RouteBuilderRow::CanCrossStreet);
    return true;
}

namespace {

// The step check's rules for a move between two tiles, once the build
// hooks let the way onto the new one. Kept out of the step check, whose
// usual answer, from the memo, would pay for this one's frame.
[[gnu::noinline]] bool StepAllowedByRules(const PathStep& to, const PathStep* from,
                                          BuildSearchContext& plan) {
    World& world = CurrentWorld();
    const WorldMap& map = world.Map();
    const uint32_t b = to.back & 15u;
    const uint32_t move = ReverseDirection(uint8_t(b));
    const uint32_t layer = plan.routeType;
    const uint32_t other = OtherRouteLayer(layer);
    const bool atStart = from->g == 0;
    const bool atGoal = !atStart && to.h == 0;
    const bool turn = !atStart && (from->back & 15u) != b;
    const bool spans = (plan.flags & (kPlanBridges | kPlanTunnels)) != 0;
    // Once a search has accepted a span, its tiles are passed straight on.
    if (spans)
        for (const SpanSegment& segment : plan.segments)
            if (segment.Holds(to.x, to.y)) {
                if (segment.x0 != segment.x1 && segment.y0 == segment.y1)
                    return b == 2 || b == 8;
                if (segment.x0 == segment.x1 && segment.y0 != segment.y1)
                    return b == 1 || b == 4;
                return segment.x0 != segment.x1;
            }
    const int32_t fromFixed = GetFixedWayMask(from->x, from->y, layer, &plan);
    const int32_t toFixed = GetFixedWayMask(to.x, to.y, layer, &plan);
    const auto holds = [](int32_t fixed, uint32_t direction) { return (uint32_t(fixed) & direction) != 0; };
    if (atStart) {
        // Out of the start along what fixes its directions; a one-tile
        // piece, whose rails may end on the tile, only where they lead.
        const bool onePiece = OneTilePieceCovering(from->x, from->y, layer) != nullptr;
        if (fromFixed != -1 && !holds(fromFixed, b)) {
            if (!onePiece || !holds(fromFixed, move))
                return false;
            return RouteTileAllowed(to.x, to.y, b, plan, true);
        }
        if (onePiece && fromFixed != -1 && !holds(fromFixed, move))
            return false;
        if (toFixed != -1 && !holds(toFixed, move))
            return false;
    } else if (atGoal) {
        // Onto the goal along what fixes its directions; a one-tile piece
        // is entered where its rails end.
        const bool onePiece = OneTilePieceCovering(to.x, to.y, layer) != nullptr;
        if (toFixed != -1 && !holds(toFixed, move))
            return onePiece && holds(toFixed, b);
        if (map.GetCellKind(to.x, to.y) == kCellFootprint) {
            if (const SpecialTrack* piece = SpecialTrackOn(to.x, to.y)) {
                if (layer != 1)
                    return false;
                // Into a switch cell only along the line of the piece.
                if (!piece->CoversTile(to.x, to.y))
                    return StraightThrough(b) == PieceOriginDirections(*piece);
                if (onePiece && toFixed != -1 && !holds(toFixed, b))
                    return false;
            }
        }
        if (turn && fromFixed != -1)
            return false;
    } else if (turn && fromFixed != -1) {
        // No turn on a tile whose directions are fixed.
        return false;
    }
    const uint32_t fromOther = map.GetRouteDirections(other, from->x, from->y);
    // A way leaves a crossing only straight on, and out of the start only
    // across the crossed way.
    if (fromOther != 0 && (turn || (fromOther & move) != 0))
        return false;
    // Existing track keeps its shape: a turn only where each of the two
    // tiles carries no track or just the line of the new leg. A free route
    // judges its inner bends by the curve piece instead.
    if (turn && layer == 1 && (atGoal || (plan.flags & kPlanFreeRoute) == 0))
        for (const PathStep* tile : {from, &to}) {
            const uint32_t existing = LayerMask(1, tile->x, tile->y);
            if (existing != 0 && existing != StraightThrough(b))
                return false;
        }
    if (!atStart && !atGoal && turn) {
        if (layer == 1 && (plan.flags & kPlanFreeRoute)) {
            // A free route bends only where a curve piece fits on the
            // turning tile, whether or not it asks for the pieces.
            const uint32_t rotation = CurveRotation((from->back & 15u) | move);
            if (rotation > 3 ||
                !CanPlaceSpecialTrack(from->x, from->y, uint8_t(rotation), kCurvePieceType, plan.player))
                return false;
            // The harder game keeps a curve piece off the track beside it.
            if (world.uiState.DifficultySwitch != 0) {
                uint32_t px = 0, py = 0;
                if (Neighbour(from->x, from->y, from->back & 15u, 1, px, py) &&
                    CarriesPlainTrack(world, px, py))
                    return false;
                if (CarriesPlainTrack(world, to.x, to.y))
                    return false;
            }
        }
        // A road does not turn beside a tunnel's portal.
        if (layer == 2 && (plan.flags & kPlanFreeRoute) && map.TouchesTunnelEntrance(to.x, to.y))
            return false;
    }
    if (!atStart && !atGoal && map.GetCellKind(to.x, to.y) == kCellFootprint) {
        // Into a special track only through a switch, along its line.
        const SpecialTrack* piece = SpecialTrackOn(to.x, to.y);
        if (piece && piece->CoversTile(to.x, to.y))
            return layer == 1 && piece->IsSwitch() &&
                   StraightThrough(from->back & 15u) == PieceOriginDirections(*piece);
    }
    if (atStart || atGoal) {
        if (!BuildingAllowsStep(from->x, from->y, b, layer) || !BuildingAllowsStep(to.x, to.y, b, layer))
            return false;
        if (!PortalsAllowStep(plan, from->x, from->y, b, layer))
            return false;
    }
    // Past a tunnel's portal only along the tunnel.
    if (!PortalsAllowStep(plan, to.x, to.y, b, layer))
        return false;
    if (!atStart && !atGoal && spans) {
        // Onto a bridge or tunnel of the route type that runs this way.
        const BridgeSpan* span = GetBridgeSpan(map.GetLayer1Object(to.x, to.y));
        if (span) {
            const RouteBuilderRow* row = RouteBuilderTable::Find(span->GetRouteType());
            if (row && uint32_t(row->RouteType) == layer && (span->GetOrientation() & move) != 0)
                return true;
        }
    }
    if (spans && !atGoal && TrySpan(to, *from, plan))
        return true;
    return RouteTileAllowed(to.x, to.y, b, plan, atStart || atGoal);
}

// Whether a move may be answered from the memo when both tiles are open
// ground: between two tiles in the middle of a plain way's search nothing
// fixes, crosses or refuses the way on open ground, and no build hook
// closes it. A free track's bend asks for its curve piece by the rules; a
// free road's bend is refused only beside a tunnel's portal, which open
// ground is not.
[[gnu::always_inline]] inline bool MemoAnswersStep(const PathStep& to, const PathStep& from,
                                                   const BuildSearchContext& plan) {
    return plan.memo && from.g != 0 && to.h != 0 && (from.x != to.x || from.y != to.y) && plan.spanRow == 0 &&
           (plan.flags & (kPlanBridges | kPlanTunnels)) == 0 &&
           !(plan.routeType == 1 && (plan.flags & kPlanFreeRoute) && (from.back & 15u) != (to.back & 15u));
}

// The step check beyond what the memo knows already: the tiles it has yet
// to read, and the rules.
[[gnu::noinline]] bool StepAllowedOffTheMemo(const PathStep& to, const PathStep* from,
                                             BuildSearchContext& plan) {
    if (!from || (from->x == to.x && from->y == to.y))
        return RouteTileAllowed(to.x, to.y, 0, plan, true);
    if (MemoAnswersStep(to, *from, plan) && plan.memo->OpenGround(to.x, to.y, plan.routeType, plan.trial) &&
        plan.memo->OpenGround(from->x, from->y, plan.routeType, plan.trial))
        return OnStartAxis(to.x, to.y, plan);
    if (IsBlockedByBuildHooks(to.x, to.y, plan.trial))
        return false;
    return StepAllowedByRules(to, from, plan);
}

} // namespace

bool RouteStepAllowed(const PathStep& to, const PathStep* from, void* context) {
    BuildSearchContext& plan = *static_cast<BuildSearchContext*>(context);
    // Most steps of a search move between two tiles that the call has read
    // as open ground already: answered here, without a frame.
    if (from && MemoAnswersStep(to, *from, plan) && plan.memo->KnownOpen(to.x, to.y) &&
        plan.memo->KnownOpen(from->x, from->y))
        return OnStartAxis(to.x, to.y, plan);
    return StepAllowedOffTheMemo(to, from, plan);
}
