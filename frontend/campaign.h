// The campaign: the region screen, the mission screen that lists the
// missions of the region which the player's progress unlocks, and the start
// of a mission from its prepared saved game and its own database file in
// the installation's "missions" folder, handed over to the briefing.
#pragma once

#include "frontend/region_screen.h"
#include "ui/screen_stack.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FE_SelectCountryCampainTable;
class HandlerRegistry;
class UifControl;
class World;

// The region chosen on the region screen: 1 Europe, 2 the USA (at start),
// 4 Australia; kept by the in-game stack across the screen's openings.
struct CampaignChoices {
    int32_t region = kRegionUsa;
};
CampaignChoices& CampaignChoice();

// The campaign's region screen.
class FE_SelectCountryCampain final : public RegionScreen<FE_SelectCountryCampain> {
public:
    static constexpr const char* kLayout = "FE_SelectCountryCampain";
    using Texts = FE_SelectCountryCampainTable;
    static int32_t& Region() { return CampaignChoice().region; }
    // On to the region's missions.
    static std::unique_ptr<Screen> Next();
};

class FE_Campaign : public Screen {
public:
    FE_Campaign() { name = "FE_Campaign"; }
    bool Enter() override;

    // The layout's handlers, bound to the open screen: "Init" lists the
    // region's missions, "Load" starts the selected row's mission (nothing
    // without one), "Cancel" closes the campaign's screens down to the menu.
    void ListRegionMissions(UifControl* control);
    void StartSelectedMission(UifControl* control);
    void ReturnToMenu(UifControl* control);

    // The mission row of each row of the list, in list order.
    const std::vector<int32_t>& MissionRows() const { return missionRows_; }

private:
    std::vector<int32_t> missionRows_;
};

// The missions the region lists, in row order, for the region's progress
// (-1: only the region's first mission; else the rows up to it). In Europe
// a progress from 0 to 7, in Australia from 0 to 13, opens every mission
// and is stored back as 99.
std::vector<int32_t> ListCampaignMissions(int32_t region, int32_t& progress);

// The mission's file of the extension in the folder: the first, by name,
// of the files whose names begin with the mission's number written with at
// least two digits ("05", "12") and end with the extension; empty for none.
std::string FindMissionFile(const std::string& folder, int32_t mission, const std::string& extension);

// Loads the mission's saved game and its database file and opens the
// briefing; false, the player left on the screen they came from with a
// message, when the mission cannot be started.
bool StartCampaignMission(int32_t mission);
// The database of the game of the world: for a mission its own file read
// over the game's database, otherwise the game's database as shipped (a
// mission's rules never reach a later game). A mission's game also plays
// in the mission's region. True when a mission's file was read.
bool LoadMissionDatabase(World& world);
// After a mission's saved game is in place: the briefing, unless the
// mission's difficulty was chosen already (a saved mission game goes on).
void BeginCampaignMission();

// Registers the two screens' handlers, the mission windows' ways back into
// the front end and the database's return after every load.
void InstallCampaign(HandlerRegistry& registry);
