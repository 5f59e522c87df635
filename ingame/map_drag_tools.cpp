/*
 * Turns a drag between two map cells into commands that lay a way, remove the ways of one kind or
 * clear a whole area. Step drives it: a first left release sets the start, each later step
 * refreshes the preview, and the next left release previews once more and commits. The preview
 * asks a planner, which queries the same kinds of command that the commit posts, so the price
 * shown is the answer of those commands. The commit relies on what the preview left in the tool,
 * the end cell and the plan, and must not run without it. Laying a way also leaves an undo record,
 * whose pending cost goes into later previews.
 */
#include "ingame/map_drag_tools.h"
#include "ingame/in_game_windows.h"

#include "data/generated/route_tables.h"
#include "game/construction_undo.h"
#include "gameloop/building_commands.h"
#include "gameloop/game.h"
#include "gameloop/game_command.h"
#include "gameloop/route_commands.h"
#include "gameloop/station_commands.h"
#include "transport/build_route_planner.h"
#include "transport/route_demolition.h"
#include "transport/station.h"
#include "view/map_view_requests.h"
#include "world/bridge_span.h"
#include "world/object_manager.h"
#include "world/prices.h"
#include "world/small_static_objects.h"
#include "world/storage_hall.h"
#include "world/world_map.h"

#include <algorithm>

