// The building list ("UIF_BuildingList.uif"): the buildings of one kind by
// name, the factories of one of two groups or the local company's stations
// of one connection type, and centring the map view on the chosen one.
#pragma once

#include "ingame/in_game_windows.h"

#include <cstdint>
#include <string>
#include <vector>

class UifControl;

// What a list shows. Kind 0: the factories of kinds 5 and 6 (attractions),
// 1: the other factories, 2 to 7: the local company's stations of the
// connection type (and vehicle type unless -1).
struct BuildingListChoice {
    int32_t kind = -1;
    int32_t connectionType = -1;
    int32_t vehicleType = -1;
};

struct BuildingListEntry {
    // Resolved when used: a building removed since the list was made is
    // passed over.
    uint32_t object = 0;
    std::string name;
};

// The entries of the choice, ordered by name as the player's locale orders
// them.
std::vector<BuildingListEntry> CollectBuildingList(const BuildingListChoice& choice);
// Whether a comes before b by the player's locale (case and accents by its
// rules); names without a locale fall back to letters before case, then bytes.
bool BuildingNameLess(const std::string& a, const std::string& b);

class UIF_BuildingList : public InGameWindow {
public:
    explicit UIF_BuildingList(BuildingListChoice choice);

    // The layout's handlers, bound to the open list: "Init" lists the
    // buildings, "GoTo" centres the map on the chosen one, "Cancel" closes
    // the list.
    void ListBuildings(UifControl* control);
    void CentreOnChosen(UifControl* control);
    void CloseList(UifControl* control);

    const std::vector<BuildingListEntry>& Entries() const { return entries_; }

private:
    BuildingListChoice choice_;
    std::vector<BuildingListEntry> entries_;
};

// Opens the list of the choice over the map.
bool OpenBuildingList(BuildingListChoice choice);
