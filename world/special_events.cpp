/*
 * Plans, starts and ends the events that change costs and prices, and answers the resulting
 * factors. Update ends a kind whose end year and month have come, then TryStartEvent takes the
 * front of that month's plan, drawing a new plan when it is empty. Starting an event multiplies
 * its table factors into three shared maps, which the lookup functions read. The maps are not
 * saved; loading rebuilds them from the running rows.
 */
#include "world/special_events.h"

#include "world/world.h"

#include "data/generated/tables.h"
#include "files/chunk_stream.h"
#include "files/chunk_transfer.h"
#include "world/game_clock.h"
#include "world/player.h"
#include "world/random_streams.h"
#include "world/world_warnings.h"

#include <optional>
#include <utility>

namespace {

constexpr uint32_t kTagRunning = ChunkTag("spe1");
constexpr uint32_t kTagPlans = ChunkTag("spe2");
constexpr uint32_t kSpecialEventsTags[] = {kTagRunning, kTagPlans};

uint32_t NextYear() {
    const GameClock* clock = GetGameClock();
    return clock ? clock->GetNextYear() : kFirstYear;
}

uint32_t NextMonth() {
    const GameClock* clock = GetGameClock();
    return clock ? clock->GetNextMonth() : 0;
}

// Factors of events sharing a key combine by product: 1.5 and 0.5 give 0.75.
void MultiplyInto(SpecialEvents::FactorMap& map, int32_t key, float factor) {
    auto [it, inserted] = map.emplace(key, factor);
    if (!inserted)
        it->second *= factor;
}

void ApplyTable(SpecialEvents::FactorMap& map, const ValueTable& table, bool allProductsKey) {
    for (uint32_t row = 0; row < table.RowCount(); ++row) {
        const int32_t key = table.IntCell(0, row);
        // A row without its factor changes nothing (it never turns a price
        // negative).
        const std::optional<float> cell = table.Cell(1, row);
        if (!cell)
            continue;
        const float factor = *cell;
        // Key -1 spreads the factor over every product that has a row, because Lookup knows no
        // wildcard. In the other two tables -1 stays an ordinary key.
        if (allProductsKey && key == -1) {
            const auto& products = ProductTable::Rows();
            for (size_t product = 0; product < products.size(); ++product) {
                if (products[product])
                    MultiplyInto(map, int32_t(product), factor);
            }
        } else {
            MultiplyInto(map, key, factor);
        }
    }
}

float Lookup(const SpecialEvents::FactorMap& map, int32_t key) {
    auto it = map.find(key);
    return it == map.end() ? 1.0f : it->second;
}

} // namespace

SpecialEvents::State& SpecialEvents::Current() {
    return CurrentWorld().specialEvents;
}

SpecialEvents::Hooks& SpecialEvents::CurrentHooks() {
    return CurrentWorld().specialEventHooks;
}

void SpecialEvents::SetHooks(Hooks hooks) {
    CurrentHooks() = std::move(hooks);
}

void SpecialEvents::Reset() {
    Current().running.fill(-1);
    Current().endYear.fill(0);
    for (auto& plan : Current().plans)
        plan.clear();
    Current().travellingFactors.clear();
    Current().freightFactors.clear();
    Current().routeFactors.clear();
    if (CurrentHooks().resetFactoryEvents)
        CurrentHooks().resetFactoryEvents();
}

void SpecialEvents::EndAll() {
    for (int16_t row : Current().running)
        EndEvent(row);
    Reset();
}

void SpecialEvents::ApplyAllRunning() {
    for (int16_t row : Current().running)
        ApplyEvent(row);
}

// Multiplies into whatever the maps hold, so each running event must be applied just once after a
// clear; twice would square its factors.
void SpecialEvents::ApplyEvent(int32_t row) {
    const SpecialEventsRow* event = SpecialEventsTable::Find(row);
    if (!event)
        return;
    ApplyTable(Current().travellingFactors, event->VehicleTravellingCostChange, false);
    ApplyTable(Current().routeFactors, event->RouteCostChange, false);
    ApplyTable(Current().freightFactors, event->ProductFreightPriceChange, true);
}

