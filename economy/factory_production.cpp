// The factories' time: monthly production by kind, the 50 ms update of
// smoke and crops, the town centres' weekly and the attractions' monthly
// share-out of passengers and mail.
#include "data/generated/economy_tables.h"
#include "economy/city.h"
#include "economy/factory.h"
#include "economy/factory_events.h"
#include "economy/factory_types.h"
#include "vehicles/harvester.h"
#include "world/game_clock.h"
#include "world/object_manager.h"
#include "world/world_cell.h"
#include "world/world_map.h"
#include "world/world_warnings.h"
#include "world/yearly_modifiers.h"

#include <algorithm>

namespace {

// Turns game time into goods for a factory. Once a month the store opens a new period and the
// routine for the factory's kind moves goods between reserve, resource stock and product stock,
// with GetMaxProduction as the cap and GetBaseProduction as the base amount. The frequent update
// turns the smoke frames and ages the crop fields; it only marks a harvest as due, and the next
// monthly run books it. Town centres and attractions refill their stock, choose destinations among
// the linked factories and share the stock out between them.
constexpr float kMonthMs = 900000.0f / 12.0f;

const GlobalConstantsRow* Constants() {
    return GlobalConstantsTable::Find(0);
}

// The wood of the decorations whose origin lies in the square around a
// factory, and the first such tree with its amount.
struct TreeSearch {
    int64_t total = 0;
    int32_t x = -1, y = -1;
    int32_t amount = 0;
};

int32_t WoodOfKind(uint32_t kind) {
    const GlobalConstantsRow* constants = Constants();
    if (!constants)
        return 0;
    const ValueTable& table = constants->WoodAmountTable;
    for (uint32_t r = 0; r < table.RowCount(); ++r)
        if (table.IntCell(0, r) == int32_t(kind))
            return table.IntCell(1, r);
    return 0;
}

// Walks a half-open square: with x = 10, w = 3 and a radius of 5 the columns run from 5 to 17. The
// sums are done in 64 bits so that extreme positions cannot overflow before they are cut to the
// map. The first tree is the first in walking order, not the nearest.
TreeSearch SearchTrees(MapGrid& map, int32_t x, int32_t y, int32_t w, int32_t h) {
    TreeSearch found;
    const GlobalConstantsRow* constants = Constants();
    // Only the part of the square on the map is walked: the radius comes
    // from the tables and the size from a saved game, either may be anything.
    const int64_t mapWidth = map.GetWidth(), mapHeight = map.GetHeight();
    const int64_t r = constants ? std::clamp<int64_t>(constants->WoodCuttingRadius, 0, kMaxMapSize) : 0;
    const int64_t x0 = std::max<int64_t>(int64_t(x) - r, 0);
    const int64_t y0 = std::max<int64_t>(int64_t(y) - r, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(x) + r + std::max(w, 0), mapWidth);
    const int64_t y1 = std::min<int64_t>(int64_t(y) + r + std::max(h, 0), mapHeight);
    for (int64_t tx = x0; tx < x1; ++tx) {
        for (int64_t ty = y0; ty < y1; ++ty) {
            const WorldCell& cell = *map.CellAt(uint32_t(tx), uint32_t(ty));
            if (cell.Kind() != kCellDecoration)
                continue;
            // A decoration may cover several cells; those without the origin bit but with bits set
            // from kColumnShift upwards are skipped, so its wood is counted once.
            if (!(cell.word1 & decoration_bits::kOriginBit) &&
                (cell.word1 >> decoration_bits::kColumnShift) != 0)
                continue;
            const int32_t amount = WoodOfKind((cell.word1 >> 17) & 0x7F);
            // Only a tree with wood in it is felled.
            if (amount > 0 && found.x < 0) {
                found.x = int32_t(tx);
                found.y = int32_t(ty);
                found.amount = amount;
            }
            found.total += amount;
        }
    }
    return found;
}

} // namespace

int64_t FactoryWoodInReach(const Factory& factory) {
    return FactoryWoodInReach(CurrentWorld(), factory);
}

int64_t FactoryWoodInReach(World& world, const Factory& factory) {
    return SearchTrees(world.Map(), factory.GetX(), factory.GetY(), factory.GetWidth(), factory.GetHeight())
        .total;
}

