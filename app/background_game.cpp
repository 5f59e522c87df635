/*
 * Finds the saved games in the data folder's "config" folder and loads the one a number picks.
 */
#include "app/background_game.h"

#include "gameloop/saved_game.h"
#include "platform/file_system.h"

#include <cstdio>

namespace {

// The name must be longer than the ending, so a file called just ".mds" does not count.
bool EndsWith(const std::string& name, const char* end) {
    const size_t n = std::char_traits<char>::length(end);
    return name.size() > n && name.compare(name.size() - n, n, end) == 0;
}

} // namespace

bool IsPackedSaveName(const std::string& path) {
    return EndsWith(path, ".mdp");
}

std::vector<std::string> BackgroundGameFiles(const std::string& dataFolder) {
    std::vector<std::string> names, saves;
    const std::string folder = dataFolder + "/config";
    if (!plat::ListFolder(folder, names))
        return saves;
    for (const std::string& name : names)
        if (EndsWith(name, ".mds") || EndsWith(name, ".mdp"))
            saves.push_back(folder + "/" + name);
    return saves;
}

bool LoadBackgroundGame(Game& game, const std::string& dataFolder, uint64_t pick) {
    const std::vector<std::string> saves = BackgroundGameFiles(dataFolder);
    if (saves.empty())
        return true;
    // The list is not empty here, so the modulus has no zero divisor: pick 7 of 3 saves takes
    // index 1.
    const std::string& chosen = saves[size_t(pick % saves.size())];
    if (LoadGame(game, chosen, IsPackedSaveName(chosen)))
        return true;
    std::fprintf(stderr, "marrowdale: %s: the background game cannot be loaded\n", chosen.c_str());
    return false;
}
