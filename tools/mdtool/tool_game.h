// A game on the world model with towns and factories for the tool's
// commands, its time moved only by the tool, a world file's load, and the
// test that tells a saved game from a world file.
#pragma once

#include "economy/game_data_check.h"
#include "files/chunk_head.h"
#include "files/chunk_stream.h"
#include "files/file_stream.h"
#include "files/packed_save.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "tools/mdtool/command.h"
#include "world/object_manager.h"
#include "world/world.h"
#include "world/world_sections.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mdtool {

struct ToolGame {
    Game game;

    ToolGame() {
        plat::Clock::UseFake(0);
        GameBuilder().WithViewSections().WithPictures().Assemble(game);
    }
    ToolGame(const ToolGame&) = delete;
    ToolGame& operator=(const ToolGame&) = delete;
};

// Loads the game data of the folder, checked whole; false, after one line
// saying which file is refused and why, when it cannot be used.
inline bool LoadToolGameData(const std::string& data) {
    const GameDataResult loaded = LoadGameTexts(data, false);
    std::string fault = loaded.Reason();
    if (loaded && CheckGameDataFiles(data, fault))
        return true;
    Fail(!fault.empty() ? fault : data + ": the game data cannot be read");
    return false;
}

// Starts the game (StartGame) of a command that pointed the installation
// at its data folder; false, after one line naming the file, when the game
// data it read there (the station layouts, the town plan rules) cannot be
// used. (Commands that leave the installation where it is checked their
// data folder's files whole with LoadToolGameData.)
inline bool StartToolGame(Game& game, uint32_t seed) {
    if (const LoadResult started = StartGame(game, seed); !started) {
        Fail(started.Reason());
        return false;
    }
    return true;
}

// Runs a load of a saved game into the tool's game; false, after one line
// (`prefix` and the load's reason, or `otherwise`) saying why, when it
// fails. The load's own log lines are kept off the terminal: that one line
// says it.
template <class Load>
bool LoadSavedGameSaying(ToolGame& tool, Load&& load, const std::string& prefix,
                         const std::string& otherwise) {
    StartGame(tool.game, 0);
    GameLogSink previous = SetGameLogSink([](const std::string&) {});
    const LoadResult loaded = load(tool.game);
    SetGameLogSink(previous);
    if (!loaded)
        Fail(loaded.Reason().empty() ? otherwise : prefix + loaded.Reason());
    return loaded.Ok();
}

// Loads a saved game into the tool's game; false, after one line saying
// why, when it cannot be loaded.
inline bool LoadSavedGame(ToolGame& tool, const std::string& path) {
    return LoadSavedGameSaying(
        tool, [&path](Game& game) { return LoadGame(game, path); }, "",
        path + ": a saved game that cannot be loaded");
}

// The game data of the folder (LoadToolGameData), then the saved game
// (LoadSavedGame); false, after one line saying why, when either fails.
inline bool LoadDataAndSavedGame(ToolGame& tool, const std::string& data, const std::string& path) {
    return LoadToolGameData(data) && LoadSavedGame(tool, path);
}

// Loads a world saved by itself (the world's sections without a game
// around them) into the world; whether it loaded.
inline bool LoadWorldFile(World& world, const std::string& path) {
    std::string text;
    uint32_t version = 0;
    if (!BeginSaveStream(OpenFileReadStream(path), text, version)) {
        CloseStream();
        return false;
    }
    DeleteAllMapObjects(world);
    const bool ok = LoadWorldSections(world).Ok();
    return CloseStream() && ok;
}

// Whether the plain chunk file at path is laid out as a saved game (its
// first sections "time" and then "mmap", which a world file lacks) rather
// than as a world file.
inline bool LooksLikeSavedGame(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!plat::ReadWholeFile(path, bytes, kMaxSaveFileSize))
        return false;
    uint64_t at = 0;
    for (uint32_t expected : {kHeaderChunkTag, kSaveSectionTags[0], kSaveSectionTags[1]}) {
        if (bytes.size() < at + kChunkHeadLayout.Size())
            return false;
        const ChunkHead head = LoadChunkHead(std::span(bytes).subspan(at));
        if (head.tag != expected || head.size < kChunkHeadLayout.Size())
            return false;
        at += head.size;
    }
    return true;
}

} // namespace mdtool