float Factory::GetMaxProduction(int32_t product) const {
    auto it = outputs_.find(product);
    const int32_t kind = GetFactoryTyp();
    if (it == outputs_.end() || kind == kTownCentreFactoryKind)
        return 0.0f;
    // A negative difficulty counts as 0 before it is made unsigned. A maximum of 200 with
    // modifiers of 0.5 and 1.2 gives 120; kind 6 leaves the second one out and gets 100.
    float v = GetDifficultyProductionModifier(typeIndex_,
                                              uint32_t(std::max(0, GetFactoryDifficulty(GetWorld()))), 0) *
              it->second.maxAmount;
    if (kind != 6)
        v *= GetProductionOutputModifier(GetWorld());
    return v < 0.0f ? 0.0f : v;
}

float Factory::GetBaseProduction(int32_t product) const {
    auto it = outputs_.find(product);
    if (it == outputs_.end())
        return 0.0f;
    const float m = GetDifficultyProductionModifier(
        typeIndex_, uint32_t(std::max(0, GetFactoryDifficulty(GetWorld()))), 0);
    const int32_t kind = GetFactoryTyp();
    // A town centre's amount grows with its inhabitants: a maxAmount of 5, 2000 inhabitants and a
    // modifier of 1 give 5 * 2000 / 100 = 100.
    if (kind == kTownCentreFactoryKind)
        return m * it->second.maxAmount * float(GetTownInhabitants()) / 100.0f;
    float v = m * it->second.baseAmount;
    if (kind != 6)
        v *= GetProductionOutputModifier(GetWorld());
    return v < 0.0f ? 0.0f : v;
}

void Factory::OnNewPeriod() {
    if (GetFactoryTyp() == kTownCentreFactoryKind)
        TownCentreStep();
}

void Factory::OnNewMonth() {
    MonthlyUpdate();
}

void Factory::Update(uint32_t gameTimeMs) {
    ProductionTick(gameTimeMs);
}

// The store's period is opened first, so the month's goods are booked in the new one. A town
// centre's store is emptied instead; its waiting counts stay until TownCentreStep shares out a new
// stock.
void Factory::MonthlyUpdate() {
    store_.StartNewPeriod();
    if (GetFactoryTyp() != kTownCentreFactoryKind)
        Produce();
    else
        store_.ClearQuantities();
}

void Factory::Produce() {
    switch (GetFactoryTyp()) {
    case 0:
        ProduceDeposit();
        break;
    case 1:
        ProduceProcessing();
        break;
    case 2:
        ProduceConsumer();
        break;
    case 3:
        ProduceCrop();
        break;
    case 4:
        ProduceAnimalFarm();
        break;
    case kTownCentreFactoryKind:
        TownCentreStep();
        break;
    case 6:
        AttractionStep();
        break;
    case 7:
        ProduceWoodCutter();
        break;
    default:
        break;
    }
}

void Factory::AddToStock(int32_t product, int32_t amount) {
    // A store already above its cap gets a negative amount: a plain
    // subtraction, so that the month's in-counter does not wrap.
    if (amount >= 0)
        store_.AddQuantity(product, amount);
    else
        store_.SubtractQuantity(product, -amount);
}

// The common frame of processing plants and animal farms: split decides from the resource stock,
// the cap and the base amount how much is made and how much resource is used. A product without a
// resource (-1) just gets its base amount.
void Factory::ProduceOutputs(bool withoutBase, ResourceSplit split) {
    for (const auto& [p, record] : outputs_) {
        const float c = GetMaxProduction(p);
        const float a = withoutBase ? 0.0f : GetBaseProduction(p);
        const int32_t r = GetProductResourceNeeded(p);
        int32_t amount = 0, used = 0;
        if (r == -1)
            amount = TruncToInt(a);
        else
            split(store_.GetQuantity(r), c, a, amount, used);
        const int32_t stock = store_.GetQuantity(p);
        // Keeps the stock at the cap: with c = 100 and a stock of 80, an amount of 50 shrinks to
        // 20. A stock of 120 gives -20, which AddToStock takes as a subtraction.
        if (float(stock) + float(amount) > c)
            amount = TruncToInt(c - float(stock));
        AddToStock(p, amount);
        if (r != -1)
            store_.SubtractQuantity(r, used);
    }
}

