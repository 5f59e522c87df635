/*
 * Runs the factories' common state: it turns a type's table row into accept and output lists,
 * answers stations that ask what is taken, and handles naming, growth and removal.
 * AddProductEntries and InsertOutputs fill the lists, UpdateStationLinkSets condenses them into
 * bitsets, and the station hooks at the end lead into AcceptsProduct, GetDemandFactor and
 * ReceiveUnit. The meaning of linkValue_ hangs on the kind, so code here asks GetFactoryTyp before
 * trusting it. Type, size, side and position must be set before Init runs. Layout variants, some
 * names and closures draw from gameRandom, so extra or reordered draws change what follows in the
 * game.
 */
#include "economy/factory.h"
#include "economy/factory_events.h"

#include "data/generated/economy_tables.h"
#include "data/generated/terrain_tables.h"
#include "economy/city.h"
#include "economy/factory_types.h"
#include "transport/station.h"
#include "vehicles/building_walker.h"
#include "world/catchment.h"
#include "world/game_clock.h"
#include "world/object_manager.h"
#include "world/prices.h"
#include "world/random_streams.h"
#include "world/static_object_services.h"
#include "world/world.h"
#include "world/world_map.h"
#include "world/world_warnings.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {

// Straight-line distance, cut to whole tiles: (0,0) to (3,4) gives 5, and (0,0) to (2,2), about
// 2.83, gives 2. Callers compare the cut value with their limits.
int32_t Distance(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    float dx = float(x0 - x1), dy = float(y0 - y1);
    return int32_t(std::sqrt(dx * dx + dy * dy));
}

// Compares within one kind, so factories of different kinds may share a name. Town centres are
// left out, since they carry the bare name of their town. Self is skipped so that a factory's
// present name does not block it.
bool NameTaken(World& world, const std::string& name, int32_t kind, const Factory* self) {
    for (const Factory* other : AllFactories(world))
        if (other != self && other->GetFactoryTyp() != kTownCentreFactoryKind &&
            other->GetFactoryTyp() == kind && other->GetName() == name)
            return true;
    return false;
}

// Keeps product ids inside the accepted and produced bitsets, whose set() throws for a position of
// kProductSetSize or more. The sign is tested first because the cast would turn a negative id into
// a large one.
bool ValidProduct(int32_t product) {
    return product >= 0 && uint32_t(product) < kProductSetSize;
}

} // namespace

std::vector<Factory*> AllFactories() {
    return AllFactories(CurrentWorld());
}

std::vector<Factory*> AllFactories(World& world) {
    return BuildingsOf<Factory>(world, kFactorySubtype);
}

Factory* GetFactory(ObjectHandle id) {
    return GetFactory(CurrentWorld(), id);
}

Factory* GetFactory(World& world, ObjectHandle id) {
    MapObject* object = BuildingFromId(world, id);
    // A factory is asked for by the hundred each month (an attraction's
    // town centres): spare it the cast's walk over its two bases.
    if (object && typeid(*object) == typeid(Factory))
        return static_cast<Factory*>(object);
    // Reached for classes derived from Factory, for other buildings and for null; a dynamic_cast
    // of a null pointer gives null.
    return dynamic_cast<Factory*>(object);
}

Factory::Factory() = default;
Factory::~Factory() {
    // The walkers belong to the animal farm by its id, so they must go with it. In a destructor
    // this call resolves to Factory's own GetFactoryTyp.
    if (GetFactoryTyp() == 4)
        RemoveBuildingWalkers(GetWorld(), id_);
}

int32_t Factory::GetFactoryTyp() const {
    const FactoryRow* row = FactoryTable::Find(typeIndex_);
    if (row)
        return row->FactoryTyp;
    return typeIndex_ == kTownCentreFactoryType ? kTownCentreFactoryKind : 0;
}

void Factory::SetLayout(uint32_t side, int32_t layoutRow) {
    // Any side other than 1 becomes 0, which matches how GetSide reads the value back.
    linkValue_ = side == 1 ? 1 : 0;
    size_ = layoutRow;
}

void Factory::SetExtent(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
    // Both lists must still be empty, so a later change of extent does not add the products a
    // second time.
    if (typeIndex_ == kTownCentreFactoryType && acceptedProducts_.empty() && outputs_.empty()) {
        AddProductEntries(true);
        RebuildAfterLoad();
    }
}

void Factory::FinishSetup() {
    Init();
}

int32_t Factory::GetTownIndex() const {
    if (GetFactoryTyp() != kTownCentreFactoryKind)
        return 0;
    // The town links its centre when it is made and when it is loaded.
    const City* city =
        linkValue_ >= 1 && linkValue_ <= kMaxCities ? GetCity(GetWorld(), linkValue_) : nullptr;
    // The link must hold both ways: the town named by linkValue_ has to name this factory as its
    // centre. A stale link therefore counts as no town.
    return city && city->GetCentreFactoryId() == id_ ? linkValue_ : 0;
}

uint32_t Factory::GetTownInhabitants() const {
    const City* city = GetCity(GetWorld(), GetTownIndex());
    return city ? city->GetPopulation() : 0;
}

