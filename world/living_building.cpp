/*
 * Keeps a town house's level, style and variant, and lets it grow on screen until the shown level
 * reaches the real one. Init and SetLevel set the target, restart the stage clock and wake the
 * house; Update then advances the shown level, and GetGraphic draws either a construction stage or
 * the finished house. The world's housesGrow flag decides whether growth starts at 0 or is
 * skipped. Population, demolition cost and variant counts come from the LivingBuilding table,
 * looked up by style.
 */
#include "world/living_building.h"

#include "data/generated/tables.h"
#include "files/chunk_stream.h"
#include "files/record_layout.h"
#include "platform/endian.h"
#include "world/game_clock.h"
#include "world/object_manager.h"
#include "world/random_streams.h"
#include "world/world.h"

namespace {

constexpr uint32_t kTagHouse = ChunkTag("lvb1");
constexpr uint32_t kLivingBuildingTags[] = {kTagHouse};
constexpr uint32_t kHouseBytes = 11;
constexpr uint32_t kMaxVariantFrames = 100;

uint32_t CurrentYear(World& world) {
    const GameClock* clock = GetGameClock(world);
    return clock ? clock->GetCurrentYear() : kFirstYear;
}

// Null both when no hook is installed and when the hook finds nothing, so callers need a fallback.
MapObject* TownObject(World& world, uint8_t town) {
    const auto& hook = world.staticServices.townLinkedObject;
    return hook ? hook(town) : nullptr;
}

} // namespace

LivingBuilding::LivingBuilding() : Building(kSubtype) {
    DrawRandomPick();
}

// Takes the bits above the low 30 and adds 1, so a 32-bit draw of 0xC0000000 gives 3 + 1 = 4. The
// constructor and Init both draw, and an extra or missing call shifts the picks of later houses.
void LivingBuilding::DrawRandomPick() {
    randomPick_ = uint8_t((GetWorld().houseRandom.Next() >> 30) + 1);
}

uint8_t LivingBuilding::StartingShownLevel(uint8_t level) const {
    return GetWorld().housesGrow ? 0 : level;
}

void LivingBuilding::Init(uint8_t town, uint8_t style, uint8_t level, uint8_t variant) {
    town_ = town;
    style_ = style;
    level_ = level;
    variant_ = variant;
    builtYear_ = uint16_t(CurrentYear(GetWorld()));
    stageTime_ = CurrentGameTimeMs(GetWorld());
    shownLevel_ = StartingShownLevel(level);
    DrawRandomPick();
    subtype_ = kSubtype;
    NoteBuildingChanged(GetWorld());
    // A finished house rests (RestsAfterUpdate), so it has to be woken for Update to see the new
    // level.
    WakeBuildingUpdates(GetWorld(), GetId());
}

// With growth on, a raised house starts again from stage 0, not from the level it showed before.
// The built year stays.
void LivingBuilding::SetLevel(uint8_t level) {
    level_ = level;
    shownLevel_ = StartingShownLevel(level);
    stageTime_ = CurrentGameTimeMs(GetWorld());
    NoteBuildingChanged(GetWorld());
    WakeBuildingUpdates(GetWorld(), GetId());
}

void LivingBuilding::SetStyle(uint8_t style) {
    style_ = style;
    NoteBuildingChanged(GetWorld());
}

void LivingBuilding::Rebuild(uint8_t variant) {
    variant_ = variant;
    builtYear_ = uint16_t(CurrentYear(GetWorld()));
}

// Advances at most one step per call. A level 6 house shows 0, 1, 2, 3, 4 and then 6; a level 3
// house shows 0, 1, 2, 3.
void LivingBuilding::Update(uint32_t gameTimeMs) {
    if (shownLevel_ >= level_)
        return;
    const CityGrowingConfigRow* config = CityGrowingConfigTable::Find(0);
    // Without a config row the length is 0, and a stage ends as soon as game time passes its
    // start.
    const float stageLength = config ? float(config->OneLevelBuildingTime) : 0.0f;
    // The comparison is strict: a stage begun at 5000 with length 1000 still holds at 6000 and
    // ends at 6001.
    if (!(float(stageTime_) + stageLength < float(gameTimeMs)))
        return;
    // From the fourth stage on a house is finished at once.
    if (shownLevel_ >= 4 && shownLevel_ < 255)
        shownLevel_ = level_;
    else
        ++shownLevel_;
    // The next stage counts from this update, not from when the last one was due, so a late update
    // does not catch up.
    stageTime_ = gameTimeMs;
    if (GetWorld().staticServices.requestObjectRedraw)
        GetWorld().staticServices.requestObjectRedraw();
}

