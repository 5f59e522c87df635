/*
 * Sets the interface state to its defaults, moves it to and from a save's tagged chunks, and
 * pushes parts of it to the map view and the in-game screens. The world's rules travel with it:
 * Serialize folds them into two of the chunks when storing and takes them out again when loading.
 * Loading changes only the blocks and the rules, so ApplyInterfaceState must follow before the map
 * view shows the loaded toggles. The screens are reached through two process-wide hooks, which are
 * skipped while empty.
 */
#include "view/interface_state.h"

#include "files/chunk_stream.h"
#include "gameloop/game_rules.h"
#include "vehicles/vehicle_types.h"
#include "view/map_view_state.h"
#include "world/game_settings.h"
#include "world/static_object_services.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t kWindowTag = ChunkTag("gUI1");
constexpr uint32_t kControlBarTag = ChunkTag("gIc1");
constexpr uint32_t kSetupTag = ChunkTag("gST1");
constexpr uint32_t kMiniMapTag = ChunkTag("gmm1");
constexpr uint32_t kSoundTag = ChunkTag("gSFX");
// The game's switches, a copy of the world's rules (game_rules.h).
constexpr uint32_t kGameSwitchesTag = ChunkTag("gGS1");

constexpr int32_t kLargestZoomLevel = 14;

// The dialogs' working values in their order: -1 is 0xFFFFFFFF.
constexpr std::array<uint32_t, InterfaceState::kWorkingValueCount> kWorkingDefaults = {
    0,           0xFFFFFFFFu, 0, 0,           0,           3,           0, 0, 0,           1,           1,
    0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0,           0,           0, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0,
    0xFFFFFFFFu, 0xFFFFFFFFu, 0, 1,           0xFFFFFFFFu, 0xFFFFFFFFu,
};

} // namespace

void InterfaceState::ResetWindow() {
    window = InterfaceWindowBlock{};
    window.spare0 = 1;
    window.keepWindowPositions = 1;
    // DialogX and DialogY also answer -1 for an index out of range, so callers treat that and a
    // dialog without a position alike.
    window.dialogPositions.fill(-1);
    window.zoomLevel = 9;
    window.spare100 = {1, 1, 1};
}

void InterfaceState::ResetControlBar() {
    controlBar = ControlBarBlock{};
    controlBar.spare0 = 1;
    controlBar.spare12 = {1, 1};
    // Words not listed here, companyColours among them, keep what the fresh block gave them.
    for (uint32_t ControlBarBlock::*word :
         {&ControlBarBlock::overlay, &ControlBarBlock::showTrees, &ControlBarBlock::objectDetail,
          &ControlBarBlock::seasons, &ControlBarBlock::spare40, &ControlBarBlock::showBuildings,
          &ControlBarBlock::water, &ControlBarBlock::spare60})
        controlBar.*word = 1;
}

void InterfaceState::ResetSetup() {
    setup = SetupBlock{};
    setup.startYear = 1850;
    setup.region = 1;
    setup.mission = kNoSetupValue;
    setup.missionDifficulty = kNoSetupValue;
}

void InterfaceState::ResetMiniMap() {
    miniMap = MiniMapBlock{};
    SetMiniMapPosition(-1, -1);
    miniMap.open = 1;
    miniMap.small = 1;
    miniMap.ownerFlags.fill(1);
}

// Leaves the set-up block alone so that a game's start keeps the values chosen for it. The vehicle
// groups are only cleared here; UpdateVehicleGroupFlags must run afterwards to fill them.
void InterfaceState::ResetKeepingSetup() {
    workingValues = kWorkingDefaults;
    ResetMiniMap();
    ResetControlBar();
    SetSoundSwitches(1, 1, 1);
    ResetWindow();
    dialogSizes = {250, 300, 350, 400};
    dialogModes = {0, 1, 0, 1};
    vehicleGroups.fill(0);
}

void InterfaceState::Reset() {
    ResetKeepingSetup();
    ResetSetup();
}

// The comparison is unsigned, so a huge stored value also ends at the top level: 9 stays 9, while
// 20 and 0xFFFFFFFF both give 14. The stored word itself is not changed.
int32_t InterfaceState::ViewZoomLevel() const {
    return int32_t(std::min<uint32_t>(StoredZoomLevel(), kLargestZoomLevel));
}

void InterfaceState::SetView(int32_t x, int32_t y, uint32_t zoom) {
    window.viewOriginX = x;
    window.viewOriginY = y;
    window.zoomLevel = zoom;
}

void InterfaceState::SetSoundSwitches(uint32_t music, uint32_t ambient, uint32_t vehicles) {
    sound = {music, ambient, vehicles};
}

