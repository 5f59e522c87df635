/*
 * Finds, orders, names, writes and deletes the player's saved games. A typed name is resolved
 * against the listed entries to a file name, and both are checked before they are joined to a
 * folder. Writing goes through a SaveWriter callback, and the file being replaced is removed only
 * after that callback reports success. The autosave name, the reserved name and the folder that
 * overrides date lookups are kept for the whole process; the two uncached name getters read the
 * text table anew and refresh the kept names.
 */
#include "app/save_files.h"

#include "app/progress_screen.h"
#include "app/text_format.h"
#include "app/xdg_folders.h"
#include "data/generated/interface_tables.h"
#include "data/text_tables.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/saved_game.h"
#include "gameloop/session.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "ui/screen_stack.h"
#include "world/data_text.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// The names the load and save window keeps for the list's order.
struct ReservedNames {
    std::string autosave;
    std::string reserved;
};

ReservedNames& Cached() {
    static ReservedNames names;
    return names;
}

std::string& DateFolder() {
    static std::string folder;
    return folder;
}

// Whether the name holds the reserved one; an empty reserved name holds
// nothing back.
bool Holds(const std::string& name, const std::string& reserved) {
    // Searching for an empty string succeeds at position 0, so without the first test an empty
    // reserved name would match every save.
    return !reserved.empty() && name.find(reserved) != std::string::npos;
}

// A folder, a path that cannot be queried and a time that cannot be converted all give false, so
// callers treat each as a save without a date.
bool ModifiedAt(const std::string& path, std::tm& out) {
    plat::PathInfo info;
    return plat::GetPathInfo(path, info) && info.kind == plat::PathKind::File &&
           plat::LocalCalendarTime(info.modified, out);
}

std::string FormattedTime(const std::string& entry, SaveKind kind, const char* format) {
    // A date folder that is set wins over the session kind, which then plays no part.
    const std::string folder = DateFolder().empty() ? SaveFolder(kind) : DateFolder();
    std::tm time{};
    if (!IsSafeSaveName(entry + kSaveExtension) ||
        !ModifiedAt(SaveFilePath(folder, entry + kSaveExtension), time))
        return {};
    // The longest text made here is a date such as 31-12-1999, 10 characters, so 32 bytes hold it
    // with its terminator; strftime returns the length without the terminator.
    char text[32];
    const size_t size = std::strftime(text, sizeof text, format, &time);
    return std::string(text, size);
}

// A row of the window's texts that names a file: usable only when it can
// be part of a file name.
std::string NameRow(int32_t row, const char* otherwise) {
    const std::string name = GetLoadSaveDlgText(row);
    // An empty row also takes the fallback, since an empty name is not a safe one.
    return IsSafeSaveName(name) ? name : std::string(otherwise);
}

} // namespace

std::string SaveBaseFolder() {
    return XdgFolders().DataFolder();
}

std::string SaveFolder(SaveKind kind) {
    const std::string folder = SaveBaseFolder() + "/" + SaveFolderName(kind == SaveKind::Network);
    // A failure is only logged and the path returned all the same, so a caller learns of it from
    // its own file access.
    if (!MakeFolders(folder))
        GameLog("the save folder %s cannot be made", folder.c_str());
    return folder;
}

std::string GetLoadSaveDlgText(int32_t row) {
    return ScreenText<UIF_LoadSaveDlgTable>(row);
}

std::string GetAutosaveName() {
    return Cached().autosave = NameRow(10, "Autosave");
}

std::string GetReservedSaveName() {
    // Without a usable row the name is empty, and Holds then matches no save.
    return Cached().reserved = NameRow(9, "");
}

const std::string& GetCachedAutosaveName() {
    return Cached().autosave;
}

const std::string& GetCachedReservedSaveName() {
    return Cached().reserved;
}

void SetAutosaveName(const std::string& name) {
    Cached().autosave = name;
}

void SetReservedSaveName(const std::string& name) {
    Cached().reserved = name;
}

void SetSaveDateFolder(const std::string& folder) {
    DateFolder() = folder;
}

std::string GetSaveFileDate(const std::string& entry, SaveKind kind) {
    return FormattedTime(entry, kind, "%d-%m-%Y");
}

