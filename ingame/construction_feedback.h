// What the local player sees and hears of a construction command once it
// has run: the map is drawn again, the amount spent rises above the tile
// and the building sound plays there.
#pragma once

#include <cstdint>

class Game;
class GameCommand;
struct CommandOutcome;
class World;

// The tile of a construction command (a way, a station, a special track, a
// signal, a water tower, a decoration, a storage hall, the headquarters;
// the station's origin for a station's upgrade, restyle or extension);
// false for other commands.
bool ConstructionCommandTile(World& world, const GameCommand& command, int32_t& x, int32_t& y);

// The tile of an executed construction command: the one its outcome
// carries (a demolished station's origin), else its command's.
bool ConstructionFeedbackTile(World& world, const GameCommand& command, const CommandOutcome& outcome,
                              int32_t& x, int32_t& y);

// The amount to show above the tile for an executed command, 0 for none:
// the money spent, negated; nothing for refused commands or previews.
int64_t ConstructionFeedbackAmount(World& world, const GameCommand& command, const CommandOutcome& outcome);

// Hears the local player's commands of the running game.
void InstallConstructionFeedback(Game& game);
void RemoveConstructionFeedback(Game& game);
