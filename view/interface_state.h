// The interface state a saved game carries besides the world (section
// "gsta"): five records saved as chunks of their own, "gUI1" (window
// state, dialog positions, the view's origin and zoom), "gIc1" (the control
// bar's toggles), "gST1" (game set-up values), "gmm1" (the minimap dialog
// and its owner flags) and "gSFX" (the sound switches); plus unsaved working
// values reset with them. The set-up block and a chunk "gGS1" of switches
// also carry the world's rules (gameloop/game_rules.h), as older saves held
// them. Each record's field table (interface_state.cpp) lays it out
// little-endian, its spare bytes kept as they stand.
#pragma once

#include "files/record_layout.h"
#include "gameloop/game_rules.h"
#include "world/world.h"

#include <array>
#include <cstdint>
#include <functional>

// "gUI1": window state, the dialogs' positions, the view's origin and zoom.
// keepWindowPositions: windows (the minimap's among them) open where they
// were left; dialogPositions: x, y of each dialog, -1 for none.
#define MD_INTERFACE_WINDOW_FIELDS(F)                                                                        \
    F(uint32_t, spare0, 0)                                                                                   \
    F(uint32_t, keepWindowPositions, 4)                                                                      \
    F(DialogPositions, dialogPositions, 8)                                                                   \
    F(int32_t, viewOriginX, 88)                                                                              \
    F(int32_t, viewOriginY, 92)                                                                              \
    F(uint32_t, zoomLevel, 96)                                                                               \
    F(RecordBytes<3>, spare100, 100)                                                                         \
    F(uint8_t, spare103, 103)

struct InterfaceWindowBlock {
    static constexpr uint32_t kDialogPositions = 10;
    using DialogPositions = std::array<int32_t, 2 * kDialogPositions>;

    MD_INTERFACE_WINDOW_FIELDS(MD_RECORD_MEMBER)

    bool operator==(const InterfaceWindowBlock&) const = default;
};

// "gIc1": the control bar's toggles; the spare words keep their defaults.
// objectDetail: while set, buildings show their animations (at tiles of 10
// pixels or more); seasons: 1, the map shows the seasons.
#define MD_CONTROL_BAR_FIELDS(F)                                                                             \
    F(uint8_t, spare0, 0)                                                                                    \
    F(RecordBytes<3>, spare1, 1)                                                                             \
    F(uint32_t, overlay, 4)                                                                                  \
    F(uint32_t, spare8, 8)                                                                                   \
    F(RecordBytes<2>, spare12, 12)                                                                           \
    F(RecordBytes<2>, spare14, 14)                                                                           \
    F(SpareWords, spare16, 16)                                                                               \
    F(uint32_t, showTrees, 24)                                                                               \
    F(uint32_t, objectDetail, 28)                                                                            \
    F(uint32_t, spare32, 32)                                                                                 \
    F(uint32_t, seasons, 36)                                                                                 \
    F(uint32_t, spare40, 40)                                                                                 \
    F(uint32_t, showBuildings, 44)                                                                           \
    F(uint32_t, companyColours, 48)                                                                          \
    F(uint32_t, spare52, 52)                                                                                 \
    F(uint32_t, water, 56)                                                                                   \
    F(uint32_t, spare60, 60)

struct ControlBarBlock {
    using SpareWords = std::array<uint32_t, 2>;

    MD_CONTROL_BAR_FIELDS(MD_RECORD_MEMBER)

    bool operator==(const ControlBarBlock&) const = default;
};

// "gmm1": the minimap dialog and its owner flags.
#define MD_MINI_MAP_FIELDS(F)                                                                                \
    F(int32_t, x, 0)                                                                                         \
    F(int32_t, y, 4)                                                                                         \
    F(uint8_t, open, 8)                                                                                      \
    F(uint8_t, small, 9)                                                                                     \
    F(RecordBytes<2>, spare10, 10)                                                                           \
    F(OwnerFlags, ownerFlags, 12)

struct MiniMapBlock {
    static constexpr uint32_t kOwnerFlags = 5;
    using OwnerFlags = std::array<uint32_t, kOwnerFlags>;

