/*
 * Picks saved island files for a region and climate by the digits in their names and loads them
 * into records. ScanIslands drives the rest: ListIslandFiles supplies the candidates and their
 * folder, ParseIslandFileName and IslandMatches filter by name alone, and LoadIsland runs just for
 * names that pass. The returned list owns its records.
 */
#include "world/island_template.h"

#include "files/host_path.h"
#include "platform/file_system.h"
#include "world/game_settings.h"
#include "world/map_generator.h"
#include "world/mountain.h"
#include "world/world_warnings.h"

// Defined here, where mountain.h is included, because the header only declares Mountain and
// unique_ptr needs the full type to delete one.
IslandTemplate::IslandTemplate() = default;

IslandTemplate::~IslandTemplate() {
    // Mountains lent to someone else stay alive with their new owner.
    if (!ownsMountains)
        for (auto& mountain : mountains)
            (void)mountain.release();
}

bool ParseIslandFileName(std::string_view name, uint32_t digits[4]) {
    if (name.size() < kMinIslandFileNameLength)
        return false;
    if (!EqualsFolded(name.substr(name.size() - kIslandFileExtension.size()), kIslandFileExtension))
        return false;
    // The four characters must print back as themselves: digits only, and
    // no leading 0 (whose number would print with three).
    if (name[0] < '1' || name[0] > '9')
        return false;
    // Collected apart from digits, so a refused name leaves the caller's array untouched;
    // "1234.mdi" yields 1, 2, 3, 4.
    uint32_t values[4];
    for (size_t i = 0; i < 4; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return false;
        values[i] = uint32_t(name[i] - '0');
    }
    for (size_t i = 0; i < 4; ++i)
        digits[i] = values[i];
    return true;
}

// Region 2 matches a first digit of 3 (bits 1 and 2) but not 4. The last two digits pass on their
// two low bits, so 0, 4 and 8 fail.
bool IslandMatches(const uint32_t digits[4], uint32_t regionCode, uint32_t climate) {
    return (regionCode & digits[0]) != 0 && (climate & digits[1]) != 0 && (3 & digits[2]) != 0 &&
           (3 & digits[3]) != 0;
}

std::vector<std::string> ListIslandFiles(std::string& folder) {
    std::optional<std::string> found = ResolveHostPath(InstallPath() + "/" + kIslandFolder);
    if (!found)
        return {};
    folder = *found;
    std::optional<std::vector<std::string>> names = ReadFolderNames(folder);
    if (!names)
        return {};
    std::vector<std::string> files;
    for (std::string& name : *names) {
        // The length test must come first: for a shorter name the subtraction would wrap and
        // substr would throw.
        if (name.size() < kIslandFileExtension.size() ||
            !EqualsFolded(std::string_view(name).substr(name.size() - kIslandFileExtension.size()),
                          kIslandFileExtension))
            continue;
        plat::PathInfo info;
        if (!plat::GetPathInfo(JoinHostPath(folder, name), info) || info.kind == plat::PathKind::Folder)
            continue;
        files.push_back(std::move(name));
    }
    return files;
}

IslandTemplateList ScanIslands(uint32_t regionCode, uint32_t climate) {
    IslandTemplateList list;
    std::string folder;
    for (const std::string& name : ListIslandFiles(folder)) {
        uint32_t digits[4];
        if (!ParseIslandFileName(name, digits) || !IslandMatches(digits, regionCode, climate))
            continue;
        auto island = std::make_unique<IslandTemplate>();
        // A file that fails is dropped with its record, and the scan goes on.
        if (const LoadResult loaded = LoadIsland(JoinHostPath(folder, name), island.get()); !loaded) {
            WorldWarning("island %s left out: %s", name.c_str(), loaded.Reason().c_str());
            continue;
        }
        island->regionMask = digits[0];
        island->climateMask = digits[1];
        island->fertilityKind = digits[2];
        island->mountainKind = digits[3];
        list.push_back(std::move(island));
    }
    return list;
}
