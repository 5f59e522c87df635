#include "ingame/construction_tools.h"

#include "data/generated/route_tables.h"
#include "data/text_tables.h"
#include "game/construction_undo.h"
#include "gameloop/building_commands.h"
#include "gameloop/game.h"
#include "gameloop/route_commands.h"
#include "gameloop/station_commands.h"
#include "ingame/building_placement.h"
#include "ingame/construction_dialogs.h"
#include "ingame/control_bar.h"
#include "ingame/in_game_screens_state.h"
#include "ingame/in_game_windows.h"
#include "ingame/player_construction_undo.h"
#include "transport/signal_commands.h"
#include "transport/station.h"
#include "transport/station_tool.h"
#include "ui/screen_stack.h"
#include "view/map_view_requests.h"
#include "view/object_drawing.h"
#include "view/object_drawing_parts.h"
#include "view/signal_drawing.h"
#include "view/special_track_drawing.h"
#include "view/text_queue.h"
#include "world/catchment.h"
#include "world/data_text.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/prices.h"
#include "world/small_static_objects.h"
#include "world/world_map.h"
#include "world/yearly_modifiers.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <string>

namespace {

constexpr int32_t kSpaceKey = 32;
// "The station does not fit here.", then the same with the space bar's
// turn, with and without what is in the way, and those obstacles.
constexpr int32_t kBlockedText = 3451;
constexpr int32_t kBlockedByText = 3452;
constexpr int32_t kBlockedTurnText = 3453;
constexpr int32_t kFirstObstacleText = 3454;

int32_t CurrentPlayerIndex() {
    const Player* player = GetCurrentPlayer(InGameWorld());
    return player ? int32_t(GetPlayerIndex(InGameWorld(), player)) : -1;
}

int32_t ModeOf(uint32_t row) {
    const StationRow* station = StationTable::Find(int32_t(std::min<uint32_t>(row, INT32_MAX)));
    return station ? station->ConnectionType : -1;
}

// What the build command that a click posts at the tool's place (a
// tentative station, free of charge) answers.
CommandOutcome AskStationBuild(const StationTool& tool, int32_t player) {
    const Game* game = InGameGame();
    if (!game || player < 0)
        return CommandOutcome::Refused("no company to build for");
    BuildStationCommand command(tool.x, tool.y, tool.rotation, tool.row, 1, 0);
    command.SetPlayerId(uint8_t(player));
    return command.Query(*game);
}

// Whether the tool offers its station at (x, y), the harbour search moving
// it to the nearest spot: the build command refuses what it would refuse.
bool TestAt(StationTool& tool, int32_t x, int32_t y, int32_t player) {
    if (x < 0 || y < 0)
        return false;
    const StationBuildTest buildAccepts = [player](const StationTool& at) {
        return AskStationBuild(at, player).accepted;
    };
    if (ModeOf(tool.row) == kModeWater)
        return FindWaterStationSpot(InGameWorld(), tool, x, y, player, buildAccepts);
    tool.x = uint32_t(x);
    tool.y = uint32_t(y);
    tool.rotation = uint8_t(tool.rotation % StationRotationCount(int32_t(tool.row)));
    return FitStationTool(InGameWorld(), tool, player, buildAccepts);
}

PendingCatchmentMarks& Pending() {
    return CurrentInGameScreensState().construction->catchmentMarks;
}

// The status line of a station that does not fit at the tool's place: a
// road station names what is in the way, and a station that turns says
// that the space bar turns it.
std::string BlockedLine(const StationTool& tool) {
    const int32_t row = int32_t(std::min<uint32_t>(tool.row, INT32_MAX));
    if (StationRotationCount(row) < 2)
        return TextTables::GetIT1(kBlockedText);
    const RoadStopObstacle obstacle =
        ModeOf(tool.row) == kModeRoad ? FindRoadStopObstacle(InGameWorld(), row, 1u << (tool.rotation & 3u),
                                                             int32_t(tool.x), int32_t(tool.y))
                                      : RoadStopObstacle::None;
    if (obstacle == RoadStopObstacle::None)
        return TextTables::GetIT1(kBlockedTurnText);
    return FillFormat(TextTables::GetIT1(kBlockedByText),
                      TextTables::GetIT1(kFirstObstacleText + int32_t(obstacle) - 1));
}

bool OnOwnPendingStation(int32_t x, int32_t y, int32_t player) {
    const Station* station = x >= 0 && y >= 0 ? StationAtTile(InGameWorld(), x, y) : nullptr;
    return station && station->IsUnderConstruction() && station->GetOwner() == player;
}

template <typename Command>
bool Post(Game& game, const StationTool& tool, uint32_t provisional, int32_t player) {
    Command command(tool.x, tool.y, tool.rotation, tool.row, provisional, 0);
    command.SetPlayerId(uint8_t(player));
    return game.Post(command);
}

} // namespace

