// The building list ("UIF_BuildingList.uif"): the buildings of one kind by
// name, the factories of one of two groups or the local company's stations
// of one connection type, and centring the map view on the chosen one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class UifControl;

// What the next list shows; the building-list pre-menu sets them before it
// opens the window. Kind 0: the factories of kinds 5 and 6 (attractions),
// 1: the other factories, 2 to 7: the local company's stations of the
// connection type (and vehicle type unless -1).
void SetBuildingListKind(int32_t kind);
void SetBuildingListConnectionType(int32_t type);
void SetBuildingListVehicleType(int32_t type);

struct BuildingListEntry {
    // Resolved when used: a building removed since the list was made is
    // passed over.
    uint32_t object = 0;
    std::string name;
};

// The entries of the set kind, ordered by name as the player's locale
// orders them.
std::vector<BuildingListEntry> CollectBuildingList();
// Whether a comes before b by the player's locale (case and accents by its
// rules); names without a locale fall back to letters before case, then bytes.
bool BuildingNameLess(const std::string& a, const std::string& b);

class UIF_BuildingList {
public:
    // Handlers of the layout.
    static void Init(UifControl* control);
    static void GoTo(UifControl* control);
    static void Cancel(UifControl* control);

    static const std::vector<BuildingListEntry>& Entries();
};
