#include "ingame/idle_screen.h"

#include "data/generated/route_tables.h"
#include "engine/draw_layers.h"
#include "engine/viewport.h"
#include "ingame/construction_dialogs.h"
#include "ingame/construction_tools.h"
#include "ingame/control_bar.h"
#include "ingame/event_popups.h"
#include "ingame/in_game_screens_state.h"
#include "ingame/in_game_windows.h"
#include "ingame/news_list.h"
#include "ingame/panel.h"
#include "ingame/rename_windows.h"
#include "ingame/world_tooltip.h"
#include "transport/station.h"
#include "transport/station_tool.h"
#include "ui/dialog_manager.h"
#include "ui/screen_stack.h"
#include "vehicles/moving_object.h"
#include "vehicles/vehicle.h"
#include "world/catchment_parties.h"
#include "world/headquarter.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/special_track.h"
#include "world/world.h"
#include "world/world_map.h"

#include <algorithm>
#include <string>
#include <vector>

MapScreenFlags& MapFlags() {
    return CurrentInGameScreensState().mapFlags;
}

namespace {

constexpr int32_t kPanelSchedules = 3;
constexpr int32_t kPanelConstruction = 4;
constexpr uint32_t kRouteRail = 1;
constexpr uint32_t kRouteRoad = 2;
constexpr int32_t kNeutralPlayer = 4;
// A vehicle in this state opens no schedule.
constexpr int32_t kVehicleStateNoSchedule = 13;
// The transport modes whose lanes vehicles hold: road, rail, water, air.
constexpr uint32_t kLaneModes = 4;

bool IsOwn(const MapObject& object) {
    const Player* current = GetCurrentPlayer(InGameWorld());
    return current && object.GetOwner() == int32_t(GetPlayerIndex(InGameWorld(), current));
}

Screen* Top() {
    return ScreenStack::InGame().Top();
}

} // namespace

IdleScreenHooks& GetIdleScreenHooks() {
    return ScreenStack::InGame().Kept<IdleScreenHooks>();
}

bool IdleScreen::Step() {
    ClearStatusLine();
    UpdateWorldToolTip();
    return true;
}

uint32_t GetRouteRowAtCursor(int32_t x, int32_t y) {
    if (x < 0 || y < 0)
        return 0;
    const WorldMap& map = InGameWorld().Map();
    const uint32_t cx = uint32_t(x), cy = uint32_t(y);
    if (!map.InMap(cx, cy))
        return 0;
    const bool road = map.HasRoad(cx, cy), track = map.HasTrack(cx, cy);
    if (road == track)
        return 0;
    return map.GetRouteTypeAt(track ? 1 : 2, cx, cy);
}

void IdleScreen::OnMouseUp(const void* event) {
    const auto* mouse = static_cast<const MouseEvent*>(event);
    if (!mouse || mouse->button != 1 || !MapFlags().worldInput)
        return;
    const MapCell cell = Viewport::GetCursorCell();
    if (cell.x < 0 || cell.y < 0 || !InGameWorld().Map().InMap(uint32_t(cell.x), uint32_t(cell.y)))
        return;
    if (DialogManager::Program().IsMouseOverDialog())
        return;
    const bool shift = (DialogManager::Program().Mouse().KeyFlags() & MouseInput::kShiftFlag) != 0;
    if (HandleVehicleClick(cell.x, cell.y, shift) || HandleBuildingClick(cell.x, cell.y, shift))
        return;
    const uint32_t row = GetRouteRowAtCursor(cell.x, cell.y);
    if (row == 0)
        return;
    const RouteBuilderRow* route = RouteBuilderTable::Find(int32_t(row));
    if (!route)
        return;
    // The dialog opens on the page of the clicked way.
    if (uint32_t(route->RouteType) == kRouteRail) {
        MapFlags().constructionRouteMode = 2;
        SelectTrackPageForRow(int32_t(row));
    } else if (uint32_t(route->RouteType) == kRouteRoad) {
        MapFlags().constructionRouteMode = 1;
        SelectRoadPageForRow(int32_t(row));
    } else {
        return;
    }
    UIF_Panel::PressButton(kPanelConstruction);
}

uint32_t PickDrawnCode(bool passOverOthersOnTop) {
    const UiPoint at = DialogManager::Program().Mouse().GetMousePos();
    for (const int32_t layer : {2, 1, 0}) {
        const uint32_t code = Engine::PickItemAt(layer, {at.x, at.y});
        if (code == 0 || (passOverOthersOnTop && layer == 2 && (code & kPickClassMask) != kPickMoving))
            continue;
        return code;
    }
    return 0;
}