namespace {

// The draw flags of a planned route's pieces.
constexpr uint32_t kBridgePreviewFlags = 0xA0000000u;

// The command that removes a building the area demolition met, for the
// player.
std::unique_ptr<GameCommand> RemovalOf(const MapToolPlanner::AreaBuilding& b, uint8_t player) {
    // A station is addressed by its id, the other kinds by a cell. That cell is the one where the
    // scan of the rectangle first met the building.
    const uint32_t x = uint32_t(b.x), y = uint32_t(b.y);
    std::unique_ptr<GameCommand> command;
    switch (b.kind) {
    case MapToolPlanner::kStation:
        command = std::make_unique<DemolishStationCommand>(b.id);
        break;
    case MapToolPlanner::kStorageHall:
        command = std::make_unique<DemolishStorageHallCommand>(x, y);
        break;
    case MapToolPlanner::kWaterTower:
        command = std::make_unique<DemolishWaterTowerCommand>(x, y);
        break;
    case MapToolPlanner::kSquareBuilding:
        command = std::make_unique<RemoveDecorationCommand>(x, y);
        break;
    // Other kinds have no command and give null. Commit tests for that, but OwnBuildingsIn uses
    // the result untested, so a kind added there needs a case here as well.
    default:
        break;
    }
    if (command)
        command->SetPlayerId(player);
    return command;
}

// Answers from the commands of the running game where there is one, and from the world's own
// planner or pricing where there is none.
class WorldMapToolPlanner final : public MapToolPlanner {
public:
    // The way's tentative command answers, planning it: what committing it
    // will book, and the plan drawn and laid. The tool keeps the plan: the
    // world's planner holds none of it once this returns.
    RoutePlan PlanRoute(uint8_t player, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY,
                        uint32_t row) override {
        RoutePlan plan;
        RouteQueryContext answer;
        if (const Game* game = InGameGame()) {
            TrackRouteCommand way(int16_t(fromX), int16_t(fromY), int16_t(toX), int16_t(toY), uint16_t(row),
                                  1, 0);
            way.SetPlayerId(player);
            // The query writes its plan through this pointer, so the answer is declared outside
            // the block and outlives the command.
            way.plan = &answer;
            const CommandOutcome outcome = way.Query(*game);
            plan.cost = outcome.accepted ? outcome.price : 0;
            // An accepted way without tiles still does not count: there would be nothing to draw
            // or to lay.
            plan.valid = outcome.accepted && !answer.tiles.empty();
        } else {
            World& world = InGameWorld();
            // The planner's player and flag are state of the world. They are set before planning,
            // and the flag is taken back right after it so that it does not colour later plans.
            SetRoutePlannerPlayer(world, player);
            SetRoutePlannerFlag(world, 1);
            plan.cost = PlanRouteToCompletion(world, fromX, fromY, toX, toY, row, 0);
            SetRoutePlannerFlag(world, 0);
            plan.valid = ValidatePlannedRoute(world) && !PlannedRouteTiles(world).empty();
            // Copies the plan out of the world, so it must come before the planned route is
            // dropped, as must the validity test above.
            DescribePlannedRoute(world, answer, plan.cost);
            DropPlannedRoute(world);
        }
        // A valid plan carries no refusal, whatever the answer held.
        plan.refusal = plan.valid ? SpanRefusal::None : answer.refusal;
        plan.tiles = std::move(answer.tiles);
        plan.wayRow = answer.wayRow;
        plan.spanRow = answer.spanRow;
        return plan;
    }
    int64_t DemolitionPrice(uint8_t player, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t kind,
                            const std::vector<AreaBuilding>& goneFirst) override {
        SetRoutePlannerFlag(InGameWorld(), 0);
        // A rail station's cells next to the rectangle are open ground by
        // the time the ways go: the way beside a platform no longer leads
        // into its track.
        std::vector<TilePoint> cleared;
        const MapBuildingCells& map = InGameWorld().Map();
        // The rectangle widened by one cell on each side: a drag from x 5 to x 3 searches x 2 to
        // 6. The lower bound stops at 0 because the cells are cast to unsigned below; the upper
        // one needs no limit, as InMap turns those cells away.
        const int32_t left = std::max(std::min(x1, x2) - 1, 0), right = std::max(x1, x2) + 1;
        const int32_t top = std::max(std::min(y1, y2) - 1, 0), bottom = std::max(y1, y2) + 1;
        for (const AreaBuilding& b : goneFirst) {
            // Only track stations matter here: other buildings, and ids that are no station, open
            // no cells for the pricing.
            const Station* station = b.kind == kStation ? GetStation(InGameWorld(), b.id) : nullptr;
            if (!station || station->GetMode() != kModeTrack)
                continue;
            for (int32_t y = top; y <= bottom; ++y)
                for (int32_t x = left; x <= right; ++x)
                    if (map.Grid().InMap(uint32_t(x), uint32_t(y)) &&
                        map.GetCellBuilding(uint32_t(x), uint32_t(y)) == b.id)
                        cleared.push_back({x, y});
        }
        // The removal's own answer: what it would cost, or what the player
        // lacks the money for; nothing where nothing of the player's stands.
        const Game* game = InGameGame();
        if (!game)
            return PriceRouteRectAfterClearing(x1, y1, x2, y2, kind, player, cleared);
        // The corners are sorted because a drag may run in either direction. The command is
        // queried and not posted, so nothing is removed by asking for the price.
        RemoveRouteCommand removal(int16_t(std::min(x1, x2)), int16_t(std::min(y1, y2)),
                                   int16_t(std::max(x1, x2)), int16_t(std::max(y1, y2)),
                                   uint16_t(DemolitionRowOfKind(kind)), 0);
        removal.SetPlayerId(player);
        removal.openFirst = std::move(cleared);
        const CommandOutcome outcome = removal.Query(*game);
        return outcome.accepted ? outcome.cost : outcome.price;
    }
    std::vector<AreaBuilding> OwnBuildingsIn(uint8_t player, int32_t x1, int32_t y1, int32_t x2,
                                             int32_t y2) override {
        // Scans the rectangle row by row and gives one entry per building, however many of its
        // cells lie inside. The list serves both the price and the removals, so what is left out
        // here is neither paid for nor torn down.
        std::vector<AreaBuilding> found;
        const MapBuildingCells& map = InGameWorld().Map();
        const int32_t left = std::max(std::min(x1, x2), 0), right = std::max(x1, x2);
        const int32_t top = std::max(std::min(y1, y2), 0), bottom = std::max(y1, y2);
        for (int32_t y = top; y <= bottom; ++y)
            for (int32_t x = left; x <= right; ++x) {
                if (!map.Grid().InMap(uint32_t(x), uint32_t(y)))
                    continue;
                uint32_t id = map.GetBuildingAt(uint32_t(x), uint32_t(y));
                // The second lookup runs only where the first finds no building on the cell.
                if (!id)
                    id = map.GetCellBuilding(uint32_t(x), uint32_t(y));
                const MapObject* object = id ? BuildingFromId(InGameWorld(), id) : nullptr;
                // Buildings of other owners are passed over without a refusal, so an area may be
                // dragged across them.
                if (!object || object->GetOwner() != int32_t(player))
                    continue;
                // A station a vehicle stands in stays: its demolition is
                // refused, so it is neither priced nor asked for.
                if (const Station* station = GetStation(InGameWorld(), id);
                    station && !station->IsPlanned() && !station->IsFree(15))
                    continue;
                // A building met before: its cells in the rectangle grow.
                auto seen = std::find_if(found.begin(), found.end(),
                                         [id](const AreaBuilding& b) { return b.id == id; });
                if (seen != found.end()) {
                    // y1 needs no update, since rows are scanned downwards and the first cell met
                    // has the lowest y. A later row can reach further left, though: a building met
                    // at (5, 2) and again at (4, 3) ends with x1 4 and y1 2.
                    seen->x1 = std::min(seen->x1, x);
                    seen->x2 = std::max(seen->x2, x);
                    seen->y2 = std::max(seen->y2, y);
                    continue;
                }
                AreaBuilding b;
                b.id = id;
                // x and y stay on the first cell, for the removal command, while the four bounds
                // grow with the cells met later.
                b.x = b.x1 = b.x2 = x;
                b.y = b.y1 = b.y2 = y;
                // The kind decides which command removes the building. An object that fits none of
                // the four tests is not collected and stays standing.
                if (GetStation(InGameWorld(), id))
                    b.kind = kStation;
                else if (dynamic_cast<const StorageHall*>(object))
                    b.kind = kStorageHall;
                else if (dynamic_cast<const WaterTower*>(object))
                    b.kind = kWaterTower;
                else if (dynamic_cast<const TrackEndPiece*>(object))
                    b.kind = kSquareBuilding;
                else
                    continue;
                // What its removal's command answers it would book, or
                // what the player lacks the money for.
                if (const Game* game = InGameGame()) {
                    // The command made here is only asked and then thrown away; Commit makes its
                    // own.
                    const CommandOutcome outcome = RemovalOf(b, player)->Query(*game);
                    b.cost = outcome.accepted ? outcome.cost : outcome.price;
                }
                found.push_back(b);
            }
        return found;
    }
};

} // namespace