int64_t StationOfUndoRecord(uint32_t x, uint32_t y, uint32_t row) {
    for (const Station* station : AllStations(InGameWorld()))
        if (uint32_t(station->GetOriginX()) == x && uint32_t(station->GetOriginY()) == y &&
            uint32_t(station->GetKind()) == row)
            return int64_t(station->GetId());
    return -1;
}

int32_t& SelectedConstructionValue(std::string_view dialog) {
    std::map<std::string, int32_t, std::less<>>& values = CurrentInGameScreensState().constructionValues;
    auto it = values.find(dialog);
    if (it == values.end())
        it = values.emplace(std::string(dialog), -1).first;
    return it->second;
}

// What Okay would book to the player for the tool's station, as the build
// command it posts answers (nothing while the company's money is
// unlimited); the tool's price where that command is refused.
int64_t StationToolPrice(const StationTool& tool, int32_t player) {
    const int64_t price = StationToolCost(InGameWorld(), tool);
    const Game* game = InGameGame();
    if (!game)
        return price;
    BuildStationCommand command(tool.x, tool.y, tool.rotation, tool.row, 0,
                                uint32_t(std::clamp<int64_t>(price, 0, 0xFFFFFFFF)));
    command.SetPlayerId(uint8_t(player));
    const CommandOutcome outcome = command.Query(*game);
    return outcome.accepted ? outcome.cost : price;
}

bool PreviewStationAt(int32_t x, int32_t y) {
    // The marks of the last spot go, whether or not this one takes a station.
    ClearAllBuildingHighlights(InGameWorld());
    Pending().wanted = false;
    StationTool& tool = GetStationTool(InGameWorld());
    const int32_t player = CurrentPlayerIndex();
    const bool placeable = TestAt(tool, x, y, player);
    tool.placeable = placeable ? 1 : 0;
    // Over the player's own pending station (the one just placed) nothing
    // is to be placed: the status line keeps the pending work's price
    // rather than say that a station does not fit where one stands.
    if (!placeable && OnOwnPendingStation(x, y, player)) {
        SetConstructionCostPreview(0);
        return false;
    }
    // The station's pictures at the cursor, in the cursor colour of a
    // station that fits or of one that does not; a station made only to
    // be drawn, never entered in the world. One that fits nowhere near is
    // drawn at the cursor, not where the harbour search last found room.
    StationTool at = tool;
    if (!placeable) {
        at.x = uint32_t(std::max(x, 0));
        at.y = uint32_t(std::max(y, 0));
    }
    if (x >= 0 && y >= 0) {
        World& world = InGameWorld();
        SetToolPreviewDrawing(world, [&world, owner = std::max(player, 0), at, placeable] {
            // The preview stands in the shown world, as the station would.
            Station preview;
            preview.AssignWorld(world);
            preview.SetUp(owner, 1u << (at.rotation & 3u), int32_t(at.row), int32_t(at.x), int32_t(at.y));
            DrawStationParts(preview, GetCursorColor(placeable ? 0 : 1), true);
        });
        // A road station's own road shows where its lanes run and which
        // way it faces, as it will be built.
        QueueRoadStationPreview(world, int32_t(at.row), 1u << (at.rotation & 3u), int32_t(at.x),
                                int32_t(at.y), GetCursorColor(placeable ? 0 : 1));
    }
    if (!placeable) {
        SetStatusLine(BlockedLine(tool));
        SetConstructionCostPreview(0);
        return false;
    }
    SetConstructionCostPreview(float(StationToolPrice(tool, player)));
    // The catchment takes the rotation's index, the station's pieces its bit.
    const uint32_t rotationBit = 1u << tool.rotation;
    Pending() = {true, int32_t(tool.x), int32_t(tool.y), int32_t(tool.row), int32_t(tool.rotation)};
    ShowCatchmentMarks(InGameWorld(), int32_t(tool.x), int32_t(tool.y), int32_t(tool.row),
                       int32_t(tool.rotation));
    // The station shows where it would stand, for this frame.
    QueueStationPreviewMarks(InGameWorld(), int32_t(tool.row), rotationBit, int32_t(tool.x), int32_t(tool.y));
    return true;
}

