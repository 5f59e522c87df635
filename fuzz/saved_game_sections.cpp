// Loads a saved game in which one section holds arbitrary bytes: the first
// byte picks the section (of the sixteen, in file order), the rest is its
// content, set into a small game's own save with the sizes and the checksum
// made to fit. Every input thus reaches one section's reader through the
// game's whole load, the sections that only a whole load reads ("time",
// "GC" with "rand" and "cont", "WIN") included. One game serves every
// input: a load either succeeds, and the game's own save is loaded back,
// or leaves the running game exactly as it was.
#include "check.h"
#include "files/crc32.h"
#include "gameloop/game_log.h"
#include "platform/clock.h"
#include "platform/endian.h"
#include "running_game.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

// Where each section's chunk begins in the running game's save: after the
// header's chunk, the sixteen sections.
const std::vector<size_t>& SectionStarts(const std::vector<uint8_t>& image) {
    static const std::vector<size_t> starts = [&image] {
        std::vector<size_t> at;
        for (size_t pos = plat::LoadLE32(image.data() + 4); pos + 8 <= image.size();
             pos += plat::LoadLE32(image.data() + pos + 4))
            at.push_back(pos);
        Check(at.size() == kSaveSectionCount);
        return at;
    }();
    return starts;
}

// The image with the content of section `index` replaced and the section's
// size and the checksum of the sections made to fit.
std::vector<uint8_t> WithSection(const std::vector<uint8_t>& image, size_t index,
                                 std::span<const uint8_t> content) {
    const size_t start = SectionStarts(image)[index];
    const size_t end = start + plat::LoadLE32(image.data() + start + 4);
    std::vector<uint8_t> bytes(image.begin(), image.begin() + std::ptrdiff_t(start + 8));
    bytes.insert(bytes.end(), content.begin(), content.end());
    bytes.insert(bytes.end(), image.begin() + std::ptrdiff_t(end), image.end());
    plat::StoreLE32(bytes.data() + start + 4, uint32_t(8 + content.size()));
    const uint32_t head = plat::LoadLE32(bytes.data() + 4);
    plat::StoreLE32(bytes.data() + head - 4, Crc32(std::span<const uint8_t>(bytes).subspan(head)));
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The clock stands still, as in a headless game, so that the saves
    // before and after a load agree.
    static bool setUp = (SetGameLogSink([](const std::string&) {}), plat::Clock::UseFake(0), true);
    (void)setUp;
    // A section's content fits its u32 size with room to spare.
    if (size == 0 || size > (1u << 24))
        return 0;
    fuzz_game::RunningGame& running = fuzz_game::Running();
    const std::vector<uint8_t> bytes =
        WithSection(running.image, data[0] % kSaveSectionCount, std::span(data + 1, size - 1));
    running.AfterLoad(LoadGameFromMemory(running.game, bytes).Ok());
    return 0;
}
