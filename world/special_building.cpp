/*
 * Keeps a town's count of special buildings per type in step with the buildings, and gives the
 * sound system a building's rectangle and sound row. Init raises the count and the destructor
 * lowers it through the same lookup, so a town or type changed in between would lower a different
 * count. Attractivity, sound and permitted styles come from the SpecialBuildingTown table.
 */
#include "world/special_building.h"

#include "data/generated/tables.h"
#include "files/chunk_stream.h"
#include "files/chunk_transfer.h"
#include "world/world_warnings.h"

namespace {

constexpr uint32_t kTagTown = ChunkTag("spb1");
constexpr uint32_t kSpecialBuildingTags[] = {kTagTown};

// Null means there is nothing to count: no hook, a type outside the table, or no such town.
uint8_t* TownCount(World& world, uint8_t town, int32_t type) {
    const auto& hook = world.staticServices.specialBuildingCount;
    if (!hook || type < 0 || type >= SpecialBuildingTownTable::RowCount())
        return nullptr;
    return hook(town, uint32_t(type));
}

} // namespace

SpecialBuilding::~SpecialBuilding() {
    if (uint8_t* count = TownCount(GetWorld(), town_, typeIndex_)) {
        // A count already at 0 stays there instead of wrapping.
        if (*count > 0)
            --*count;
        else
            WorldWarning("special building %u: town %u counts no building of type %d", id_, town_,
                         typeIndex_);
    }
}

// Call once per building: a second call counts again without undoing the first.
void SpecialBuilding::Init(uint8_t town, int32_t type) {
    town_ = town;
    typeIndex_ = type;
    subtype_ = kSubtype;
    if (uint8_t* count = TownCount(GetWorld(), town_, typeIndex_)) {
        // A byte holds at most 255; one more would wrap to 0.
        if (*count < 255)
            ++*count;
    }
}

void SpecialBuilding::Serialize() {
    Building::Serialize();
    // Reading the town back leaves its count alone.
    TransferTagList(kSpecialBuildingTags, [this](uint32_t tag) {
        if (tag == kTagTown)
            TransferSizedValue(town_);
    });
}

int32_t SpecialBuilding::GetAttractivity() const {
    return SpecialBuildingTownTable::ColumnOr(typeIndex_, &SpecialBuildingTownRow::Attractivity, 0);
}

int32_t SpecialBuilding::GetSoundIndex() const {
    return SpecialBuildingTownTable::ColumnOr(typeIndex_, &SpecialBuildingTownRow::SoundIndex, -1);
}

SoundRect SpecialBuilding::GetRect() const {
    // Wraps like the stored fields instead of overflowing.
    return {x_, y_, int32_t(uint32_t(x_) + uint32_t(width_)), int32_t(uint32_t(y_) + uint32_t(height_))};
}

bool IsSpecialBuildingAllowedInStyle(int32_t type, int32_t style) {
    const SpecialBuildingTownRow* row = SpecialBuildingTownTable::Find(type);
    if (!row)
        return false;
    const ValueTable& styles = row->AllowedInCityStyle;
    if (styles.RowCount() == 0)
        return false;
    // With cells 2 and -1, style 2 matches at the first column and style 5 at the second.
    for (uint32_t column = 0; column < styles.ColumnCount(); ++column) {
        const int32_t cell = styles.IntCell(column, 0);
        if (cell == style || cell == -1)
            return true;
    }
    return false;
}

void SpecialBuilding::OfferSound(int32_t a) {
    (void)a;
    if (GetWorld().staticServices.offerSoundSource)
        GetWorld().staticServices.offerSoundSource(*this, soundValue_);
}
