// Town houses: the living buildings towns place on their sites. A house has
// a style (LivingBuilding row), a level and a graphic variant; a new or
// raised house grows visibly, one stage per OneLevelBuildingTime.
#pragma once

#include "files/record_layout.h"
#include "world/building.h"
#include "world/static_object_services.h"

#include <cstdint>

// A house's saved record ("lvb1"; living_building.cpp lays it out).
#define MD_LIVING_BUILDING_FIELDS(F)                                                                         \
    F(uint8_t, level_, 0)                                                                                    \
    F(uint8_t, variant_, 1)                                                                                  \
    F(uint8_t, style_, 2)                                                                                    \
    F(uint8_t, town_, 3)                                                                                     \
    F(uint32_t, stageTime_, 4)                                                                               \
    F(uint8_t, shownLevel_, 8)                                                                               \
    F(uint16_t, builtYear_, 9)

class LivingBuilding : public Building {
public:
    static constexpr int32_t kSubtype = 3;
    // The colour sub-folder of the construction stages.
    static constexpr int32_t kStageFolder = 127;

    // Draws randomPick from the houses' own stream.
    LivingBuilding();

    void Update(uint32_t gameTimeMs) override;
    // A house rests once it shows its level, until its level changes.
    bool RestsAfterUpdate() const override { return shownLevel_ >= level_; }
    void Serialize() override;
    // The highlight is the town's: forwarded to its linked object.
    uint32_t GetHighlight() const override;
    void SetHighlight(uint32_t value) override;
    SpriteRef GetGraphic() const override;

    void Init(uint8_t town, uint8_t style, uint8_t level, uint8_t variant);
    void SetLevel(uint8_t level);
    void Rebuild(uint8_t variant);
    // The tile set (LivingBuilding row) a town restyles its house to.
    void SetStyle(uint8_t style);
    uint8_t GetLevel() const { return level_; }
    uint8_t GetTown() const { return town_; }
    uint8_t GetStyle() const { return style_; }
    uint8_t GetVariant() const { return variant_; }
    uint8_t GetShownLevel() const { return shownLevel_; }
    uint32_t GetStageTime() const { return stageTime_; }
    uint16_t GetBuiltYear() const { return builtYear_; }
    uint8_t GetRandomPick() const { return randomPick_; }
    void SetRandomPick(uint8_t pick) { randomPick_ = pick; }
    // Population[level - 1] of the style, -1 outside.
    int32_t GetHousePopulation() const;
    // DemolitionCost[level - 1] of the style for levels 1-6, else 0.
    int32_t GetHouseDemolitionCost() const;

private:
    // The saved record's field table.
    friend struct LivingBuildingRecordFields;
    void DrawRandomPick();
    uint8_t StartingShownLevel(uint8_t level) const;

    MD_LIVING_BUILDING_FIELDS(MD_RECORD_MEMBER)
    uint8_t randomPick_ = 1;
};

// While set, a world's new and raised houses start growing from stage 0;
// while clear (map generation, towns' pre-growth) they are shown finished.
// Set when a world is made; each world has its own.
void SetMapGeneratorFlag(World& world, bool growing);
bool GetMapGeneratorFlag(const World& world);

// Entry [i][j] of a LivingBuilding row's counters, 0 for a missing row.
int32_t GetLivingBuildingValue(int32_t row, uint32_t i, uint32_t j);
// Counts the graphic variants of levels 1-4 of every style.
void CountLivingBuildingVariants();
void CountLivingBuildingVariants(World& world);
