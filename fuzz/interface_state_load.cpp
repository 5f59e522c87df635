// Loads arbitrary bytes as a saved game's interface state ("gsta"). Whatever
// the bytes, every block keeps its size, the neutral player's owner flag is
// set, the zoom used is a valid level, the difficulty switch is on or off,
// and the state stores again.
#include "check.h"
#include "files/chunk_stream.h"
#include "files/memory_stream.h"
#include "section_stream.h"
#include "view/interface_state.h"
#include "world/game_settings.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InterfaceState state;
    bool loaded = false;
    if (!fuzz_section::LoadFirst(
            std::span(data, size), ChunkTag("gsta"), 16, [&state] { state.Serialize(GetUiState()); },
            &loaded))
        return 0;
    if (loaded)
        Check(state.OwnerFlag(4) == 1);
    Check(state.ViewZoomLevel() >= 0 && state.ViewZoomLevel() <= 14);
    Check(GetUiState().DifficultySwitch <= 1);
    Check(GetUiState().TrainConflicts <= 1);
    const std::vector<uint8_t> bytes =
        fuzz_section::WriteStream([&state] { Check(state.Serialize(GetUiState())); });
    // Header, section-free chunks: five blocks of their sizes, the game
    // switches and the end.
    Check(bytes.size() >= 8 + 116 + 76 + 36 + 44 + 24 + 16 + 8);
    return 0;
}
