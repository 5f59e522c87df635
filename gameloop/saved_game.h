// Saving and loading whole games: a header chunk and sixteen sections in a
// fixed order, each written by the owner of its objects. A load checks the
// whole file, builds a fresh world from it and swaps that in only when the
// whole load succeeded, so a failed load never touches the running world.
// A save only reads the world. The yearly autosave keeps one file per game.
#pragma once

#include "data/load_result.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class Game;

// The sections' tags, in their order.
extern const uint32_t kSaveSectionTags[16];

// Writes the game; the file is replaced only when the whole save succeeded.
// packed writes the compressed variant. Refused with the line the refusal
// also logs ("the saved game cannot be written: ..." and the writer's words).
LoadResult SaveGame(Game& game, const std::string& path, bool packed = false);
// Replaces the running game by a saved one. Refused, with the running game
// as it was, when the file cannot be read or is damaged; the reason is the
// line the refusal also logs ("PATH: saved game not loaded: ...").
LoadResult LoadGame(Game& game, const std::string& path, bool packed = false);

// The progress of a save or a load in percent, ten more after each
// section; a load ends with 100 once the game is in place.
using SaveProgress = std::function<void(int32_t percent)>;
LoadResult SaveGame(Game& game, const std::string& path, const SaveProgress& progress, bool packed = false);
LoadResult LoadGame(Game& game, const std::string& path, const SaveProgress& progress, bool packed = false);

// The text the header of every save written from now on carries: the
// start configuration's version ("MRD - Version  0.04" and so on); the
// default until one is set. A load takes any text of the same beginning,
// so that the saves of every version stay readable.
void SetSaveHeaderText(std::string text);
const std::string& SaveHeaderText();
bool IsSaveHeaderText(std::string_view text);

// The same in memory; a refused load's reason reads "saved game not
// loaded: ...".
bool SaveGameToMemory(Game& game, std::vector<uint8_t>& bytes);
LoadResult LoadGameFromMemory(Game& game, std::span<const uint8_t> bytes);

// Checks a saved game's outline: the header with its text, the sixteen
// sections in order with sizes inside the file, and the checksum of the
// sections when the header holds one. False with the reason otherwise.
bool CheckSavedGame(std::span<const uint8_t> bytes, std::string& reason);

// A checksum of the world's state in a saved game: every section but those
// of the interface (minimap, UI state, map view, news). False when the
// file is damaged.
bool HashSavedGame(std::span<const uint8_t> bytes, uint32_t& hash, std::string& reason);

// The year's save, when the game's setting asks for it, in the save
// folder; the previous year's autosave is removed only once the new one is
// written. The world loop runs the yearly updates in the date step that
// crosses a year's end and this at the end of that tick, where a loaded
// game takes up again exactly.
void AutoSave(Game& game);
// The autosave's file name for a year: "<name>_map_<year>.mds".
std::string AutosaveFileName(const std::string& name, uint32_t year);
