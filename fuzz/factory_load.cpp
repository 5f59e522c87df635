// Loads arbitrary bytes as a factory's saved chunks ("fac1" to "fac9" after
// its building chunks) or as the factory events' section ("FSE"): the
// first byte chooses the factory's type, or the events. Whatever the bytes,
// the factory's product ids stay in range, its months, weeks, deliveries,
// texts and events run without fault, and it stores again.
#include "check.h"
#include "data/generated/tables.h"
#include "economy/factory.h"
#include "economy/factory_events.h"
#include "economy/factory_types.h"
#include "files/chunk_stream.h"
#include "files/memory_stream.h"
#include "fresh_world.h"
#include "section_stream.h"
#include "tests/data/value_tables.h"
#include "world/game_clock.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/world.h"
#include "world/world_map.h"
#include "world/world_sections.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

// One type of each kind; the first byte picks one (or the events).
constexpr int32_t kFactoryTypes[] = {0, 1, 2, 3, 4, 6, 7, 999};

// Runs for each input before anything is loaded, in two parts: the world, players and factory
// class are set up each time, the data tables just when they are empty.
void SetUpWorld() {
    FreshWorld(32);
    CreatePlayers();
    // The entry point casts what CreateMapObject returns to Factory and checks the result, which
    // relies on this category and subtype being registered to build one.
    RegisterMapObjectClass(kCategoryBuilding, kFactorySubtype,
                           [](int32_t) { return std::make_unique<Factory>(); });
    // Rows left by an earlier input are kept and shared, so anything that has to be new for every
    // input belongs above this test.
    if (FactoryTable::RowCount() > 0)
        return;
    for (int32_t p : {1, 2, 3, 998, 999}) {
        ProductRow* row = ProductTable::GetOrCreateRow(p);
        row->MinimumInhabitants = 0;
        row->GrowthMonthLength = 3;
    }
    ProductTable::GetOrCreateRow(2)->ResourceNeeded = 1;
    for (int32_t kind = 0; kind < 8; ++kind) {
        // Kind 5 is stored under row 999, so the rows are 0 to 4, 6, 7 and 999, exactly the
        // entries of kFactoryTypes. Adding a type there needs a row here.
        const int32_t type = kind == 5 ? 999 : kind;
        FactoryRow* row = FactoryTable::GetOrCreateRow(type);
        row->FactoryTyp = kind == 5 ? 5 : kind;
        row->AcceptProduct = MakeTable({{1}, {998}});
        row->ProduceProduct =
            kind == 5 ? MakeTable({{998, 0, 10}, {999, 0, 4}}) : MakeTable({{2, 3, 10, 40}});
        row->DifficultyProductionModifier = MakeTable({{1}, {1}, {0.5f}});
        row->BuildingResources = MakeTable({{1, 3}});
        row->SmokePosition = MakeTable({{0, 1, 2, 3, 50}});
        row->SizeMultiplier = MakeTable({{1.5f}, {2}});
    }
    FactoryLayoutRow* layout = FactoryLayoutTable::GetOrCreateRow(0);
    layout->LayoutLeft = MakeTable({{1, 2, -1}});
    layout->LayoutRight = MakeTable({{1, -1}});
    layout->MapSize = MakeTable({{2, 2}, {2, 2}});
    FactoryEventsRow* demand = FactoryEventsTable::GetOrCreateRow(0);
    demand->MaxEventsRatio = 50;
    demand->Probability = 100;
    demand->Modifier = MakeTable({{0.5f, 2}});
    demand->RunTime = MakeTable({{1, 3}});
}