// Only the rules go back to defaults before a load. A block whose chunk is absent keeps the values
// it had, so a caller that wants defaults there must reset first.
bool InterfaceState::Serialize(UiState& rules) {
    static constexpr uint32_t kTags[] = {kWindowTag,  kControlBarTag, kSetupTag,
                                         kMiniMapTag, kSoundTag,      kGameSwitchesTag};
    // The rules as a save of the world holds them; the session section's
    // copy, read after this one, takes over where the file has it.
    if (StreamMode() == kStreamLoad)
        rules = UiState{};
    TransferTagList(kTags, [this, &rules](uint32_t tag) {
        switch (tag) {
        case kWindowTag:
            kInterfaceWindowLayout.TransferSized(window);
            break;
        case kControlBarTag:
            kControlBarLayout.TransferSized(controlBar);
            break;
        case kSetupTag:
            // The rules go into the block before it is written and come out only after it is read.
            // Storing therefore also updates the setup member.
            if (StreamMode() != kStreamLoad)
                WriteRulesToSetupBlock(rules, setup);
            kSetupBlockLayout.TransferSized(setup);
            if (StreamMode() == kStreamLoad)
                ReadRulesFromSetupBlock(setup, rules);
            break;
        case kMiniMapTag:
            kMiniMapLayout.TransferSized(miniMap);
            break;
        case kSoundTag:
            kSoundLayout.TransferSized(sound);
            break;
        case kGameSwitchesTag: {
            // Starts from the current rules, so a short chunk leaves the switches it does not
            // reach as they were, including those already taken from a set-up chunk read earlier.
            RuleSwitches switches = RuleSwitchesOf(rules);
            kRuleSwitchesLayout.TransferSized(switches);
            if (StreamMode() == kStreamLoad)
                ReadRulesFromSwitches(switches, rules);
            break;
        }
        default:
            break;
        }
    });
    // Runs after the chunks so that it overrides the stored flag: a save holding 0 for player 4
    // still loads as 1.
    if (StreamMode() == kStreamLoad)
        SetOwnerFlag(4, 1);
    return !StreamFailed();
}

InterfaceState& InterfaceStateOf(World& world) {
    return world.Attached<InterfaceState>();
}

void ApplyInterfaceState(World& world) {
    const InterfaceState& ui = InterfaceStateOf(world);
    MapViewState& view = MapViewOf(world);
    view.viewToggle = ui.OverlaySetting();
    view.showTrees = ui.ShowTrees() ? 1 : 0;
    view.showBuildings = ui.ShowBuildings() ? 1 : 0;
    for (uint32_t p = 0; p < kPlayerColourCount; ++p)
        view.SetPlayerColourShown(p, ui.CompanyColours() != 0);
    // Any non-zero setting gives 2, not only 1. At 0 the still layer reserves no boxes for
    // animated water.
    view.waterDetail = ui.WaterSetting() ? 2 : 0;
}

void UpdateVehicleGroupFlags(uint8_t* groups) {
    UpdateVehicleGroupFlags(CurrentWorld(), groups);
}

// The caller provides room for six bytes; a null pointer is ignored. The order of kGroups fixes
// which byte belongs to which group.
void UpdateVehicleGroupFlags(World& world, uint8_t* groups) {
    if (!groups)
        return;
    // Road, rail, water, then air by its three vehicle types.
    static constexpr int32_t kGroups[6][2] = {{0, -1}, {1, -1}, {2, -1}, {3, 15}, {3, 16}, {3, 14}};
    std::vector<OfferedVehicleType> offered;
    for (size_t k = 0; k < 6; ++k) {
        ListAvailableVehicleTypes(world, kGroups[k][0], kGroups[k][1], offered);
        groups[k] = offered.empty() ? 0 : 1;
    }
}

// The static is made on the first call, so a hook can be installed at any point of start-up. It is
// returned by reference for callers to assign, and one hook serves all worlds.
std::function<void(uint32_t)>& ControlBarRefreshHook() {
    static std::function<void(uint32_t)> hook;
    return hook;
}

// The flags are filled before the hook runs, so a refresh that reads them sees this year's offer.
void RefreshVehicleGroupsAndControlBar(World& world) {
    UpdateVehicleGroupFlags(world, InterfaceStateOf(world).vehicleGroups.data());
    if (const auto& refresh = ControlBarRefreshHook())
        refresh(0xFFu);
}

// The reset must come first: it clears the vehicle groups that the next call fills, and sets the
// minimap values that the last request acts on.
void InitUiStateDefaults(World& world) {
    InterfaceStateOf(world).ResetKeepingSetup();
    RefreshVehicleGroupsAndControlBar(world);
    RequestMiniMapFromState();
}

std::function<void()>& MiniMapFromStateHook() {
    static std::function<void()> hook;
    return hook;
}

void RequestMiniMapFromState() {
    if (const auto& hook = MiniMapFromStateHook())
        hook();
}

// Code 1 shares index 0 with unknown codes, so the result cannot tell them apart.
uint32_t RegionCodeToIndex(uint32_t code) {
    switch (code) {
    case 2:
        return 1;
    case 4:
        return 2;
    default:
        return 0;
    }
}

// The map view's value decides and is copied to the interface state. If the view holds 1 and the
// state 0, both end at 0.
void ToggleMapOverlay(World& world) {
    MapViewState& view = MapViewOf(world);
    view.ToggleOverlay();
    InterfaceStateOf(world).SetOverlaySetting(view.viewToggle);
}