    MD_MINI_MAP_FIELDS(MD_RECORD_MEMBER)

    bool operator==(const MiniMapBlock&) const = default;
};

// "gSFX": the sound switches.
#define MD_SOUND_FIELDS(F)                                                                                   \
    F(uint32_t, music, 0)                                                                                    \
    F(uint32_t, ambientEffects, 4)                                                                           \
    F(uint32_t, vehicleEffects, 8)

struct SoundBlock {
    MD_SOUND_FIELDS(MD_RECORD_MEMBER)

    bool operator==(const SoundBlock&) const = default;
};

// The records' field tables.
inline constexpr auto kInterfaceWindowLayout =
    MD_RECORD_LAYOUT(InterfaceWindowBlock, 104, MD_INTERFACE_WINDOW_FIELDS);
static_assert(kInterfaceWindowLayout.FieldsCoverEveryByte());

inline constexpr auto kControlBarLayout = MD_RECORD_LAYOUT(ControlBarBlock, 64, MD_CONTROL_BAR_FIELDS);
static_assert(kControlBarLayout.FieldsCoverEveryByte());

inline constexpr auto kMiniMapLayout = MD_RECORD_LAYOUT(MiniMapBlock, 32, MD_MINI_MAP_FIELDS);
static_assert(kMiniMapLayout.FieldsCoverEveryByte());

inline constexpr auto kSoundLayout = MD_RECORD_LAYOUT(SoundBlock, 12, MD_SOUND_FIELDS);
static_assert(kSoundLayout.FieldsCoverEveryByte());

class InterfaceState : public WorldAttachment {
public:
    static constexpr uint32_t kDialogPositionCount = InterfaceWindowBlock::kDialogPositions;
    static constexpr uint32_t kOwnerFlagCount = MiniMapBlock::kOwnerFlags;
    static constexpr uint32_t kWorkingValueCount = 28;
    static constexpr uint32_t kNoSetupValue = SetupBlock::kNone;

    InterfaceState() { Reset(); }

    InterfaceWindowBlock window;
    ControlBarBlock controlBar;
    SetupBlock setup;
    MiniMapBlock miniMap;
    SoundBlock sound;

    // Unsaved values.
    std::array<uint8_t, 6> vehicleGroups{};
    std::array<uint32_t, 4> dialogSizes{};
    std::array<uint32_t, 4> dialogModes{};
    std::array<uint32_t, kWorkingValueCount> workingValues{};

    // Every block and unsaved value to its default.
    void Reset();
    // The same without the set-up block.
    void ResetKeepingSetup();

    // Stores or loads the five chunks and the game switches' on the current
    // chunk stream, each block chosen by the tag read, in any order; a short
    // block fills only its first bytes, a long one is cut. The game
    // switches are the rules given (a world's): loading sets them (defaults
    // for what is missing), then player 4's owner flag. False when the
    // stream failed.
    bool Serialize(UiState& rules);

    // "gUI1".
    uint32_t KeepMiniMapPosition() const { return window.keepWindowPositions; }
    int32_t DialogX(uint32_t i) const {
        return i < kDialogPositionCount ? window.dialogPositions[2 * i] : -1;
    }
    int32_t DialogY(uint32_t i) const {
        return i < kDialogPositionCount ? window.dialogPositions[2 * i + 1] : -1;
    }
    int32_t ViewOriginX() const { return window.viewOriginX; }
    int32_t ViewOriginY() const { return window.viewOriginY; }
    // The saved zoom level as stored; ViewZoomLevel clamps it to 0..14.
    uint32_t StoredZoomLevel() const { return window.zoomLevel; }
    int32_t ViewZoomLevel() const;
    void SetView(int32_t x, int32_t y, uint32_t zoom);

