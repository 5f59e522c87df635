#include "game/construction_undo.h"

#include "ai/track_conversion.h"
#include "data/generated/route_tables.h"
#include "gameloop/building_commands.h"
#include "gameloop/game.h"
#include "gameloop/route_commands.h"
#include "gameloop/station_commands.h"
#include "transport/build_route_planner.h"
#include "transport/construction_rules.h"
#include "transport/route_search.h"
#include "transport/special_track.h"
#include "transport/station.h"
#include "transport/station_layout.h"
#include "transport/waypoint_list.h"
#include "world/bridge_span.h"
#include "world/game_clock.h"
#include "world/prices.h"
#include "world/world_map.h"

#include <algorithm>
#include <map>
#include <utility>

namespace {

class WorldPendingTrack final : public PendingTrackWorld {
public:
    // Tentative pieces are the pending construction itself, not the world.
    uint32_t TrackDirections(uint32_t x, uint32_t y) const override {
        const MapRouteLayers& map = GetWorldMap();
        return map.Grid().InMap(x, y) && !map.GetRouteFlagB(1, x, y) ? map.GetTrackDirections(x, y) : 0;
    }
    uint32_t TrackRow(uint32_t x, uint32_t y) const override {
        const MapRouteObjects& map = GetWorldMap();
        return map.Grid().InMap(x, y) ? map.GetRouteTypeAt(1, x, y) : 0;
    }
    bool TrackOwnedBy(uint32_t x, uint32_t y, uint8_t player) const override {
        if (!GetWorldMap().InMap(x, y))
            return false;
        const TileEditRecord record = ReadTileEdit(x, y, 1);
        return std::any_of(std::begin(record.owner), std::end(record.owner),
                           [&](uint32_t owner) { return owner == player; });
    }
    int32_t RouteTypeOf(uint32_t row) const override {
        const RouteBuilderRow* r = RouteBuilderTable::Find(int32_t(row));
        return r ? r->RouteType : -1;
    }
    bool CanCrossTrack(uint32_t row) const override {
        const RouteBuilderRow* r = RouteBuilderTable::Find(int32_t(row));
        return r && r->CanCrossTrack != 0;
    }
    uint32_t EndRow(uint32_t row) const override {
        const RouteBuilderRow* r = RouteBuilderTable::Find(int32_t(row));
        return r && r->IsBridge != 0 && r->RampIndex > 0 ? uint32_t(r->RampIndex) : row;
    }
    // A pending piece keeps the directions it replaced; each direction keeps
    // its owner.
    bool OwnTrackBefore(uint32_t x, uint32_t y, uint8_t player) const override {
        const MapRouteLayers& map = GetWorldMap();
        if (!map.Grid().InMap(x, y))
            return false;
        const uint32_t before = map.GetRouteFlagB(1, x, y)
                                    ? uint32_t(std::max(map.GetSavedDirections(1, x, y), 0))
                                    : map.GetTrackDirections(x, y);
        const TileEditRecord record = ReadTileEdit(x, y, 1);
        for (uint32_t d = 0; d < 4; ++d)
            if ((before & (1u << d)) != 0 && record.owner[d] == player)
                return true;
        return false;
    }
    bool PlayerOwnsTrack(uint8_t player) const override {
        const MapGrid& map = GetWorldMap();
        for (uint32_t y = 0; y < map.GetHeight(); ++y)
            for (uint32_t x = 0; x < map.GetWidth(); ++x)
                if (TrackDirections(x, y) != 0 && TrackOwnedBy(x, y, player))
                    return true;
        return false;
    }
    uint32_t CountRailStations(uint8_t player) const override {
        uint32_t count = 0;
        for (const Station* station : AllStations()) {
            const StationRow* row = StationTable::Find(station->GetKind());
            if (station->GetOwner() == int32_t(player) && row && row->ConnectionType == 1)
                ++count;
        }
        return count;
    }
    // A station stands on track when the track is built, its own platform
    // track, or pending with it: a halt placed on the end of the track laid
    // in the same go is sound. Turned, a station's first cell may be its
    // platform: its track runs through its connection points.
    bool StationHasTrackAtEnd(const ConstructionSlots& station) const override {
        const MapRouteLayers& map = GetWorldMap();
        const auto track = [&map](int32_t x, int32_t y) {
            return x >= 0 && y >= 0 && map.Grid().InMap(uint32_t(x), uint32_t(y)) &&
                   map.GetTrackDirections(uint32_t(x), uint32_t(y)) != 0;
        };
        const int32_t x = int32_t(station.x), y = int32_t(station.y);
        if (track(x, y))
            return true;
        LayoutTile end;
        for (uint32_t n = 1; n < StationLayout::kConnPoints; ++n)
            if (GetLayoutConnPoint(station.type, n, 1u << (station.byteA & 3u), x, y, end) &&
                track(end.x, end.y))
                return true;
        return false;
    }
    bool StationTouchesOwnTrack(const ConstructionSlots& station) const override {
        const MapRouteLayers& map = GetWorldMap();
        const auto ownTrack = [&](uint32_t x, uint32_t y) {
            return map.Grid().InMap(x, y) && map.GetTrackDirections(x, y) != 0 &&
                   TrackOwnedBy(x, y, station.player);
        };
        for (int d = -1; d <= 1; d += 2) {
            const uint32_t x = station.x + uint32_t(d), y = station.y + uint32_t(d);
            if (ownTrack(x, station.y) || ownTrack(station.x, y))
                return true;
        }
        return false;
    }
    // The span's commit refuses an end on a tile a station claims, as a
    // pending station placed beside the span's end does.
    bool SpanEndAtStation(const ConstructionSlots& stretch) const override {
        return SpanKindOf(stretch.byteB) != 0 &&
               (StationAtTile(int32_t(stretch.x), int32_t(stretch.y)) != nullptr ||
                StationAtTile(int32_t(stretch.x2), int32_t(stretch.y2)) != nullptr);
    }
};

int64_t StationOfRecord(const ConstructionSlots& record) {
    const Station* station = StationAtTile(int32_t(record.x), int32_t(record.y));
    return station ? int64_t(station->GetId()) : -1;
}

} // namespace

