/*
 * Counts how often the layouts of a folder name each image, writes the totals as text and renames
 * the pictures that nothing names. Each layout's lines go through CountLayout to Count, which adds
 * to the layout's own table and to the one under "All"; the names from CodeBitmapNames join "All"
 * alone. That shared table then decides which pictures are unused, so it must be complete before
 * the first rename. Names are compared in lower case throughout.
 */
#include "ui/bitmap_report.h"

#include "platform/file.h"
#include "ui/layout_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace {

// The parameter is unsigned char because std::tolower is undefined for negative values, which a
// plain char may hold.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The extension must be passed in lower case and with its dot.
bool HasExtension(const std::filesystem::path& path, const char* extension) {
    return Lower(path.extension().string()) == extension;
}

void Count(BitmapUseCounts& counts, const std::string& layout, const UifLayoutRecord& record) {
    // A record that names the same image in two of its fields counts it twice.
    for (const std::string* image : {&record.Image, &record.ToolTipImage, &record.Image2}) {
        if (image->empty())
            continue;
        const std::string name = Lower(*image);
        ++counts[layout][name];
        ++counts["All"][name];
    }
}

// The maps keep layouts and images sorted by name. Renames that fail are added to skipped only
// after this text is made, so they reach the caller but not the file.
std::string ReportText(const BitmapReport& report) {
    const std::string rule(79, '-');
    std::string text;
    for (const auto& [key, images] : report.counts) {
        text += rule + "\n" + key + "\n" + rule + "\n";
        for (const auto& [image, count] : images)
            text += image + " - " + std::to_string(count) + "\n";
        text += "\n";
    }
    for (const std::string& skipped : report.skipped)
        text += "not read: " + skipped + "\n";
    if (report.renamingWithheld)
        text += "no image renamed: not every layout was read\n";
    return text;
}

// Counts the images of every line up to "END". False, with "line N:
// reason", at a line that does not parse or when "END" is missing; the lines
// before it are counted.
bool CountLayout(std::string_view text, const std::string& layout, BitmapUseCounts& counts,
                 std::string& error) {
    LayoutLines lines(text);
    UifLayoutRecord record;
    while (lines.Next(record)) {
        if (record.Keyword == "END")
            return true;
        Count(counts, layout, record);
    }
    // The loop ended without "END": an empty Failure() means that the lines simply ran out.
    error = "line " + std::to_string(lines.LineNumber()) + ": " +
            (lines.Failure().empty() ? std::string("no \"END\" line") : lines.Failure());
    return false;
}

} // namespace

const std::vector<std::string>& CodeBitmapNames() {
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list = {"13_Statuszeile_Bar.tga",
                                         "cursor_sb2_cursor.tga",
                                         "00_tool_tip.tga",
                                         "BuildingSchedule_listbox.tga",
                                         "treelistbox_bg.tga",
                                         "00_opened.tga",
                                         "00_closed.tga",
                                         "line_schedule_listbox_slots.tga",
                                         "line_schedule_opened.tga",
                                         "line_schedule_closed.tga"};
        // Gives textcolor_00.tga to textcolor_15.tga.
        for (int i = 0; i < 16; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "textcolor_%02d.tga", i);
            list.push_back(name);
        }
        for (const char* cursor : {"cursor_invalid.tga", "cursor_00_15_00_03_02_up.tga",
                                   "cursor_01_15_31_03_02_down.tga", "cursor_02_00_16_03_02_left.tga",
                                   "cursor_03_31_16_03_02_right.tga", "cursor_04_00_00_03_02_leftup.tga",
                                   "cursor_05_31_00_03_02_rightup.tga", "cursor_06_00_31_03_02_leftdown.tga",
                                   "cursor_07_31_31_03_02_rightdown.tga", "cursor_08_0_0_04_02_arrow.tga",
                                   "cursor_09_01_01_01_01_repair.tga", "cursor_08_0_0_01_01_arrow.tga"})
            list.push_back(cursor);
        // The portraits of the computer players.
        for (int i = 0; i < 15; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "portrait_%02d.tga", i);
            list.push_back(name);
        }
        return list;
    }();
    return names;
}

// Adds to the report without clearing it, so the caller should pass a fresh one; old counts would
// make images look used.
bool WriteBitmapUseReport(const std::string& folder, BitmapReport& report, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> layouts, pictures;
    // The folder is listed in full before anything is written or renamed, so those changes cannot
    // disturb the iteration.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        if (HasExtension(it->path(), ".uif"))
            layouts.push_back(it->path());
        else if (HasExtension(it->path(), ".tga"))
            pictures.push_back(it->path());
    }
    if (ec) {
        error = "cannot list " + folder;
        return false;
    }
    // Directory order is unspecified; sorting gives the skipped and renamed lists a stable order.
    std::sort(layouts.begin(), layouts.end());
    std::sort(pictures.begin(), pictures.end());

    for (const fs::path& path : layouts) {
        const std::string file = path.filename().string();
        std::string text;
        std::string reason;
        const auto size = fs::file_size(path, ec);
        // The size is tested before the read, so an oversized file is never loaded.
        if (ec || size > kMaxLayoutFileSize || !plat::ReadWholeFile(path.string(), text)) {
            report.skipped.push_back(file + ": cannot be read");
            report.renamingWithheld = true;
            continue;
        }
        if (!CountLayout(text, path.stem().string(), report.counts, reason)) {
            report.skipped.push_back(file + ": " + reason);
            report.renamingWithheld = true;
        }
    }
    // An image named by two layouts once each and by the code shows 3 under "All", and one that
    // only the code names is still kept from renaming.
    for (const std::string& name : CodeBitmapNames())
        ++report.counts["All"][Lower(name)];

    if (!plat::WriteFileAtomically((fs::path(folder) / "Used_bitmaps.txt").string(), ReportText(report))) {
        error = "cannot write Used_bitmaps.txt in " + folder;
        return false;
    }
    // Still a success, since the report was written; the caller learns from the flag why no image
    // was renamed.
    if (report.renamingWithheld)
        return true;
    const auto& all = report.counts["All"];
    for (const fs::path& path : pictures) {
        const std::string name = path.filename().string();
        // Button.TGA on disk matches button.tga in the table.
        if (all.count(Lower(name)))
            continue;
        const fs::path renamed = path.parent_path() / (kUnusedBitmapPrefix + name);
        // A failed rename is noted and the loop goes on; the result stays true.
        fs::rename(path, renamed, ec);
        if (!ec)
            report.renamed.push_back(renamed.filename().string());
        else
            report.skipped.push_back(name + ": cannot be renamed");
    }
    return true;
}
