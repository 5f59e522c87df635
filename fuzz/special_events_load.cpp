// Loads arbitrary bytes as a saved game's special-events section ("SPE").
// Whatever the bytes, every running event and planned row names an event of
// its kind, plans stay within their limit, and ten years of monthly steps
// run without fault.
#include "check.h"
#include "data/generated/tables.h"
#include "files/chunk_stream.h"
#include "files/memory_stream.h"
#include "section_stream.h"
#include "world/game_clock.h"
#include "world/special_events.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace {

void EnsureEvents() {
    // The table outlives a single input, so its rows are filled on the first call and later calls
    // return here.
    if (SpecialEventsTable::RowCount() > 0)
        return;
    // Rows 1 and 4 both get type 1, so each of the types 0 to 2 has two events, with different
    // year spans: 1860 to 1920 and 1890 to 1980.
    for (int32_t row = 0; row < 6; ++row) {
        SpecialEventsRow* event = SpecialEventsTable::GetOrCreateRow(row);
        event->EventTyp = row % 3;
        event->StartYear = 1850 + row * 10;
        event->EndYear = 1900 + row * 20;
        event->Probability = 30 + row * 10;
        event->NrOfYearsRunning = row % 4;
        event->CounterPer100Years = row % 2;
        event->ProductFreightPriceChange.Resize(2, 1);
        event->ProductFreightPriceChange.SetCell(0, 0, -1.0f);
        event->ProductFreightPriceChange.SetCell(1, 0, 1.5f);
    }
    ProductTable::GetOrCreateRow(0);
    ProductTable::GetOrCreateRow(3);
}

void CheckState() {
    for (uint32_t kind = 0; kind < SpecialEvents::kKindCount; ++kind) {
        const int16_t running = SpecialEvents::RunningEvent(kind);
        // -1 means that no event of this kind is running; any other value must find a row.
        if (running != -1) {
            const SpecialEventsRow* event = SpecialEventsTable::Find(running);
            Check(event && event->EventTyp == int32_t(kind));
        }
        Check(SpecialEvents::Plan(kind).size() <= SpecialEvents::kMaxPlannedEvents);
        for (uint32_t row : SpecialEvents::Plan(kind)) {
            const SpecialEventsRow* event = SpecialEventsTable::Find(int32_t(row));
            Check(event && event->EventTyp == int32_t(kind));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnsureEvents();
    if (!GetGameClock())
        CreateGameClock(1);
    GameClock& clock = *GetGameClock();
    clock.SetYear(1850 + uint32_t(size % 120));
    // Clears what an earlier input left, since the return below skips the final EndAll.
    SpecialEvents::EndAll();
    // A readable stream without such a chunk among its first 16 still goes on, with the state
    // EndAll left.
    if (!fuzz_section::LoadFirst(std::span(data, size), ChunkTag("SPE"), 16, [] { SpecialEvents::Load(); }))
        return 0;
    CheckState();
    for (uint32_t month = 0; month < 120; ++month) {
        // Moves to the last tick of the current 750: at 1000 ticks it adds 499, giving 1499, so
        // Update runs there before Tick steps on.
        clock.AddTicks(uint32_t(749 - clock.GetTicks() % 750));
        SpecialEvents::Update();
        clock.Tick();
        CheckState();
    }
    SpecialEvents::EndAll();
    return 0;
}