namespace {

// The object of a picked code of the class; null for another class, an
// index below 1 or an object that is gone.
MapObject* ObjectOfCode(uint32_t code, uint32_t pickClass, int32_t category) {
    if ((code & kPickClassMask) != pickClass || (code >> 4) < 1)
        return nullptr;
    MapObject* object = MapObjectFromId(InGameWorld(), code >> 4);
    return object && object->GetCategory() == category ? object : nullptr;
}

// The building whose route cell the cell is; null where a station meets
// its way there (a click there opens the way's construction dialog).
MapObject* RouteCellBuilding(int32_t x, int32_t y) {
    World& world = InGameWorld();
    MapObject* building = BuildingFromId(world, world.Map().GetCellBuilding(uint32_t(x), uint32_t(y)));
    if (const Station* station = GetStation(world, building ? building->GetId() : 0);
        station && station->GetConnectionMaskAt(x, y) != 0)
        return nullptr;
    return building;
}

// The building on the cell's footprint, else the route cell's.
MapObject* BuildingOfCell(int32_t x, int32_t y) {
    const MapBuildingCells& map = InGameWorld().Map();
    if (x < 0 || y < 0 || !map.Grid().InMap(uint32_t(x), uint32_t(y)))
        return nullptr;
    if (const uint32_t id = map.GetBuildingAt(uint32_t(x), uint32_t(y))) {
        MapObject* building = MapObjectFromId(InGameWorld(), id);
        return building && building->GetCategory() == kCategoryBuilding ? building : nullptr;
    }
    return RouteCellBuilding(x, y);
}

} // namespace

MapObject* PickMovingObject(int32_t x, int32_t y) {
    const MapGrid& map = InGameWorld().Map();
    if (x < 0 || y < 0 || !map.InMap(uint32_t(x), uint32_t(y)))
        return nullptr;
    // The picture drawn under the pointer first: a train on a bridge over
    // the cell, or one in front of a tall building.
    if (const uint32_t code = PickDrawnCode(true))
        return ObjectOfCode(code, kPickMoving, kCategoryMoving);
    // The vehicles hold the lanes of the tiles they stand on, by transport
    // mode; on the road those on a bridge's deck, drawn over the road
    // beneath, come first.
    const uint32_t levels[2] = {kLaneLevelDeck, 0};
    for (uint32_t mode = 0; mode < kLaneModes; ++mode) {
        for (uint32_t k = mode == 0 ? 0 : 1; k < 2; ++k)
            for (uint32_t lane = 0; lane < 2; ++lane) {
                const uint32_t id = PeekLaneHolder(InGameWorld(), mode, x, y, lane, levels[k]);
                MapObject* object = id ? MapObjectFromId(InGameWorld(), id) : nullptr;
                if (object && object->GetCategory() == kCategoryMoving)
                    return object;
            }
    }
    // Aircraft hold no lanes, on the ground or in the air: the one whose
    // head stands on the cell is there.
    MapObject* aircraft = nullptr;
    ForEachMovingObject(InGameWorld(), [&](MovingObject& object) {
        auto* vehicle = dynamic_cast<Vehicle*>(&object);
        if (!vehicle || vehicle->GetConnectionType() != kModeAir ||
            vehicle->GetState() <= kStateWaitsPlacing || vehicle->GetState() == kStateReadyToBeRemoved)
            return true;
        int32_t headX = 0, headY = 0;
        vehicle->GetHeadPosition(headX, headY);
        if (headX != x || headY != y)
            return true;
        aircraft = vehicle;
        return false;
    });
    return aircraft;
}

MapObject* PickBuilding(int32_t x, int32_t y) {
    const MapGrid& map = InGameWorld().Map();
    if (x < 0 || y < 0 || !map.InMap(uint32_t(x), uint32_t(y)))
        return nullptr;
    // A building drawn under the pointer (one behind a tall one included);
    // another object drawn there leaves the cell's own to the route.
    if (const uint32_t code = PickDrawnCode(false)) {
        if (MapObject* building = ObjectOfCode(code, kPickBuilding, kCategoryBuilding))
            return building;
        return RouteCellBuilding(x, y);
    }
    return BuildingOfCell(x, y);
}

