#include "gameloop/save_names.h"

#include "platform/file_system.h"

#include <vector>

std::string DropLastFiveChars(const std::string& text) {
    return text.size() <= 5 ? std::string() : text.substr(0, text.size() - 5);
}

std::string LastFourChars(const std::string& text) {
    return text.size() < 4 ? text : text.substr(text.size() - 4);
}

void FormatYearSuffix(std::string& name, uint32_t year) {
    name += "_" + std::to_string(year);
}

const char* SaveFolderName(bool networkGame) {
    return networkGame ? "mpsave" : "save";
}

bool MatchesFilePattern(const std::string& name, const std::string& pattern) {
    // Greedy matching with one point to return to after the last '*'.
    size_t n = 0, p = 0, star = std::string::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::string FindFirstFileName(const std::string& pattern) {
    const size_t slash = pattern.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : pattern.substr(0, slash);
    const std::string filePattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    std::vector<std::string> names;
    if (!plat::ListFolder(folder.empty() ? "/" : folder, names))
        return {};
    for (const std::string& name : names) {
        plat::PathInfo info;
        if (!MatchesFilePattern(name, filePattern) || !plat::GetPathInfo(folder + "/" + name, info) ||
            info.kind == plat::PathKind::Folder)
            continue;
        return name;
    }
    return {};
}
