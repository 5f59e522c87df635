// Loads arbitrary bytes as a whole saved game into a running game, once as
// they are and once with the checksum made to fit, so that the sections'
// loaders see damaged content. A load either succeeds (and the game's own
// save is loaded back for the next input) or leaves the running game
// exactly as it was.
#include "gameloop/saved_game.h"
#include "running_game.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

void LoadInto(std::span<const uint8_t> bytes) {
    fuzz_game::RunningGame& running = fuzz_game::Running();
    running.AfterLoad(LoadGameFromMemory(running.game, bytes).Ok());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_game::LoadAsIsAndFitted(data, size, [](const std::vector<uint8_t>& bytes) { LoadInto(bytes); });
    return 0;
}
