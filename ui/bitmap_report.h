// The developer's bitmap use report: which images of a folder the layouts
// there (and the program's code) use. It counts the images named by every
// ".uif" of the folder, writes "Used_bitmaps.txt" there and renames each
// unused ".tga" with a prefix, so that unused images stand out.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Layout name (and "All") -> image name in lower case -> count.
using BitmapUseCounts = std::map<std::string, std::map<std::string, int32_t>>;

inline constexpr const char* kUnusedBitmapPrefix = "_________NOT_USED__________";

// The images the program's code names directly.
const std::vector<std::string>& CodeBitmapNames();

struct BitmapReport {
    BitmapUseCounts counts;
    // Layouts that could not be read to their "END", each with the reason;
    // listed in the report, their lines up to the fault counted.
    std::vector<std::string> skipped;
    std::vector<std::string> renamed;
    // Set when a layout was not read whole: the images its unread lines may
    // name are unknown, so none is renamed.
    bool renamingWithheld = false;
};

// Counts the images named by every line of each layout up to its "END",
// whatever the line's keyword, and those the code names; writes the report
// into the folder and renames the unused images. False, with the reason,
// when the folder cannot be listed or the report cannot be written; nothing
// is renamed then.
bool WriteBitmapUseReport(const std::string& folder, BitmapReport& report, std::string& error);