void ApplyStationToolMarks() {
    PendingCatchmentMarks& marks = Pending();
    if (!marks.wanted)
        return;
    marks.wanted = false;
    MarkBuildingsInCatchment(InGameWorld(), marks.x, marks.y, marks.row, marks.rotation);
}

void EndStationToolMarks() {
    Pending().wanted = false;
    ClearAllBuildingHighlights(InGameWorld());
}

bool BuildStationAt(int32_t x, int32_t y) {
    SetConstructionCostPreview(0);
    Game* game = InGameGame();
    StationTool& tool = GetStationTool(InGameWorld());
    const int32_t player = CurrentPlayerIndex();
    if (!game || player < 0 || !TestAt(tool, x, y, player))
        return false;
    bool posted = false;
    switch (ModeOf(tool.row)) {
    case kModeTrack:
        posted = Post<BuildStationCommand>(*game, tool, 1, player);
        break;
    case kModeRoad:
        posted = Post<BuildStationCommand25>(*game, tool, 1, player);
        break;
    case kModeWater:
        posted = Post<BuildStationCommand26>(*game, tool, 1, player);
        break;
    case kModeAir:
        posted = Post<BuildStationCommand27>(*game, tool, 1, player);
        break;
    default:
        return false;
    }
    if (!posted)
        return false;
    ConstructionSlots record;
    record.Reset();
    record.x = tool.x;
    record.y = tool.y;
    record.byteA = tool.rotation;
    record.byteB = 255;
    record.type = uint16_t(std::min<uint32_t>(tool.row, 0xFFFF));
    record.kind = ConstructionKind::Station;
    record.stepCost = uint64_t(StationToolCost(InGameWorld(), tool));
    record.player = uint8_t(player);
    GetConstructionUndo().Push(record);
    return true;
}

void RotateStationTool(int32_t key) {
    if (key != kSpaceKey)
        return;
    const Screen* top = ScreenStack::InGame().Top();
    if (!top)
        return;
    const int32_t value = SelectedConstructionValue(top->name);
    const bool station = top->name == "UIF_ConstructAircraftsShipsAndMore" ? value >= 0 && value < 1000
                         : top->name == "UIF_ConstructTrains" || top->name == "UIF_ConstructTrucks"
                             ? value >= 1000 && value < 2000
                             : false;
    // The track dialog's special track pieces turn as its stations do.
    const bool piece = top->name == "UIF_ConstructTrains" && SpecialTrackRowOf(value) >= 0;
    if (station || piece) {
        StationTool& tool = GetStationTool(InGameWorld());
        tool.rotation = uint8_t((tool.rotation + 1) % 4);
    }
}

