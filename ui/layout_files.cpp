/*
 * Turns a layout name into a plan: strips the extension, checks the name, reads the whole file
 * into memory and hands the text to the layout reader. A failing step logs its reason and ends the
 * load.
 */
#include "ui/layout_files.h"

#include "engine/asset_log.h"
#include "files/virtual_file_system.h"

std::string LayoutBaseName(std::string_view name) {
    // Without ".uif" find gives npos and substr keeps the whole name. A bare ".uif" becomes empty,
    // which IsSafeLayoutName refuses.
    return std::string(name.substr(0, name.find(".uif")));
}

bool IsSafeLayoutName(std::string_view baseName) {
    if (baseName.empty() || baseName == "." || baseName.find("..") != std::string_view::npos)
        return false;
    for (char c : baseName) {
        // The cast keeps bytes from 0x80 up from turning negative where char is signed and being
        // refused as control characters.
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20)
            return false;
    }
    return true;
}

bool LoadLayoutPlan(std::string_view name, LayoutPlan& plan) {
    const std::string base = LayoutBaseName(name);
    if (!IsSafeLayoutName(base)) {
        LogAssetProblem("layout \"%.80s\": not a name in the layout folder", std::string(name).c_str());
        return false;
    }
    const std::string path = "uif/" + base + ".uif";
    RefPtr<VfsFile> file = VfsOpen(path, kAccessRead, kOpenExisting);
    if (!file) {
        LogAssetProblem("layout %s: cannot be opened", path.c_str());
        return false;
    }
    const uint32_t size = file->Size();
    // Checked before the buffer is allocated, so the file's size cannot demand more than the
    // limit.
    if (size > kMaxLayoutFileSize) {
        LogAssetProblem("layout %s: file larger than %zu bytes", path.c_str(), kMaxLayoutFileSize);
        return false;
    }
    std::string text(size, '\0');
    uint32_t read = 0;
    // A short read counts as failure. An empty file skips the read and leaves the verdict to
    // ReadLayoutText.
    if (size > 0 && (!file->Read(size, text.data(), &read) || read != size)) {
        LogAssetProblem("layout %s: cannot be read", path.c_str());
        return false;
    }
    std::string error;
    if (!ReadLayoutText(text, plan, error)) {
        LogAssetProblem("layout %s: %s", path.c_str(), error.c_str());
        return false;
    }
    if (!plan.endedBy.empty())
        LogAssetProblem("layout %s: line %d: keyword \"%.80s\" makes no widget; the layout ends there",
                        path.c_str(), int(plan.endedAtLine), plan.endedBy.c_str());
    return true;
}