// The maps hold only products, not each event's share, so an ending event cannot be taken out
// alone: all three are emptied and Update re-applies the other kinds.
void SpecialEvents::EndEvent(int32_t row) {
    if (row == -1)
        return;
    Current().travellingFactors.clear();
    Current().freightFactors.clear();
    Current().routeFactors.clear();
}

// Walks through the years ahead: each year makes up to four draws for candidates, one of them is
// picked, and the year moves on by its running time. Only rows are stored, not the years they were
// drawn for, so the plan fixes an order and TryStartEvent decides the date. The draws come from
// the world's generator, so changing their number or order shifts the later draws of the
// simulation.
void SpecialEvents::BuildPlan(uint32_t kind) {
    std::vector<uint32_t>& plan = Current().plans[kind];
    const auto& rows = SpecialEventsTable::Rows();
    std::vector<int32_t> counts(rows.size(), 0);
    std::vector<uint32_t> candidates;
    // The planning year is kept as 16 bits, like the end years.
    int64_t year = uint16_t(NextYear());
    const int64_t limit = year + kPlanYears;
    while (year < limit && plan.size() < kMaxPlannedEvents) {
        for (uint32_t tries = 0; tries < 4 && candidates.empty(); ++tries) {
            // The draw is 1 to 100: Probability 0 never passes, 100 always does, and 30 passes for
            // 1 to 30.
            const int32_t draw = int32_t(GameRandom() % 100) + 1;
            for (size_t row = 0; row < rows.size(); ++row) {
                const SpecialEventsRow* event = rows[row].get();
                if (!event || event->EventTyp != int32_t(kind) || event->Probability < draw)
                    continue;
                // A CounterPer100Years of 0 sets no limit. The counts start afresh with each plan.
                if (event->CounterPer100Years != 0 && counts[row] >= event->CounterPer100Years)
                    continue;
                // Compared unsigned, an EndYear of -1 becomes 4294967295 and so never runs out.
                if (uint32_t(event->StartYear) > uint32_t(year) || uint32_t(event->EndYear) < uint32_t(year))
                    continue;
                candidates.push_back(uint32_t(row));
            }
        }
        if (candidates.empty()) {
            ++year;
            continue;
        }
        const uint32_t chosen = candidates[GameRandom() % candidates.size()];
        // Left in place, the old candidates would skip the next year's draws.
        candidates.clear();
        plan.push_back(chosen);
        ++counts[chosen];
        // An event of 0 years keeps the year still; the loop then ends through kMaxPlannedEvents.
        year += rows[chosen]->NrOfYearsRunning;
    }
}

void SpecialEvents::TryStartEvent(uint32_t kind) {
    if (Current().running[kind] != -1)
        return;
    std::vector<uint32_t>& plan = Current().plans[kind];
    const uint32_t year = NextYear();
    // Entries whose last year has passed could never start and would hold
    // up the kind for good: they are dropped.
    auto dropPassed = [&] {
        // Only passed entries at the front go. With end years 1950, 1960 and 1940 in year 1955,
        // just the first is dropped and 1940 waits until it reaches the front.
        size_t passed = 0;
        while (passed < plan.size()) {
            const SpecialEventsRow* event = SpecialEventsTable::Find(int32_t(plan[passed]));
            if (event && uint32_t(event->EndYear) >= year)
                break;
            ++passed;
        }
        plan.erase(plan.begin(), plan.begin() + std::ptrdiff_t(passed));
    };
    dropPassed();
    if (plan.empty()) {
        BuildPlan(kind);
        dropPassed();
        if (plan.empty())
            return;
    }
    const uint32_t row = plan.front();
    // dropPassed stops only at an entry that has a row, so event is not null here.
    const SpecialEventsRow* event = SpecialEventsTable::Find(int32_t(row));
    if (uint32_t(event->StartYear) > year)
        return;
    Current().running[kind] = int16_t(row);
    ApplyEvent(int32_t(row));
    // Started in 1950 for 3 years, it ends in 1953 in the same month, since Update checks year and
    // month together.
    Current().endYear[kind] = uint16_t(year + uint32_t(event->NrOfYearsRunning));
    plan.erase(plan.begin());
    const Player* current = GetCurrentPlayer();
    if (current && current->IsHumanPlayer() && CurrentHooks().announce)
        CurrentHooks().announce(row);
}

