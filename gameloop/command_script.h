// Command scripts: a small text form of game commands for tests, tools and
// benchmarks, so that they drive the world through the same path as a
// player. One command a line: the tick at which it is posted, the command's
// class name (or its former name) or type id, then its payload fields in
// order as numbers. Between the tick and the command, "p0" to "p4" may name the slot of the
// issuing player; without it the command carries the local player's slot
// of the moment the script is read. Blank lines and lines starting with '#'
// are ignored.
#pragma once

#include "gameloop/game_command.h"

class Game;

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The largest command script read.
inline constexpr uint64_t kMaxCommandScriptSize = uint64_t(16) << 20;
inline constexpr uint32_t kScriptPlayerSlots = 5;

struct ScriptedCommand {
    uint64_t tick = 0;
    std::shared_ptr<GameCommand> command;
};

// The script's commands in tick order (lines of one tick keep their order).
// False, with the line's number and the reason in error, at the first bad
// line.
bool ParseCommandScript(std::string_view text, std::vector<ScriptedCommand>& commands, std::string& error);

// Posts a script's commands into a game at their ticks, and reports every
// refused command on the game's log with the tick of the frame that
// executed it, the command's name and the reason. It listens to the
// outcomes of all company slots while it lives.
class CommandScriptRunner {
public:
    CommandScriptRunner(Game& game, std::vector<ScriptedCommand> commands);
    ~CommandScriptRunner();
    CommandScriptRunner(const CommandScriptRunner&) = delete;
    CommandScriptRunner& operator=(const CommandScriptRunner&) = delete;

    // Posts the commands due by this tick; called before the tick's frame,
    // whose step executes them.
    void PostDue(uint64_t tick);
    uint64_t RefusedCount() const { return refused_; }
    // The commands whose tick the run never reached.
    uint64_t UnsentCount() const { return commands_.size() - next_; }

private:
    Game& game_;
    std::vector<ScriptedCommand> commands_;
    size_t next_ = 0;
    uint64_t tick_ = 0;
    uint64_t refused_ = 0;
};