// Layout rows 1 and 2 read multipliers 0 and 1, and rows 4 and 5 read the same two again, so row 4
// scales like row 1. Rows 0 and 3 are the unscaled sizes, and a negative row is treated like them.
float Factory::GetSizeFactor() const {
    if (size_ == 0 || size_ == 3)
        return 1.0f;
    if (size_ == 1 || size_ == 2)
        return GetSizeMultiplier(typeIndex_, uint32_t(size_ - 1), 0);
    if (size_ >= 4)
        return GetSizeMultiplier(typeIndex_, uint32_t(size_ - 4), 0);
    return 1.0f;
}

void Factory::AddProductEntries(bool withOutputs) {
    const FactoryRow* row = FactoryTable::Find(typeIndex_);
    if (!row)
        return;
    // The loop has no bound but the -1 that ends the list. An id outside the bitsets' range is
    // skipped and does not end it.
    for (uint32_t r = 0;; ++r) {
        const int32_t p = row->AcceptProduct.IntCell(0, r);
        if (p == -1)
            break;
        if (!ValidProduct(p))
            continue;
        acceptedProducts_.push_back(p);
        store_.AddProduct(p);
    }
    // Init passes false for an attraction, whose outputs wait until ReceiveUnit counts its last
    // building unit.
    if (withOutputs)
        InsertOutputs();
}

void Factory::InsertOutputs() {
    // Reserve, base and maximum are all scaled once, here. With a factor of 1.5 a base amount of
    // 20 is kept as 30, so a change of size_ needs the outputs built again.
    const float f = GetSizeFactor();
    for (uint32_t r = 0;; ++r) {
        const int32_t p = TruncToInt(GetProduceProductValue(typeIndex_, r, 0));
        if (p == -1)
            break;
        if (!ValidProduct(p))
            continue;
        // try_emplace keeps the first record when the type lists a product twice, and it leaves an
        // output that is already there untouched.
        outputs_.try_emplace(p, ProductionRecord{GetProduceProductReserve(typeIndex_, r) * f,
                                                 GetProduceProductBaseAmount(typeIndex_, r) * f,
                                                 GetProduceProductMaxAmount(typeIndex_, r) * f});
        store_.AddProduct(p);
    }
}

// Builds the lists again from the type and the present size. Unlike Init it does not clear store_,
// draw a layout variant or touch the name, so it suits a factory already at work.
void Factory::SetupProducts() {
    acceptedProducts_.clear();
    outputs_.clear();
    AddProductEntries(true);
    RebuildAfterLoad();
}

// One stage for each layout column, all back at 0. It depends on size_ and the side, so both must
// be final before the call.
void Factory::ResizeFieldStages() {
    fieldStages_.assign(GetFactoryLayoutColumnCount(size_, GetSide()), 0);
}

void Factory::Init() {
    acceptedProducts_.clear();
    outputs_.clear();
    store_.Clear();
    const int32_t kind = GetFactoryTyp();
    // The accept list is filled for every kind, but an attraction starts without outputs.
    AddProductEntries(kind != 6);
    fieldStages_.clear();
    if (kind != 6) {
        const uint32_t n = GetFactoryLayoutRowCount(size_, GetSide());
        // The modulo needs at least one variant. Without any, no random number is drawn and
        // layoutVariant_ keeps its value; a town centre passes without the warning.
        if (n > 0)
            layoutVariant_ = GetWorld().gameRandom.Next() % n;
        else if (kind != kTownCentreFactoryKind)
            WorldWarning("factory type %d: layout row %d has no variants for side %d", typeIndex_, size_,
                         GetSide());
        if (kind == 4)
            CreateBuildingWalkers(GetWorld(), id_);
        if (kind == 3)
            ResizeFieldStages();
    }
    RebuildAfterLoad();
    if (kind == 6) {
        const GameClock* clock = GetGameClock(GetWorld());
        foundingYear_ = clock ? clock->GetCurrentYear() : kFirstYear;
        // From here linkValue_ counts the building units still missing and no longer holds the
        // side that SetLayout stored. A negative count is raised to 0, because below 0 the
        // attraction would be neither waiting for material nor open.
        linkValue_ = GetBuildingResource(typeIndex_, 0, 1);
        if (linkValue_ < 0)
            linkValue_ = 0;
    }
    // Needs the final position and extent, since the nearest town is sought from the middle of the
    // footprint.
    MakeName();
    if (kind == kTownCentreFactoryKind || kind == 6)
        UpdateFactoriesOfKind5And6(GetWorld());
    UpdateProductsInUse(GetWorld());
}

void Factory::InitTownCentre(int32_t town) {
    // The town link comes first, as GetTownIndex and the inhabitants read through it. This set-up
    // draws no layout variant and makes no name, unlike Init.
    linkValue_ = town;
    acceptedProducts_.clear();
    outputs_.clear();
    store_.Clear();
    AddProductEntries(true);
    RebuildAfterLoad();
    UpdateFactoriesOfKind5And6(GetWorld());
}

void Factory::RebuildAfterLoad() {
    smoke_.clear();
    const FactoryRow* row = FactoryTable::Find(typeIndex_);
    const uint32_t rows = row ? row->SmokePosition.RowCount() : 0;
    // Start phases step by 3 modulo 8: rows 0, 1, 2, 3 get 0, 3, 6, 1. As 3 and 8 share no factor,
    // eight rows in a run all get different phases and their smoke does not pulse together.
    for (uint32_t r = 0; r < rows; ++r) {
        const int32_t key = row->SmokePosition.IntCell(0, r);
        // The phases need no random draw: smoke is only drawn, and a loaded
        // game must go on with the same random numbers.
        smoke_[key].push_back(SmokeEntry{r, (r * 3) & 7, CurrentGameTimeMs(GetWorld())});
    }
    moduleFrames_.clear();
    const int32_t kind = GetFactoryTyp();
    // Kinds 3 to 6 keep no module frames; the others get one per layout column, starting at frame
    // 1.
    if (kind != 3 && kind != 4 && kind != 5 && kind != 6)
        moduleFrames_.assign(GetFactoryLayoutColumnCount(size_, GetSide()), 1);
}