const PendingTrackWorld& GamePendingTrackWorld() {
    static const WorldPendingTrack world;
    return world;
}

ConstructionUndo::ConstructionUndo(Poster poster)
    : poster_(std::move(poster)), stationFinder_(StationOfRecord) {}

uint8_t ConstructionUndo::PlayerId() const {
    return player_ >= 0 ? uint8_t(player_) : LocalPlayerSlot();
}

void ConstructionUndo::Push(ConstructionSlots record) {
    if (records_.empty())
        record.runningTotal = record.stepCost;
    else
        record.runningTotal = record.runningTotal + records_.back().runningTotal + record.stepCost;
    record.index = uint32_t(records_.size());
    record.player = PlayerId();
    records_.push_back(record);
    dirty = 1;
}

void ConstructionUndo::Post(const GameCommand& command) const {
    if (poster_)
        poster_(command);
}

std::unique_ptr<GameCommand> BuildCommandOf(const ConstructionSlots& r, uint32_t flag) {
    const uint32_t cost = uint32_t(std::min<uint64_t>(r.stepCost, 0xFFFFFFFFu));
    std::unique_ptr<GameCommand> command;
    switch (r.kind) {
    case ConstructionKind::RouteStretch:
        command = std::make_unique<TrackRouteCommand>(int16_t(r.x), int16_t(r.y), int16_t(r.x2),
                                                      int16_t(r.y2), r.byteB, flag, cost);
        break;
    case ConstructionKind::SpecialTrack:
        command =
            std::make_unique<BuildSpecialTrackCommand>(r.x, r.y, r.byteA, uint8_t(r.type), r.byteB, flag);
        break;
    case ConstructionKind::Station:
        command = std::make_unique<BuildStationCommand>(r.x, r.y, r.byteA, r.type, flag, cost);
        break;
    case ConstructionKind::WaterTower:
        command = std::make_unique<BuildWaterTowerCommand>(r.x, r.y, flag, cost);
        break;
    case ConstructionKind::Signal:
        command = std::make_unique<SignalCommand>(r.x, r.y, flag, cost, r.signalData);
        break;
    case ConstructionKind::SquareBuilding:
        command = std::make_unique<PlaceDecorationCommand>(r.x, r.y, flag, r.byteB, r.byteA);
        break;
    }
    if (command)
        command->SetPlayerId(r.player);
    return command;
}

void ConstructionUndo::PostBuild(const ConstructionSlots& r, uint32_t flag) const {
    if (const std::unique_ptr<GameCommand> command = BuildCommandOf(r, flag))
        Post(*command);
}