MapToolPlanner& GameMapToolPlanner() {
    // Made at the first call and shared by all callers; the class adds no fields of its own that
    // one tool could leave behind for another.
    static WorldMapToolPlanner planner;
    return planner;
}

void QueuePlannedRoutePreview(const MapToolPlanner::RoutePlan& plan, bool valid) {
    const uint32_t colour = valid ? 0xFF00FFFFu : 0xFFFF30B0u;
    const std::vector<PlannedTile>& tiles = plan.tiles;
    for (const PlannedTile& tile : tiles)
        QueueRoutePreview(InGameWorld(), tile.x, tile.y, plan.wayRow, tile.mask, colour);
    // A bridge or tunnel shows its pieces between the end tiles, in the
    // same tint as the way.
    if (plan.spanRow != 0 && tiles.size() >= 4) {
        const PlannedTile& a = tiles[1];
        const PlannedTile& b = tiles[tiles.size() - 2];
        PreviewBridge(InGameWorld(), a.x, a.y, b.x, b.y, int32_t(plan.spanRow), colour, kBridgePreviewFlags);
    }
}

uint32_t DemolitionRowOfKind(uint32_t kind) {
    // Row 0 is skipped, and bridge rows are passed over though they share the route type. The
    // lowest matching row wins; without a match the kind itself is returned as the row.
    for (int32_t row = 1; row < RouteBuilderTable::RowCount(); ++row) {
        const RouteBuilderRow* r = RouteBuilderTable::Find(row);
        if (r && r->RouteType == int32_t(kind) && r->IsBridge == 0)
            return uint32_t(row);
    }
    return kind;
}

void MapDragTool::SetRoute(uint32_t row) {
    demolish_ = false;
    area_ = false;
    row_ = row;
    // Changing the tool drops a drag in progress, so that its start cell is not carried over into
    // the new mode.
    SetState(0);
}

void MapDragTool::SetAreaDemolition() {
    demolish_ = true;
    area_ = true;
    // In area mode Preview and Commit both go through kinds 1 and 2 by themselves.
    kind_ = 1;
    row_ = DemolitionRowOfKind(1);
    SetState(0);
}

void MapDragTool::SetDemolish(uint32_t kind) {
    demolish_ = true;
    area_ = false;
    kind_ = kind;
    row_ = DemolitionRowOfKind(kind);
    SetState(0);
}