    // "gIc1".
    uint32_t OverlaySetting() const { return controlBar.overlay; }
    void SetOverlaySetting(uint32_t v) { controlBar.overlay = v; }
    uint32_t ShowTrees() const { return controlBar.showTrees; }
    void SetShowTrees(uint32_t v) { controlBar.showTrees = v; }
    uint32_t ObjectDetail() const { return controlBar.objectDetail; }
    uint32_t SeasonSetting() const { return controlBar.seasons; }
    void SetSeasonSetting(uint32_t v) { controlBar.seasons = v; }
    uint32_t ShowBuildings() const { return controlBar.showBuildings; }
    void SetShowBuildings(uint32_t v) { controlBar.showBuildings = v; }
    uint32_t CompanyColours() const { return controlBar.companyColours; }
    void SetCompanyColours(uint32_t v) { controlBar.companyColours = v; }
    uint32_t WaterSetting() const { return controlBar.water; }
    void SetWaterSetting(uint32_t v) { controlBar.water = v; }

    // "gST1" (gameloop/game_rules.h): saving takes the rules' fields, the
    // start year among them, from the world's rules and loading gives them
    // back.
    // The region: 1 (Europe) shows European units.
    uint32_t UnitSystem() const { return setup.region; }

    // "gmm1".
    int32_t MiniMapX() const { return miniMap.x; }
    int32_t MiniMapY() const { return miniMap.y; }
    void SetMiniMapPosition(int32_t x, int32_t y) {
        miniMap.x = x;
        miniMap.y = y;
    }
    uint8_t MiniMapOpen() const { return miniMap.open; }
    void SetMiniMapOpen(bool open) { miniMap.open = open ? 1 : 0; }
    uint8_t MiniMapSmall() const { return miniMap.small; }
    void SetMiniMapSmall(bool small) { miniMap.small = small ? 1 : 0; }
    // 0 for a player id outside 0..4.
    uint32_t OwnerFlag(uint32_t p) const { return p < kOwnerFlagCount ? miniMap.ownerFlags[p] : 0; }
    void SetOwnerFlag(uint32_t p, uint32_t v) {
        if (p < kOwnerFlagCount)
            miniMap.ownerFlags[p] = v;
    }

    // "gSFX".
    uint32_t MusicOn() const { return sound.music; }
    uint32_t AmbientEffectsOn() const { return sound.ambientEffects; }
    uint32_t VehicleEffectsOn() const { return sound.vehicleEffects; }
    void SetSoundSwitches(uint32_t music, uint32_t ambient, uint32_t vehicles);

private:
    void ResetWindow();
    void ResetControlBar();
    void ResetSetup();
    void ResetMiniMap();
};

// The interface state of the world (the current one by default).
InterfaceState& InterfaceStateOf(World& world = CurrentWorld());

// Copies the control bar's view toggles into the world's map view: the
// overlay, show trees, show buildings, the company colours and the water
// detail (twice the water toggle). The music switch is the game's to apply
// once a load has succeeded.
void ApplyInterfaceState(World& world = CurrentWorld());

// Fills the six vehicle-group bytes: 1 where vehicles are on offer this
// year for road, rail, water, and air of vehicle types 15, 16 and 14.
void UpdateVehicleGroupFlags(uint8_t* groups);
void UpdateVehicleGroupFlags(World& world, uint8_t* groups);
// The control bar's refresh with a bit mask, installed by the in-game
// screens.
std::function<void(uint32_t)>& ControlBarRefreshHook();
// The vehicle groups filled again and the whole control bar refreshed (a
// game started or loaded).
void RefreshVehicleGroupsAndControlBar(World& world = CurrentWorld());
// A game's start from the front end: every block but the set-up values to
// its default, then the vehicle groups and the control bar, and the minimap
// window asked to follow the state.
void InitUiStateDefaults(World& world = CurrentWorld());
// The minimap window opened or closed, at its size, as the interface state
// says, once the game is shown: asked for when a game starts or is loaded.
// The in-game screens install the hook; without it nothing happens.
std::function<void()>& MiniMapFromStateHook();
void RequestMiniMapFromState();

// The index of a region code: 1 gives 0, 2 gives 1, 4 gives 2, anything
// else 0.
uint32_t RegionCodeToIndex(uint32_t code);

// The control bar's overlay toggle: the map overlay alternates between 0
// and 1 (an odd value becomes 0, an even one 1) in the map view and the
// interface state alike.
void ToggleMapOverlay(World& world = CurrentWorld());
