// The station upgrade dialog ("UIF_UpdateStation.uif"): the pre-menu
// chooses a family of stations (or the headquarters), a button an action,
// and a click on one of the company's stations of the family enlarges it,
// brings it to the newest look or adds an extension (the headquarters: an
// extension of it).
#pragma once

#include "ingame/in_game_windows.h"

#include <cstdint>
#include <memory>
#include <string>

struct StationRow;

class ToolTip;
class UifControl;

// Actions of the buttons.
inline constexpr int32_t kUpgradeFirstPath = 500;
inline constexpr int32_t kUpgradeSecondPath = 501;
inline constexpr int32_t kRestyleAction = 1000;
// The headquarters family.
inline constexpr int32_t kHeadquartersFamily = 1000;

// Whether a Station row belongs to a family: 0 rail, 200 road, 250 water,
// 300, 350 and 400 the air stations of vehicle types 16, 15 and 14.
bool StationRowInFamily(int32_t row, int32_t family);
bool StationInFamily(const StationRow& station, int32_t family);

// Whether extension n is offered to the family: a road stop's extension of
// type 3 (bit 8) only while a road vehicle of kind 2, 3, 4 or 18 is on
// sale; every other one always.
bool StationExtensionOffered(int32_t family, int32_t n);

// Whether the upgrade window has anything to offer for a family of stations
// this year: a larger row, an extension or a newer look.
bool StationFamilyHasActions(int32_t family);

// The tooltip of headquarters extension n (1 to 4): the price its purchase
// charges, as the purchase's query answers it, and its running costs, then
// its description.
std::string HeadquartersExtensionTip(int32_t n, int64_t price);
// The tooltip of a station extension: its name and its description.
std::string StationExtensionTip(int32_t n);

// The map's tooltip for the station (the headquarters, in its family)
// under the pointer (PickStationAtCursor, PickHeadquartersAtCursor): what
// the action would do there and what its command's query answers it costs,
// or that it is not possible there (another company's, not of the family,
// refused).
std::string StationActionToolTip(int32_t family, int32_t action);

// What a click with the action on the station (the headquarters) under the
// pointer posts for the current player: the action's command, when its
// query accepts it or refuses it only for want of money; false when nothing
// (not the player's station, not of the family, nothing possible).
bool ApplyStationAction(int32_t family, int32_t action);

class UIF_UpdateStation : public InGameWindow {
public:
    // The window over the stations of the family (kHeadquartersFamily: the
    // headquarters).
    explicit UIF_UpdateStation(int32_t family);
    ~UIF_UpdateStation() override;
    // Shows over a station (the headquarters) under the pointer what the
    // chosen action would do there and cost.
    bool Step() override;
    void OnMouseUp(const void* event) override;

    int32_t Family() const { return family_; }

    // The layout's handlers, bound to the open window: "Init" offers the
    // family's actions on the buttons; "Selected" takes the pressed one.
    void OfferFamilyActions(UifControl* control);
    void SelectPressedAction(UifControl* control);

private:
    int32_t family_ = 0;
    std::unique_ptr<ToolTip> toolTip_;
};

void InstallUpdateStation();
