// Loads arbitrary bytes, written to a file, as a plain saved game into a
// running game: the path a player's load takes, which checks the file and
// then reads it a piece at a time. The checksum is made to fit too, so
// that the sections' loaders see damaged content. A load either succeeds
// or leaves the running game exactly as it was; one game serves every
// input.
#include "files/crc32.h"
#include "gameloop/game_log.h"
#include "gameloop/saved_game.h"
#include "platform/clock.h"
#include "platform/endian.h"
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
    static bool setUp = (SetGameLogSink([](const std::string&) {}), plat::Clock::UseFake(0), true);
    (void)setUp;
    static FuzzScratch scratch;
    std::vector<uint8_t> bytes(data, data + size);
    LoadFrom(scratch, bytes);
    if (bytes.size() >= 8) {
        uint32_t head = plat::LoadLE32(bytes.data() + 4);
        if (head >= 16 && head <= bytes.size()) {
            plat::StoreLE32(bytes.data() + head - 4, Crc32(std::span<const uint8_t>(bytes).subspan(head)));
            LoadFrom(scratch, bytes);
        }
    }
    return 0;
}