std::string GetSaveFileTime(const std::string& entry, SaveKind kind) {
    return FormattedTime(entry, kind, "%H:%M");
}

std::string FindFirstSaveFile(SaveKind kind) {
    const std::string name = GetAutosaveName();
    // The star takes whatever follows the name, such as the year, so the search needs no year.
    const std::string found =
        FindFirstFileName(SaveFolder(kind) + "/" + SaveFileNameOf(name) + "*" + kSaveExtension);
    return SaveNameOfFile(found);
}

std::string FindLastSavedGame() {
    return FindFirstFileName(SaveFolder(SaveKind::Local) + "/" + kLastSaveName + "*" + kSaveExtension);
}

SaveSortKey MakeSaveSortKey(const std::string& entry, const std::string& folder) {
    SaveSortKey key;
    // The five characters are the year suffix: "Coast_1950" is keyed as "Coast".
    key.name = DropLastFiveChars(entry);
    std::tm time{};
    // If this fails the date fields stay 0, which sorts the entry after those with a date.
    if (IsSafeSaveName(entry + kSaveExtension) &&
        ModifiedAt(SaveFilePath(folder, entry + kSaveExtension), time)) {
        // std::tm counts years from 1900 and months from 0: tm_year 99 and tm_mon 11 become 1999
        // and 12.
        key.year = time.tm_year + 1900;
        key.month = time.tm_mon + 1;
        key.day = time.tm_mday;
        key.hour = time.tm_hour;
        key.minute = time.tm_min;
    }
    return key;
}

bool CompareSaveKeys(const SaveSortKey& a, const SaveSortKey& b, const std::string& autosaveName,
                     const std::string& reservedName) {
    // The autosave name is tried first, so a save whose name holds both words ranks with the
    // autosaves. Two saves in the same group go by name and their dates are not looked at.
    for (const std::string* reserved : {&autosaveName, &reservedName}) {
        const bool inA = Holds(a.name, *reserved);
        const bool inB = Holds(b.name, *reserved);
        if (inA && inB)
            return a.name < b.name;
        if (inA != inB)
            return inA;
    }
    const int32_t fa[] = {a.year, a.month, a.day, a.hour, a.minute};
    const int32_t fb[] = {b.year, b.month, b.day, b.hour, b.minute};
    // The first field that differs decides, from the year down to the minute, and the larger value
    // comes first.
    for (size_t i = 0; i < 5; ++i)
        if (fa[i] != fb[i])
            return fa[i] > fb[i];
    // Equal keys must give false both ways round, as the sort requires a strict order. Seconds are
    // not part of the key, so two saves of one minute can end here.
    return false;
}

std::vector<std::string> ListSaveEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (!plat::ListFolder(folder, names))
        return {};
    std::vector<std::pair<SaveSortKey, std::string>> keyed;
    for (const std::string& fileName : names) {
        // "a.mds_1950.mds" ends in the extension and is cut at 10, which gives "a.mds_1950";
        // "Coast.mds.bak" is cut at its first one, at 5, which gives "Coast.bak".
        const std::string name = SaveNameOfFile(fileName);
        // A save's file ends in the extension, whatever its name holds; a
        // file that holds it elsewhere lists without its first one.
        const size_t at = name.ends_with(kSaveExtension) ? name.size() - 4 : name.find(kSaveExtension);
        plat::PathInfo info;
        if (at == std::string::npos || !plat::GetPathInfo(folder + "/" + fileName, info) ||
            info.kind == plat::PathKind::Folder)
            continue;
        const std::string entry = name.substr(0, at) + name.substr(at + 4);
        keyed.emplace_back(MakeSaveSortKey(entry, folder), entry);
    }
    // Read once before the sort, so that each comparison uses the same two names; this also
    // refreshes the kept ones.
    const std::string autosave = GetAutosaveName();
    const std::string reserved = GetReservedSaveName();
    // A stable order: entries that compare equal stay in byte order.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        return CompareSaveKeys(a.first, b.first, autosave, reserved);
    });
    std::vector<std::string> entries;
    for (auto& [key, entry] : keyed)
        entries.push_back(std::move(entry));
    return entries;
}

