// Executes arbitrary signal and special-track commands over a short track:
// each record of the input is a type byte (picking ids 32, 40 or 41), a
// player byte and the payload bytes, read as a received message would be,
// and after each the world runs a frame as the game's loop runs it (the
// workers take up the construction queue). Whatever they hold, no command
// crashes, every signal stands on a track tile that names it, the queue
// holds no more steps than the pieces' paths, and removing every piece
// gives the track back.
#include "check.h"
#include "command_world.h"
#include "data/database.h"
#include "data/generated/route_tables.h"
#include "game/game_builder.h"
#include "game_data.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "platform/clock.h"
#include "special_track_rows.h"
#include "transport/route_construction.h"
#include "transport/signal_commands.h"
#include "transport/signals.h"
#include "transport/special_track.h"
#include "world/cell_rows.h"
#include "world/object_manager.h"
#include "world/world.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

struct SignalSetting {
    Game game;
    SignalSetting() {
        fuzz_command::StartGameThrough(game, GameLayer::Transport, fuzz_command::Shipped::Database);
        fuzz_track::DefineSwitchAndCrossing();
        SpecialTracksTable::GetOrCreateRow(3)->ConstructionCostMultiplier = 2;
    }
};

constexpr uint16_t kSignalTypes[] = {32, 40, 41};
constexpr size_t kSignalPayloadBytes[] = {20, 20, 8};
// The headless game's frame.
constexpr uint32_t kFrameMs = 25;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SignalSetting* setting = new SignalSetting;
    DeleteAllMapObjects();
    DeleteAllSignals();
    GetConstructionQueue().Clear();
    WorldMap& map = fuzz_command::EmptyMap(16, 1);
    fuzz_command::LayTrack(map, 4, 1, 15, 2);
    fuzz_command::ExecuteRecords(setting->game, data, size, {kSignalTypes, kSignalPayloadBytes, 5}, [] {
        setting->game.AdvanceFrame(kFrameMs);
        setting->game.Step();
    });
    // Each piece has one step queued per point of its path at most.
    const uint64_t queued = fuzz_command::QueuedSteps();
    size_t paths = 0;
    for (SpecialTrack* piece : BuildingsOf<SpecialTrack>(kSpecialTrackSubtype))
        if (const SpecialTracksRow* row = SpecialTracksTable::Find(piece->GetType()))
            paths += row->PathTable.RowCount();
    Check(queued <= paths);
    for (uint32_t id = 1; id <= SignalSlotCount(); ++id)
        if (const Signal* signal = GetSignal(id))
            Check(map.GetRouteSignal(signal->x, signal->y) == id);
    for (SpecialTrack* piece : BuildingsOf<SpecialTrack>(kSpecialTrackSubtype))
        RemoveSpecialTrack(piece);
    for (uint32_t y = 1; y < 15; ++y)
        Check(map.GetTrackDirections(4, y) == 5);
    return 0;
}