// Replaces the whole set. The caller may pass one shared list of ids, since the factory's own id
// is dropped here and the set swallows duplicates.
void Factory::SetLinkedFactories(const std::vector<ObjectHandle>& ids) {
    linkedFactories_.clear();
    for (ObjectHandle id : ids)
        if (id != id_)
            linkedFactories_.insert(id);
}

// Rebuilds both bitsets from nothing, so it must run again when the lists, the link value or a
// town's population change. The sets leave stock aside: a town centre that is full still shows a
// product here while AcceptsProduct refuses it.
void Factory::UpdateStationLinkSets() {
    acceptedSet_.reset();
    producedSet_.reset();
    const int32_t kind = GetFactoryTyp();
    // A town centre of a game saved before town centres had products gets
    // them now.
    if (kind == kTownCentreFactoryKind && acceptedProducts_.empty() && outputs_.empty() &&
        FactoryTable::Find(typeIndex_)) {
        // Without a valid town the lists stay empty, and a later call tries again.
        if (const int32_t town = GetTownIndex())
            InitTownCentre(town);
    }
    if (kind == kTownCentreFactoryKind) {
        // Passengers and mail are taken at any population, other goods from their minimum on. The
        // comparison is done in 64 bits because the population is unsigned and the table value
        // signed.
        const uint32_t h = GetTownInhabitants();
        for (int32_t p : acceptedProducts_) {
            if (p == kPassengerProduct || p == kMailProduct ||
                int64_t(h) >= int64_t(GetProductMinimumInhabitants(p)))
                acceptedSet_.set(size_t(p));
        }
    } else {
        if (kind != 6)
            for (int32_t p : acceptedProducts_)
                acceptedSet_.set(size_t(p));
        if (linkValue_ > 0) {
            const int32_t material = GetBuildingResource(typeIndex_, 0, 0);
            if (ValidProduct(material))
                acceptedSet_.set(size_t(material));
        } else if (linkValue_ == 0) {
            acceptedSet_.set(size_t(kPassengerProduct));
        }
    }
    for (const auto& entry : outputs_)
        producedSet_.set(size_t(entry.first));
}

void Factory::MakeName() {
    const int32_t kind = GetFactoryTyp();
    const int32_t town = NearestTown(GetWorld(), x_ + width_ / 2, y_ + height_ / 2);
    const City* city = GetCity(GetWorld(), town);
    // Without a town the type's name and the number of factories of that type serve, with no check
    // for duplicates.
    if (!city) {
        name_ = GetFactoryTypeName(typeIndex_);
        if (name_.empty())
            name_ = "Factory";
        name_ += " " + std::to_string(GetFactoryCountOfType(GetWorld(), typeIndex_));
        return;
    }
    std::string townName = city->GetName().empty() ? "City " + std::to_string(town) : city->GetName();
    if (kind == kTownCentreFactoryKind) {
        name_ = townName;
        return;
    }
    const std::vector<std::string> endings = GetFactoryNameEndings();
    // Endings are tried in table order, so the first free one wins and no random number is spent
    // while one is left.
    for (const std::string& ending : endings) {
        std::string candidate = townName + " " + ending;
        if (!NameTaken(GetWorld(), candidate, kind, this)) {
            name_ = candidate;
            return;
        }
    }
    // With every ending in use, one is drawn and numbered. For a town Riverton and the ending
    // North the tries are "Riverton North 1", "Riverton North 2" and so on. An empty list of
    // endings leaves the town name and a number, and spares the draw, which could not take a
    // modulo of 0.
    const std::string ending =
        endings.empty() ? std::string() : endings[GetWorld().gameRandom.Next() % endings.size()];
    std::string candidate;
    for (uint32_t n = 1; n <= 1000; ++n) {
        candidate = townName + (ending.empty() ? "" : " " + ending) + " " + std::to_string(n);
        if (!NameTaken(GetWorld(), candidate, kind, this))
            break;
    }
    // If all 1000 numbers are in use, the last candidate is kept although it is a duplicate.
    name_ = candidate;
}

std::string Factory::GetDisplayName() const {
    if (GetFactoryTyp() == kTownCentreFactoryKind) {
        // Asks the town each time, so a renamed town shows at once; name_ stands in when the link
        // to the town is broken.
        const City* city = GetCity(GetWorld(), GetTownIndex());
        return city ? city->GetName() : name_;
    }
    return name_;
}

// Acceptance and demand.