bool IsSafeSaveName(const std::string& name) {
    // The 16 beyond the typed limit leaves room for the suffix: "_1950.mds" takes 9, so a name of
    // 50 becomes 59, within 66. Lengths count bytes, not letters.
    if (name.empty() || name == "." || name == ".." || name.size() > kMaxSaveNameLength + 16)
        return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F ||
            std::string_view(kForbiddenSaveCharacters).find(c) != std::string_view::npos)
            return false;
    return true;
}

std::string TrimSaveName(const std::string& typed) {
    const size_t first = typed.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    // A character that is not blank exists by now, so the second search cannot fail: " x " has
    // both ends at 1 and keeps one character.
    return typed.substr(first, typed.find_last_not_of(" \t") + 1 - first);
}

bool ValidateSaveName(const std::string& name, std::string& message) {
    for (char c : std::string_view(kForbiddenSaveCharacters)) {
        if (name.find(c) != std::string::npos) {
            message = FormatDatabaseText(GetLoadSaveDlgText(11),
                                         {std::string("\"") + kForbiddenSaveCharacters + "\" "});
            return false;
        }
    }
    // A name is turned down for containing a reserved word, not only for equalling it: with
    // "Autosave" reserved, "My Autosave 2" fails. The list would otherwise sort it among the
    // autosaves.
    for (const std::string& reserved : {GetAutosaveName(), GetReservedSaveName()}) {
        if (Holds(name, reserved)) {
            message = FormatDatabaseText(GetLoadSaveDlgText(12), {reserved});
            return false;
        }
    }
    // What the nine characters leave: names that cannot be files.
    if (!IsSafeSaveName(name) || name.size() > kMaxSaveNameLength) {
        message = FormatDatabaseText(GetLoadSaveDlgText(11),
                                     {std::string("\"") + kForbiddenSaveCharacters + "\" "});
        return false;
    }
    return true;
}

// "Coast" with "Coast_1950" listed gives "Coast_1950.mds"; not listed, it gives "Coast.mds". The
// first match wins, so the order of the entries decides between several years of one name.
std::string ResolveSaveName(const std::string& typed, const std::vector<std::string>& entries) {
    // An entry is its file's name without the extension, also when the
    // typed name holds ".mds" itself.
    for (const std::string& entry : entries)
        if (DropLastFiveChars(entry) == typed)
            return entry + kSaveExtension;
    return typed.ends_with(kSaveExtension) ? typed : typed + kSaveExtension;
}

bool IsWriteProtected(const std::string& path) {
    plat::PathInfo info;
    // A path that cannot be queried counts as not protected, so false does not mean that the file
    // exists.
    return plat::GetPathInfo(path, info) && !info.ownerMayWrite;
}

bool WriteSaveFile(const std::string& folder, const std::string& typedName, uint32_t year,
                   const std::vector<std::string>& entries, const SaveWriter& write, std::string& file) {
    const std::string typed = TrimSaveName(typedName);
    // Resolved before the year is added, since the save being replaced may carry another year:
    // saving "Coast" in 1951 writes "Coast_1951.mds" and then removes "Coast_1950.mds".
    const std::string old = ResolveSaveName(typed, entries);
    // The caller's string is filled before the checks, so it holds the attempted name even when
    // the result is false.
    file = typed;
    FormatYearSuffix(file, year);
    // After the year, also for a name that holds ".mds": the list finds
    // the save by its extension at the end.
    file += kSaveExtension;
    if (!IsSafeSaveName(typed) || !IsSafeSaveName(old) || !IsSafeSaveName(file)) {
        GameLog("a save cannot be named \"%s\"", typed.c_str());
        return false;
    }
    const std::string oldPath = SaveFilePath(folder, old);
    // Tested before writing: a protected old save could otherwise be left beside a new one of the
    // same name.
    if (plat::FileExists(oldPath) && IsWriteProtected(oldPath)) {
        GameLog("%s is write-protected: nothing is saved", oldPath.c_str());
        return false;
    }
    const std::string path = SaveFilePath(folder, file);
    if (!write(path)) {
        GameLog("the game was not saved as %s; the saves stay as they were", path.c_str());
        return false;
    }
    // In an unchanged year both paths are the same and the write has already replaced the file, so
    // removing it would delete the new save. A failed removal is logged, but the save still counts
    // as made.
    if (oldPath != path && plat::FileExists(oldPath) && !plat::RemoveFile(oldPath))
        GameLog("the older save %s cannot be removed", oldPath.c_str());
    return true;
}