void MapDragTool::SetState(int32_t state) {
    state_ = state;
    // State 0 waits for a start cell, state 1 has one. Only the return to 0 resets the drag; -1
    // marks a cell as not set, which makes the next Preview plan afresh.
    if (state == 0) {
        startX_ = startY_ = endX_ = endY_ = -1;
        plannedX_ = plannedY_ = -1;
        plan_ = {};
        previewCost_ = 0;
        previewValid_ = false;
        refusal_ = SpanRefusal::None;
        refused_ = false;
    }
}

MapToolEvent MapDragTool::Step(const MapToolInput& input, MapToolPlanner& planner, ConstructionUndo& undo,
                               const std::function<void(const GameCommand&)>& post) {
    // Tested before all else: a right release cancels over a dialog or off the map too, and also
    // with no drag begun.
    if (input.rightReleased) {
        SetState(0);
        return MapToolEvent::Cancelled;
    }
    const bool onMap = input.cellX >= 0 && input.cellY >= 0;
    if (state_ == 0) {
        if (input.leftReleased && !input.overDialog && onMap) {
            startX_ = input.cellX;
            startY_ = input.cellY;
            state_ = 1;
            refusal_ = SpanRefusal::None;
            refused_ = false;
            return MapToolEvent::Started;
        }
        return MapToolEvent::None;
    }
    // No commit in this step. Off the map the last preview stays as it was, and the event is the
    // same.
    if (!input.leftReleased || input.overDialog || !onMap) {
        if (onMap)
            Preview(input, planner, undo);
        return MapToolEvent::Previewed;
    }
    // The cursor may have moved since the last step, so the preview is brought to the release cell
    // first; Commit reads the end cell and the plan from it.
    Preview(input, planner, undo);
    const MapToolEvent result = Commit(input, planner, undo, post);
    // With shift the drag goes on from the release cell: after (2, 3) to (8, 3) the next stretch
    // starts at (8, 3). The planned cell is reset because the kept plan belongs to the old start.
    if (input.shift) {
        startX_ = input.cellX;
        startY_ = input.cellY;
        plannedX_ = plannedY_ = -1;
    } else {
        // Read before SetState clears it, then put back, so that the reason of a refused drag can
        // still be shown until the next one starts.
        const SpanRefusal refusal = refusal_;
        SetState(0);
        if (result == MapToolEvent::Refused) {
            refusal_ = refusal;
            refused_ = true;
        }
    }
    return result;
}

void MapDragTool::MarkCells(const MapToolInput& input,
                            const std::function<void(int32_t x, int32_t y)>& mark) const {
    if ((!demolish_ && !area_) || input.cellX < 0 || input.cellY < 0)
        return;
    int32_t x1 = input.cellX, y1 = input.cellY, x2 = x1, y2 = y1;
    // Before a start is set only the cell under the cursor is marked.
    if (state_ == 1 && startX_ >= 0 && startY_ >= 0) {
        x1 = std::min(startX_, input.cellX);
        x2 = std::max(startX_, input.cellX);
        y1 = std::min(startY_, input.cellY);
        y2 = std::max(startY_, input.cellY);
    }
    // Counted in 64 bits so that a huge rectangle cannot overflow. Cells 3 to 5 by 2 to 3 make 3 *
    // 2 = 6; above the limit nothing is marked, not just a part.
    if (int64_t(x2 - x1 + 1) * int64_t(y2 - y1 + 1) > kMaxMarkedCells)
        return;
    for (int32_t y = y1; y <= y2; ++y)
        for (int32_t x = x1; x <= x2; ++x)
            mark(x, y);
}