// The fields fill the 11 bytes without gaps, the last being builtYear_ at 9 and 10; a new field
// needs a new size. randomPick_ is not in the list and so is not part of this record.
struct LivingBuildingRecordFields {
    static constexpr auto kLayout = MD_RECORD_LAYOUT(LivingBuilding, kHouseBytes, MD_LIVING_BUILDING_FIELDS);
    static_assert(kLayout.FieldsCoverEveryByte());
};

// The base part comes first in the stream. If LoadStoredField returns true the house's own fields
// are done, and the tagged transfer must not run as well.
void LivingBuilding::Serialize() {
    Building::Serialize();
    if (!StreamFailed() && LivingBuildingRecordFields::kLayout.LoadStoredField(kTagHouse, *this))
        return;
    LivingBuildingRecordFields::kLayout.TransferTagged(kLivingBuildingTags, {kTagHouse}, *this);
}

// Houses of one town share its object's highlight; the house's own value serves only when there is
// no such object.
uint32_t LivingBuilding::GetHighlight() const {
    const MapObject* town = TownObject(GetWorld(), town_);
    return town ? town->GetHighlight() : highlighted_;
}

void LivingBuilding::SetHighlight(uint32_t value) {
    if (MapObject* town = TownObject(GetWorld(), town_))
        town->SetHighlight(value);
    else
        MapObject::SetHighlight(value);
}

// A level 3 house showing stage 1 uses index 1 in the stage folder; once finished it uses index 2
// in its style's folder, with its variant as the frame.
SpriteRef LivingBuilding::GetGraphic() const {
    if (shownLevel_ != level_) {
        SpriteRef stage{15, shownLevel_, 0};
        stage.colourFolder = kStageFolder;
        return stage;
    }
    SpriteRef sprite{15, int32_t(level_) - 1, variant_};
    sprite.colourFolder = style_;
    return sprite;
}

int32_t LivingBuilding::GetHousePopulation() const {
    const LivingBuildingRow* row = LivingBuildingTable::Find(style_);
    return row ? row->Population.IntCell(0, uint32_t(level_) - 1u) : -1;
}

int32_t LivingBuilding::GetHouseDemolitionCost() const {
    const LivingBuildingRow* row = LivingBuildingTable::Find(style_);
    // Testing the level first keeps level 0 from wrapping in the subtraction below.
    if (!row || level_ < 1 || level_ > 6)
        return 0;
    return row->DemolitionCost.IntCell(0, uint32_t(level_) - 1u);
}

void SetMapGeneratorFlag(World& world, bool growing) {
    world.housesGrow = growing;
}

bool GetMapGeneratorFlag(const World& world) {
    return world.housesGrow;
}

int32_t GetLivingBuildingValue(int32_t row, uint32_t i, uint32_t j) {
    const LivingBuildingRow* record = LivingBuildingTable::Find(row);
    if (!record || i >= record->Counters.size() || j >= record->Counters[i].size())
        return 0;
    return record->Counters[i][j];
}

void CountLivingBuildingVariants() {
    CountLivingBuildingVariants(CurrentWorld());
}

// Reads the files through this world's services but writes to the shared table, so a later count
// for another world replaces these numbers.
void CountLivingBuildingVariants(World& world) {
    const auto& hasFrame = world.staticServices.hasFrameFile;
    const auto& frameCount = world.staticServices.frameFileCount;
    const int32_t rows = LivingBuildingTable::RowCount();
    for (int32_t style = 0; style < rows; ++style) {
        LivingBuildingRow* row = LivingBuildingTable::FindMutable(style);
        if (!row)
            continue;
        for (uint32_t level = 0; level < 4; ++level) {
            SpriteRef sprite{15, int32_t(level), 0};
            sprite.colourFolder = style;
            int32_t count = 0;
            if (hasFrame && frameCount) {
                count = frameCount(sprite, int32_t(kMaxVariantFrames));
            } else {
                // Slower way without a counting service: probes frames 0 to 99 and counts hits
                // across gaps, so frames 0, 1 and 3 give 3. With no hasFrame either, the count is
                // 0.
                for (uint32_t frame = 0; frame < kMaxVariantFrames && hasFrame; ++frame) {
                    sprite.frame = int32_t(frame);
                    if (hasFrame(sprite))
                        ++count;
                }
            }
            row->Counters[0][level] = count;
        }
    }
}
