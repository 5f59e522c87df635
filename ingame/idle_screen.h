// The map screen "Idle" at the bottom of the in-game stack, and the
// per-frame update of that stack: the top screen runs, then gets exactly
// one mouse call, then the news ticker may open one pop-up.
#pragma once

#include "ui/screen_stack.h"

#include <cstdint>
#include <functional>
#include <memory>

class Headquarter;
class MapObject;
class Station;
struct NewsItem;

// What the top screen's mouse operations get.
struct MouseEvent {
    virtual ~MouseEvent() = default;
    // 1 left, 3 right, 0 none.
    int32_t button = 0;
    int32_t x = 0;
    int32_t y = 0;
};

class IdleScreen : public Screen {
public:
    IdleScreen() { name = kIdleScreenName; }
    bool Step() override;
    // A left release on the map: an own vehicle, an own station or a route.
    void OnMouseUp(const void* event) override;
};

// Flags of the map screen, kept by the in-game screens while they are
// entered.
struct MapScreenFlags {
    // The running game takes map input.
    uint8_t worldInput = 1;
    // An event window was opened from the news list (closing it reopens
    // the list).
    uint8_t fromNewsList = 0;
    // Set until the main menu has been pushed over the first frame's game.
    uint8_t mainMenuPending = 1;
    // The construction pre-menu's preselected button: 2 track, 1 road, -1
    // none.
    int32_t constructionRouteMode = -1;
};
MapScreenFlags& MapFlags();

// Hooks of the windows around the map screen that other parts provide:
// the main menu pushed on the first frame, the area demolition tool's input
// step while panel entry 10 is active, and whether news pop-ups are on.
struct IdleScreenHooks {
    std::function<std::unique_ptr<Screen>()> makeMainMenu;
    // From a window of the running game to the main menu over the
    // background game (the game is not kept).
    std::function<void()> openMainMenu;
    // Called once the game's first main menu is pushed.
    std::function<void()> afterFirstMainMenu;
    // The schedule editor (window "UIF_Schedule") on a copy of an own
    // vehicle's schedule (id of the vehicle; Shift held), or on a new
    // schedule from an own station (id of the station). Without them a
    // click on a vehicle or a station is taken and nothing opens.
    std::function<void(uint32_t vehicle, bool shift)> editVehicleSchedule;
    std::function<void(uint32_t station)> newStationSchedule;
    std::function<void()> areaToolStep;
    // Puts the area tool back to its first state: run whenever its panel
    // entry becomes active, so that a start cell clicked before the tool
    // was left does not stay.
    std::function<void()> areaToolReset;
    std::function<bool()> newsPopupsEnabled;
};
// Kept by the in-game stack: installed into the shell's screens.
IdleScreenHooks& GetIdleScreenHooks();

// Once per frame after the world update.
void UpdateInGameScreens();
// Opens the window of a news item's kind (when that window exists).
void ShowEventPopup(const NewsItem& item);
// The ticker's step: one pop-up at most while "Idle" is on top.
void ShowNextNewsPopup();
// Reopens the news list when the closed window came from it.
void ReopenNewsList();

// What lies under the cursor cell for its clicks and its tooltip: the
// vehicle holding one of the cell's lanes, else an aircraft whose head
// stands on the cell; the building whose
// footprint covers the cell, else the building a route or water cell
// belongs to (a station's platform, a harbour's water) unless a station
// meets its way there. Null for none or a cell off the map.
// The picture drawn under the mouse pointer comes first: its code names
// the object (PickDrawnCode); the cell decides where nothing is drawn.
MapObject* PickMovingObject(int32_t x, int32_t y);
MapObject* PickBuilding(int32_t x, int32_t y);

// The code of the picture drawn under the mouse pointer: draw layers 2, 1
// and 0 are asked in turn, the first opaque picture's code taken (its
// object's id above the low four bits, its class in them); 0 for none.
// With passOverOthersOnTop a code of layer 2 that is no moving object's is
// passed over.
inline constexpr uint32_t kPickClassMask = 15, kPickBuilding = 1, kPickMoving = 3;
uint32_t PickDrawnCode(bool passOverOthersOnTop);
// The station upgrade dialog's pickers: the building drawn on the ground
// layer under the pointer, else on the top layer, else the cell's, when it
// is a station (else the station at or beside the cursor cell) or a
// headquarters; null for none.
Station* PickStationAtCursor();
Headquarter* PickHeadquartersAtCursor();

// The map clicks that OnMouseUp tries in turn; true when the click is
// taken.
bool HandleVehicleClick(int32_t x, int32_t y, bool shift);
bool HandleBuildingClick(int32_t x, int32_t y, bool shift);
// The route row under the cursor cell: 0 unless the cell has track or road
// but not both.
uint32_t GetRouteRowAtCursor(int32_t x, int32_t y);
