// Loads arbitrary bytes as a saved game's players section ("plr"). Whatever
// the bytes, every slot holds at most one player of a known kind, the
// current player is one of them, money can still be paid and the section
// stores again.
#include "check.h"
#include "section_stream.h"
#include "world/game_clock.h"
#include "world/player.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

void ExercisePlayers() {
    Player* current = GetCurrentPlayer();
    bool currentFound = current == nullptr;
    for (uint32_t slot = 0; slot < kPlayerSlotCount; ++slot) {
        Player* player = GetPlayer(slot);
        if (!player)
            continue;
        currentFound = currentFound || player == current;
        const uint32_t kind = player->GetPlayerKind();
        Check(kind >= kPlayerKindHuman && kind <= kPlayerKindComputer);
        player->Pay(-5, 2, 0);
        player->Pay(7, 8, 0);
        player->OnNewYear();
        if (PlayerStatistics* statistics = player->GetStatistics()) {
            statistics->Book(3, 1);
            statistics->GetYearValue(1900, 0);
            Check(statistics->Rows().size() >= PlayerStatistics::kRowCount);
        }
    }
    Check(currentFound);
    fuzz_section::SavePlayersSection();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!GetGameClock())
        CreateGameClock(1);
    GetGameClock()->SetYear(1850 + uint32_t(size % 300));
    if (!fuzz_section::LoadFirst(std::span(data, size), ChunkTag("plr"), 16, [] { LoadPlayers(); }))
        return 0;
    ExercisePlayers();
    DeleteAllPlayers();
    return 0;
}