void ConstructionUndo::PostRemoval(const ConstructionSlots& r) const {
    auto stamped = [&](GameCommand&& command) {
        command.SetPlayerId(r.player);
        Post(command);
    };
    // A planned conversion never stood in the world: nothing to take out.
    if (!r.laid)
        return;
    switch (r.kind) {
    case ConstructionKind::RouteStretch:
        // The command names the way's row, as the build did: the row tells
        // road from track.
        stamped(RemoveRouteCommand(int16_t(r.x), int16_t(r.y), int16_t(r.x2), int16_t(r.y2),
                                   uint16_t(r.byteB), 1));
        break;
    case ConstructionKind::SpecialTrack:
        stamped(RemoveRouteCommand(int16_t(r.x), int16_t(r.y), int16_t(r.x), int16_t(r.y), 1, 1));
        break;
    case ConstructionKind::Station: {
        const int64_t id = stationFinder_ ? stationFinder_(r) : -1;
        if (id >= 0)
            stamped(DemolishStationCommand(uint32_t(id)));
        break;
    }
    case ConstructionKind::WaterTower:
        stamped(DemolishWaterTowerCommand(r.x, r.y));
        break;
    case ConstructionKind::Signal:
        stamped(RemoveSignalCommand(r.x, r.y));
        break;
    case ConstructionKind::SquareBuilding:
        stamped(RemoveDecorationCommand(r.x, r.y));
        break;
    }
}

void ConstructionUndo::Unwind(size_t n, bool commit) {
    // The player whose pieces are committed, read before the stack empties.
    const uint8_t player = records_.empty() ? PlayerId() : records_.front().player;
    for (size_t i = 0; i < n && !records_.empty(); ++i) {
        if (commit) {
            PostBuild(records_.front(), 0);
            records_.erase(records_.begin());
        } else {
            PostRemoval(records_.back());
            records_.pop_back();
        }
    }
    if (commit) {
        RefreshRouteCacheCommand refresh;
        refresh.SetPlayerId(player);
        Post(refresh);
    }
    dirty = 1;
}

void ConstructionUndo::ReapplyAll() {
    for (const ConstructionSlots& record : records_)
        if (record.laid)
            PostBuild(record, 1);
    dirty = 1;
}

void ConstructionUndo::RevertForSave() {
    for (auto it = records_.rbegin(); it != records_.rend(); ++it)
        PostRemoval(*it);
}

namespace {

// What a conversion costs a tile over what its track cost, never less
// than nothing.
int64_t ConversionStep(uint32_t existing, uint8_t row) {
    return std::max<int64_t>(0, int64_t(GetRouteConstructionCost(int32_t(row))) -
                                    GetRouteConstructionCost(int32_t(existing)));
}

// Whether track at the tile is a bridge or a tunnel (its entrance or a
// piece of its chain).
bool OnTrackSpan(uint32_t x, uint32_t y) {
    if (FindTunnelEntrance(x, y) != 0)
        return true;
    const BridgeSpan* span = SpanOnTile(x, y);
    const RouteBuilderRow* row = span ? RouteBuilderTable::Find(span->GetRouteType()) : nullptr;
    return row && row->RouteType == 1;
}

// The piece of a track bridge or tunnel at the tile that lies along the
// axis; null for none (the tile may lie under a bridge or over a tunnel
// that crosses the route).
const BridgeSpan* TrackSpanAlong(uint32_t x, uint32_t y, bool alongX) {
    const MapRouteLayers& map = GetWorldMap();
    const uint32_t orientation = alongX ? BridgeSpan::kOrientationAlongX : BridgeSpan::kOrientationAlongY;
    for (const uint32_t id : {map.GetLayer1Object(x, y), map.GetLayer2Object(x, y)}) {
        const BridgeSpan* span = id ? GetBridgeSpan(id) : nullptr;
        const RouteBuilderRow* row = span ? RouteBuilderTable::Find(span->GetRouteType()) : nullptr;
        if (row && row->RouteType == 1 && span->GetOrientation() == orientation)
            return span;
    }
    return nullptr;
}

// Whether the row is one of the pieces of way a bridge or tunnel ends in
// (a span kind of its own, or free of cost).
bool IsSpanEndRow(uint32_t existing) {
    const RouteBuilderRow* row = RouteBuilderTable::Find(int32_t(existing));
    return row && (row->IsBridge != 0 || row->ConstructionCost <= 0);
}

// The span row of the span's kind that a way of the row builds; 0 for none.
uint32_t ConvertedSpanRow(const BridgeSpan& span, uint8_t row) {
    const RouteBuilderRow* now = RouteBuilderTable::Find(span.GetRouteType());
    const GameClock* clock = GetGameClock();
    uint32_t bridge = 0, tunnel = 0;
    ChooseSpanRows(row, clock ? clock->GetCurrentYear() : 0, bridge, tunnel);
    return now && now->IsBridge == 2 ? tunnel : bridge;
}

// The route's tiles in order, each once; false where a leg runs neither
// along x nor along y.
bool RouteTilesInOrder(const WaypointList& route, std::vector<std::pair<uint32_t, uint32_t>>& tiles) {
    const Waypoint& first = route.Get(0);
    tiles = {{first.x, first.y}};
    for (uint32_t i = 1; i < route.Count(); ++i) {
        const Waypoint& to = route.Get(i);
        uint32_t x = tiles.back().first, y = tiles.back().second;
        if (x != to.x && y != to.y)
            return false;
        while (x != to.x || y != to.y) {
            x = x < to.x ? x + 1 : x > to.x ? x - 1 : x;
            y = y < to.y ? y + 1 : y > to.y ? y - 1 : y;
            tiles.emplace_back(x, y);
        }
    }
    return true;
}

// The records of a track conversion along a route's tiles: stretches of
// converted way, spans built anew and special pieces, in order.
struct TrackConversionPlan {
    const MapRouteObjects& map;
    const std::vector<std::pair<uint32_t, uint32_t>>& tiles;
    uint8_t row;
    std::vector<ConstructionSlots> planned{};
    // The open stretch: its first tile, its last, its cost so far.
    size_t start = 0, end = 0;
    bool open = false;
    int64_t cost = 0;
    const SpecialTrack* lastPiece = nullptr;