namespace {

constexpr int32_t kWaterTowerValue = 2000;
constexpr int32_t kSignalValues[2] = {3000, 3500};
constexpr int32_t kSquareBuildingFirst = 11000, kSquareBuildingEnd = 12000;
// The graphic sets of the water tower's and the square buildings' pictures.
constexpr int32_t kWaterTowerSet = 10, kSquareBuildingSet = 8;

bool IsStationValue(int32_t value) {
    return value >= 1000 && value < 2000;
}

// The piece a track-dialog value places at the cell, as an undo record;
// false for no tool.
bool TrackToolRecord(int32_t value, int32_t x, int32_t y, ConstructionSlots& record) {
    if (x < 0 || y < 0 || !InGameWorld().Map().InMap(uint32_t(x), uint32_t(y)))
        return false;
    record.Reset();
    record.x = uint32_t(x);
    record.y = uint32_t(y);
    if (value == kWaterTowerValue) {
        record.kind = ConstructionKind::WaterTower;
    } else if (value == kSignalValues[0] || value == kSignalValues[1]) {
        const uint32_t kind = value == kSignalValues[0] ? 0 : 1;
        record.kind = ConstructionKind::Signal;
        record.signalData = kind;
        record.byteA = uint8_t(kind);
    } else if (const int32_t group = SpecialTrackRowOf(value); group >= 0) {
        record.kind = ConstructionKind::SpecialTrack;
        // Turned as far as the piece has rotations of its own (a crossing
        // turned twice is the same crossing).
        const SpecialTracksRow* row = SpecialTracksTable::Find(value % 1000);
        record.byteA =
            uint8_t(GetStationTool(InGameWorld()).rotation % std::clamp(row ? row->NrOfRotations : 4, 1, 4));
        record.byteB = uint8_t(group);
        record.type = uint16_t(value % 1000);
    } else if (value >= kSquareBuildingFirst && value < kSquareBuildingEnd) {
        record.kind = ConstructionKind::SquareBuilding;
        record.byteB = uint8_t(value - kSquareBuildingFirst);
        record.type = 0xFFFF;
    } else {
        return false;
    }
    return true;
}

// The tentative command of the record's piece as the game answers it: a
// piece its command refuses is neither priced nor kept as pending work
// (taking it back would pull down what already stands there); the price
// is what committing it will book.
CommandOutcome QueryTrackToolPiece(const ConstructionSlots& record, int32_t player) {
    const Game* game = InGameGame();
    ConstructionSlots asked = record;
    asked.player = uint8_t(player);
    const std::unique_ptr<GameCommand> command = BuildCommandOf(asked, 1);
    if (!game || !command)
        return CommandOutcome::Refused("no game to lay the piece in");
    return command->Query(*game);
}

// The piece at the cursor as it would be built, in the cursor colour of a
// fit or a misfit: the water tower's and the square building's pictures,
// the switch or crossing laid over the track, the signal on its track.
void ShowTrackToolPiece(const ConstructionSlots& record, bool fits) {
    const int32_t x = int32_t(record.x), y = int32_t(record.y);
    const uint32_t colour = GetCursorColor(fits ? 0 : 1);
    switch (record.kind) {
    case ConstructionKind::WaterTower:
        ShowBuildingPreview({kWaterTowerSet, WaterTower::kGraphicNumber, 0}, x, y, fits);
        break;
    case ConstructionKind::SquareBuilding: {
        SpriteRef look{kSquareBuildingSet, TrackEndPiece::kGraphicNumber, 0};
        look.nameFieldA = record.byteA;
        look.nameFieldB = record.byteB;
        ShowBuildingPreview(look, x, y, fits);
        break;
    }
    case ConstructionKind::SpecialTrack:
        SetToolPreviewDrawing(InGameWorld(), [record, x, y, colour] {
            DrawSpecialTrackPicture(record.type, record.byteA, record.byteB, x, y, colour,
                                    ObjectDepthKey(0, 1));
        });
        break;
    case ConstructionKind::Signal: {
        // The signal stands on straight track only: there its picture, and
        // the cell's marker everywhere.
        QueueCellMarker(InGameWorld(), x, y, colour);
        const MapRouteLayers& map = InGameWorld().Map();
        const uint32_t pattern =
            map.Grid().InMap(record.x, record.y) ? map.GetTrackDirections(record.x, record.y) : 0;
        const int32_t kind = int32_t(record.signalData);
        const uint8_t style = CurrentSignalStyle(InGameWorld());
        SetToolPreviewDrawing(
            InGameWorld(), [=] { DrawSignalPicture(kind, style, x, y, pattern, kSignalLampsClear, colour); });
        break;
    }
    default:
        break;
    }
}

} // namespace