void Factory::ProduceProcessing() {
    // Up to the cap from the resource's stock s; the base amount at least
    // unless the game is hard.
    ProduceOutputs(GetFactoryDifficulty(GetWorld()) == 2,
                   [](int32_t s, float c, float a, int32_t& amount, int32_t& used) {
                       // With c = 100 and a = 20, a resource stock of 150 makes 100 from 100, a
                       // stock of 60 makes 60 from 60, and a stock of 10 still makes 20 from 10.
                       // On the hard level a is 0, so an empty resource stock makes nothing.
                       if (float(s) > c) {
                           amount = used = TruncToInt(c);
                       } else if (float(s) <= a) {
                           amount = TruncToInt(a);
                           used = s;
                       } else {
                           amount = used = s;
                       }
                   });
}

void Factory::ProduceAnimalFarm() {
    // The stock s grows by the base amount, up to the cap.
    ProduceOutputs(false, [](int32_t s, float c, float a, int32_t& amount, int32_t& used) {
        // With c = 100 and a = 20, a resource stock of 50 gives 70 and is used up; of a stock of
        // 90 only 80 are used, and 100 are made.
        if (float(s) > c - a) {
            used = TruncToInt(c - a);
            amount = TruncToInt(c);
        } else {
            amount = TruncToInt(float(s) + a);
            used = s;
        }
    });
}

// Here the cap limits consumption: with a limit of 40, the first output's stock drops from 100 to
// 60, or from 25 to 0.
void Factory::ProduceConsumer() {
    if (outputs_.empty())
        return;
    const int32_t p = outputs_.begin()->first;
    const float c = GetMaxProduction(p);
    const int32_t stock = store_.GetQuantity(p);
    const int32_t used = float(stock) <= c ? stock : TruncToInt(c);
    store_.SubtractQuantity(p, used);
}

Factory::StockRoom Factory::RoomFor(int32_t product) const {
    StockRoom room;
    room.cap = GetMaxProduction(product);
    room.stock = store_.GetQuantity(product);
    room.room = TruncToInt(room.cap - float(room.stock));
    return room;
}

// Moves the smaller of room and reserve: a reserve of 80 with room for 50 moves 50 and keeps 30.
// The reserve is the caller's record, changed in place. The callers skip a room of 0 or less, as a
// negative one would raise the reserve.
void Factory::StockFromReserve(int32_t product, const StockRoom& room, float& reserve) {
    const int32_t n = reserve > float(room.room) ? room.room : TruncToInt(reserve);
    reserve -= float(n);
    if (float(room.stock) < room.cap)
        store_.AddQuantity(product, n);
}

void Factory::ProduceDeposit() {
    for (auto& [p, record] : outputs_) {
        const StockRoom room = RoomFor(p);
        if (room.room <= 0 || record.reserve <= 0.0f)
            continue;
        StockFromReserve(p, room, record.reserve);
        if (record.reserve == 0.0f)
            PostFactoryNews(kNewsReserveUsedUp, x_, y_, int32_t(id_));
    }
}

void Factory::ProduceWoodCutter() {
    for (auto& [p, record] : outputs_) {
        const StockRoom room = RoomFor(p);
        // The reserve also carries the cutter's state: above 0 it is wood left from the last
        // felled tree, 0 asks for the next tree, and -1 means that no tree was found and stops the
        // cutter. A tree of 40 with room for 25 leaves 15 for the next month, when no tree is
        // felled.
        if (room.room <= 0 || record.reserve <= -1.0f)
            continue;
        if (record.reserve == 0.0f) {
            const TreeSearch trees = SearchTrees(GetWorld().Map(), x_, y_, width_, height_);
            if (trees.total > 0 && trees.x >= 0) {
                record.reserve += float(trees.amount);
                GetWorld().Map().RemoveDecorationAt(uint32_t(trees.x), uint32_t(trees.y));
            } else {
                record.reserve = -1.0f;
                PostFactoryNews(kNewsReserveUsedUp, x_, y_, int32_t(id_));
                continue;
            }
        }
        StockFromReserve(p, room, record.reserve);
    }
}