    void Close() {
        if (!open)
            return;
        open = false;
        ConstructionSlots r =
            MakeRouteStretchRecord(tiles[start].first, tiles[start].second, tiles[end].first,
                                   tiles[end].second, row, uint64_t(cost));
        r.laid = 0;
        planned.push_back(r);
    }

    // A bridge or tunnel the route runs through from tile `i` on, entered
    // from the piece of way at its end, is built anew in the span row of
    // the target way from end piece to end piece, as a player builds a span
    // over an old one. Sets `i` to the span's last tile; false where it
    // cannot be converted.
    bool ConvertSpan(const BridgeSpan& span, size_t& i, bool spanAlongX) {
        const uint32_t x = tiles[i].first, y = tiles[i].second;
        size_t last = i;
        while (last + 1 < tiles.size() &&
               TrackSpanAlong(tiles[last + 1].first, tiles[last + 1].second, spanAlongX))
            ++last;
        const uint32_t spanRow = ConvertedSpanRow(span, row);
        if (last + 1 >= tiles.size() || spanRow == 0)
            return false;
        const auto [ax, ay] = tiles[i - 1];
        const auto [bx, by] = tiles[last + 1];
        // Its ends: the span's own ramps or portals, or the way itself
        // where a company's plan ran its way up to the span.
        const RouteBuilderRow* old = RouteBuilderTable::Find(span.GetRouteType());
        for (const uint32_t endRow : {map.GetRouteTypeAt(1, ax, ay), map.GetRouteTypeAt(1, bx, by)})
            if (!old || endRow == 0 ||
                (endRow != uint32_t(old->RampIndex) && !CanUpgradeRouteType(endRow, uint32_t(row))))
                return false;
        Close();
        if (uint32_t(span.GetRouteType()) != spanRow) {
            const int32_t price = GetBridgeSpanCost(
                int32_t(std::min(x, tiles[last].first)), int32_t(std::min(y, tiles[last].second)),
                int32_t(std::max(x, tiles[last].first)), int32_t(std::max(y, tiles[last].second)),
                int32_t(spanRow));
            if (price <= 0)
                return false;
            ConstructionSlots r = MakeRouteStretchRecord(ax, ay, bx, by, uint8_t(spanRow), uint64_t(price));
            r.laid = 0;
            planned.push_back(r);
        }
        i = last;
        return true;
    }