bool Factory::AcceptsProduct(int32_t p) const {
    const int32_t kind = GetFactoryTyp();
    if (kind == 6) {
        if (linkValue_ > 0)
            return p == GetBuildingResource(typeIndex_, 0, 0);
        if (p == kPassengerProduct)
            return true;
    }
    if (kind == kTownCentreFactoryKind) {
        if (p == kPassengerProduct || p == kMailProduct)
            return true;
        if (std::find(acceptedProducts_.begin(), acceptedProducts_.end(), p) == acceptedProducts_.end())
            return false;
        const uint32_t h = GetTownInhabitants();
        const int32_t perUnit = GetProductInhabitantsPerUnit(p);
        if (perUnit <= 0 || int64_t(h) < int64_t(GetProductMinimumInhabitants(p)))
            return false;
        // The town holds one unit per perUnit inhabitants, rounded down: with 5000 inhabitants and
        // 100 per unit the limit is 50, so stock 49 takes another unit and 50 does not. The test
        // above has ruled out a perUnit of 0 before this division.
        return int64_t(store_.GetQuantity(p)) < int64_t(h / uint32_t(perUnit));
    }
    const int32_t level = GetFactoryDifficulty(GetWorld());
    for (int32_t a : acceptedProducts_) {
        if (a != p)
            continue;
        // Levels 0 and 1 take any listed product without a limit. Level 2 sets a limit of two
        // months' maximum, and any other level refuses.
        if (level == 0 || level == 1)
            return true;
        if (level != 2)
            continue;
        const int64_t stock = store_.GetQuantity(p);
        // Kind 2 measures every product against its first output, the one with the lowest id. With
        // a maximum of 40 a month, stock 79 still accepts and 80 refuses.
        if (kind == 2) {
            if (!outputs_.empty() && float(stock) < 2.0f * GetMaxProduction(outputs_.begin()->first))
                return true;
            continue;
        }
        // Other kinds need an output made from p. A listed product that no output uses is refused
        // at this level.
        for (const auto& entry : outputs_)
            if (GetProductResourceNeeded(entry.first) == p &&
                float(stock) < 2.0f * GetMaxProduction(entry.first))
                return true;
    }
    return false;
}

namespace {

// 1.0 below a month's maximum, then 0.1 less per ten months in store, at
// least 0.1. A maximum below one unit counts as none.
float StockFactor(int64_t stock, float maximum, float none) {
    if (float(stock) < maximum)
        return 1.0f;
    if (maximum < 1.0f)
        return none;
    const int64_t k = (stock / int64_t(TruncToInt(maximum))) / 10;
    return std::max(0.1f, 1.0f - float(k));
}

} // namespace

float Factory::GetDemandFactor(int32_t p) const {
    float base = 1.0f;
    // The event's factor replaces the base of 1. The test for -1 keeps a query for product -1 from
    // matching when no event is set.
    if (eventProduct_ != -1 && eventProduct_ == p)
        base = eventFactor_;
    const int32_t kind = GetFactoryTyp();
    if (kind == kTownCentreFactoryKind) {
        if (p == kPassengerProduct || p == kMailProduct)
            return base;
        const uint32_t h = GetTownInhabitants();
        const int32_t perUnit = GetProductInhabitantsPerUnit(p);
        // The same conditions as in AcceptsProduct, so the demand drops to 0 exactly where the
        // town centre stops accepting.
        if (perUnit <= 0 || int64_t(h) < int64_t(GetProductMinimumInhabitants(p)) ||
            int64_t(store_.GetQuantity(p)) >= int64_t(h / uint32_t(perUnit)))
            return 0.0f;
        return base;
    }
    const int32_t level = GetFactoryDifficulty(GetWorld());
    // At level 2 the limit on stock lies in AcceptsProduct, so the factor stays whole here. Level
    // 1 does the reverse: it accepts without limit and lowers the factor as stock grows.
    if (level == 0 || level == 2)
        return base;
    if (level != 1)
        return 0.0f;
    const int64_t stock = store_.GetQuantity(p);
    if (kind == 2) {
        const float c = outputs_.empty() ? 0.0f : GetMaxProduction(outputs_.begin()->first);
        if (float(stock) < c)
            return base;
        // No maximum (or one below a unit, which would divide by zero).
        if (c < 1.0f)
            return 0.1f;
        return StockFactor(stock, c, 0.1f) * base;
    }
    if (p == kPassengerProduct || p == kMailProduct)
        return base;
    // The first output in id order that needs p decides alone; later outputs with the same
    // resource are not looked at.
    for (const auto& entry : outputs_) {
        if (GetProductResourceNeeded(entry.first) != p)
            continue;
        const float c = GetMaxProduction(entry.first);
        if (c <= 0.0f)
            return 0.0f;
        const float f = StockFactor(stock, c, 0.0f);
        return f * base;
    }
    return 0.0f;
}

bool Factory::TakeUnit(int32_t product) {
    if (store_.GetQuantity(product) <= 0)
        return false;
    return store_.TakeQuantity(product, 1);
}

// Lowers two counts, the passengers waiting for this destination and the total in the store. Each
// is capped by what it holds: asked for 5 with 3 waiting and 2 in the store, the first falls by 3
// and the second by 2. An unknown destination changes nothing, and an entry that reaches 0 stays
// in the map.
void Factory::TakePassengers(ObjectHandle destination, uint32_t n) {
    auto it = passengersWaiting_.find(destination);
    if (it == passengersWaiting_.end())
        return;
    n = std::min(n, it->second);
    it->second -= n;
    store_.TakeQuantity(
        kPassengerProduct,
        int32_t(std::min<uint32_t>(n, uint32_t(std::max(0, store_.GetQuantity(kPassengerProduct))))));
}