void PreviewConstructionAt(int32_t value, bool trackDialog, int32_t x, int32_t y) {
    if (IsStationValue(value)) {
        GetStationTool(InGameWorld()).row = uint32_t(value - 1000);
        PreviewStationAt(x, y);
        return;
    }
    ConstructionSlots record;
    if (!trackDialog || !TrackToolRecord(value, x, y, record))
        return;
    const CommandOutcome outcome = QueryTrackToolPiece(record, std::max(CurrentPlayerIndex(), 0));
    SetConstructionCostPreview(outcome.accepted ? float(outcome.price) : 0.0f);
    ShowTrackToolPiece(record, outcome.accepted);
}

bool BuildConstructionAt(int32_t value, bool trackDialog, int32_t x, int32_t y) {
    if (IsStationValue(value)) {
        GetStationTool(InGameWorld()).row = uint32_t(value - 1000);
        return BuildStationAt(x, y);
    }
    Game* game = InGameGame();
    const int32_t player = CurrentPlayerIndex();
    ConstructionSlots record;
    if (!trackDialog || !game || player < 0 || !TrackToolRecord(value, x, y, record))
        return false;
    const CommandOutcome outcome = QueryTrackToolPiece(record, player);
    if (!outcome.accepted)
        return false;
    SetConstructionCostPreview(0);
    record.player = uint8_t(player);
    record.stepCost = uint64_t(std::max<int64_t>(outcome.price, 0));
    const std::unique_ptr<GameCommand> command = BuildCommandOf(record, 1);
    if (!command || !game->Post(*command))
        return false;
    GetConstructionUndo().Push(record);
    return true;
}

int32_t SpecialTrackRowOf(int32_t value) {
    // The route row of each block of 1000 values from 5000; the magnetic
    // rail's block follows the square buildings' (11000 .. 11999).
    constexpr int32_t kFirstValue = 5000;
    constexpr int32_t kRows[] = {7, 1, 4, 5, 2, 3, -1, 6};
    if (value < kFirstValue || value >= kFirstValue + 1000 * int32_t(std::size(kRows)))
        return -1;
    return kRows[(value - kFirstValue) / 1000];
}

void InstallConstructionTools() {
    ConstructionToolHooks& hooks = GetConstructionToolHooks();
    hooks.select = [](int32_t value) {
        if (const Screen* top = ScreenStack::InGame().Top())
            SelectedConstructionValue(top->name) = value;
        if (IsStationValue(value))
            GetStationTool(InGameWorld()).row = uint32_t(value - 1000);
    };
    hooks.step = [](int32_t value, const MapToolInput& input) {
        const Screen* top = ScreenStack::InGame().Top();
        if (!top || input.overDialog || input.cellX < 0 || input.cellY < 0 || input.rightReleased) {
            // Off the map no piece is priced: the line shows the pending work.
            SetConstructionCostPreview(0);
            return;
        }
        const bool trackDialog = top->name == "UIF_ConstructTrains";
        if (input.leftReleased)
            BuildConstructionAt(value, trackDialog, input.cellX, input.cellY);
        else
            PreviewConstructionAt(value, trackDialog, input.cellX, input.cellY);
    };
}