    // A special track piece on the route takes the target row, once for
    // all its tiles; false where its track cannot be upgraded to it.
    bool ConvertPiece(const SpecialTrack& piece) {
        Close();
        const uint32_t existing = uint32_t(std::max(piece.GetRouteType(), 0));
        if (&piece == lastPiece || existing == row)
            return true;
        if (!CanUpgradeRouteType(existing, uint32_t(row)))
            return false;
        lastPiece = &piece;
        ConstructionSlots r;
        r.kind = ConstructionKind::SpecialTrack;
        r.x = uint32_t(piece.GetX());
        r.y = uint32_t(piece.GetY());
        r.byteA = piece.GetRotation();
        r.byteB = row;
        r.type = uint16_t(piece.GetType());
        // What the piece's command charges: its price on the row over its
        // price on the track it carried.
        r.stepCost = uint64_t(
            std::max<int64_t>(0, int64_t(GetSpecialTrackConstructionCost(piece.GetType(), row)) -
                                     GetSpecialTrackConstructionCost(piece.GetType(), int32_t(existing))));
        r.laid = 0;
        planned.push_back(r);
        return true;
    }
};

} // namespace

bool ConstructionUndo::AddTrackConversion(const WaypointList& route, uint8_t row) {
    const MapRouteObjects& map = GetWorldMap();
    const RouteBuilderRow* target = RouteBuilderTable::Find(row);
    if (!target || target->RouteType != 1 || target->IsBridge != 0)
        return false;
    if (route.Count() < 2)
        return true;
    const Waypoint& first = route.Get(0);
    if (!map.Grid().InMap(first.x, first.y))
        return false;
    if (map.GetRouteTypeAt(1, first.x, first.y) == row)
        return true;

    std::vector<std::pair<uint32_t, uint32_t>> tiles;
    if (!RouteTilesInOrder(route, tiles))
        return false;

    TrackConversionPlan plan{map, tiles, row};
    std::vector<ConstructionSlots>& planned = plan.planned;
    uint32_t firstRow = 0;
    for (size_t i = 0; i < tiles.size(); ++i) {
        const uint32_t x = tiles[i].first, y = tiles[i].second;
        if (!map.Grid().InMap(x, y))
            return false;
        // Under a bridge or over a tunnel that crosses the route, the
        // tile's own track is converted.
        const bool spanAlongX = i > 0 && tiles[i - 1].second == y;
        if (const BridgeSpan* span =
                i > 0 && OnTrackSpan(x, y) ? TrackSpanAlong(x, y, spanAlongX) : nullptr) {
            if (!plan.ConvertSpan(*span, i, spanAlongX))
                return false;
            continue;
        }
        if (auto* piece = dynamic_cast<const SpecialTrack*>(map.FindSpecialTrack(x, y))) {
            if (!plan.ConvertPiece(*piece))
                return false;
            continue;
        }
        const uint32_t existing = map.GetRouteTypeAt(1, x, y);
        if (existing != 0 && IsSpanEndRow(existing)) {
            // The end pieces of a bridge or tunnel go with the span.
            const bool beside =
                (i + 1 < tiles.size() && OnTrackSpan(tiles[i + 1].first, tiles[i + 1].second)) ||
                (i > 0 && OnTrackSpan(tiles[i - 1].first, tiles[i - 1].second));
            if (!beside)
                return false;
            plan.Close();
            continue;
        }
        if (existing == 0 || !CanUpgradeRouteType(existing, uint32_t(row)))
            return false;
        if (existing == row) {
            plan.Close();
            continue;
        }
        // A turn ends the stretch at the corner; the next one starts there.
        if (plan.open && plan.end > plan.start) {
            const bool alongX = tiles[plan.start].second == tiles[plan.end].second;
            if ((alongX && y != tiles[plan.start].second) || (!alongX && x != tiles[plan.start].first)) {
                plan.Close();
                plan.open = true;
                plan.start = i - 1;
                plan.cost = 0;
            }
        }
        if (!plan.open) {
            plan.open = true;
            plan.start = i;
            plan.cost = 0;
            if (planned.empty() && records_.empty())
                firstRow = existing;
        }
        plan.end = i;
        plan.cost += ConversionStep(existing, row);
    }
    plan.Close();
    // The first stretch of an empty stack carries the conversion's fixed
    // charge.
    if (records_.empty() && !planned.empty() && planned.front().kind == ConstructionKind::RouteStretch &&
        firstRow != 0) {
        const int64_t step = ConversionStep(firstRow, row);
        const int64_t charge = 20 * int64_t(GetRouteDemolitionCost(int32_t(firstRow))) +
                               20 * int64_t(GetRouteConstructionCost(row)) - 8 * step;
        planned.front().stepCost += uint64_t(std::max<int64_t>(charge, 0));
    }
    for (const ConstructionSlots& r : planned)
        Push(r);
    return true;
}