// Drives a factory through its public calls after a load. Apart from the range checks at the top,
// results are ignored: what counts is that each call copes with whatever state the bytes left.
void Exercise(Factory& f) {
    for (int32_t p : f.GetAcceptedProducts())
        Check(p >= 0 && uint32_t(p) < kProductSetSize);
    for (const auto& entry : f.GetOutputs())
        Check(entry.first >= 0 && uint32_t(entry.first) < kProductSetSize);
    Check(f.GetGrowthState() <= 4);
    std::string text;
    f.GetInfoText(text);
    f.GetDebugText(text);
    f.UpdateStationLinkSets();
    for (int32_t level = 0; level < 4; ++level) {
        SetFactoryDifficulty(level);
        // -1 and 5000 have no product row, while the other four do, so both known and unknown ids
        // are asked at each difficulty.
        for (int32_t p : {-1, 1, 2, 998, 999, 5000}) {
            f.AcceptsProduct(p);
            f.GetDemandFactor(p);
        }
    }
    // The loop leaves the difficulty at 3; this puts one fixed level back for the calls that
    // follow.
    SetFactoryDifficulty(1);
    for (int32_t i = 0; i < 4; ++i)
        f.ReceiveUnit(1);
    // The result is held in a local of its own because TakePassengers is called on the factory
    // during the loop. Asking for count + 1 requests more than is waiting, for example 6 where 5
    // wait.
    const auto waiting = f.GetPassengersWaiting();
    for (const auto& [id, count] : waiting)
        f.TakePassengers(id, count + 1);
    const auto mail = f.GetMailWaiting();
    for (const auto& [id, count] : mail)
        f.TakeMail(id, count + 1);
    f.OnNewPeriod();
    f.MonthlyUpdate();
    for (uint32_t t = 0; t < 5; ++t)
        f.ProductionTick(t * 100000u);
    f.TakeUnit(2);
    std::vector<int32_t> directions;
    f.CanExpand(directions);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    SetUpWorld();
    ResetFactoryEvents();
    // Eight types plus the events make nine choices: a first byte of 5 gives entry 5, type 6,
    // while 17 % 9 = 8 is past the last entry and selects the events.
    const size_t choice = data[0] % (std::size(kFactoryTypes) + 1);
    if (choice == std::size(kFactoryTypes)) {
        // Two factories for the events to name.
        for (int i = 0; i < 2; ++i) {
            auto* f = dynamic_cast<Factory*>(CreateMapObject(kCategoryBuilding, kFactorySubtype));
            Check(f != nullptr);
            f->SetTypeIndex(1);
            // The first coordinate is 2, then 6, so the two factories stand apart on the 32 by 32
            // map.
            f->Place(2 + 4 * i, 2, kFactorySubtype, 2, 2, 1);
            f->Init();
        }
        fuzz_section::LoadFirst(std::span(data + 1, size - 1), ChunkTag("FSE"), 16,
                                [] { SerializeFactoryEvents(); });
        // Checked before the clock moves, so it judges the records as the load left them. Months
        // count from 0, making 11 the highest.
        for (const FactoryEventRecord& e : GetFactoryEventState().events)
            Check(e.endMonth <= 11);
        for (int month = 0; month < 30; ++month) {
            GetGameClock()->AddTicks(750);
            UpdateFactoryEvents();
        }
        fuzz_section::WriteStream([] { SerializeFactoryEvents(); });
    } else {
        auto* factory = dynamic_cast<Factory*>(CreateMapObject(kCategoryBuilding, kFactorySubtype));
        Check(factory != nullptr);
        // The type is set before reading, and unlike the event factories this one is neither
        // placed nor initialised, so the rest of its state comes from the stream.
        factory->SetTypeIndex(kFactoryTypes[choice]);
        fuzz_section::ReadStream(std::span(data + 1, size - 1), [factory] { factory->Serialize(); });
        Check(factory->GetCategory() == kCategoryBuilding && factory->GetSubtype() == kFactorySubtype);
        Exercise(*factory);
        // Storing comes after Exercise, so it covers the state those calls changed as well as what
        // was loaded.
        fuzz_section::WriteStream([factory] { factory->Serialize(); });
    }
    ResetFactoryEvents();
    ResetWorldState(CurrentWorld());
    return 0;
}