void MapDragTool::Preview(const MapToolInput& input, MapToolPlanner& planner, ConstructionUndo& undo) {
    endX_ = input.cellX;
    endY_ = input.cellY;
    const uint8_t player = undo.PlayerId();
    if (area_) {
        // The buildings go first, then the ways, as the commit posts them.
        const std::vector<MapToolPlanner::AreaBuilding> buildings =
            planner.OwnBuildingsIn(player, startX_, startY_, endX_, endY_);
        // Both kinds of way are priced over the whole rectangle, each as if the buildings were
        // already gone.
        int64_t total = planner.DemolitionPrice(player, startX_, startY_, endX_, endY_, 1, buildings) +
                        planner.DemolitionPrice(player, startX_, startY_, endX_, endY_, 2, buildings);
        for (const MapToolPlanner::AreaBuilding& b : buildings) {
            // With ways for 300 and a station for 500 whose own cells hold ways worth 120, the
            // total is 300 + 500 - 120 = 680.
            total += b.cost;
            // A station takes the ways on its own cells with it: they are
            // not paid for twice.
            if (b.kind == MapToolPlanner::kStation)
                total -= planner.DemolitionPrice(player, b.x1, b.y1, b.x2, b.y2, 1, {}) +
                         planner.DemolitionPrice(player, b.x1, b.y1, b.x2, b.y2, 2, {});
        }
        previewCost_ = total;
        // An area is valid even when nothing of the player's stands in it; the price is then that
        // of an empty rectangle.
        previewValid_ = true;
        return;
    }
    if (demolish_) {
        previewCost_ = planner.DemolitionPrice(player, startX_, startY_, endX_, endY_, kind_, {});
        // A negative price marks a removal that cannot be done; zero is still valid.
        previewValid_ = previewCost_ >= 0;
        return;
    }
    // Planning again only when the cursor moved to another cell.
    if (endX_ != plannedX_ || endY_ != plannedY_) {
        plan_ = planner.PlanRoute(player, startX_, startY_, endX_, endY_, row_);
        plannedX_ = endX_;
        plannedY_ = endY_;
        // A way runs between two cells: the start cell alone is neither
        // laid nor priced.
        const bool oneCell = endX_ == startX_ && endY_ == startY_;
        previewValid_ = !oneCell && plan_.valid;
        refusal_ = previewValid_ || oneCell ? SpanRefusal::None : plan_.refusal;
        if (oneCell)
            plan_.cost = 0;
    }
    // Outside the test for a moved cursor, because the pending cost can change while the cursor
    // rests on one cell.
    previewCost_ = plan_.cost + int64_t(undo.PendingCost());
}

MapToolEvent MapDragTool::Commit(const MapToolInput&, MapToolPlanner& planner, ConstructionUndo& undo,
                                 const std::function<void(const GameCommand&)>& post) {
    if (area_) {
        const uint8_t player = undo.PlayerId();
        // The buildings are looked up again at the commit and posted ahead of the ways, the order
        // the preview's prices assume.
        for (const MapToolPlanner::AreaBuilding& b :
             planner.OwnBuildingsIn(player, startX_, startY_, endX_, endY_))
            if (const std::unique_ptr<GameCommand> removal = RemovalOf(b, player))
                post(*removal);
        for (uint32_t kind : {2u, 1u}) {
            RemoveRouteCommand command(int16_t(std::min(startX_, endX_)), int16_t(std::min(startY_, endY_)),
                                       int16_t(std::max(startX_, endX_)), int16_t(std::max(startY_, endY_)),
                                       uint16_t(DemolitionRowOfKind(kind)), 0);
            command.SetPlayerId(player);
            post(command);
        }
        // Reported as committed even if the area was empty: the posted commands give no result
        // back here.
        return MapToolEvent::Committed;
    }
    if (demolish_) {
        RemoveRouteCommand command(int16_t(std::min(startX_, endX_)), int16_t(std::min(startY_, endY_)),
                                   int16_t(std::max(startX_, endX_)), int16_t(std::max(startY_, endY_)),
                                   uint16_t(row_), 0);
        command.SetPlayerId(undo.PlayerId());
        post(command);
        return MapToolEvent::Committed;
    }
    // Refused without posting anything: the plan is not valid, the drag never left its start cell,
    // or there are no tiles for the undo record to take its ends from.
    if (!previewValid_ || (startX_ == endX_ && startY_ == endY_) || plan_.tiles.empty())
        return MapToolEvent::Refused;
    // The tiles run from the goal back to the start.
    const uint32_t x1 = plan_.tiles.back().x, y1 = plan_.tiles.back().y;
    const uint32_t x2 = plan_.tiles.front().x, y2 = plan_.tiles.front().y;
    // The command carries the dragged cells, while the undo record takes the ends of the planned
    // tiles.
    TrackRouteCommand command(int16_t(startX_), int16_t(startY_), int16_t(endX_), int16_t(endY_),
                              uint16_t(row_), 1, 0);
    command.SetPlayerId(undo.PlayerId());
    // The cost is raised to at least 0 before the cast, as a negative value would become a huge
    // unsigned one. Only laid ways get a record; the removals above push none.
    undo.Push(
        MakeRouteStretchRecord(x1, y1, x2, y2, uint8_t(row_), uint64_t(std::max<int64_t>(plan_.cost, 0))));
    post(command);
    return MapToolEvent::Committed;
}
