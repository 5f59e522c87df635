/*
 * Builds a placed station from its table row, layout and rotation, and answers where its parts lie
 * on the map, what it earns and costs, and what it is linked to. SetUp fixes kind, rotation,
 * origin and layout index first, because the name, the extension slots, the decorations and the
 * tile lookups are all derived from them. The slot list extensions_ is the state shared by the
 * upgrade, extension and cost methods. InstallStations registers the class with a world and hands
 * the tile, mask and exit lookups to the route search as callbacks.
 */
#include "transport/station.h"

#include "data/generated/interface_tables.h"
#include "data/generated/route_tables.h"
#include "data/number_format.h"
#include "files/chunk_stream.h"
#include "files/chunk_transfer.h"
#include "files/record_layout.h"
#include "transport/route_search.h"
#include "transport/station_bits.h"
#include "transport/text_format.h"
#include "transport/transport_log.h"
#include "world/catchment.h"
#include "world/data_text.h"
#include "world/directions.h"
#include "world/game_clock.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/prices.h"
#include "world/world.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <typeinfo>

using namespace station_bits;

namespace {

// Booking categories of the owner's accounts.
constexpr int32_t kBookStations = 5;
constexpr int32_t kBookStationIncome = 8;

const StationRow* KindRow(int32_t kind) {
    return StationTable::Find(kind);
}

// True just for objects of subtype 1 whose type, told by the world's factoryType hook, is a or b.
// Without that hook no building counts as a factory, so the town factory set stays empty.
bool IsFactoryOfTypes(World& world, ObjectHandle id, int32_t a, int32_t b) {
    const MapObject* object = BuildingFromId(id);
    if (!object || object->GetSubtype() != 1 || !GetStationHooks(world).factoryType)
        return false;
    const int32_t type = GetStationHooks(world).factoryType(*object);
    return type == a || type == b;
}

// The far edges are exclusive: x = 10 with w = 3 holds 10, 11 and 12 but not 13. A rectangle of
// zero width or height holds nothing.
bool RectHolds(const LayoutRect& r, int32_t x, int32_t y) {
    return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

} // namespace

StationHooks& GetStationHooks() {
    return GetStationHooks(CurrentWorld());
}

StationHooks& GetStationHooks(World& world) {
    return world.HookTable<StationHooks>();
}

// ---- Set-up ----

void Station::SetUp(int32_t owner, uint32_t rotation, int32_t kind, int32_t x, int32_t y) {
    spare_ = {};
    name_.clear();
    placement_ = 0;
    busySlot_ = 0;
    extensionTypes_ = 0;
    reservations_ = 0;
    incomeNow_.fill(0);
    incomeLast_.fill(0);
    // Owner and kind come before everything below: the mode, the slot counts and the name read
    // them back from the object.
    SetOwner(owner);
    SetTypeIndex(kind);
    graphicStage_ = GetCurrentGrafikSet(kind);
    // rotation_ has to be a single direction bit, since the layout turning and the connection
    // masks use it as one; any other value falls back to 1.
    rotation_ = IsRotationBit(rotation) ? rotation : 1;
    originX_ = uint32_t(x);
    originY_ = uint32_t(y);
    const StationRow* row = KindRow(kind);
    // A missing row or a negative index gives layout 0. GetLayout reads this field, so it must be
    // set before the call below.
    layoutIndex_ = row ? uint32_t(std::max(row->LayoutIndex, 0)) : 0;
    const StationLayout* layout = GetLayout();

    // The main part: the first used class-0 part.
    const LayoutPart* main = nullptr;
    if (layout)
        for (const LayoutPart& part : layout->parts)
            if (part.used && part.c == 0) {
                main = &part;
                break;
            }
    // The position defaults to the given tile and moves to the turned main part only when the
    // layout has one and the turn succeeds. The origin stays as given, because every layout lookup
    // is measured from it.
    positionX_ = x;
    positionY_ = y;
    if (main) {
        int32_t w = 0, h = 0;
        GetStationSize(kind, 0, w, h);
        LayoutTile tile;
        if (TurnLayoutPoint(main->x, main->y, 0, w, h, rotation_, x, y, tile)) {
            positionX_ = tile.x;
            positionY_ = tile.y;
        }
    }
    SetPosition(x, y);
    // The name depends on the owner and the origin tile, so both must be set by now.
    MakeStationName();

    extensions_.clear();
    decorations_.clear();
    const LayoutArea* strip = layout && layout->areas[StationLayout::kExtensionArea].used
                                  ? &layout->areas[StationLayout::kExtensionArea]
                                  : nullptr;
    const int32_t mode = GetMode();
    if (!strip)
        return;
    // Outside track mode the strip runs along x and starts wholly empty: no slot is given to the
    // building, and no decorations are made. With x1 = 2 and x2 = 6 there are 5 slots.
    if (mode != kModeTrack) {
        extensions_.assign(size_t(std::max(strip->x2 - strip->x1 + 1, 0)), kEmptySlot);
        return;
    }
    extensions_.assign(size_t(std::max(strip->y2 - strip->y1 + 1, 0)), kEmptySlot);
    // The building's slots lie around the main part's row along the strip,
    // so that the extensions beside them stand next to its picture (a
    // building of one slot takes the main part's own row).
    const uint32_t slots = StationSlotCount(kind, 0);
    // With the main part at y = 5, y1 = 2 and 3 slots, start is 5 - 2 - 1 = 2, so slots 2, 3 and 4
    // surround the main row, slot 3. The sum is signed and 64-bit because start may fall before
    // the strip.
    const int64_t start = main ? int64_t(main->y) - strip->y1 - int64_t(slots - 1) / 2 : 0;
    for (uint32_t i = 0; i < slots; ++i) {
        const int64_t at = start + i;
        // Slots of the building that would lie beyond either end of the strip are dropped.
        if (at >= 0 && at < int64_t(extensions_.size()))
            extensions_[size_t(at)] = 0;
    }
    // Comes last because it reads the layout, the rotation and graphicStage_ set above.
    GenerateDecorations();
}

// The footprint is the layout's extension strip turned onto the map. A kind without that area has
// nothing to place and gives false.
bool Station::PlaceFootprint(bool build) {
    LayoutRect strip;
    if (!GetAreaRect(StationLayout::kExtensionArea, strip))
        return false;
    return Place(strip.x, strip.y, kStationSubtype, strip.w, strip.h, build ? 1 : 0);
}

// A kind without a table row gives -1, which the mode checks in the other methods treat as no mode
// at all.
int32_t Station::GetMode() const {
    const StationRow* row = KindRow(GetKind());
    return row ? row->ConnectionType : -1;
}

const StationLayout* Station::GetLayout() const {
    return GetStationLayouts().Get(layoutIndex_);
}

namespace {

// Column 0 holds the year a stage starts and column 1 the stage. The rows must be in rising order
// of year, as the walk stops at the first later one: with starts 1900, 1930 and 1960, the year
// 1945 gives the second row's stage. The first row's stage also serves years before its own start,
// and without a clock kFirstYear is used.
int32_t GrafikSetOnClock(int32_t kind, const GameClock* clock) {
    const StationRow* row = KindRow(kind);
    if (!row || row->GrafikSet.RowCount() == 0)
        return 0;
    const int32_t year = clock ? int32_t(clock->GetCurrentYear()) : int32_t(kFirstYear);
    int32_t stage = row->GrafikSet.IntCell(1, 0);
    for (uint32_t r = 1; r < row->GrafikSet.RowCount(); ++r) {
        if (row->GrafikSet.IntCell(0, r) > year)
            break;
        stage = row->GrafikSet.IntCell(1, r);
    }
    return stage;
}

} // namespace

int32_t GetCurrentGrafikSet(int32_t kind) {
    return GrafikSetOnClock(kind, GetGameClock());
}

int32_t GetCurrentGrafikSet(World& world, int32_t kind) {
    return GrafikSetOnClock(kind, GetGameClock(world));
}

// ---- Names ----

void Station::SetName(const std::string& name) {
    name_ = CutName(name, kNameBytes - 1);
}

// Tries names from the most to the least telling and keeps the first free one: the town with each
// suffix of the table in order, the town alone if there are no suffixes, the town with a number
// from 1 to 999, and last a plain numbered name.
void Station::MakeStationName() {
    // The other stations' names, read once: a town with many stations tries
    // many candidates, each against every station.
    uint32_t sameOwner = 0;
    std::vector<std::string> taken;
    for (const Station* station : AllStations()) {
        // This station counts too if it is already registered, so the fallback number below
        // usually starts at its own place in the owner's count.
        sameOwner += station->GetOwner() == GetOwner() ? 1 : 0;
        // This station's own name is cleared before the candidates.
        taken.push_back(station == this ? std::string() : station->GetName());
    }
    // Must be sorted before isTaken is used, since that is a binary search.
    std::sort(taken.begin(), taken.end());
    const auto isTaken = [&taken](const std::string& name) {
        return std::binary_search(taken.begin(), taken.end(), name);
    };
    std::string town;
    const int32_t townNumber =
        GetStationHooks(GetWorld()).townAt
            ? GetStationHooks(GetWorld()).townAt(int32_t(originX_), int32_t(originY_), town)
            : 0;
    name_.clear();
    if (townNumber > 0) {
        // A positive town number with no name still makes a usable name: number 7 gives "City 7".
        if (town.empty())
            town = "City " + std::to_string(townNumber);
        const int32_t rows = StationNameExtensionTable::RowCount();
        std::vector<const StationNameExtensionRow*> suffixes;
        for (int32_t r = 0; r < rows; ++r)
            if (const StationNameExtensionRow* row = StationNameExtensionTable::Find(r))
                suffixes.push_back(row);
        for (const StationNameExtensionRow* row : suffixes) {
            const std::string candidate = CutName(town + " " + row->Name, kNameBytes - 1);
            if (!isTaken(candidate)) {
                name_ = candidate;
                return;
            }
        }
        // Without suffixes the town's name alone is tried before numbers.
        if (suffixes.empty() && !isTaken(CutName(town, kNameBytes - 1))) {
            name_ = CutName(town, kNameBytes - 1);
            return;
        }
        // One draw picks the suffix shared by all the numbered candidates. It is made only after
        // every suffixed name has proved taken, and it advances the world's gameRandom, so moving
        // it would shift all later draws of that stream.
        const std::string suffix = suffixes.empty()
                                       ? std::string()
                                       : " " + suffixes[GetWorld().gameRandom.Next() % suffixes.size()]->Name;
        for (uint32_t k = 1; k < 1000; ++k) {
            // The number is kept whole: the cut falls on the town and suffix.
            const std::string number = " " + std::to_string(k);
            const std::string candidate = CutName(town + suffix, kNameBytes - 1 - number.size()) + number;
            if (!isTaken(candidate)) {
                name_ = candidate;
                return;
            }
        }
    }
    // Outside towns (and in a town with every number taken): the owner's
    // count, raised until the name is free.
    for (uint32_t n = std::max<uint32_t>(sameOwner, 1);; ++n) {
        char text[32];
        std::snprintf(text, sizeof text, "Station%02u", n);
        if (!isTaken(text)) {
            name_ = text;
            return;
        }
    }
}

// Compares whole names exactly and leaves no station out, so a station's present name counts as
// taken even when asked on its own behalf.
bool IsStationNameTaken(const std::string& name) {
    for (const Station* station : AllStations())
        if (station->GetName() == name)
            return true;
    return false;
}

// All names are cleared before the first new one is made, otherwise the old names would block
// candidates. Each station then sees the new names of those before it, so the result depends on
// the order of the list.
void RenameAllStations() {
    const std::vector<Station*> stations = AllStations();
    for (Station* station : stations)
        station->SetName(std::string());
    for (Station* station : stations)
        station->MakeStationName();
}

// ---- Reservations, extensions ----

uint32_t StationSlotCount(int32_t kind, uint32_t frame) {
    return StationSlotCount(CurrentWorld(), kind, frame);
}

// At least 1 even when the hook is absent or answers 0. SetUp relies on this when it subtracts 1
// from the unsigned count.
uint32_t StationSlotCount(World& world, int32_t kind, uint32_t frame) {
    const StationHooks& hooks = GetStationHooks(world);
    const uint32_t slots = hooks.slotCount ? hooks.slotCount(kind, frame) : 1;
    return std::max<uint32_t>(slots, 1);
}

// One bit for each load area from 0 to 31. Higher numbers are ignored, because shifting a 32-bit
// value that far is undefined.
void Station::SetLoadAreaReserved(uint32_t n, bool on) {
    if (n > 31)
        return;
    if (on)
        reservations_ |= 1u << n;
    else
        reservations_ &= ~(1u << n);
}

bool Station::IsLoadAreaReserved(uint32_t n) const {
    return n <= 31 && (reservations_ & (1u << n)) != 0;
}

bool Station::HasExtension(uint32_t id) const {
    return std::find(extensions_.begin(), extensions_.end(), id) != extensions_.end();
}

// Ids 1 to 3 in the slot list are upgrade stages and the highest present wins. The result 0 stands
// for the plain building as well as for a list with no stage in it.
uint32_t Station::GetUpgradeLevel() const {
    for (uint32_t level = 3; level >= 1; --level)
        if (HasExtension(level))
            return level;
    return 0;
}

namespace {

// Counts the empty slots at each end of the list; empty slots between used ones are not counted.
// With two empty slots, two used and one empty, front is 2 and back is 1. The second loop stops
// where the front run ends, so a wholly empty list of 6 gives front 6 and back 0 instead of
// counting every slot twice.
void EmptyRuns(const std::vector<uint32_t>& list, size_t& front, size_t& back) {
    front = 0;
    while (front < list.size() && list[front] == Station::kEmptySlot)
        ++front;
    back = 0;
    while (back < list.size() - front && list[list.size() - 1 - back] == Station::kEmptySlot)
        ++back;
}

// An unknown id or a type outside 0 to 31 gives 0, which sets no bit in extensionTypes_ and keeps
// the shift in range.
uint32_t TypeBitOf(uint32_t id) {
    const StationExtentionRow* row = StationExtentionTable::Find(int32_t(id));
    return row && row->Type >= 0 && row->Type < 32 ? 1u << row->Type : 0;
}

} // namespace

// An extension can stand only once. Ids below 4 replace the building's own slots, so they need no
// room but may not lower the level: at level 2, id 1 is refused and id 3 accepted. Other ids need
// an empty run at one end that is long enough.
bool Station::CanAddExtension(uint32_t id) const {
    if (HasExtension(id))
        return false;
    if (id < 4)
        return id >= GetUpgradeLevel();
    size_t front = 0, back = 0;
    EmptyRuns(extensions_, front, back);
    const uint32_t slots = StationSlotCount(GetKind(), id);
    return front >= slots || back >= slots;
}

// Applies the change without asking whether it is allowed; the rules about duplicates, lower
// stages and room are in CanAddExtension.
void Station::AddExtension(uint32_t id) {
    const uint32_t bit = TypeBitOf(id);
    // Type bits 1, 2 and 4 exclude each other, so a new one replaces whichever was set, while
    // other bits add up. Types 9 (8 and 1) plus bit 2 become 10 (8 and 2).
    if (bit == 1 || bit == 2 || bit == 4)
        extensionTypes_ &= ~7u;
    extensionTypes_ |= bit;
    if (id < 4) {
        auto first = std::find_if(extensions_.begin(), extensions_.end(), [](uint32_t e) { return e < 4; });
        if (first == extensions_.end())
            return;
        // All slots of the old stage change together, so a building three slots wide goes from 0,
        // 0, 0 to 2, 2, 2. The value is copied first because replace overwrites the slot that
        // first points to.
        const uint32_t old = *first;
        std::replace(extensions_.begin(), extensions_.end(), old, id);
        return;
    }
    size_t front = 0, back = 0;
    EmptyRuns(extensions_, front, back);
    const uint32_t slots = StationSlotCount(GetKind(), id);
    // The longer end run is used, and the back one on a tie. The slots nearest the used ones are
    // filled so that no gap arises: with front 4, back 3 and 2 slots, indices 2 and 3 are taken
    // and 0 and 1 stay free.
    if (front > back && front >= slots)
        std::fill(extensions_.begin() + long(front - slots), extensions_.begin() + long(front), id);
    else if (back >= slots)
        std::fill(extensions_.end() - long(back), extensions_.end() - long(back - slots), id);
}

int32_t Station::GetExtensionOfType(uint32_t typeBit) const {
    // The building and the upgrade stages (ids 0 to 3) are rows of the
    // extension table too: a stage answers for its type like any extension.
    for (uint32_t id : extensions_)
        if (id != kEmptySlot && TypeBitOf(id) == typeBit)
            return int32_t(id);
    return -1;
}

// Without the extension or its row the result is 1.0, which leaves a multiplied value unchanged.
// Selector 2 gives an income amount where the others give the row's bonus or ratio.
float Station::GetExtensionFactor(uint32_t typeBit, uint32_t selector) const {
    if (!HasExtensionType(typeBit))
        return 1.0f;
    const int32_t id = GetExtensionOfType(typeBit);
    const StationExtentionRow* row = StationExtentionTable::Find(id);
    if (!row)
        return 1.0f;
    switch (selector) {
    case 0:
        return row->TimeBonus;
    case 1:
        return row->IncomeBonus;
    case 2:
        return float(GetStationExtentionIncome(id));
    default:
        return row->PassengerRatio;
    }
}

// ---- Decorations ----

void Station::GenerateDecorations() {
    decorations_.clear();
    const StationLayout* layout = GetLayout();
    if (!layout || GetMode() != kModeTrack)
        return;
    const auto& hooks = GetStationHooks(GetWorld());
    // Finds the first and last frame that exist for the present graphic stage, or -1 for both when
    // there are none. pick draws anywhere from lo to hi, so the frames are taken to follow each
    // other without gaps.
    auto range = [&](int32_t from, int32_t to, int32_t& lo, int32_t& hi) {
        lo = -1;
        hi = -1;
        if (!hooks.decorationFrameExists)
            return;
        for (int32_t f = from; f <= to; ++f)
            if (hooks.decorationFrameExists(GetWorld(), graphicStage_, f)) {
                lo = lo < 0 ? f : lo;
                hi = f;
            }
    };
    int32_t lo1 = 0, hi1 = 0, lo2 = 0, hi2 = 0;
    range(0, 49, lo1, hi1);
    range(50, 99, lo2, hi2);
    // The platforms' looks come from a generator of their own, seeded by
    // the station's id and place: the same on every machine and after a
    // load, and no draw of the world's streams depends on them.
    RuntimeRandomStream looks(id_ * 2654435761u ^ (originX_ << 16) ^ originY_ ^ uint32_t(GetKind()));
    // A range without frames gives the plain platform.
    auto pick = [&looks](int32_t lo, int32_t hi) -> uint16_t {
        if (lo < 0)
            return kPlainDecoration;
        return uint16_t(lo + int32_t(looks.Next() % uint32_t(hi - lo + 1)));
    };
    // The length of load area 1 along y, in the unturned layout, is used for every platform's
    // list.
    const LayoutArea& first = layout->loadAreas[1];
    const size_t length = first.used ? size_t(std::max(first.y2 - first.y1 + 1, 0)) : 0;
    const uint32_t count = layout->LoadAreaCount();
    const int32_t rotationIndex = GetRotationIndex();
    decorations_.resize(count);
    // The looks follow from the order of the draws alone. Adding, dropping or moving one changes
    // every later tile of the station, although the seed is the same.
    for (uint32_t i = 0; i < count; ++i) {
        std::vector<uint16_t>& list = decorations_[i];
        list.resize(length);
        for (uint16_t& code : list) {
            uint16_t a = kPlainDecoration, b = kPlainDecoration;
            // From the fifth platform on, each side is decided on its own: a draw of 71 to 99 out
            // of 0 to 99, so 29 in 100, gives a frame from 50 to 99, and otherwise the side is
            // plain.
            if (i >= 4) {
                if (looks.Next() % 100 > 70)
                    a = pick(lo2, hi2);
                if (looks.Next() % 100 > 70)
                    b = pick(lo2, hi2);
            } else {
                a = pick(lo1, hi1);
                if (i != 0) {
                    b = pick(lo1, hi1);
                } else if (rotationIndex >= 2) {
                    // On the first platform one side takes a frame of the first range and the
                    // other is mostly plain; which side that is depends on the rotation. The value
                    // drawn for a above is replaced here, but its draw still counts in the
                    // sequence.
                    b = pick(lo1, hi1);
                    a = looks.Next() % 100 > 70 ? pick(lo2, hi2) : kPlainDecoration;
                } else {
                    b = looks.Next() % 100 > 70 ? pick(lo2, hi2) : kPlainDecoration;
                }
            }
            // Side a goes into the low byte and side b into the high byte: a = 12 and b = 60 give
            // 12 + 60 * 256 = 15372.
            code = uint16_t((a & 0xFF) | ((b & 0xFF) << 8));
        }
    }
}

// ---- Links ----

void Station::LinkBuilding(ObjectHandle id) {
    if (IsFactoryOfTypes(GetWorld(), id, 5, 6))
        townFactories_.insert(id);
    linkedBuildings_.emplace(id, kLinkMade);
}

void Station::UnlinkBuilding(ObjectHandle id) {
    // The type is asked of the building itself, so the handle must still resolve here; unlink
    // before the building is removed, or its entry in townFactories_ stays.
    if (IsFactoryOfTypes(GetWorld(), id, 5, 6))
        townFactories_.erase(id);
    linkedBuildings_.erase(id);
}

// Takes out the links to factories of type 5 and leaves those of type 6. The handles are collected
// first because UnlinkBuilding erases from the map being walked.
void Station::UnlinkTownFactories() {
    std::vector<ObjectHandle> towns;
    for (const auto& [id, mask] : linkedBuildings_)
        if (IsFactoryOfTypes(GetWorld(), id, 5, 5))
            towns.push_back(id);
    for (ObjectHandle id : towns)
        UnlinkBuilding(id);
}

// Keeps the linked stations a complete group in which each knows all the others. If A knows B and
// A is linked to C, A passes C on to B, and B and C then link back, so all three pairs exist in
// both directions.
void Station::LinkStation(ObjectHandle id) {
    if (id == GetId())
        return;
    Station* other = GetStation(id);
    if (!other)
        return;
    // The entry is made before any other station is called. The calls come back to this station,
    // and finding the entry already there is what ends the recursion.
    if (!linkedStations_.emplace(id, kLinkMade).second)
        return;
    // A copy, because the calls below can return here and add to linkedStations_ during the walk.
    std::vector<ObjectHandle> members;
    for (const auto& [member, value] : linkedStations_)
        if (member != id)
            members.push_back(member);
    for (ObjectHandle member : members)
        if (Station* station = GetStation(member))
            station->LinkStation(id);
    other->LinkStation(GetId());
}

uint32_t Station::GetLinkValue(ObjectHandle id) const {
    auto it = linkedBuildings_.find(id);
    return it == linkedBuildings_.end() ? 0 : it->second;
}

// Creates the link if there is none; SetCatchmentLinkValue is the form that changes existing links
// only.
void Station::SetLinkValue(ObjectHandle id, uint32_t mask) {
    linkedBuildings_[id] = mask;
}

void Station::SetCatchmentLinkValue(ObjectHandle building, uint32_t value) {
    // A value for a building the station does not serve would make a link
    // to anything, a deleted building too.
    if (linkedBuildings_.count(building))
        SetLinkValue(building, value);
}

// Appends one name to a line and keeps what out already holds. Handles that no longer lead to a
// station are passed over.
void Station::GetLinkedStationNames(std::string& out) const {
    for (const auto& [id, value] : linkedStations_)
        if (const Station* station = GetStation(id))
            out += station->GetName() + "\n";
}

void UnlinkBuildingFromAllStations(ObjectHandle id) {
    UnlinkBuildingFromAllStations(CurrentWorld(), id);
}

void UnlinkBuildingFromAllStations(World& world, ObjectHandle id) {
    for (Station* station : AllStations(world))
        station->UnlinkBuilding(id);
}

// ---- Income ----

void Station::AddIncome(uint32_t kind, int32_t amount) {
    if (kind < kIncomeKinds)
        incomeNow_[kind] =
            int32_t(std::clamp<int64_t>(int64_t(incomeNow_[kind]) + amount, INT32_MIN, INT32_MAX));
}

// An extension is charged once however many slots it fills: slots 5, 5, 0, 0 cost the base for
// kind and graphic stage plus extension 5 a single time. Ids below 4 belong to the building and
// add nothing here.
int64_t Station::GetRunningCost() const {
    int64_t cost = GetStationBaseCosts(GetKind(), uint32_t(std::max(graphicStage_, 0)));
    std::set<uint32_t> counted;
    for (uint32_t id : extensions_)
        if (id >= 4 && id != kEmptySlot && counted.insert(id).second)
            cost += GetStationExtentionBaseCosts(int32_t(id));
    return cost;
}

// Closes one accounting period: the owner pays the running cost and receives the income as two
// separate bookings, then the current figures become the last ones. A planned station is left
// untouched, while one without an owner still moves its figures on.
void Station::SettleAccounts() {
    if (planned_)
        return;
    Player* owner = GetOwner() >= 0 ? GetPlayer(GetWorld(), uint32_t(GetOwner())) : nullptr;
    if (owner) {
        owner->Pay(-GetRunningCost(), kBookStations, 0);
        int64_t income = 0;
        for (int32_t value : incomeNow_)
            income += value;
        owner->Pay(income, kBookStationIncome, 0);
    }
    incomeLast_ = incomeNow_;
    incomeNow_.fill(0);
}

// ---- Layout lookups ----

bool Station::GetAreaRect(uint32_t n, LayoutRect& out) const {
    // Like the four lookups after it, this turns the layout by rotation_ and shifts it to the
    // origin, so the result is in map tiles. False means out must not be used.
    return GetLayoutArea(GetKind(), n, rotation_, int32_t(originX_), int32_t(originY_), out);
}
bool Station::GetLoadAreaRect(uint32_t n, LayoutRect& out) const {
    return GetLayoutLoadArea(GetKind(), n, rotation_, int32_t(originX_), int32_t(originY_), out);
}
bool Station::GetPoint(uint32_t n, LayoutTile& out) const {
    return GetLayoutPoint(GetKind(), n, rotation_, int32_t(originX_), int32_t(originY_), out);
}
bool Station::GetLoadPoint(uint32_t n, LayoutTile& out) const {
    return GetLayoutLoadPoint(GetKind(), n, rotation_, int32_t(originX_), int32_t(originY_), out);
}
bool Station::GetConnPoint(uint32_t n, LayoutTile& out) const {
    return GetLayoutConnPoint(GetKind(), n, rotation_, int32_t(originX_), int32_t(originY_), out);
}
uint32_t Station::LoadAreaCount() const {
    const StationLayout* layout = GetLayout();
    return layout ? layout->LoadAreaCount() : 0;
}

uint32_t Station::GetConnectionMaskAt(int32_t x, int32_t y) const {
    const int32_t mode = GetMode();
    if (mode == kModeTrack) {
        uint32_t n = 1;
        uint8_t mask = 0;
        return FindConnPointAt(x, y, n, mask) ? mask : 0;
    }
    if (mode == kModeRoad) {
        LayoutTile tile;
        if (!GetConnPoint(1, tile) || tile.x != x || tile.y != y)
            return 0;
        const int32_t r = GetRotationIndex();
        // A road station connects to three sides, leaving out the one opposite its rotation: with
        // rotation_ 1 and index 0 the mask is 1 | 2 | 8 = 11.
        return rotation_ | (1u << ((r + 1) % 4)) | (1u << ((r + 3) % 4));
    }
    return 0;
}

// n is the index to start from and, on success, the index found, so a caller can begin at 1 to
// pass over point 0. On failure n and mask keep their values.
bool Station::FindConnPointAt(int32_t x, int32_t y, uint32_t& n, uint8_t& mask) const {
    // Vehicles ask this on every step near a station: the tile is turned
    // into the layout's coordinates once and the points compared there,
    // and the look ends at the layout's last point.
    int32_t w = 0, h = 0;
    const StationLayout* layout = GetLayoutAndSize(GetKind(), w, h);
    int64_t px = 0, py = 0;
    if (!layout || !UnturnLayoutTile(x, y, w, h, rotation_, int32_t(originX_), int32_t(originY_), px, py))
        return false;
    const uint32_t end = std::min(layout->connPointEnd, StationLayout::kConnPoints);
    for (uint32_t i = n; i < end; ++i) {
        const LayoutPoint& point = layout->connPoints[i];
        if (point.used && point.x == px && point.y == py) {
            n = i;
            mask = TurnMask(point.mask, GetRotationIndex());
            return true;
        }
    }
    return false;
}

// n gives the first area to try and returns the one found; area 0 is never tried, even when n is
// 0. Passing the found number plus one continues the search.
bool Station::FindLoadAreaContaining(int32_t x, int32_t y, uint32_t& n) const {
    const StationLayout* layout = GetLayoutForKind(GetKind());
    if (!layout)
        return false;
    for (uint32_t i = std::max<uint32_t>(n, 1); i < StationLayout::kLoadAreas; ++i) {
        LayoutRect rect;
        if (layout->loadAreas[i].used && GetLoadAreaRect(i, rect) && RectHolds(rect, x, y)) {
            n = i;
            return true;
        }
    }
    return false;
}

bool Station::AreaContainsTile(int32_t x, int32_t y) const {
    LayoutRect rect;
    return GetAreaRect(2, rect) && RectHolds(rect, x, y);
}

TileRect Station::GetLayoutRect() const {
    // Area 3 is the whole station; a kind without one keeps the footprint.
    LayoutRect rect;
    if (GetAreaRect(3, rect))
        return {rect.x, rect.y, rect.w, rect.h};
    return StationBase::GetLayoutRect();
}

bool Station::GetBuildingRect(TileRect& out) const {
    LayoutRect rect;
    if (!GetAreaRect(0, rect))
        return false;
    out = {rect.x, rect.y, rect.w, rect.h};
    return true;
}

void Station::CollectCatchmentLinks(std::set<ObjectHandle>& out) const {
    for (const auto& [id, mask] : linkedBuildings_)
        out.insert(id);
}

namespace {

// The tile of layout point n in (x, y), and whether the station's vehicles
// can pass it; false without the point.
bool PassablePoint(const Station& station, uint32_t n, int32_t& x, int32_t& y) {
    LayoutTile tile;
    if (!station.GetPoint(n, tile))
        return false;
    x = tile.x;
    y = tile.y;
    // Negative coordinates must be ruled out first, as the casts would turn them into huge
    // unsigned values.
    return tile.x >= 0 && tile.y >= 0 && station.GetWorld().Map().InMap(uint32_t(tile.x), uint32_t(tile.y)) &&
           TilePassableForMode(uint32_t(tile.x), uint32_t(tile.y), uint32_t(station.GetMode()), 15, 0) != 0;
}

} // namespace

// Layout point 0 is the entry and point 1 the exit. x and y are filled in as soon as the layout
// has the point, even if the result is false because the tile cannot be passed.
bool Station::GetEntryPoint(int32_t& x, int32_t& y) const {
    return PassablePoint(*this, 0, x, y);
}

bool Station::GetExitPoint(int32_t& x, int32_t& y) const {
    return PassablePoint(*this, 1, x, y);
}

uint32_t Station::GetLoadAreaLength() const {
    return GetLoadAreaLength(1);
}

uint32_t Station::GetLoadAreaLength(uint32_t n) const {
    LayoutRect rect;
    if (!GetLoadAreaRect(n, rect))
        return 0;
    // Its extent along the platforms: they run along y at rotation index 0
    // and 2.
    return uint32_t(std::max(GetRotationIndex() % 2 == 0 ? rect.h : rect.w, 0));
}

// In road mode only the tile of layout point 0 has a mask, read from the map's road. In track mode
// the platforms are tried before the connection points, so a tile in both takes the platform's
// mask.
uint32_t Station::GetWayMaskAt(int32_t x, int32_t y) const {
    const int32_t mode = GetMode();
    if (mode == kModeRoad) {
        LayoutTile tile;
        if (GetPoint(0, tile) && tile.x == x && tile.y == y && x >= 0 && y >= 0)
            return GetWorld().Map().GetRoadDirections(uint32_t(x), uint32_t(y));
        return 0;
    }
    if (mode == kModeTrack) {
        for (uint32_t n = 1; n <= LoadAreaCount(); ++n) {
            LayoutRect rect;
            if (GetLoadAreaRect(n, rect) && rect.mask != 0 && RectHolds(rect, x, y))
                return rect.mask;
        }
        return GetConnectionMaskAt(x, y);
    }
    return 0;
}

// True means that a rule exists, not that it is binding; required tells that. Tiles that are no
// connection point of a track station, and platforms without an exit route, have no rule.
bool Station::GetExitRuleAt(int32_t x, int32_t y, uint8_t& exit, bool& required) const {
    if (GetMode() != kModeTrack)
        return false;
    uint32_t n = 1;
    uint8_t outward = 0;
    if (!FindConnPointAt(x, y, n, outward))
        return false;
    // Connection points 2a - 1 and 2a are the ends of platform a, whose
    // exit route is layout route a + 63.
    const StationLayout* layout = GetLayoutForKind(GetKind());
    // Both ends of a platform lead to one route: n = 3 gives 4 / 2 + 63 = 65, and n = 4 gives 5 /
    // 2 + 63, which is also 65 in whole numbers.
    const uint32_t route = (n + 1) / 2 + 63;
    int32_t w = 0, h = 0;
    if (!layout || route >= StationLayout::kRoutes || layout->routes[route].Count() == 0 ||
        !GetStationSize(GetKind(), 0, w, h))
        return false;
    const WaypointList& points = layout->routes[route];
    for (uint32_t i = 0; i < points.Count(); ++i) {
        const Waypoint& p = points.Get(i);
        LayoutTile tile;
        if (p.direction != 0 &&
            TurnLayoutPoint(int32_t(p.x), int32_t(p.y), p.direction, w, h, rotation_, int32_t(originX_),
                            int32_t(originY_), tile) &&
            tile.x == x && tile.y == y) {
            exit = tile.mask;
            required = true;
            return true;
        }
    }
    // The route has no directed waypoint on this tile, so the connection point's outward direction
    // is offered without being binding.
    exit = outward;
    required = false;
    return true;
}

// ---- Texts ----

std::string GetStationExtentionName(int32_t n) {
    const StationExtentionRow* row = StationExtentionTable::Find(n);
    return row ? WithLineBreaks(row->Name) : std::string();
}

std::string GetTerminalToolTip(int32_t n) {
    const ToolTip_TerminalRow* row = ToolTip_TerminalTable::Find(n);
    return row ? WithLineBreaks(row->Text) : std::string();
}

// Appends the station's description to out line by line. Although const, it also marks the
// catchments of the station and its linked ones on its way out, so a call changes more than the
// text.
void Station::GetInfoText(std::string& out) const {
    const StationRow* row = KindRow(GetKind());
    auto line = [&out](const std::string& text) { out += text + "\n"; };
    int32_t title = -1;
    switch (GetMode()) {
    case kModeRoad:
        title = 0;
        break;
    case kModeTrack:
        title = 1;
        break;
    case kModeWater:
        title = 2;
        break;
    case kModeAir:
        // Air stations are told apart by the vehicle type they serve: 16, 14 and 15 give titles 3,
        // 4 and 5. Any other type, or a missing row, leaves the title line out.
        title = !row                              ? -1
                : row->SupportedVehicleType == 16 ? 3
                : row->SupportedVehicleType == 14 ? 4
                : row->SupportedVehicleType == 15 ? 5
                                                  : -1;
        break;
    default:
        break;
    }
    if (title >= 0)
        line(GetTerminalToolTip(title));
    line(name_);
    line(std::string());
    line(FormatDataText(GetTerminalToolTip(6), {FormatAmount(GetRunningCost())}));
    line(
        FormatDataText(GetTerminalToolTip(7),
                       {FormatAmount(GetStationBaseCosts(GetKind(), uint32_t(std::max(graphicStage_, 0))))}));
    for (uint32_t bit = 0; bit < 32; ++bit) {
        if (!(extensionTypes_ & (1u << bit)))
            continue;
        const int32_t id = GetExtensionOfType(1u << bit);
        line(FormatDataText(GetTerminalToolTip(8),
                            {GetStationExtentionName(id), FormatAmount(GetStationExtentionBaseCosts(id))}));
    }
    line(GetTerminalToolTip(9));
    int64_t last = 0, now = 0;
    for (uint32_t i = 0; i < kIncomeKinds; ++i) {
        last += incomeLast_[i];
        now += incomeNow_[i];
    }
    line(FormatDataText(GetTerminalToolTip(10), {FormatAmount(last), FormatAmount(now)}));
    // Pairs an extension's type bit with the income kind it earns. AddExtension keeps just one of
    // bits 1, 2 and 4, so the lines for bits 2 and 4 replace each other.
    static constexpr struct {
        uint32_t bit;
        uint32_t kind;
    } kIncomeLines[] = {{256, 2}, {2, 0}, {4, 1}};
    for (const auto& income : kIncomeLines) {
        if (!(extensionTypes_ & income.bit))
            continue;
        line(FormatDataText(GetTerminalToolTip(11),
                            {GetStationExtentionName(GetExtensionOfType(income.bit)),
                             FormatAmount(incomeLast_[income.kind]), FormatAmount(incomeNow_[income.kind])}));
    }
    const Player* owner = GetOwner() >= 0 ? GetPlayer(GetWorld(), uint32_t(GetOwner())) : nullptr;
    line(FormatDataText(GetTerminalToolTip(12), {owner ? owner->GetCompanyName() : std::string()}));
    line(FormatDataText(GetTerminalToolTip(13), {owner ? owner->GetManagerName() : std::string()}));
    MarkStationGroup();
}

// Every linked station is marked directly from this one's list, with no further walk, because
// LinkStation has already made the group complete.
void Station::MarkStationGroup() const {
    const auto mark = [](const Station& station) {
        const int32_t x = station.GetOriginX(), y = station.GetOriginY();
        MarkBuildingsInCatchment(x, y, station.GetKind(), station.GetRotationIndex());
        ShowCatchmentMarks(x, y, station.GetKind(), station.GetRotationIndex());
    };
    mark(*this);
    for (const auto& [id, value] : linkedStations_)
        if (const Station* other = GetStation(id); other && other != this)
            mark(*other);
}

// ---- Registry ----

namespace {

Station* AsStation(MapObject* object) {
    if (!object || object->GetSubtype() != kStationSubtype)
        return nullptr;
    // Vehicles ask for their stops' stations at every step: the exact class
    // is told by its type at once, anything else by the cast.
    if (typeid(*object) == typeid(Station))
        return static_cast<Station*>(object);
    return dynamic_cast<Station*>(object);
}

} // namespace

Station* GetStation(ObjectHandle id) {
    return AsStation(BuildingFromId(id));
}

Station* GetStation(World& world, ObjectHandle id) {
    return AsStation(BuildingFromId(world, id));
}

std::vector<Station*> AllStations() {
    return BuildingsOf<Station>(kStationSubtype);
}

std::vector<Station*> AllStations(World& world) {
    return BuildingsOf<Station>(world, kStationSubtype);
}

Station* StationAtTile(int32_t x, int32_t y) {
    return StationAtTile(CurrentWorld(), x, y);
}

// The kinds of way are asked in a fixed order: track, water, road, then the rest. A track or water
// tile gets its answer in its own branch; only the others go on to the footprint test at the end.
Station* StationAtTile(World& world, int32_t x, int32_t y) {
    const WorldMap& map = world.Map();
    if (x < 0 || y < 0 || !map.InMap(uint32_t(x), uint32_t(y)))
        return nullptr;
    const uint32_t ux = uint32_t(x), uy = uint32_t(y);
    // Only a way's or a waterway's cell holds a station: the neighbours of
    // other kinds (ground, houses) are passed at once.
    auto cellStation = [&world, &map](int32_t cx, int32_t cy) -> Station* {
        // Neighbours of a tile at the map's edge can have coordinate -1, which must be caught
        // before the cast to unsigned.
        const WorldCell* cell = cx < 0 || cy < 0 ? nullptr : map.FindCell(uint32_t(cx), uint32_t(cy));
        if (!cell || (cell->Kind() != kCellRoute && cell->Kind() != kCellWaterway))
            return nullptr;
        const uint32_t id = GetCellBuilding(*cell);
        return id != 0 ? GetStation(world, id) : nullptr;
    };
    if (map.HasTrack(ux, uy)) {
        if (Station* station = cellStation(x, y))
            return station;
        // A track tile beside a station belongs to it only if the station has a connection on that
        // very tile; lying next to it is not enough.
        for (uint32_t d = 0; d < 4; ++d) {
            Station* station = cellStation(x + kDirections[d].dx, y + kDirections[d].dy);
            if (station && station->GetConnectionMaskAt(x, y) != 0)
                return station;
        }
        return nullptr;
    }
    if (map.IsWater(ux, uy)) {
        // Water covered by a building's footprint gives no station; open water does so only where
        // the cell is a waterway holding one.
        if (map.GetBuildingAt(ux, uy) != 0)
            return nullptr;
        return map.GetCellKind(ux, uy) == kCellWaterway ? cellStation(x, y) : nullptr;
    }
    if (map.HasRoad(ux, uy)) {
        if (Station* station = cellStation(x, y))
            return station;
        for (uint32_t d = 0; d < 4; ++d) {
            Station* station = cellStation(x + kDirections[d].dx, y + kDirections[d].dy);
            // The search starts at 0 here, so connection point 0 counts for a road tile, while the
            // track lookup in GetConnectionMaskAt starts at 1.
            uint32_t n = 0;
            uint8_t mask = 0;
            if (station && station->FindConnPointAt(x, y, n, mask))
                return station;
        }
        // The road's own cell holds no station: only a footprint is left.
    } else if (Station* station = cellStation(x, y)) {
        return station;
    }
    Station* footprint = GetStation(world, map.GetBuildingAt(ux, uy));
    if (!footprint)
        return nullptr;
    const StationRow* row = KindRow(footprint->GetKind());
    if (!row)
        return nullptr;
    // A footprint alone answers only for water stations and for air stations of vehicle types 15
    // and 16. For other kinds the tile must carry the station in its cell or be one of its
    // connections.
    if (row->ConnectionType == kModeWater ||
        (row->ConnectionType == kModeAir &&
         (row->SupportedVehicleType == 15 || row->SupportedVehicleType == 16)))
        return footprint;
    return nullptr;
}

void InstallStations() {
    InstallStations(CurrentWorld());
}

// Makes the station class known to the world's object factory and fills in the callbacks. They
// pass stations as MapObject, so their users need no knowledge of this class.
void InstallStations(World& world) {
    RegisterMapObjectClass(world, kCategoryBuilding, kStationSubtype,
                           [](int32_t) { return std::make_unique<Station>(); });
    world.services.stationAtTile = [](uint32_t x, uint32_t y) -> MapObject* {
        return StationAtTile(int32_t(x), int32_t(y));
    };
    world.services.stationConnectionMask = [](MapObject* station, uint32_t x, uint32_t y) -> uint32_t {
        // The cast gives null for a null pointer and for other classes, and both answer with no
        // connection.
        const auto* s = dynamic_cast<const Station*>(station);
        return s ? s->GetConnectionMaskAt(int32_t(x), int32_t(y)) : 0;
    };
    StationRouteHooks hooks;
    hooks.stationNear = [](uint32_t x, uint32_t y) -> MapObject* {
        return StationAtTile(int32_t(x), int32_t(y));
    };
    hooks.stationMode = [](const MapObject& station) -> int32_t {
        const auto* s = dynamic_cast<const Station*>(&station);
        // The same -1 that GetMode gives for an unknown kind, so callers have one value to test
        // for.
        return s ? s->GetMode() : -1;
    };
    hooks.exitRule = [](const MapObject& station, uint32_t x, uint32_t y, uint8_t& exit, bool& required) {
        const auto* s = dynamic_cast<const Station*>(&station);
        return s && s->GetExitRuleAt(int32_t(x), int32_t(y), exit, required);
    };
    SetStationRouteHooks(world, hooks);
}
