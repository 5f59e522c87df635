/*
 * Builds the path of a per-user folder from an environment variable or a default under the home
 * folder, and makes such a folder on request. UserFolder touches no disk, so a caller that wants
 * to write there calls MakeUserFolder first.
 */
#include "app/user_folders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kProgramFolder = "marrowdale";

bool IsAbsolute(const char* path) {
    return path && path[0] == '/';
}

} // namespace

std::string UserFolder(UserFolderKind kind) {
    const char* variable = "XDG_CONFIG_HOME";
    const char* fallback = ".config";
    if (kind == UserFolderKind::Data) {
        variable = "XDG_DATA_HOME";
        fallback = ".local/share";
    } else if (kind == UserFolderKind::State) {
        variable = "XDG_STATE_HOME";
        fallback = ".local/state";
    }
    const char* base = std::getenv(variable);
    std::string folder;
    if (IsAbsolute(base)) {
        folder = base;
    } else {
        const char* home = std::getenv("HOME");
        folder = (IsAbsolute(home) ? std::string(home) : std::string(".")) + "/" + fallback;
    }
    // A base of "/cfg//" thus gives "/cfg/marrowdale".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder + "/" + kProgramFolder;
}

bool MakeUserFolder(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    // Looking at the path decides, because create_directories also returns false for a folder that
    // was already there.
    return std::filesystem::is_directory(path, error);
}
