// Typed save names and listed save file names: the first line of the input
// is the name the player types, each further line a file in the save
// folder. The list reads the folder; every path a name becomes lies in the
// folder, and names go to files and back unchanged.
#include "gameloop/save_names.h"
#include "app/save_files.h"
#include "scratch_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Whether the path names a file directly in the folder.
bool InFolder(const std::string& path, const std::string& folder) {
    if (!path.starts_with(folder + "/"))
        return false;
    const std::string name = path.substr(folder.size() + 1);
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzScratch scratch;
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += char(data[i]);
        }
    }
    lines.push_back(line);
    const std::string& typed = lines[0];

    if (SaveNameOfFile(SaveFileNameOf(typed)) != typed)
        std::abort();
    const std::string trimmed = TrimSaveName(typed);
    if (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.back() == ' ' || trimmed.front() == '\t' ||
                             trimmed.back() == '\t'))
        std::abort();
    if (!MatchesFilePattern(typed, typed) || !MatchesFilePattern(typed, "*") ||
        (typed.find('*') == std::string::npos && lines.size() > 1 &&
         MatchesFilePattern(lines[1], typed) != (lines[1] == typed)))
        std::abort();

    // The save folder holds the listed files.
    const std::string folder = scratch.Folder() + "/save";
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(folder);
    size_t files = 0;
    for (size_t k = 1; k < lines.size() && k <= 16; ++k) {
        const std::string& name = lines[k];
        if (name.empty() || name.size() > 200 || name == "." || name == ".." ||
            name.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
            continue;
        scratch.Write("save/" + name, data, 0);
        ++files;
    }
    const std::vector<std::string> entries = ListSaveEntries(folder);
    if (entries.size() > files)
        std::abort();
    for (const std::string& entry : entries) {
        const std::string file = ResolveSaveName(DropLastFiveChars(entry), entries);
        if (IsSafeSaveName(file) && !InFolder(SaveFilePath(folder, file), folder))
            std::abort();
    }

    // A save under the typed name writes only in the folder; the writer
    // fails, so nothing is written or removed.
    std::string written;
    const auto write = [&](const std::string& path) {
        if (!InFolder(path, folder))
            std::abort();
        return false;
    };
    if (WriteSaveFile(folder, typed, 1850, entries, write, written))
        std::abort();
    return 0;
}