void SpecialEvents::UpdateDaily() {
    if (CurrentHooks().factoryEventsDaily)
        CurrentHooks().factoryEventsDaily();
}

void SpecialEvents::Update() {
    const uint32_t year = NextYear();
    const uint32_t month = NextMonth();
    for (uint32_t kind = 0; kind < kKindCount; ++kind) {
        if (year != Current().endYear[kind] || month != kind + 1)
            continue;
        // Ending comes before TryStartEvent below, so the freed kind can start its next event in
        // the same month.
        EndEvent(Current().running[kind]);
        Current().running[kind] = -1;
        for (uint32_t other = 0; other < kKindCount; ++other) {
            if (other != kind)
                ApplyEvent(Current().running[other]);
        }
    }
    if (month >= 1 && month <= kKindCount)
        TryStartEvent(month - 1);
}

void SpecialEvents::Serialize() {
    TransferTagList(kSpecialEventsTags, [](uint32_t tag) {
        if (tag == kTagRunning) {
            // All rows come first, then all end years; merging the loops would change the stored
            // layout.
            for (int16_t& row : Current().running)
                Transfer(row);
            for (uint16_t& year : Current().endYear)
                Transfer(year);
        } else if (tag == kTagPlans) {
            for (auto& plan : Current().plans)
                TransferVector(plan);
        }
    });
    if (StreamMode() == kStreamLoad)
        CheckLoadedState();
}

void SpecialEvents::CheckLoadedState() {
    // A row must fit the 16-bit running slot, exist and be of this kind. It comes in as 64 bits so
    // that a planned 4294967295 stays too large instead of turning into -1.
    auto validRow = [](int64_t row, uint32_t kind) {
        const SpecialEventsRow* event = SpecialEventsTable::Find(int32_t(row));
        return row >= 0 && row <= INT16_MAX && event && event->EventTyp == int32_t(kind);
    };
    for (uint32_t kind = 0; kind < kKindCount; ++kind) {
        if (Current().running[kind] != -1 && !validRow(Current().running[kind], kind)) {
            WorldWarning("special events: running row %d of kind %u dropped", Current().running[kind], kind);
            Current().running[kind] = -1;
            Current().endYear[kind] = 0;
        }
        std::vector<uint32_t>& plan = Current().plans[kind];
        const size_t before = plan.size();
        std::erase_if(plan, [&](uint32_t row) { return !validRow(row, kind); });
        if (plan.size() > kMaxPlannedEvents)
            plan.resize(kMaxPlannedEvents);
        // Of 45 rows with 2 invalid, 43 are left, the cap keeps 40 and the warning reports 5.
        if (plan.size() != before)
            WorldWarning("special events: %zu planned rows of kind %u dropped", before - plan.size(), kind);
    }
}

// The plans and running events are taken as saved: the next month's update
// starts and ends events, as it would have in the game that was saved, so a
// loaded game draws no random number here and goes on exactly.
void SpecialEvents::Load() {
    // Clearing comes first, because ApplyAllRunning multiplies into the maps and leftover factors
    // would carry into the loaded game.
    EndAll();
    Serialize();
    ApplyAllRunning();
}

float GetEventVehicleTravellingCostFactor(int32_t fuelType) {
    return Lookup(SpecialEvents::TravellingCostFactors(), fuelType);
}

float GetEventFreightPriceFactor(int32_t product) {
    return Lookup(SpecialEvents::FreightPriceFactors(), product);
}

float GetEventRouteCostFactor(int32_t routeType) {
    return GetEventRouteCostFactor(CurrentWorld(), routeType);
}

float GetEventRouteCostFactor(World& world, int32_t routeType) {
    return Lookup(world.specialEvents.routeFactors, routeType);
}

void ClearSpecialEventsTable() {
    SpecialEventsTable::Clear();
}

void ClearSpecialNewsTable() {
    SpecialNewsTable::Clear();
}