namespace {

using TileKey = std::pair<uint32_t, uint32_t>;

} // namespace

void ConstructionUndo::CheckPending(const PendingTrackWorld& world) {
    valid_ = 0;
    refusal_ = Refusal::None;
    refusedRow_ = 0;
    dirty = 0;
    const size_t count = records_.size();
    marks_.assign(count, false);
    if (count == 0)
        return;
    const uint8_t player = records_.front().player;
    const uint32_t existingStations = world.CountRailStations(player);
    const bool ownsTrack = world.PlayerOwnsTrack(player);
    uint32_t stationRecords = 0, withoutTrack = 0;

    auto isTrack = [&](const ConstructionSlots& r) {
        return r.kind == ConstructionKind::SpecialTrack ||
               (r.kind == ConstructionKind::RouteStretch && world.RouteTypeOf(r.byteB) == 1);
    };

    // Links: neighbours between pending pieces, and links to the network.
    std::map<TileKey, std::vector<size_t>> endsAt;
    for (size_t i = 0; i < count; ++i)
        for (int e = 0; e < 4; ++e)
            if (records_[i].endX[e] != kNoTile && records_[i].endY[e] != kNoTile)
                endsAt[{records_[i].endX[e], records_[i].endY[e]}].push_back(i);
    for (ConstructionSlots& r : records_) {
        std::fill(std::begin(r.neighbour), std::end(r.neighbour), kNoTile);
        std::fill(std::begin(r.networkLink), std::end(r.networkLink), uint8_t(0));
    }
    for (size_t i = 0; i < count; ++i) {
        ConstructionSlots& r = records_[i];
        if (r.kind == ConstructionKind::WaterTower || r.kind == ConstructionKind::Signal ||
            r.kind == ConstructionKind::SquareBuilding ||
            (r.kind == ConstructionKind::RouteStretch && !isTrack(r))) {
            marks_[i] = true;
            continue;
        }
        if (r.kind == ConstructionKind::Station) {
            ++stationRecords;
            if (!world.StationHasTrackAtEnd(r))
                ++withoutTrack;
            if (world.StationTouchesOwnTrack(r))
                r.networkLink[0] = r.networkLink[1] = 1;
            continue;
        }
        for (int e = 0; e < 4; ++e) {
            if (r.endX[e] != kNoTile && r.endY[e] != kNoTile &&
                world.OwnTrackBefore(r.endX[e], r.endY[e], player))
                r.networkLink[e] = 1;
            const uint32_t bx = r.beyondX[e], by = r.beyondY[e];
            if (bx == kNoTile || by == kNoTile)
                continue;
            const uint32_t directions = world.TrackDirections(bx, by);
            // Pieces chained by Shift share their joining tile.
            if (auto shared = endsAt.find({r.endX[e], r.endY[e]}); shared != endsAt.end())
                for (size_t j : shared->second)
                    if (j != i && r.neighbour[e] == kNoTile)
                        r.neighbour[e] = uint32_t(j);
            if (directions == 0) {
                auto it = endsAt.find({bx, by});
                if (it != endsAt.end())
                    for (size_t j : it->second)
                        if (j != i) {
                            r.neighbour[e] = uint32_t(j);
                            break;
                        }
                continue;
            }
            // A station's track that no way reaches yet (row 0) takes the
            // way that comes to it.
            const uint32_t row = world.TrackRow(bx, by), own = world.EndRow(r.byteB);
            // The track beyond leads into the end, or ends there in line
            // with the stretch: building joins either.
            const uint32_t line = (r.endDirection[e] & 5u) != 0 ? 5u : 10u;
            const bool fits =
                ((directions & r.endDirection[e]) != 0 || (directions & ~line) == 0) &&
                (row == own || row == 0 || (world.CanCrossTrack(row) && world.CanCrossTrack(own)));
            if (fits && world.TrackOwnedBy(bx, by, player))
                r.networkLink[e] = 1;
        }
    }
    if (stationRecords == 1 && existingStations == 0 && withoutTrack >= 1 && !ownsTrack)
        for (ConstructionSlots& r : records_)
            if (r.kind == ConstructionKind::Station)
                r.networkLink[3] = 1;

    // Components over the neighbour links (both ways), and those that reach
    // the network.
    std::vector<std::vector<size_t>> adjacent(count);
    for (size_t i = 0; i < count; ++i)
        for (uint32_t n : records_[i].neighbour)
            if (n != kNoTile && n < count) {
                adjacent[i].push_back(n);
                adjacent[n].push_back(i);
            }
    uint32_t components = 0, linked = 0;
    for (size_t i = 0; i < count; ++i) {
        if (marks_[i])
            continue;
        ++components;
        bool reachesNetwork = false;
        std::vector<size_t> open{i};
        marks_[i] = true;
        while (!open.empty()) {
            const size_t k = open.back();
            open.pop_back();
            for (uint8_t link : records_[k].networkLink)
                reachesNetwork = reachesNetwork || link != 0;
            for (size_t n : adjacent[k])
                if (!marks_[n]) {
                    marks_[n] = true;
                    open.push_back(n);
                }
        }
        if (reachesNetwork)
            ++linked;
    }

    const uint32_t C = components, S = linked, E = existingStations, W = withoutTrack;
    const bool F = ownsTrack;
    const auto blockedSpan = std::find_if(records_.begin(), records_.end(), [&](const ConstructionSlots& r) {
        return r.kind == ConstructionKind::RouteStretch && r.laid && world.SpanEndAtStation(r);
    });
    if (blockedSpan != records_.end()) {
        refusal_ = Refusal::SpanEndAtStation;
        refusedRow_ = blockedSpan->byteB;
    } else if ((W > 0 && F) || (W > 1 && !F && E > 0))
        refusal_ = Refusal::StationWithoutTrack;
    else if ((C > 0 && C != S && F) || (C >= 1 && C != S && E > 0 && !F))
        refusal_ = Refusal::NotJoined;
    else if ((C > 1 && S == 0 && E == 0 && !F) || (C >= 2 && S == 1 && W >= 1 && E == 0 && !F))
        refusal_ = Refusal::Apart;
    else
        refusal_ = Refusal::None;
    valid_ = refusal_ == Refusal::None ? 1 : 0;
}