namespace {

// The building for the station upgrade dialog's pickers: one drawn on the
// ground layer under the pointer when it is of the subtype, else one drawn
// on the top layer, else the cell's; null when the ground layer shows an
// object of another class.
MapObject* PickUpgradeBuilding(int32_t subtype) {
    const MapCell cell = Viewport::GetCursorCell();
    const UiPoint at = DialogManager::Program().Mouse().GetMousePos();
    const uint32_t ground = Engine::PickItemAt(0, {at.x, at.y});
    if (ground != 0 && (ground & kPickClassMask) != kPickBuilding)
        return nullptr;
    MapObject* building = ObjectOfCode(ground, kPickBuilding, kCategoryBuilding);
    if (!building || building->GetSubtype() != subtype)
        building = ObjectOfCode(Engine::PickItemAt(2, {at.x, at.y}), kPickBuilding, kCategoryBuilding);
    return building ? building : BuildingOfCell(cell.x, cell.y);
}

} // namespace

Station* PickStationAtCursor() {
    MapObject* building = PickUpgradeBuilding(kStationSubtype);
    if (building && building->GetSubtype() == kStationSubtype)
        return GetStation(InGameWorld(), building->GetId());
    const MapCell cell = Viewport::GetCursorCell();
    return cell.x >= 0 && cell.y >= 0 ? StationCoveringTile(InGameWorld(), cell.x, cell.y) : nullptr;
}

Headquarter* PickHeadquartersAtCursor() {
    MapObject* building = PickUpgradeBuilding(Headquarter::kSubtype);
    return building && building->GetSubtype() == Headquarter::kSubtype ? dynamic_cast<Headquarter*>(building)
                                                                       : nullptr;
}

bool HandleVehicleClick(int32_t x, int32_t y, bool shift) {
    MapObject* picked = PickMovingObject(x, y);
    if (!picked)
        return false;
    // Every vehicle holding a lane of the cell hears the click, once.
    std::vector<uint32_t> told;
    for (uint32_t mode = 0; mode < kLaneModes; ++mode)
        for (const uint32_t level : {0u, kLaneLevelDeck})
            for (uint32_t lane = 0; lane < 2; ++lane) {
                const uint32_t id = PeekLaneHolder(InGameWorld(), mode, x, y, lane, level);
                const Vehicle* holder = id ? GetVehicle(InGameWorld(), id) : nullptr;
                if (holder && std::find(told.begin(), told.end(), id) == told.end()) {
                    told.push_back(id);
                    holder->OnClicked();
                }
            }
    const auto* vehicle = dynamic_cast<const Vehicle*>(picked);
    if (!vehicle || !IsOwn(*vehicle) || vehicle->GetState() == kVehicleStateNoSchedule ||
        !vehicle->GetSchedule())
        return true;
    if (const auto& edit = GetIdleScreenHooks().editVehicleSchedule)
        edit(vehicle->GetId(), shift);
    return true;
}

// The building on the cell's footprint: an own station starts a schedule
// (Shift: renames it); another company's building takes the click.
bool HandleBuildingClick(int32_t x, int32_t y, bool shift) {
    MapObject* building = PickBuilding(x, y);
    if (!building)
        return false;
    if (!IsOwn(*building) && building->GetOwner() != kNeutralPlayer)
        return true;
    // A switch or crossing: the click belongs to its route.
    if (building->GetSubtype() == kSpecialTrackSubtype)
        return false;
    if (building->GetSubtype() != kStationSubtype)
        return true;
    if (shift) {
        OpenStationRename(building->GetId());
        return true;
    }
    if (const auto& schedule = GetIdleScreenHooks().newStationSchedule) {
        UIF_Panel::SetActiveButton(kPanelSchedules);
        schedule(building->GetId());
    }
    return true;
}

void ShowEventPopup(const NewsItem& item) {
    if (item.kind < 0 || item.kind >= kNewsKindCount)
        return;
    const char* window = nullptr;
    switch (item.kind) {
    case kNewsSpecialEvent:
        window = "UIF_Popup_SpecialEvent";
        break;
    case kNewsMissionResult:
        window = "UIF_Mission_wonlost";
        break;
    case kNewsMissionBriefing:
        window = "UIF_MissionBriefing";
        break;
    case kNewsNewVehicleModel:
        window = "UIF_Popup_NewVehicle";
        break;
    default:
        window = "UIF_Popup_FactoryEvent";
        break;
    }
    // An event window is handed the item it shows as it opens.
    if (PushInGameWindow(window))
        if (auto* popup = dynamic_cast<EventPopupWindow*>(ScreenStack::InGame().Top()))
            popup->SetItem(item);
}

