// How saved games are named and found, shared by the yearly autosave and the
// load and save screens: "<name>_<year>.mds", where the year suffix is
// exactly five characters, so that a listed entry's name part is the entry
// without its last five characters. Names are the interface's text (code
// page 1252); on disk they are UTF-8.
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

// The file name on disk of a save's name as the interface writes it: each
// byte's character in UTF-8 (the five bytes the code page leaves unused as
// the control characters of their numbers, so that every name has a file).
std::string SaveFileNameOf(const std::string& text);
// A file name on disk as the interface writes it; a name that is not UTF-8,
// or holds a character the code page lacks, stays as its bytes.
std::string SaveNameOfFile(const std::string& fileName);
// The path of a save named in the interface's text in the folder: its
// UTF-8 file, or the file named with the text's own bytes (as older saves
// were) when only that one is there.
std::string SaveFilePath(const std::string& folder, const std::string& file);
