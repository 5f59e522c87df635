// Loads arbitrary bytes as a saved game's players section ("plr") into an
// assembled game, so that computer companies load with their chunks aip1
// to aip7. Whatever the bytes, each computer company holds a state that
// exists and a line of at most ten vehicles, takes its turns and state
// steps without fault, and the section stores again.
#include "ai/ai_player.h"
#include "check.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/new_game.h"
#include "platform/clock.h"
#include "running_game.h"
#include "section_stream.h"
#include "world/player.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

void ExerciseCompanies(Game& game) {
    for (uint32_t slot = 0; slot < kPlayerSlotCount; ++slot) {
        auto* ai = dynamic_cast<AIPlayer*>(GetPlayer(slot));
        if (!ai)
            continue;
        Check(ai->GetState() < kAIStateCount);
        AIPlayer::SetTurn(game.GetWorld(), slot);
        for (int step = 0; step < 40; ++step)
            ai->Step();
        ai->OnNewYear();
        Check(ai->GetState() < kAIStateCount);
    }
    AIPlayer::NextTurn(game.GetWorld());
    game.DrainCommands();
    fuzz_section::SavePlayersSection();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Kept to the process's end: its world outlives every static.
    static fuzz_game::NewGame& setup = *new fuzz_game::NewGame;
    WorldScope scope(setup.game.GetWorld());
    if (!fuzz_section::LoadFirst(std::span(data, size), ChunkTag("plr"), 16, [] { LoadPlayers(); }))
        return 0;
    ExerciseCompanies(setup.game);
    DeleteAllPlayers();
    return 0;
}
