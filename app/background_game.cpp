#include "app/background_game.h"

#include "gameloop/saved_game.h"
#include "platform/file_system.h"

#include <cstdio>

std::vector<std::string> BackgroundGameFiles(const std::string& dataFolder) {
    std::vector<std::string> names, saves;
    const std::string folder = dataFolder + "/config";
    if (!plat::ListFolder(folder, names))
        return saves;
    for (const std::string& name : names)
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".mds") == 0)
            saves.push_back(folder + "/" + name);
    return saves;
}

bool LoadBackgroundGame(Game& game, const std::string& dataFolder, uint64_t pick) {
    const std::vector<std::string> saves = BackgroundGameFiles(dataFolder);
    if (saves.empty())
        return true;
    const std::string& chosen = saves[size_t(pick % saves.size())];
    if (LoadGame(game, chosen))
        return true;
    std::fprintf(stderr, "marrowdale: %s: the background game cannot be loaded\n", chosen.c_str());
    return false;
}