DeleteResult DeleteSaveFile(const std::string& folder, const std::string& typed,
                            const std::vector<std::string>& entries) {
    const std::string file = ResolveSaveName(typed, entries);
    // The typed name needs its own check: an empty one can resolve to ".mds", which would pass as
    // a file name.
    if (!IsSafeSaveName(typed) || !IsSafeSaveName(file))
        return DeleteResult::Refused;
    const std::string path = SaveFilePath(folder, file);
    plat::PathInfo info;
    if (!plat::GetPathInfo(path, info, false) || info.kind != plat::PathKind::File)
        return DeleteResult::Missing;
    // On POSIX systems removing a file depends on the folder's permissions, not the file's, so the
    // protection has to be tested here.
    if (!info.ownerMayWrite)
        return DeleteResult::WriteProtected;
    return plat::RemoveFile(path) ? DeleteResult::Deleted : DeleteResult::Failed;
}

bool SaveLastSavedGame(uint32_t year, const SaveWriter& write) {
    const std::string folder = SaveFolder(SaveKind::Local);
    std::vector<std::string> names, earlier;
    plat::ListFolder(folder, names);
    for (const std::string& name : names) {
        if (!MatchesFilePattern(name, std::string(kLastSaveName) + "*" + kSaveExtension))
            continue;
        // Protection is looked for in the whole set before anything is written, so one protected
        // file stops the save with nothing changed.
        if (IsWriteProtected(folder + "/" + name)) {
            GameLog("the last game is not saved: %s is write-protected", name.c_str());
            return false;
        }
        earlier.push_back(name);
    }
    std::string file = kLastSaveName;
    FormatYearSuffix(file, year);
    file += kSaveExtension;
    if (!write(folder + "/" + file)) {
        GameLog("the last game cannot be saved in %s", folder.c_str());
        return false;
    }
    // The list was taken before the write and may hold the new file's own name, which must be
    // skipped: in 1951 "lastsave_1950.mds" goes and "lastsave_1951.mds" stays.
    for (const std::string& name : earlier)
        if (name != file)
            plat::RemoveFile(folder + "/" + name);
    return true;
}

bool LoadLastSavedGame(const std::function<bool(const std::string& path)>& read) {
    const std::string file = FindLastSavedGame();
    if (file.empty())
        return false;
    const std::string path = SaveFolder(SaveKind::Local) + "/" + file;
    if (!read(path)) {
        GameLog("the last game %s did not load; the file is kept", path.c_str());
        return false;
    }
    return true;
}

SaveWriter GameSaveWriter(Game& game, bool packed) {
    // The writer keeps a reference to the game, so the game must outlive it.
    return [&game, packed](const std::string& path) {
        // What must not be saved (the provisional pieces of an open
        // construction dialog, not paid yet) is taken out around the save,
        // as the autosave does. A network game's commands take their turn
        // through the session: there it is left as it stands.
        const AutosaveSettings& around = game.Autosave();
        const bool local = !game.Session().IsNetworkGame();
        if (local && around.beforeSave) {
            around.beforeSave();
            // Carries out what the hook queued before SaveGame reads the world.
            game.DrainCommands();
        }
        const bool saved = SaveGame(game, path, SaveProgress(&ShowProgress), packed).Ok();
        // Runs after a failed save as well, so that what was taken out is put back either way.
        if (local && around.afterSave) {
            around.afterSave();
            game.DrainCommands();
        }
        return saved;
    };
}

std::function<bool(const std::string& path)> GameLoadReader(Game& game, bool packed) {
    // Holds the game by reference, as the writer does.
    return [&game, packed](const std::string& path) {
        return LoadGame(game, path, SaveProgress(&ShowProgress), packed).Ok();
    };
}

void ConfigureAutosave(Game& game) {
    game.Autosave().baseFolder = SaveBaseFolder();
    game.Autosave().name = GetAutosaveName();
    // Over the main menu the world behind it is the menu's own, not the
    // player's game: its autosave would take the place of the player's. A
    // mission's briefing or difficulty choice holds it the same way.
    game.Autosave().held = [] { return IsFrontEndScreenOnTop(); };
}
