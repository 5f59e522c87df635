// mdtool game hash: a checksum of a saved game's world state, for comparing
// runs. The save is read through the game's own load first: one the game
// refuses has no hash, and the reason is said.
// mdtool game query: a command script's dry run on a saved game, each
// command's answer (accepted with its cost, or refused with the reason)
// without a change to the game.
#include "files/packed_save.h"
#include "gameloop/command_script.h"
#include "gameloop/saved_game.h"
#include "platform/file.h"
#include "tools/mdtool/command.h"
#include "tools/mdtool/tool_game.h"
#include "world/game_settings.h"

#include <cinttypes>
#include <cstdio>

namespace mdtool {
namespace {

constexpr const char* kGameUsage =
    "game hash FILE.mds|FILE.mdp [--data FOLDER] | game query FILE.mds|FILE.mdp SCRIPT [--data FOLDER]";

// The bytes of a saved game, unpacked when it is packed (".mdp"); false,
// after a line saying why, when it cannot be read.
bool ReadSaveBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    std::string readError;
    if (!plat::ReadWholeFile(path, bytes, kMaxSaveFileSize, &readError))
        return Fail(path + ": " + readError), false;
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".mdp") == 0) {
        std::vector<uint8_t> plain;
        std::string error;
        if (!UnpackSaveImage(bytes, plain, &error))
            return Fail(path + ": " + error), false;
        bytes = std::move(plain);
    }
    return true;
}

// The hash of the game's saved state; false when it cannot be saved.
bool HashOfGame(Game& game, uint32_t& hash) {
    std::vector<uint8_t> bytes;
    std::string reason;
    return SaveGameToMemory(game, bytes) && HashSavedGame(bytes, hash, reason);
}

// Each command of the script answered on the saved game as it stands, one
// line a command in the script's order: "TICK pSLOT NAME: accepted, cost
// C" or "...: refused: REASON"; a tentative piece's answer adds the price
// committing it will book, a refusal for want of money the price asked.
// Nothing is executed, so a command is answered as if those before it had
// not run.
int QueryScript(const std::string& path, const std::string& scriptPath, const std::string& data) {
    std::string text, error;
    if (!plat::ReadWholeFile(scriptPath, text, kMaxCommandScriptSize, &error))
        return Fail(scriptPath + ": " + error);
    std::vector<uint8_t> bytes;
    if (!ReadSaveBytes(path, bytes))
        return 1;
    // The station layouts come from the data folder with the load.
    InstallPath() = data;
    ToolGame tool;
    const auto load = [&bytes](Game& game) { return LoadGameFromMemory(game, bytes); };
    if (!LoadToolGameData(data) ||
        !LoadSavedGameSaying(tool, load, path + ": the game refuses it: ", path + ": the game refuses it"))
        return 1;
    std::vector<ScriptedCommand> commands;
    if (!ParseCommandScript(text, commands, error))
        return Fail(scriptPath + ": " + error);
    uint32_t before = 0, after = 0;
    if (!HashOfGame(tool.game, before))
        return Fail(path + ": the game cannot be saved to compare");
    for (const ScriptedCommand& scripted : commands) {
        const CommandOutcome outcome = scripted.command->Query(tool.game);
        std::printf("%" PRIu64 " p%u %s: %s", scripted.tick, unsigned(scripted.command->GetPlayerId()),
                    scripted.command->Name(), outcome.accepted ? "accepted" : "refused");
        if (outcome.accepted)
            std::printf(", cost %" PRId64, outcome.cost);
        if (outcome.price != 0)
            std::printf(", price %" PRId64, outcome.price);
        if (!outcome.accepted)
            std::printf(": %s", Printable(outcome.reason).c_str());
        std::printf("\n");
    }
    if (!HashOfGame(tool.game, after) || after != before)
        return Fail(path + ": a query changed the game");
    return 0;
}

int GameCommand(const Args& args) {
    if (!args.empty() && args[0] == "query") {
        if (args.size() != 3 && !(args.size() == 5 && args[3] == "--data"))
            return Usage(kGameUsage);
        return QueryScript(args[1], args[2], args.size() == 5 ? args[4] : "gamedata");
    }
    if ((args.size() != 2 && !(args.size() == 4 && args[2] == "--data")) || args[0] != "hash")
        return Usage(kGameUsage);
    const std::string& path = args[1];
    const std::string data = args.size() == 4 ? args[3] : "gamedata";
    std::vector<uint8_t> bytes;
    if (!ReadSaveBytes(path, bytes))
        return 1;
    uint32_t hash = 0;
    std::string reason;
    if (!HashSavedGame(bytes, hash, reason))
        return Fail(path + ": " + reason);
    ToolGame tool;
    if (!LoadToolGameData(data))
        return 1;
    const auto load = [&bytes](Game& game) { return LoadGameFromMemory(game, bytes); };
    if (!LoadSavedGameSaying(tool, load, path + ": the game refuses it: ", path + ": the game refuses it"))
        return 1;
    std::printf("%08x\n", hash);
    return 0;
}

} // namespace

MDTOOL_COMMAND("game", kGameUsage, GameCommand);

} // namespace mdtool
