// The interface state a saved game carries besides the world (section
// "gsta"): five byte blocks saved as chunks of their own, "gUI1" (window
// state, dialog positions, the view's origin and zoom), "gIc1" (the control
// bar's toggles), "gST1" (game set-up values), "gmm1" (the minimap dialog
// and its owner flags) and "gSFX" (the sound switches); plus unsaved working
// values reset with them. The set-up block and a chunk "gGS1" of switches
// also carry the world's rules (gameloop/game_rules.h), as older saves held
// them. Blocks are little-endian byte images, padding kept as it stands;
// the named accessors read and write their fields.
#pragma once

#include "world/world.h"

#include <array>
#include <cstdint>
#include <functional>

class InterfaceState : public WorldAttachment {
public:
    static constexpr uint32_t kWindowBytes = 104, kControlBarBytes = 64, kSetupBytes = 24, kMiniMapBytes = 32,
                              kSoundBytes = 12;
    static constexpr uint32_t kDialogPositionCount = 10;
    static constexpr uint32_t kOwnerFlagCount = 5;
    static constexpr uint32_t kWorkingValueCount = 28;
    // The set-up block's byte of unlimited money (the endless game's cheat).
    static constexpr size_t kSetupUnlimitedMoneyByte = 20;

    InterfaceState() { Reset(); }

    std::array<uint8_t, kWindowBytes> window{};
    std::array<uint8_t, kControlBarBytes> controlBar{};
    std::array<uint8_t, kSetupBytes> setup{};
    std::array<uint8_t, kMiniMapBytes> miniMap{};
    std::array<uint8_t, kSoundBytes> sound{};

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
    // block fills only its first bytes, a long one is cut. Loading sets the
    // current world's rules from them (defaults for what is missing), then
    // player 4's owner flag. False when the stream failed.
    bool Serialize();

    // "gUI1".
    uint32_t KeepMiniMapPosition() const { return U32(window, 4); }
    int32_t DialogX(uint32_t i) const { return i < kDialogPositionCount ? I32(window, 8 + 8 * i) : -1; }
    int32_t DialogY(uint32_t i) const { return i < kDialogPositionCount ? I32(window, 12 + 8 * i) : -1; }
    int32_t ViewOriginX() const { return I32(window, 88); }
    int32_t ViewOriginY() const { return I32(window, 92); }
    // The saved zoom level as stored; ViewZoomLevel clamps it to 0..14.
    uint32_t StoredZoomLevel() const { return U32(window, 96); }
    int32_t ViewZoomLevel() const;
    void SetView(int32_t x, int32_t y, uint32_t zoom);

    // "gIc1".
    uint32_t OverlaySetting() const { return U32(controlBar, 4); }
    void SetOverlaySetting(uint32_t v) { SetU32(controlBar, 4, v); }
    uint32_t ShowTrees() const { return U32(controlBar, 24); }
    void SetShowTrees(uint32_t v) { SetU32(controlBar, 24, v); }
    // The object detail: while set, buildings show their animations (at
    // tiles of 10 pixels or more).
    uint32_t ObjectDetail() const { return U32(controlBar, 28); }
    // 1: the map shows the seasons.
    uint32_t SeasonSetting() const { return U32(controlBar, 36); }
    void SetSeasonSetting(uint32_t v) { SetU32(controlBar, 36, v); }
    uint32_t ShowBuildings() const { return U32(controlBar, 44); }
    void SetShowBuildings(uint32_t v) { SetU32(controlBar, 44, v); }
    uint32_t CompanyColours() const { return U32(controlBar, 48); }
    void SetCompanyColours(uint32_t v) { SetU32(controlBar, 48, v); }
    uint32_t WaterSetting() const { return U32(controlBar, 56); }
    void SetWaterSetting(uint32_t v) { SetU32(controlBar, 56, v); }

    // "gST1": word 0 is the game's difficulty, word 2 its region (1, 2 or
    // 4), words 3 and 4 its mission and mission difficulty (kNoSetupValue
    // for none), byte 20 unlimited money and byte 21 the difficulty switch:
    // saving takes them from the world's rules and loading gives them back.
    static constexpr uint32_t kDifficultyOffset = 0, kRegionOffset = 8, kMissionOffset = 12,
                              kMissionDifficultyOffset = 16;
    static constexpr uint32_t kNoSetupValue = 0xFFFFFFFFu;
    uint32_t SetupYear() const { return U32(setup, 4); }
    // The region: 1 (Europe) shows European units.
    uint32_t UnitSystem() const { return U32(setup, kRegionOffset); }

    // "gmm1".
    int32_t MiniMapX() const { return I32(miniMap, 0); }
    int32_t MiniMapY() const { return I32(miniMap, 4); }
    void SetMiniMapPosition(int32_t x, int32_t y) {
        SetU32(miniMap, 0, uint32_t(x));
        SetU32(miniMap, 4, uint32_t(y));
    }
    uint8_t MiniMapOpen() const { return miniMap[8]; }
    void SetMiniMapOpen(bool open) { miniMap[8] = open ? 1 : 0; }
    uint8_t MiniMapSmall() const { return miniMap[9]; }
    void SetMiniMapSmall(bool small) { miniMap[9] = small ? 1 : 0; }
    // 0 for a player id outside 0..4.
    uint32_t OwnerFlag(uint32_t p) const { return p < kOwnerFlagCount ? U32(miniMap, 12 + 4 * p) : 0; }
    void SetOwnerFlag(uint32_t p, uint32_t v) {
        if (p < kOwnerFlagCount)
            SetU32(miniMap, 12 + 4 * p, v);
    }

    // "gSFX".
    uint32_t MusicOn() const { return U32(sound, 0); }
    uint32_t AmbientEffectsOn() const { return U32(sound, 4); }
    uint32_t VehicleEffectsOn() const { return U32(sound, 8); }
    void SetSoundSwitches(uint32_t music, uint32_t ambient, uint32_t vehicles);

    template <size_t N>
    static uint32_t U32(const std::array<uint8_t, N>& block, size_t offset) {
        return uint32_t(block[offset]) | uint32_t(block[offset + 1]) << 8 |
               uint32_t(block[offset + 2]) << 16 | uint32_t(block[offset + 3]) << 24;
    }
    template <size_t N>
    static int32_t I32(const std::array<uint8_t, N>& block, size_t offset) {
        return int32_t(U32(block, offset));
    }
    template <size_t N>
    static void SetU32(std::array<uint8_t, N>& block, size_t offset, uint32_t v) {
        for (size_t i = 0; i < 4; ++i)
            block[offset + i] = uint8_t(v >> (8 * i));
    }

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