// Works as TakePassengers does, on the mail's own map and product.
void Factory::TakeMail(ObjectHandle destination, uint32_t n) {
    auto it = mailWaiting_.find(destination);
    if (it == mailWaiting_.end())
        return;
    n = std::min(n, it->second);
    it->second -= n;
    store_.TakeQuantity(kMailProduct, int32_t(std::min<uint32_t>(
                                          n, uint32_t(std::max(0, store_.GetQuantity(kMailProduct))))));
}

int32_t Factory::GetDeliveredBuildingUnits() const {
    if (GetFactoryTyp() != 6)
        return 0;
    // Units needed less units missing: 100 needed and 30 missing gives 70. The 64-bit subtraction
    // cannot overflow, and the clamp brings the result back into range.
    const int64_t delivered = int64_t(GetBuildingResource(typeIndex_, 0, 1)) - linkValue_;
    return int32_t(std::clamp<int64_t>(delivered, INT32_MIN, INT32_MAX));
}

uint8_t Factory::GetConstructionAlpha() const {
    const int32_t needed = GetBuildingResource(typeIndex_, 0, 1);
    if (GetFactoryTyp() != 6 || linkValue_ <= 0 || needed <= 0)
        return 255;
    // A site grows more solid as material arrives: with nothing delivered it is 255 - 128 = 127,
    // with half delivered 191. The test above returns 255 for an open attraction and keeps needed
    // from being 0 in the division.
    const float v = 255.0f - (float(linkValue_) / float(needed)) * 128.0f;
    return uint8_t(std::clamp(TruncToInt(v), 0, 255));
}

void Factory::OfferSound(int32_t a) {
    (void)a;
    if (GetWorld().staticServices.offerSoundSource)
        GetWorld().staticServices.offerSoundSource(*this, soundValue_);
}

int32_t Factory::GetSoundIndex() const {
    return FactoryTable::ColumnOr(typeIndex_, &FactoryRow::SoundIndex, 0);
}

SoundRect Factory::GetRect() const {
    // Wraps like the stored fields instead of overflowing.
    return {x_, y_, int32_t(uint32_t(x_) + uint32_t(width_)), int32_t(uint32_t(y_) + uint32_t(height_))};
}

void Factory::ReceiveUnit(int32_t p) {
    // While units are missing, a delivery builds the attraction and never enters the store.
    // Anything but the building material is dropped.
    if (GetFactoryTyp() == 6 && linkValue_ >= 1) {
        if (p != GetBuildingResource(typeIndex_, 0, 0))
            return;
        // The last unit opens the attraction. Its outputs go in before the links and stations are
        // refreshed, because the stations read them through the factoryProducts hook.
        if (--linkValue_ == 0) {
            InsertOutputs();
            UpdateFactoriesOfKind5And6(GetWorld());
            RefreshStations(GetWorld());
            PostFactoryNews(GetWorld(), kNewsAttractionOpened, x_, y_, int32_t(id_));
        }
        return;
    }
    // Arriving passengers and mail are at their goal. The store's counts of these two are what
    // TakePassengers and TakeMail draw on for departures, so arrivals must not be added.
    if (p == kPassengerProduct || p == kMailProduct)
        return;
    store_.AddQuantity(p, 1);
}

bool Factory::AttractionTimedOut() const {
    if (GetFactoryTyp() != 6 || foundingYear_ < 1 || GetWorld().uiState.MissionDifficulty != 0xFFFFFFFFu)
        return false;
    const int32_t needed = GetBuildingResource(typeIndex_, 0, 1);
    // The count must still be the full need, so a single delivered unit stops the time-out for
    // good.
    if (linkValue_ != needed || needed <= 0)
        return false;
    const GameClock* clock = GetGameClock(GetWorld());
    const uint32_t year = clock ? clock->GetNextYear() : kFirstYear;
    // A founding year after this one (a damaged save) never times out.
    if (foundingYear_ > year)
        return false;
    const GlobalConstantsRow* constants = GlobalConstantsTable::Find(0);
    const int32_t limit = constants ? constants->AttractionNoMaterialTimeLimit : 0;
    // Strictly more than the limit: founded in 1960 with a limit of 5, the site times out when the
    // clock's next year is 1966, not 1965. The guard above keeps the unsigned subtraction from
    // wrapping.
    return int64_t(year - foundingYear_) > int64_t(limit);
}

uint32_t Factory::GetMonthOutput() const {
    uint32_t total = 0;
    for (const auto& entry : outputs_)
        total += uint32_t(store_.GetInCounter(entry.first, 0));
    return total;
}

// An index past the last field is ignored.
void Factory::SetFieldStage(uint32_t index, uint32_t value) {
    if (index < fieldStages_.size())
        fieldStages_[index] = value;
}

// Growing: the footprint of the next size on a free area beside it.

namespace {

struct Footprint {
    int32_t w = 0, h = 0;
};

// Columns 0 and 1 of a layout row are its width and height for that side.
Footprint LayoutFootprint(int32_t row, int32_t side) {
    return {GetFactoryLayoutValue(row, uint32_t(side), 0), GetFactoryLayoutValue(row, uint32_t(side), 1)};
}

// The corner of the grown footprint for a direction.
void GrownCorner(bool farm, int32_t direction, Footprint from, Footprint to, int32_t& x, int32_t& y) {
    // Both differences are 0 or negative when the footprint grows, so adding them moves the corner
    // left or up and the old ground stays covered. A farm going from 2x2 to 3x3 at (10,10) gets
    // (9,9), (10,9), (9,10) and (10,10) for directions 0 to 3.
    const int32_t dx = from.w - to.w, dy = from.h - to.h;
    if (farm) {
        if (direction == 0 || direction == 2)
            x += dx;
        if (direction == 0 || direction == 1)
            y += dy;
    } else {
        if (direction == 1)
            x += dx;
        if (direction == 2)
            y += dy;
    }
}

} // namespace