void Factory::ProduceCrop() {
    const GameClock* clock = GetGameClock(GetWorld());
    // growthState_ is 0 for idle fields, 1 to 3 while they grow and 4 once ripe. This monthly
    // check moves 0 to 1 in the first product's start month; ProductionTick does the steps from 1
    // to 4.
    if (growthState_ == 0 && !outputs_.empty() && clock) {
        const int32_t first = outputs_.begin()->first;
        if (int32_t(clock->GetMonth()) == GetProductGrowthStartMonth(first)) {
            if (GetProductGrowthMonthLength(first) <= 0) {
                WorldWarning("factory %08x: product %d has no growth length; the fields do not grow", id_,
                             first);
            } else {
                stageStart_ = stageCheckTime_ = CurrentGameTimeMs(GetWorld());
                growthState_ = 1;
                std::fill(fieldStages_.begin(), fieldStages_.end(), 1u);
            }
        }
    }
    // The harvest is booked by the animal farm's rule, resource stock plus base amount up to the
    // cap. It comes after the start check, so fields harvested in their start month rest until
    // that month comes round again.
    if (growthState_ == 4) {
        growthState_ = 0;
        ProduceAnimalFarm();
    }
}

void Factory::ProductionTick(uint32_t now) {
    const FactoryRow* row = FactoryTable::Find(typeIndex_);
    for (auto& [key, entries] : smoke_) {
        for (SmokeEntry& entry : entries) {
            const float cell = row ? row->SmokePosition.CellOr(4, entry.row, -1.0f) : -1.0f;
            if (cell < 0.0f)
                continue;
            if (now - entry.lastChange > uint32_t(cell)) {
                entry.frame = (entry.frame + 1) % 8;
                entry.lastChange = now;
            }
        }
    }
    if (GetFactoryTyp() != 3 || growthState_ == 0 || outputs_.empty())
        return;
    const int32_t months = GetProductGrowthMonthLength(outputs_.begin()->first);
    stageCheckTime_ = now;
    if (months <= 0) {
        growthState_ = 0;
        return;
    }
    // Growth has three equal stages and a month lasts 75000 ms, so six months give 6 / 3 * 75000 =
    // 150000 ms a stage.
    const float length = float(months) / 3.0f * kMonthMs;
    if (float(now) - float(stageStart_) > length) {
        // The start moves on by the stage length rather than to now, so a late tick does not delay
        // the following stages. One call goes at most one stage further.
        stageStart_ += uint32_t(length);
        if (growthState_ < 3) {
            ++growthState_;
            std::fill(fieldStages_.begin(), fieldStages_.end(), uint32_t(growthState_));
        } else {
            growthState_ = 4;
            if (!fieldStages_.empty())
                fieldStages_[0] = 0;
            stageStart_ = stageCheckTime_ = now;
            SendHarvester();
        }
    }
}

void Factory::SendHarvester() {
    // A footprint too small for the sweep gets no machine.
    if (width_ < kHarvesterMinimumWidth || height_ < kHarvesterMinimumHeight)
        return;
    MapObject* object = CreateMapObject(kCategoryMoving, kHarvesterSubtype);
    if (auto* harvester = dynamic_cast<Harvester*>(object))
        harvester->Init(id_, x_, y_);
    else if (object)
        DeleteMapObject(GetWorld(), object->GetId());
}

// Passengers and mail.

void Factory::RefillStock(bool townCentre) {
    for (const auto& [p, record] : outputs_) {
        const int32_t s = store_.GetQuantity(p);
        const float base = GetBaseProduction(p);
        // A town centre is capped at its base amount because GetMaxProduction gives 0 for it. With
        // a base of 100 and a stock of 30 it gets 70.
        const float cap = townCentre ? base : GetMaxProduction(p);
        int32_t a = TruncToInt(base);
        if (float(s) + float(a) > cap)
            a = TruncToInt(cap - float(s));
        AddToStock(p, a);
    }
}

