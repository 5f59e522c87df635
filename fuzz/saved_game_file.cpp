// Loads arbitrary bytes, written to a file, as a plain saved game into a
// running game: the path a player's load takes, which checks the file and
// then reads it a piece at a time. The checksum is made to fit too, so
// that the sections' loaders see damaged content. A load either succeeds
// or leaves the running game exactly as it was; one game serves every
// input.
#include "gameloop/saved_game.h"
#include "running_game.h"
#include "scratch_file.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

void LoadFrom(FuzzScratch& scratch, const std::vector<uint8_t>& bytes) {
    const std::string path = scratch.Write("game.mds", bytes.data(), bytes.size());
    fuzz_game::RunningGame& running = fuzz_game::Running();
    running.AfterLoad(LoadGame(running.game, path).Ok());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzScratch scratch;
    fuzz_game::LoadAsIsAndFitted(data, size,
                                 [](const std::vector<uint8_t>& bytes) { LoadFrom(scratch, bytes); });
    return 0;
}
