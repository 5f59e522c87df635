/*
 * Links each headquarters to its owner and derives its cost, text and look from the parts built.
 * The registry is a world part holding plain pointers by player slot: setting an owner or loading
 * enters a building, and its destructor takes it out. The part mask decides the monthly charge and
 * the listed names, while the part count picks the sprite number. The graphic index comes from the
 * region and the clock's year, and a change noticed while drawing asks for a redraw.
 */
#include "world/headquarter.h"

#include "data/generated/tables.h"
#include "data/number_format.h"
#include "files/chunk_stream.h"
#include "files/record_layout.h"
#include "platform/endian.h"
#include "world/data_text.h"
#include "world/game_clock.h"
#include "world/headquarter_registry.h"
#include "world/money.h"
#include "world/player.h"
#include "world/prices.h"
#include "world/world.h"
#include "world/world_warnings.h"

#include <array>

namespace {

constexpr uint32_t kTagParts = ChunkTag("hdq1");
constexpr uint32_t kHeadquarterTags[] = {kTagParts};

// The current world's headquarters by owner, and the year's graphic index
// that their sprites were last chosen for.
struct HeadquarterRegistry final : WorldPart {
    static constexpr WorldPartId kPartId = WorldPartId::Headquarters;
    std::array<Headquarter*, kPlayerSlotCount> byOwner{};
    int32_t gfxIndex = 0;
};

HeadquarterRegistry& HeadquarterList(World& world) {
    return world.Part<HeadquarterRegistry>();
}

// Bit n stands for the cost in row n: a mask of 5 adds rows 0 and 2.
float PartCostSum(uint32_t parts) {
    float sum = 0.0f;
    for (uint32_t bit = 0; bit < Headquarter::kPartCount; ++bit) {
        if (parts >> bit & 1u)
            sum += float(GetHeadquarterBaseCosts(int32_t(bit)));
    }
    return sum;
}

// The year-dependent graphic-set index of a Headquarter row.
int32_t YearGfxIndex(const GameClock* clock, int32_t row) {
    const HeadquarterRow* part = HeadquarterTable::Find(row);
    if (!part)
        return -1;
    const ValueTable& sets = part->GrafikSet;
    const int64_t year = clock ? clock->GetCurrentYear() : kFirstYear;
    if (sets.RowCount() > 1) {
        // Column 0 holds the year a set starts, column 1 its index, and the years must ascend.
        // With starts of 1850, 1900 and 1950, the year 1920 stops at the third row and takes the
        // second. The first row's year is not compared, so earlier years use that row too.
        for (uint32_t r = 1; r < sets.RowCount(); ++r) {
            if (year < sets.IntCell(0, r))
                return sets.IntCell(1, r - 1);
        }
        return sets.IntCell(1, sets.RowCount() - 1);
    }
    return sets.IntCell(1, 0);
}

// The graphic-set index of the headquarters in the region at the clock's
// year.
int32_t GfxIndexFor(uint32_t region, const GameClock* clock) {
    switch (region) {
    case 1:
        return YearGfxIndex(clock, 0);
    case 2:
    case 4:
        // These regions read the same row as region 1, shifted by three: index 1 becomes 4.
        return YearGfxIndex(clock, 0) + 3;
    default:
        return 0;
    }
}

} // namespace

// Looks through all slots instead of trusting the owner, and clears only entries that point here,
// so another building registered for the same owner stays.
Headquarter::~Headquarter() {
    for (Headquarter*& entry : HeadquarterList(GetWorld()).byOwner) {
        if (entry == this)
            entry = nullptr;
    }
}

void Headquarter::AddPart(uint32_t bit) {
    // Without the test for a built part the count would rise twice for one bit, and GetGraphic
    // would pick the wrong sprite.
    if (bit >= kPartCount || HasFlag(bit))
        return;
    parts_ |= 1u << bit;
    ++partCount_;
}

void Headquarter::SetOwner(uint8_t slot) {
    // The owner has to be stored first, because Register reads it.
    MapObject::SetOwner(slot);
    Register();
}

void Headquarter::Register() {
    HeadquarterRegistry& registry = HeadquarterList(GetWorld());
    // Clearing the old entry first keeps a building from standing under two owners after a change.
    // With an invalid owner it then stays unregistered.
    for (Headquarter*& entry : registry.byOwner) {
        if (entry == this)
            entry = nullptr;
    }
    if (owner_ < 0 || owner_ >= int32_t(kPlayerSlotCount)) {
        WorldWarning("headquarters %u: owner %d is no player slot", id_, owner_);
        return;
    }
    registry.byOwner[size_t(owner_)] = this;
}

void Headquarter::OnNewMonth() {
    Player* player = GetPlayer(GetWorld(), uint32_t(owner_));
    if (!player)
        return;
    const float sum = PartCostSum(parts_);
    // The cost goes in as a negative amount, so a sum of 500 is paid as -500; the same figure is
    // shown at the tile when that service is set.
    player->Pay(-SaturateToInt64(sum), 2, 1);
    if (GetWorld().staticServices.showAmountAtTile)
        GetWorld().staticServices.showAmountAtTile(x_, y_, -SaturateToInt64(sum));
}