namespace {

int32_t Weight(const Factory& factory, bool mail) {
    return TruncToInt(factory.GetBaseProduction(mail ? kMailProduct : kPassengerProduct));
}

} // namespace

// Picks up to ten destinations: the five nearest whose weight exceeds the minimum, then the five
// heaviest not yet chosen. An id already in the map is refused by emplace and not counted, so the
// second round is not spent on the first round's choices. The map can be cleared at the start
// because ShareOut deals the whole stock out again.
void Factory::ChooseDestinations(std::vector<Factory*> candidates, bool mail) {
    std::map<ObjectHandle, uint32_t>& waiting = mail ? mailWaiting_ : passengersWaiting_;
    waiting.clear();
    const GlobalConstantsRow* constants = Constants();
    const int32_t minimum =
        constants ? (mail ? constants->MinimumMailForConnection : constants->MinimumPassengersForConnection)
                  : 0;
    std::vector<std::pair<Factory*, int32_t>> weighted;
    for (Factory* f : candidates)
        if (f != this)
            weighted.emplace_back(f, Weight(*f, mail));
    auto take = [&](size_t limit) {
        size_t added = 0;
        for (const auto& [f, weight] : weighted) {
            if (added >= limit)
                break;
            if (weight > minimum && waiting.emplace(f->GetId(), 0u).second)
                ++added;
        }
    };
    std::stable_sort(weighted.begin(), weighted.end(), [this](const auto& a, const auto& b) {
        return DistanceTo(a.first) < DistanceTo(b.first);
    });
    take(5);
    // The stable sort keeps the distance order among equal weights, so the nearer one wins.
    std::stable_sort(weighted.begin(), weighted.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    take(5);
    ShareOut(mail);
}

void Factory::ShareOut(bool mail) {
    std::map<ObjectHandle, uint32_t>& waiting = mail ? mailWaiting_ : passengersWaiting_;
    const int32_t product = mail ? kMailProduct : kPassengerProduct;
    float sum = 0.0f;
    for (const auto& [id, count] : waiting)
        if (const Factory* f = GetFactory(GetWorld(), id))
            sum += float(Weight(*f, mail));
    const int32_t stock = std::max(0, store_.GetQuantity(product));
    const float p = float(stock);
    int64_t total = 0;
    for (auto& [id, count] : waiting) {
        const Factory* f = GetFactory(GetWorld(), id);
        // Weights of 200, 100 and 100 share a stock of 50 as 25, 12 and 12. An id whose factory is
        // gone gets 0.
        const int32_t n = f && sum > 0.0f ? TruncToInt(float(Weight(*f, mail)) / sum * p) : 0;
        count = uint32_t(std::max(0, n));
        total += count;
    }
    // What rounding left over is taken out, so that the stock matches the waiting counts: 49
    // shared out of 50 removes 1. Without a destination the total is 0 and the stock is emptied.
    if (float(total) < p)
        store_.SubtractQuantity(product, int32_t(std::min<int64_t>(stock, int64_t(stock) - total)));
}

// Passengers travel to other town centres and open attractions, mail to town centres only. The
// refill comes first because ShareOut divides what is in the store.
void Factory::TownCentreStep() {
    RefillStock(true);
    std::vector<Factory*> passengers, mail;
    for (ObjectHandle id : linkedFactories_) {
        Factory* f = GetFactory(GetWorld(), id);
        if (!f)
            continue;
        const bool centre = f->GetFactoryTyp() == kTownCentreFactoryKind;
        if (centre || f->IsAttractionOpen())
            passengers.push_back(f);
        if (centre)
            mail.push_back(f);
    }
    ChooseDestinations(passengers, false);
    ChooseDestinations(mail, true);
}

// Only a link value of 0 lets the stock refill; otherwise just what is already there is shared out
// among the linked town centres.
void Factory::AttractionStep() {
    if (linkValue_ == 0)
        RefillStock(false);
    std::vector<Factory*> centres;
    for (ObjectHandle id : linkedFactories_)
        if (Factory* f = GetFactory(GetWorld(), id); f && f->GetFactoryTyp() == kTownCentreFactoryKind)
            centres.push_back(f);
    ChooseDestinations(centres, false);
}