ConstructionSlots MakeRouteStretchRecord(uint32_t x, uint32_t y, uint32_t x2, uint32_t y2, uint8_t row,
                                         uint64_t cost) {
    ConstructionSlots r;
    r.kind = ConstructionKind::RouteStretch;
    r.x = x;
    r.y = y;
    r.x2 = x2;
    r.y2 = y2;
    r.byteB = row;
    r.stepCost = cost;
    const uint32_t lx = std::min(x, x2), hx = std::max(x, x2), ly = std::min(y, y2), hy = std::max(y, y2);
    r.endX[0] = lx;
    r.endY[0] = ly;
    r.endX[1] = hx;
    r.endY[1] = hy;
    if (ly == hy) {
        r.beyondX[0] = lx - 1;
        r.beyondY[0] = ly;
        r.beyondX[1] = hx + 1;
        r.beyondY[1] = hy;
        r.endDirection[0] = 2;
        r.endDirection[1] = 8;
    } else {
        r.beyondX[0] = lx;
        r.beyondY[0] = ly - 1;
        r.beyondX[1] = hx;
        r.beyondY[1] = hy + 1;
        r.endDirection[0] = 4;
        r.endDirection[1] = 1;
    }
    return r;
}

void InstallComputerTrackConversion(Game& game) {
    WorldScope scope(game.GetWorld());
    TrackConversionForComputers() = [](const TrackConversionRequest& request) {
        TrackConversionResult result;
        ConstructionUndo stack;
        stack.SetPlayerId(request.player);
        stack.SetPoster(request.post);
        if (!request.route || !stack.AddTrackConversion(*request.route, uint8_t(request.row)))
            return result;
        if (stack.IsEmpty()) {
            result.outcome = TrackConversionOutcome::Nothing;
            return result;
        }
        result.cost = int64_t(stack.PendingCost());
        if (result.cost > request.money - request.planned) {
            stack.UndoAll();
            result.outcome = TrackConversionOutcome::TooDear;
            return result;
        }
        stack.CommitAll();
        result.outcome = TrackConversionOutcome::Committed;
        return result;
    };
}
