#include "gameloop/new_game.h"

#include "data/database.h"
#include "data/xlat_texts.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "platform/file.h"

void ResetGameGlobals(Game& game) {
    game.SetStarted(false);
    game.Times() = {};
    game.Goals().Clear();
    game.KeptSections() = {};
}

LoadResult NewGameInit(Game& game, uint32_t mapWidth, uint32_t mapHeight) {
    WorldScope scope(game.GetWorld());
    WorldHooks& world = game.Hooks();
    world.DeleteAllSchedules();
    world.EndSpecialEvents();
    game.Goals().Clear();
    game.SetMapSize(mapWidth, mapHeight);
    game.SetStarted(true);
    LoadResult read = world.NewGameInit(mapWidth, mapHeight);
    // The clock starts again: the plain one, or a network game's.
    game.SetClock(world.CreateClock());
    SetLocalPlayerSlot(game.GetWorld(), 0);
    return read;
}

void ResetWorld(Game& game) {
    // Not scoped: a load resets the world it builds, which it made current.
    game.Hooks().ResetWorld();
}

LoadResult StartGame(Game& game, uint32_t seed) {
    if (game.IsStarted())
        return {};
    WorldScope scope(game.GetWorld());
    // A network session made for this game is kept; otherwise every new
    // game has a fresh local one.
    if (!game.Session().IsNetworkGame())
        game.CreateLocalSession();
    ResetGameGlobals(game);
    LoadResult read = NewGameInit(game);
    game.Random().SetSeed(seed);
    game.Session().StartSession();
    return read;
}

namespace {

GameDataResult RefuseGameData(std::string fault) {
    return {LoadResult::Refused(std::move(fault)), true};
}

// The database at databasePath and the interface texts of the base folder;
// the game's own database applies its "Root" table first.
GameDataResult LoadTexts(const std::string& baseFolder, const std::string& databasePath, bool applyRoot,
                         bool reload) {
    Database& database = GetDatabase();
    XlatTexts& texts = GetXlatTexts();
    if (reload) {
        database.Init();
        texts.Clear();
    }
    if (const LoadResult read = database.ReadFile(databasePath); !read)
        return RefuseGameData(databasePath + ": the game database cannot be read: " + read.Reason());
    const std::string missing = database.MissingSchemaTable();
    if (!missing.empty())
        return RefuseGameData(databasePath + ": the game database has no table " + missing +
                              " (the file is cut short or incomplete)");
    if (applyRoot)
        database.ApplyTable("Root", KindSelector::All);
    std::string textPath = baseFolder + "/config/ingame.txt";
    std::string text;
    std::string error;
    if (!plat::ReadWholeFile(textPath, text, kMaxDatabaseFileSize, &error)) {
        return {LoadResult::Refused(textPath + ": the interface texts " + error), false};
    }
    texts.Load(text);
    texts.SetLetter(GameLanguageLetter());
    database.ApplyAllTables(KindSelector::All);
    return {};
}

} // namespace

GameDataResult LoadGameTexts(const std::string& baseFolder, bool reload) {
    return LoadTexts(baseFolder, baseFolder + "/config/MDConfig.gen", true, reload);
}

GameDataResult LoadRegionTexts(const std::string& baseFolder, const std::string& databasePath, bool reload) {
    return LoadTexts(baseFolder, databasePath, false, reload);
}

GameDataResult LoggedRefusal(GameDataResult result) {
    if (!result)
        GameLog("%s", result.Reason().c_str());
    return result;
}
