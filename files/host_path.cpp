/*
 * Finds the host file that a path means when its separators or letter case differ from the real
 * names. ResolveHostPath goes through the path name by name and reads a folder only where the
 * exact name is missing. CaseFoldingResolver does the same below its root, but from listings
 * cached per folder: Find and Place both run Walk, which gets each folder's names from GetListing
 * and picks one with Match. A name found in the cache is not checked on disk again; only a miss
 * can cause a new reading.
 */
#include "files/host_path.h"

#include "platform/file_system.h"

#include <algorithm>

namespace {

bool IsPathSeparator(char c) {
    return c == '\\' || c == '/';
}

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A folder changed within this many seconds before it was read may change
// again without its modification time moving.
constexpr time_t kSettleSeconds = 2;

} // namespace

std::optional<std::vector<std::string>> ReadFolderNames(const std::string& folder) {
    std::vector<std::string> names;
    if (!plat::ListFolder(folder, names))
        return std::nullopt;
    return names;
}

// Folds only the letters A to Z; other bytes, such as those of UTF-8 sequences, must match
// exactly.
char FoldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

std::string FoldedCopy(std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
        c = FoldCase(c);
    return folded;
}

bool EqualsFolded(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return FoldCase(x) == FoldCase(y); });
}

// The names are views into path, so its characters must outlive them. After a false return, names
// may hold the part split so far.
bool SplitRelativePath(std::string_view path, std::vector<std::string_view>& names) {
    names.clear();
    if (path.find('\0') != std::string_view::npos)
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsPathSeparator(path[end]))
            ++end;
        std::string_view name = path.substr(start, end - start);
        if (name == "..")
            return false;
        if (!name.empty() && name != ".")
            names.push_back(name);
        start = end + 1;
    }
    return true;
}

// An empty folder adds no slash, since "/name" would mean the file system's root instead of the
// current folder.
std::string JoinHostPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += name;
    return path;
}

std::optional<std::string> ResolveHostPath(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string current = IsPathSeparator(path.front()) ? "/" : "";
    size_t start = 0;
    while (start < path.size()) {
        size_t end = start;
        while (end < path.size() && !IsPathSeparator(path[end]))
            ++end;
        std::string_view name = path.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".")
            continue;
        plat::PathInfo info;
        std::string exact = JoinHostPath(current, name);
        // ".." is appended without a look at the folder; the check after the loop covers the
        // finished path.
        if (name == ".." || plat::GetPathInfo(exact, info, false)) {
            current = std::move(exact);
            continue;
        }
        auto names = ReadFolderNames(current);
        if (!names)
            return std::nullopt;
        // The names come in byte order, so of "SAVE" and "Save" a search for "save" takes "SAVE".
        auto found = std::find_if(names->begin(), names->end(), [&](const std::string& candidate) {
            return EqualsFolded(candidate, name);
        });
        if (found == names->end())
            return std::nullopt;
        current = JoinHostPath(current, *found);
    }
    plat::PathInfo info;
    if (!plat::GetPathInfo(current, info))
        return std::nullopt;
    return current.empty() ? "." : current;
}

std::optional<std::string> CaseFoldingResolver::Find(const std::vector<std::string_view>& names) {
    return Walk(names, false);
}

std::optional<std::string> CaseFoldingResolver::Place(const std::vector<std::string_view>& names) {
    // With no names there is no last name to place.
    if (names.empty())
        return std::nullopt;
    return Walk(names, true);
}

// Follows the names down from the root, replacing each with its real spelling: "DATA", "a.txt" may
// become "Data/A.TXT" below the root.
std::optional<std::string> CaseFoldingResolver::Walk(const std::vector<std::string_view>& names,
                                                     bool lastMayBeMissing) {
    std::string path = root_;
    for (size_t i = 0; i < names.size(); ++i) {
        const Listing* listing = GetListing(path, false);
        if (!listing)
            return std::nullopt;
        const std::string* real = Match(*listing, names[i]);
        if (!real) {
            plat::PathInfo info;
            // A miss counts only if the listing is current. It is read again when it was taken too
            // soon after a change, or when the folder's time differs or cannot be read.
            bool changed = listing->unsettled || !plat::GetPathInfo(path, info) ||
                           !SameTime(info.modified, listing->modified);
            // The refresh erases the old listing, so the pointer must be replaced even when the
            // new reading fails and returns null.
            if (changed && (listing = GetListing(path, true)) != nullptr)
                real = Match(*listing, names[i]);
        }
        if (!real) {
            // Only the last name may be missing; a missing folder on the way still fails.
            if (lastMayBeMissing && i + 1 == names.size())
                return JoinHostPath(path, names[i]);
            return std::nullopt;
        }
        path = JoinHostPath(path, *real);
    }
    return path.empty() ? "." : path;
}

const CaseFoldingResolver::Listing* CaseFoldingResolver::GetListing(const std::string& folder, bool refresh) {
    if (!refresh) {
        auto cached = listings_.find(folder);
        if (cached != listings_.end())
            return &cached->second;
    }
    // Erased before reading, so that a folder that fails to load leaves no stale entry. Pointers
    // into the old listing end here.
    listings_.erase(folder);
    plat::PathInfo info;
    if (!plat::GetPathInfo(folder, info) || info.kind != plat::PathKind::Folder)
        return nullptr;
    auto names = ReadFolderNames(folder);
    if (!names)
        return nullptr;
    Listing listing;
    // This time was taken before the names were read. A change in between leaves the older time
    // here, so a later miss notices the difference.
    listing.modified = info.modified;
    // A folder changed at second 100 and read at 101 is unsettled; read at 102 it is settled. A
    // modification time in the future also counts as unsettled.
    listing.unsettled = plat::WallClockNow().tv_sec - info.modified.tv_sec < kSettleSeconds;
    for (std::string& name : *names)
        listing.names[FoldedCopy(name)].push_back(std::move(name));
    // Elements of an unordered_map keep their address when others are added, so the pointer holds
    // until this entry is erased.
    return &listings_.emplace(folder, std::move(listing)).first->second;
}

const std::string* CaseFoldingResolver::Match(const Listing& listing, std::string_view name) {
    auto found = listing.names.find(FoldedCopy(name));
    if (found == listing.names.end())
        return nullptr;
    for (const std::string& real : found->second)
        if (real == name)
            return &real;
    // A list exists only once a name was added to it, so there is a first one.
    return &found->second.front();
}
