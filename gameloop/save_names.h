// How saved games are named and found, shared by the yearly autosave and the
// load and save screens: "<name>_<year>.mds", where the year suffix is
// exactly five characters, so that a listed entry's name part is the entry
// without its last five characters.
#pragma once

#include <cstdint>
#include <string>

inline constexpr const char* kSaveExtension = ".mds";
// The last game, saved when the player returns to the main menu.
inline constexpr const char* kLastSaveName = "lastsave";

// The string without its last five characters; empty for five or fewer.
std::string DropLastFiveChars(const std::string& text);
// The last four characters; a shorter string whole.
std::string LastFourChars(const std::string& text);
// Appends "_" and the year.
void FormatYearSuffix(std::string& name, uint32_t year);
// The save folder's name for the session kind.
const char* SaveFolderName(bool networkGame);
// The name of the first file, in byte order, that the pattern ("folder/"
// and a file name in which '*' stands for any run of characters) matches:
// no folders, never "." or ".."; empty when there is none or the folder
// cannot be read.
std::string FindFirstFileName(const std::string& pattern);
// Whether the file name matches the pattern's name part.
bool MatchesFilePattern(const std::string& name, const std::string& pattern);