namespace {

// A mission's result goes before any other news and over the windows the
// player left open: behind them it stayed unseen while the game ran on past
// the mission's end. Only the front end (which a player leaves first) keeps
// it waiting. Whether it was shown.
bool ShowWaitingMissionResult() {
    std::deque<NewsItem>& ticker = NewsList::Ticker(InGameWorld());
    const auto result = std::find_if(ticker.begin(), ticker.end(),
                                     [](const NewsItem& item) { return item.kind == kNewsMissionResult; });
    const Screen* top = Top();
    if (result == ticker.end() || !top || top->name.starts_with("FE_"))
        return false;
    const NewsItem item = *result;
    ticker.erase(result);
    MapFlags().fromNewsList = 0;
    CloseScreensDownTo(kIdleScreenName);
    UIF_Panel::ReleaseActiveButton();
    ShowEventPopup(item);
    return true;
}

} // namespace

void ShowNextNewsPopup() {
    if (ShowWaitingMissionResult())
        return;
    std::deque<NewsItem>& ticker = NewsList::Ticker(InGameWorld());
    const Screen* top = Top();
    if (ticker.empty() || !top || top->name != kIdleScreenName)
        return;
    const NewsItem front = ticker.front();
    const IdleScreenHooks& hooks = GetIdleScreenHooks();
    const bool popups = !hooks.newsPopupsEnabled || hooks.newsPopupsEnabled();
    if (popups || front.kind == kNewsMissionResult) {
        ticker.pop_front();
        MapFlags().fromNewsList = 0;
        ShowEventPopup(front);
    } else {
        ticker.clear();
    }
}

void ReopenNewsList() {
    if (!MapFlags().fromNewsList || !HasInGameWindow("UIF_NewsList"))
        return;
    const Screen* top = Top();
    if (top && top->name == kIdleScreenName && PushInGameWindow("UIF_PreInfo"))
        ScreenStack::InGame().UpdateScreens();
    PushInGameWindow("UIF_NewsList");
}

void UpdateInGameScreens() {
    ScreenStack& stack = ScreenStack::InGame();
    DialogManager& manager = DialogManager::Program();
    IdleScreenHooks& hooks = GetIdleScreenHooks();
    if (MapFlags().mainMenuPending && hooks.makeMainMenu) {
        stack.PushScreen(hooks.makeMainMenu());
        MapFlags().mainMenuPending = 0;
        if (hooks.afterFirstMainMenu)
            hooks.afterFirstMainMenu();
    }
    const MouseInput& mouseState = manager.Mouse();
    const UiPoint at = mouseState.GetMousePos();
    stack.UpdateScreens();
    // The top screen may have left the screens.
    if (InGameScreensLeft())
        return;
    if (UIF_Panel::ActiveEntry() == kPanelAreaDemolition && !ShowWaitingMissionResult()) {
        ResetWorldToolTip();
        if (hooks.areaToolStep)
            hooks.areaToolStep();
        return;
    }
    Screen* top = stack.Top();
    if (!top)
        return;
    const std::string topName = top->name;
    // Over a window of the running game the map still tells what lies under
    // the pointer ("Idle" does this in its own step).
    if (topName != kIdleScreenName && !IsFrontEndScreenOnTop())
        UpdateWorldToolTip();
    else if (topName != kIdleScreenName)
        ResetWorldToolTip();
    // A modal box (a message the player answers) takes every click: the
    // map and the windows under it get none, and a right click closes
    // nothing beneath it.
    if (manager.GetModalDialog()) {
        ApplyStationToolMarks();
        ShowNextNewsPopup();
        return;
    }
    MouseEvent event;
    event.x = at.x;
    event.y = at.y;
    if (mouseState.IsLeftButtonDown()) {
        event.button = 1;
        top->OnMouseDown(&event);
    } else if (mouseState.IsLeftButtonReleased()) {
        event.button = 1;
        top->OnMouseUp(&event);
    } else if (mouseState.IsRightButtonDown()) {
        event.button = 3;
        top->OnMouseDown(&event);
    } else if (mouseState.IsRightButtonReleased()) {
        event.button = 3;
        top->OnMouseUp(&event);
        // A right click closes every window over the map.
        if (MapFlags().worldInput) {
            if (topName == "UIF_NewsList") {
                MapFlags().fromNewsList = 0;
                CloseScreensDownTo(kIdleScreenName);
                UIF_Panel::ReleaseActiveButton();
            } else {
                CloseScreensDownTo(kIdleScreenName);
                UIF_Panel::ReleaseActiveButton();
                ReopenNewsList();
            }
        }
    } else {
        top->OnMouseMove(&event);
    }
    ApplyStationToolMarks();
    ShowNextNewsPopup();
}