// Fills directions with those that Expand may be given, and changes nothing on the factory. The
// list is emptied first, so it is also empty when the answer is false.
bool Factory::CanExpand(std::vector<int32_t>& directions) const {
    directions.clear();
    const int32_t kind = GetFactoryTyp();
    if (kind == 6 || kind == kTownCentreFactoryKind)
        return false;
    const bool farm = kind == 3 || kind == 4;
    // Farms use layout rows 0 to 5 and the others 0 to 2, so the last row of each range cannot
    // grow.
    if (size_ >= (farm ? 5 : 2) || size_ < 0)
        return false;
    for (int32_t d = 0; d < 4; ++d) {
        // A farm keeps its side and the direction picks the corner it grows from. For other kinds
        // the direction also picks the side: 0 and 1 give side 0, 2 and 3 give side 1.
        const int32_t side = farm ? GetSide() : (d < 2 ? 0 : 1);
        const Footprint to = LayoutFootprint(size_ + 1, side);
        // A next size that is narrower or lower than the present one would leave old tiles outside
        // it, so it does not count as growth.
        if (to.w < width_ || to.h < height_ || to.w < 1 || to.h < 1)
            continue;
        int32_t x = x_, y = y_;
        GrownCorner(farm, d, {width_, height_}, to, x, y);
        // The signs are tested before the casts, which would turn -1 into a huge coordinate.
        if (x < 0 || y < 0 || !GetWorld().Map().InMap(uint32_t(x), uint32_t(y)) ||
            !GetWorld().Map().InMap(uint32_t(x + to.w - 1), uint32_t(y + to.h - 1)))
            continue;
        // Every tile of the grown footprint outside the old one must be free.
        bool free = true;
        for (int32_t ty = y; ty < y + to.h && free; ++ty)
            for (int32_t tx = x; tx < x + to.w && free; ++tx) {
                // The factory itself stands on these tiles, so they are not asked whether they are
                // free.
                if (tx >= x_ && tx < x_ + width_ && ty >= y_ && ty < y_ + height_)
                    continue;
                free = GetWorld().Map().IsAreaBuildable(uint32_t(tx), uint32_t(ty), 1, 1, 0);
            }
        if (free)
            directions.push_back(d);
    }
    return !directions.empty();
}

// Makes no check of its own: the direction must come from CanExpand, with the map unchanged since.
void Factory::Expand(int32_t direction) {
    const int32_t kind = GetFactoryTyp();
    const bool farm = kind == 3 || kind == 4;
    // The animals go while the pens are rebuilt and come back on the new
    // ground, clear of where the larger farm's buildings stand.
    if (kind == 4)
        RemoveBuildingWalkers(GetWorld(), id_);
    // The side must be set before the footprint is looked up, because GetSide reads linkValue_.
    if (!farm)
        linkValue_ = direction < 2 ? 0 : 1;
    const Footprint to = LayoutFootprint(size_ + 1, GetSide());
    int32_t x = x_, y = y_;
    GrownCorner(farm, direction, {width_, height_}, to, x, y);
    // Kept for clearing the old cells, since by then the size has moved on and Place sets the new
    // position.
    const int32_t oldX = x_, oldY = y_, oldW = width_, oldH = height_;
    ++size_;
    const uint32_t n = GetFactoryLayoutRowCount(size_, GetSide());
    layoutVariant_ = n > 0 ? GetWorld().gameRandom.Next() % n : 0;
    // The old footprint's cells are freed and the new one written.
    MapBuildingCells& map = GetWorld().Map();
    // Clears a cell only if it still holds this factory's id, so a neighbour's cell is never
    // wiped. This has to come before Place writes the new footprint.
    for (int32_t ty = oldY; ty < oldY + oldH; ++ty)
        for (int32_t tx = oldX; tx < oldX + oldW; ++tx)
            if (map.Grid().InMap(uint32_t(tx), uint32_t(ty)) &&
                map.GetBuildingAt(uint32_t(tx), uint32_t(ty)) == id_)
                map.PlaceFootprint(uint32_t(tx), uint32_t(ty), 0, 1, 1, 2);
    Place(x, y, kFactorySubtype, to.w, to.h, 1);
    // After size_ has grown, so that the outputs are scaled for the new size.
    SetupProducts();
    if (kind == 3) {
        ResizeFieldStages();
        growthState_ = 0;
    }
    if (kind == 4)
        CreateBuildingWalkers(GetWorld(), id_);
    // The footprint has changed, so what lies in reach of what is worked out again.
    RunAllCatchmentPasses(GetWorld());
}

// The lists of all factories.

void RenameAllFactories() {
    RenameAllFactories(CurrentWorld());
}

void RenameAllFactories(World& world) {
    // All names are cleared before the first is made. Otherwise NameTaken would find the old names
    // and push factories on to later endings or numbers.
    std::vector<Factory*> factories = AllFactories(world);
    for (Factory* factory : factories)
        factory->ClearName();
    for (Factory* factory : factories)
        factory->MakeName();
}