struct HeadquarterRecordFields {
    static constexpr auto kLayout = MD_RECORD_LAYOUT(Headquarter, 8, MD_HEADQUARTER_FIELDS);
    static_assert(kLayout.FieldsCoverEveryByte());
};

void Headquarter::Serialize() {
    Building::Serialize();
    HeadquarterRecordFields::kLayout.TransferTagged(kHeadquarterTags, {kTagParts}, *this);
    if (StreamMode() == kStreamLoad) {
        // The part count follows from the parts; a damaged one would pick a
        // graphic that does not exist.
        parts_ &= 0x1Fu;
        // Bit 0, the base part, is left out of the count: parts of 0x17 leave 0x16, which is
        // three.
        const uint32_t added = uint32_t(__builtin_popcount(parts_ & 0x1Eu));
        if (partCount_ != added) {
            WorldWarning("headquarters %u: part count %u repaired to %u", id_, partCount_, added);
            partCount_ = added;
        }
        // The registry is not in the record, so a loaded building has to enter itself.
        Register();
    }
}

void Headquarter::GetInfoText(std::string& out) const {
    out += GetHeadquarterToolTip(0);
    out += "\n\n";
    for (uint32_t bit = 0; bit < kPartCount; ++bit) {
        if (HasFlag(bit)) {
            out += GetHeadquarterName(int32_t(bit));
            out += "\n";
        }
    }
    out += "\n";
    // The same sum that OnNewMonth charges, here limited to 32 bits for the number text.
    out += FillFormat(GetHeadquarterToolTip(1), FormatNumber(SaturateToInt32(PartCostSum(parts_))));
    const Player* player = GetPlayer(GetWorld(), uint32_t(owner_));
    out += "\n\n";
    out += FillFormat(GetHeadquarterToolTip(2), player ? player->GetCompanyName() : std::string());
    out += "\n";
    out += FillFormat(GetHeadquarterToolTip(3), player ? player->GetManagerName() : std::string());
}

SpriteRef Headquarter::GetGraphic() const {
    const int32_t index = GetHeadquarterGfxIndex(GetWorld());
    HeadquarterRegistry& registry = HeadquarterList(GetWorld());
    if (index != registry.gfxIndex) {
        // Stored before the request, so later calls with the same index do not ask for another
        // redraw.
        registry.gfxIndex = index;
        if (GetWorld().staticServices.requestObjectRedraw)
            GetWorld().staticServices.requestObjectRedraw();
    }
    SpriteRef sprite;
    sprite.set = 9;
    sprite.number = int32_t(partCount_);
    sprite.colourFolder = index;
    return sprite;
}

Headquarter* GetPlayerHeadquarter(uint32_t slot) {
    return GetPlayerHeadquarter(CurrentWorld(), slot);
}

Headquarter* GetPlayerHeadquarter(World& world, uint32_t slot) {
    HeadquarterRegistry& registry = HeadquarterList(world);
    // Slots past the end are answered with null, as are slots without a headquarters.
    return slot < registry.byOwner.size() ? registry.byOwner[slot] : nullptr;
}

bool PlayerHeadquarterHasPart(uint32_t slot, uint32_t bit) {
    const Headquarter* headquarter = GetPlayerHeadquarter(slot);
    return headquarter && headquarter->HasFlag(bit);
}

bool PlayerHeadquarterHasPart(World& world, uint32_t slot, uint32_t bit) {
    const Headquarter* headquarter = GetPlayerHeadquarter(world, slot);
    return headquarter && headquarter->HasFlag(bit);
}

float GetHeadquarterModifier(int32_t row) {
    return HeadquarterTable::ColumnOr(row, &HeadquarterRow::Modifier, 0.0f);
}

void ResetHeadquarters() {
    ResetHeadquarters(CurrentWorld());
}

void ResetHeadquarters(World& world) {
    HeadquarterRegistry& registry = HeadquarterList(world);
    // Only the pointers are dropped; the buildings themselves are not destroyed here.
    registry.byOwner.fill(nullptr);
    registry.gfxIndex = 0;
}

int32_t GetHeadquarterGfxIndex() {
    return GfxIndexFor(CurrentRegion(), GetGameClock());
}

int32_t GetHeadquarterGfxIndex(World& world) {
    return GfxIndexFor(world.uiState.Region, GetGameClock(world));
}

int32_t GetHeadquarterGrafikSet(int32_t row, uint32_t r, uint32_t c) {
    const HeadquarterRow* part = HeadquarterTable::Find(row);
    // IntCell takes the column first, the reverse of this function's row and column.
    return part ? part->GrafikSet.IntCell(c, r) : -1;
}

std::string GetHeadquarterToolTip(int32_t row) {
    const ToolTip_HeadquarterRow* tip = ToolTip_HeadquarterTable::Find(row);
    return tip ? WithLineBreaks(tip->Text) : std::string();
}

std::string GetHeadquarterName(int32_t row) {
    const HeadquarterRow* part = HeadquarterTable::Find(row);
    return part ? WithLineBreaks(part->Name) : std::string();
}
