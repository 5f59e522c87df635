// The saved games of the player: their folders under the user's data
// folder, their names and order in the lists, the checks a typed name must
// pass before it becomes part of a path, and writing, replacing and
// deleting saves so that a failed write never costs the old file. Shared
// by the front end's load screen, the in-game load and save window, the
// main menu's last game and the autosave.
#pragma once

#include "gameloop/save_names.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Game;

enum class SaveKind { Local, Network };

// "$XDG_DATA_HOME/marrowdale": the folder that holds "save" and "mpsave".
std::string SaveBaseFolder();
// The save folder of the session kind, made when missing.
std::string SaveFolder(SaveKind kind = SaveKind::Local);

// The reserved names, from the load and save window's texts (rows 10 and
// 9); read anew by the getters, kept for the list's order.
std::string GetAutosaveName();
std::string GetReservedSaveName();
const std::string& GetCachedAutosaveName();
const std::string& GetCachedReservedSaveName();
void SetAutosaveName(const std::string& name);
void SetReservedSaveName(const std::string& name);

// The row text of the load and save window's texts with "\n" as line
// breaks; empty for a missing row.
std::string GetLoadSaveDlgText(int32_t row);

// Overrides the folder of GetSaveFileDate and GetSaveFileTime while not
// empty.
void SetSaveDateFolder(const std::string& folder);
// The entry's file's last write in local time, "%d-%m-%Y" and "%H:%M";
// empty when the file cannot be read.
std::string GetSaveFileDate(const std::string& entry, SaveKind kind = SaveKind::Local);
std::string GetSaveFileTime(const std::string& entry, SaveKind kind = SaveKind::Local);

// The first autosave file of the session kind's folder, and the last game.
std::string FindFirstSaveFile(SaveKind kind = SaveKind::Local);
std::string FindLastSavedGame();

// The order of the lists: autosaves first, then saves with the second
// reserved name, each by name; then the rest, latest write first, those
// without a readable date last.
struct SaveSortKey {
    std::string name;
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
};
SaveSortKey MakeSaveSortKey(const std::string& entry, const std::string& folder);
bool CompareSaveKeys(const SaveSortKey& a, const SaveSortKey& b, const std::string& autosaveName,
                     const std::string& reservedName);
// The entries of a folder (each file name without its ".mds" at the end,
// or its first one for a file that holds it elsewhere), in the lists'
// order.
std::vector<std::string> ListSaveEntries(const std::string& folder);

// The nine characters a save's name may not hold.
inline constexpr const char* kForbiddenSaveCharacters = "\\/:*?\"<>|";
// The longest name the player may type.
inline constexpr size_t kMaxSaveNameLength = 50;
// Whether a name may become part of a path in the save folder: not empty,
// not "." or "..", none of the nine characters, no control characters and
// not longer than a typed name and its suffix.
bool IsSafeSaveName(const std::string& name);
// A typed name without the blanks (spaces, tabs) around it: " x " saves as
// "x", and a name of blanks alone is empty, which no save takes.
std::string TrimSaveName(const std::string& typed);
// Whether a new save may take the name; false with the message to show.
bool ValidateSaveName(const std::string& name, std::string& message);
// The file name a typed name stands for: the first entry whose name part
// equals it exactly, else the name itself, with ".mds" appended (to a name
// not listed only when it does not end in it).
std::string ResolveSaveName(const std::string& typed, const std::vector<std::string>& entries);

// Writes a game to a path; the program's writes the running game there
// through a temporary file and a rename.
using SaveWriter = std::function<bool(const std::string& path)>;

// Saves under the typed name and the year in the folder: the new file is
// written whole before anything is removed; only then is the entry that
// the name stood for (an older year's file) deleted. False, with every
// file as it was, when the name is not safe (or empty once trimmed, see
// TrimSaveName) or the write failed; file gets the new file's name.
bool WriteSaveFile(const std::string& folder, const std::string& typed, uint32_t year,
                   const std::vector<std::string>& entries, const SaveWriter& write, std::string& file);
enum class DeleteResult { Deleted, Missing, WriteProtected, Refused, Failed };
// Deletes the file the typed name stands for, unless the name is unsafe or
// the file write-protected.
DeleteResult DeleteSaveFile(const std::string& folder, const std::string& typed,
                            const std::vector<std::string>& entries);
// Whether the file at the path is write-protected.
bool IsWriteProtected(const std::string& path);

// The last game: saved as "lastsave_<year>.mds" in the local save folder
// before older last saves are removed (a write-protected one keeps them
// all and nothing is written); false, logged, when it was not saved.
bool SaveLastSavedGame(uint32_t year, const SaveWriter& write);
// Loads the last game through the reader; the file stays whatever happens.
// False when there is none or it did not load.
bool LoadLastSavedGame(const std::function<bool(const std::string& path)>& read);

// The running game's writer and reader with the progress screen's callback;
// the writer leaves out the provisional construction of an open
// construction dialog. packed writes and reads the compressed variant.
SaveWriter GameSaveWriter(Game& game, bool packed = false);
std::function<bool(const std::string& path)> GameLoadReader(Game& game, bool packed = false);

// Points the game's yearly autosave at the local save folder's base and
// names it after the autosave name.
void ConfigureAutosave(Game& game);