void ResetAllFactoryProducts() {
    ResetAllFactoryProducts(CurrentWorld());
}

void ResetAllFactoryProducts(World& world) {
    for (Factory* factory : AllFactories(world))
        factory->SetupProducts();
    // The stations are refreshed after every factory has its new lists, so none of them sees a mix
    // of old and new.
    RefreshStations(world);
    RenameAllFactories(world);
}

void UpdateFactoriesOfKind5And6() {
    UpdateFactoriesOfKind5And6(CurrentWorld());
}

void UpdateFactoriesOfKind5And6(World& world) {
    LinkSpecialFactories(world);
}

bool AllAttractionsServed(int32_t owner) {
    return AllAttractionsServed(CurrentWorld(), owner);
}

bool AllAttractionsServed(World& world, int32_t owner) {
    std::set<ObjectHandle> served;
    bool collected = false;
    for (const Factory* factory : AllFactories(world)) {
        if (factory->GetOwner() != owner || factory->GetFactoryTyp() != 6)
            continue;
        // The served buildings are collected once, and not at all when the owner has no
        // attraction.
        if (!collected) {
            served = CollectServedBuildings(world);
            collected = true;
        }
        if (!served.count(factory->GetId()))
            return false;
    }
    return true;
}

namespace {

// Takes a factory off the map: its events end and no station lists it.
void RemoveFactoryObject(World& world, ObjectHandle id) {
    // Events and station lists refer to the factory by its id, so they are cleared while the
    // object still exists.
    EndFactoryEvents(world, id);
    UnlinkBuildingFromAllStations(world, id);
    DeleteMapObject(world, id);
}

} // namespace

void CheckAttractionTimeouts() {
    CheckAttractionTimeouts(CurrentWorld());
}

void CheckAttractionTimeouts(World& world) {
    std::vector<ObjectHandle> doomed;
    for (const Factory* factory : AllFactories(world))
        if (factory->AttractionTimedOut()) {
            // Posted in this pass because the news needs the position and type, which are gone
            // after the removal.
            PostFactoryNews(world, kNewsAttractionGivenUp, factory->GetX(), factory->GetY(),
                            factory->GetTypeIndex());
            doomed.push_back(factory->GetId());
        }
    for (ObjectHandle id : doomed)
        RemoveFactoryObject(world, id);
    // Links and stations are refreshed once for the whole batch, and not at all when nothing was
    // removed.
    if (!doomed.empty()) {
        UpdateFactoriesOfKind5And6(world);
        RefreshStations(world);
    }
}

namespace {

struct FactoryPlanned {
    std::function<bool(ObjectHandle)> planned;
};

} // namespace

std::function<bool(ObjectHandle id)>& FactoryPlannedHook() {
    return FactoryPlannedHook(CurrentWorld());
}

// Returns a reference into the world's own hook table, so the hook is installed by assigning to
// the result.
std::function<bool(ObjectHandle id)>& FactoryPlannedHook(World& world) {
    return world.HookTable<FactoryPlanned>().planned;
}

bool CloseRandomFactory() {
    return CloseRandomFactory(CurrentWorld());
}

bool CloseRandomFactory(World& world) {
    std::vector<Factory*> candidates;
    for (Factory* factory : AllFactories(world)) {
        const int32_t kind = factory->GetFactoryTyp();
        if (kind != kTownCentreFactoryKind && kind != 6)
            candidates.push_back(factory);
    }
    // Also keeps the modulo below from dividing by 0.
    if (candidates.empty())
        return false;
    // Draws with replacement, at most 11 times. The same factory can come up twice, so the result
    // may be false although some candidate could have closed, and the count of random numbers used
    // varies.
    for (int32_t draw = 0; draw < 11; ++draw) {
        Factory* factory = candidates[world.gameRandom.Next() % candidates.size()];
        // The last factory of a type stays, so closures never remove a type from the map.
        if (GetFactoryCountOfType(world, factory->GetTypeIndex()) == 1)
            continue;
        if (const auto& planned = FactoryPlannedHook(world); planned && planned(factory->GetId()))
            continue;
        // The news names the type that closed and where it stood.
        PostFactoryNews(world, 3, factory->GetX(), factory->GetY(), factory->GetTypeIndex());
        GetFactoryWorldState(world).factoryClosed = true;
        RemoveFactoryObject(world, factory->GetId());
        UpdateProductsInUse(world);
        return true;
    }
    return false;
}

bool FactoryPlacingTest(int32_t x, int32_t y, int32_t placingType) {
    return FactoryPlacingTest(CurrentWorld(), x, y, placingType);
}

