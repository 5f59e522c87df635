#include "ingame/construction_tools.h"

#include "data/generated/route_tables.h"
#include "data/text_tables.h"
#include "gameloop/game.h"
#include "gameloop/station_commands.h"
#include "ingame/construction_undo.h"
#include "ingame/control_bar.h"
#include "ingame/in_game_windows.h"
#include "transport/station.h"
#include "transport/station_tool.h"
#include "ui/screen_stack.h"
#include "world/catchment.h"
#include "world/player.h"

#include <map>
#include <string>

namespace {

constexpr int32_t kSpaceKey = 32;
// "The station does not fit here."
constexpr int32_t kBlockedText = 3451;

int32_t CurrentPlayerIndex() {
    const Player* player = GetCurrentPlayer();
    return player ? int32_t(GetPlayerIndex(player)) : -1;
}

int32_t ModeOf(uint32_t row) {
    const StationRow* station = StationTable::Find(int32_t(std::min<uint32_t>(row, INT32_MAX)));
    return station ? station->ConnectionType : -1;
}

bool TestAt(StationTool& tool, int32_t x, int32_t y, int32_t player) {
    if (x < 0 || y < 0)
        return false;
    if (ModeOf(tool.row) == kModeWater)
        return FindWaterStationSpot(tool, x, y, player);
    tool.x = uint32_t(x);
    tool.y = uint32_t(y);
    tool.rotation = uint8_t(tool.rotation % StationRotationCount(int32_t(tool.row)));
    return CanPlaceStation(tool, player);
}

template <typename Command>
bool Post(Game& game, const StationTool& tool, uint32_t provisional, int32_t player) {
    Command command(tool.x, tool.y, tool.rotation, tool.row, provisional, 0);
    command.SetPlayerId(uint8_t(player));
    return game.Post(command);
}

} // namespace

int64_t StationOfUndoRecord(uint32_t x, uint32_t y, uint32_t row) {
    for (const Station* station : AllStations())
        if (uint32_t(station->GetOriginX()) == x && uint32_t(station->GetOriginY()) == y &&
            uint32_t(station->GetKind()) == row)
            return int64_t(station->GetId());
    return -1;
}

int32_t& SelectedConstructionValue(std::string_view dialog) {
    static std::map<std::string, int32_t, std::less<>> values;
    auto it = values.find(dialog);
    if (it == values.end())
        it = values.emplace(std::string(dialog), -1).first;
    return it->second;
}

bool PreviewStationAt(int32_t x, int32_t y) {
    StationTool& tool = GetStationTool();
    const bool placeable = TestAt(tool, x, y, CurrentPlayerIndex());
    if (!placeable) {
        ControlBar::SetStatusText(TextTables::GetIT1(kBlockedText));
        SetConstructionCostPreview(0);
        return false;
    }
    SetConstructionCostPreview(float(StationToolCost(tool)));
    const uint32_t rotationBit = 1u << tool.rotation;
    MarkBuildingsInCatchment(int32_t(tool.x), int32_t(tool.y), int32_t(tool.row), int32_t(rotationBit));
    ShowCatchmentMarks(int32_t(tool.x), int32_t(tool.y), int32_t(tool.row), int32_t(rotationBit));
    return true;
}

bool BuildStationAt(int32_t x, int32_t y) {
    SetConstructionCostPreview(0);
    Game* game = InGameGame();
    StationTool& tool = GetStationTool();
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
    record.stepCost = uint64_t(StationToolCost(tool));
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
    if (station) {
        StationTool& tool = GetStationTool();
        tool.rotation = uint8_t((tool.rotation + 1) % 4);
    }
}