bool FactoryPlacingTest(World& world, int32_t x, int32_t y, int32_t placingType) {
    const FactoryPlacingTypesRow* row = FactoryPlacingTypesTable::Find(placingType);
    if (!row)
        return true;
    MapTerrain& map = world.Map();
    if (row->NeedsTrees != -1) {
        // The trees are counted in a square of side 2r + 1, so a radius of 2 looks at 25 tiles. A
        // negative radius counts as 0, and 64-bit coordinates keep the sums from overflowing.
        const int64_t r = std::max(0, row->TreeRadius);
        int64_t trees = 0;
        for (int64_t ty = int64_t(y) - r; ty <= int64_t(y) + r; ++ty) {
            for (int64_t tx = int64_t(x) - r; tx <= int64_t(x) + r; ++tx) {
                if (tx < 0 || ty < 0 || !map.Grid().InMap(uint32_t(tx), uint32_t(ty)))
                    continue;
                const WorldCell& cell = *map.Grid().CellAt(uint32_t(tx), uint32_t(ty));
                // A decoration's cell counts when it carries the origin bit or its column bits are
                // 0; other cells of it are passed over.
                if (cell.Kind() == kCellDecoration && ((cell.word1 & decoration_bits::kOriginBit) ||
                                                       (cell.word1 >> decoration_bits::kColumnShift) == 0))
                    ++trees;
            }
        }
        if (trees < row->NeedsTrees)
            return false;
    }
    // A tile off the map has no terrain to object to, so it passes, but the tree rule above has
    // already been applied to it.
    if (x < 0 || y < 0 || !map.Grid().InMap(uint32_t(x), uint32_t(y)))
        return true;
    int32_t terrainType = map.GetTerrainType(uint32_t(x), uint32_t(y));
    return terrainType < 0 || row->NeedsTerrain.IntCell(0, uint32_t(terrainType)) != 0;
}

bool FactoryFarEnoughFromTown(int32_t x, int32_t y, int32_t factoryType) {
    return FactoryFarEnoughFromTown(CurrentWorld(), x, y, factoryType);
}

bool FactoryFarEnoughFromTown(World& world, int32_t x, int32_t y, int32_t factoryType) {
    const City* city = GetCity(world, NearestTown(world, x, y));
    if (!city)
        return true;
    const FactoryRow* row = FactoryTable::Find(factoryType);
    int32_t minimum = row ? row->MinimumDistanceToCity : 0;
    // The distance is cut to whole tiles before the comparison, so 9.9 tiles fail a minimum of 10.
    return Distance(x, y, city->GetCentreX(), city->GetCentreY()) >= minimum;
}

bool FactoryOfTypeWithin(int32_t x, int32_t y, int32_t factoryType, int32_t distance) {
    return FactoryOfTypeWithin(CurrentWorld(), x, y, factoryType, distance);
}

bool FactoryOfTypeWithin(World& world, int32_t x, int32_t y, int32_t factoryType, int32_t distance) {
    for (const Factory* factory : AllFactories(world)) {
        if (factoryType != -1 && factory->GetTypeIndex() != factoryType)
            continue;
        // Measured to the corner of the factory's footprint, not to its middle, and strictly less:
        // a factory exactly at the distance does not count.
        if (Distance(x, y, factory->GetX(), factory->GetY()) < distance)
            return true;
    }
    return false;
}

void DeleteFactoriesButTownCentres() {
    DeleteFactoriesButTownCentres(CurrentWorld());
}

void DeleteFactoriesButTownCentres(World& world) {
    std::vector<ObjectHandle> doomed;
    for (const Factory* factory : AllFactories(world))
        if (factory->GetFactoryTyp() != kTownCentreFactoryKind &&
            factory->GetTypeIndex() != kTownCentreFactoryType)
            doomed.push_back(factory->GetId());
    for (ObjectHandle id : doomed)
        DeleteMapObject(world, id);
}

void UpdateProductsInUse() {
    UpdateProductsInUse(CurrentWorld());
}

void UpdateProductsInUse(World& world) {
    ClearProductFlags(world);
    for (const Factory* factory : AllFactories(world)) {
        const FactoryRow* row = FactoryTable::Find(factory->GetTypeIndex());
        if (!row)
            continue;
        // Reads the type's row and not the factory's outputs, so an attraction still being built
        // already counts with what it will make.
        for (uint32_t r = 0; r < row->ProduceProduct.RowCount(); ++r) {
            int32_t product = row->ProduceProduct.IntCell(0, r);
            if (product == -1)
                break;
            if (product >= 0 && uint32_t(product) < kProductFlagCount)
                SetProductFlag(world, uint32_t(product));
        }
    }
}

// The hooks receive plain map objects and cast them here. A building that is not a factory gives
// -1, false, no products or a demand of 0, and takes no delivery.
void InstallFactoryStationHooks(World& world) {
    StationHooks& hooks = GetStationHooks(world);
    hooks.factoryType = [](const MapObject& building) {
        const auto* factory = dynamic_cast<const Factory*>(&building);
        return factory ? factory->GetFactoryTyp() : -1;
    };
    hooks.factoryAccepts = [](const MapObject& building, int32_t product) {
        const auto* factory = dynamic_cast<const Factory*>(&building);
        return factory && factory->AcceptsProduct(product);
    };
    // Appends to the caller's list without clearing it, so products of several buildings can be
    // gathered in one.
    hooks.factoryProducts = [](const MapObject& building, std::vector<int32_t>& products) {
        if (const auto* factory = dynamic_cast<const Factory*>(&building))
            for (const auto& entry : factory->GetOutputs())
                products.push_back(entry.first);
    };
    hooks.factoryDemand = [](const MapObject& building, int32_t product) {
        const auto* factory = dynamic_cast<const Factory*>(&building);
        return factory ? factory->GetDemandFactor(product) : 0.0f;
    };
    hooks.factoryReceive = [](MapObject& building, int32_t product) {
        if (auto* factory = dynamic_cast<Factory*>(&building))
            factory->ReceiveUnit(product);
    };
}
