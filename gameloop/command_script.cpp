/*
 * Turns script text into commands sorted by tick, then feeds them to a game as its ticks come due.
 * Parsing cuts each line into words, resolves the command by number or name, and hands the
 * remaining numbers to the command itself to check. The runner walks the sorted list with one
 * index and never goes back, so it relies on that order. Refusals come back through the game's
 * outcome listener, which the runner holds from construction to destruction.
 */
#include "gameloop/command_script.h"

#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "platform/escaped_text.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace {

// The words are views into the line, so the script text must outlive them. Counting \r as a blank
// lets lines ending in \r\n parse.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t pos = 0;
    while (pos < line.size()) {
        size_t start = line.find_first_not_of(" \t\r", pos);
        if (start == std::string_view::npos)
            break;
        size_t end = line.find_first_of(" \t\r", start);
        if (end == std::string_view::npos)
            end = line.size();
        words.push_back(line.substr(start, end - start));
        pos = end;
    }
    return words;
}

// A word of the script as a message shows it: quoted, bytes outside
// printable ASCII and the backslash as \xNN, and a long word cut with its
// length told.
std::string Shown(std::string_view word) {
    // The limit counts raw bytes before escaping: a word of 45 bytes shows its first 40, then "...
    // (45 bytes)".
    constexpr size_t kShownBytes = 40;
    std::string out =
        "'" + plat::EscapedText(word.substr(0, kShownBytes), {.beyondAscii = true, .backslash = true}) + "'";
    if (word.size() > kShownBytes)
        out += "... (" + std::to_string(word.size()) + " bytes)";
    return out;
}

// True only when the whole word is a number that fits T. On false, value may still have changed:
// "12x" leaves 12 in it.
template <typename T>
bool Number(std::string_view word, T& value) {
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size();
}

// Names that scripts written earlier give commands renamed since, with the
// command's type id; the scripts keep working.
struct FormerName {
    std::string_view name;
    uint16_t type;
};
constexpr FormerName kFormerNames[] = {
    {"BuildRouteCommand", 8}, {"GameCommand20", 20}, {"GameCommand22", 22}, {"GameCommand31", 31},
    {"GameCommand33", 33},    {"GameCommand34", 34}, {"GameCommand37", 37}, {"GameCommand39", 39},
    {"GameCommand42", 42},    {"GameCommand43", 43},
};

uint16_t TypeIdByName(std::string_view name) {
    // Current names win over former ones; 0 means that neither list knows the name.
    if (const uint16_t type = CommandTypeIdByName(name))
        return type;
    for (const FormerName& former : kFormerNames)
        if (former.name == name)
            return former.type;
    return 0;
}

} // namespace

bool ParseCommandScript(std::string_view text, std::vector<ScriptedCommand>& commands, std::string& error) {
    std::vector<ScriptedCommand> parsed;
    size_t lineNumber = 0;
    // Using <= lets a last line without a newline end the loop: end becomes text.size(), and pos
    // steps one past it.
    for (size_t pos = 0; pos <= text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        std::vector<std::string_view> words = Words(line);
        if (words.empty() || words[0][0] == '#')
            continue;
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(lineNumber) + ": " + why;
            return false;
        };
        ScriptedCommand scripted;
        if (!Number(words[0], scripted.tick))
            return fail("a tick number is expected, not " + Shown(words[0]));
        // An optional "pN" names the issuing player's slot.
        size_t at = 1;
        int player = -1;
        // A lone "p" is not a slot and is read as the command; "p5" fails, as slots end at 4.
        if (words.size() > 1 && words[1].size() > 1 && words[1][0] == 'p') {
            if (!Number(words[1].substr(1), player) || player < 0 || player >= int(kScriptPlayerSlots))
                return fail(Shown(words[1]) + " is not a player slot");
            at = 2;
        }
        if (words.size() <= at)
            return fail("the command is missing");
        uint16_t type = 0;
        if (!Number(words[at], type))
            type = TypeIdByName(words[at]);
        std::unique_ptr<GameCommand> command = CreateGameCommand(type);
        if (!command)
            return fail(Shown(words[at]) + " is not a command");
        if (player >= 0)
            command->SetPlayerId(uint8_t(player));
        std::vector<int64_t> fields;
        for (size_t i = at + 1; i < words.size(); ++i) {
            int64_t n = 0;
            if (!Number(words[i], n))
                return fail(Shown(words[i]) + " is not a number");
            fields.push_back(n);
        }
        if (!command->SetFields(fields))
            return fail(std::string("the fields do not fit ") + command->Name());
        scripted.command = std::move(command);
        parsed.push_back(std::move(scripted));
    }
    // PostDue stops at the first later tick, so the list must be sorted; stability keeps the
    // written order within a tick.
    std::stable_sort(parsed.begin(), parsed.end(),
                     [](const ScriptedCommand& a, const ScriptedCommand& b) { return a.tick < b.tick; });
    // Reached only when every line parsed, so a failed script leaves the caller's list untouched.
    commands = std::move(parsed);
    return true;
}

CommandScriptRunner::CommandScriptRunner(Game& game, std::vector<ScriptedCommand> commands)
    : game_(game), commands_(std::move(commands)) {
    // The listener captures this, so the destructor must clear it before the runner goes away.
    game_.SetOutcomeListener(
        [this](const GameCommand& command, const CommandOutcome& outcome) {
            if (outcome.accepted)
                return;
            ++refused_;
            GameLog("tick %llu: %s refused: %s", static_cast<unsigned long long>(tick_), command.Name(),
                    outcome.reason.c_str());
        },
        OutcomeScope::EverySlot);
}

CommandScriptRunner::~CommandScriptRunner() {
    game_.SetOutcomeListener({});
}

void CommandScriptRunner::PostDue(uint64_t tick) {
    tick_ = tick;
    // Catches up on skipped ticks: with commands at 3, 5 and 9, a first call with 5 posts two and
    // leaves next_ at 2.
    for (; next_ < commands_.size() && commands_[next_].tick <= tick; ++next_) {
        const GameCommand& command = *commands_[next_].command;
        // A network game that lost its session takes no more commands.
        if (!game_.Post(command) && game_.Session().IsNetworkGame() && !game_.Session().IsConnected()) {
            // The command never executes, so no outcome will count it; it is counted here.
            ++refused_;
            GameLog("tick %llu: %s not posted: the network session is lost",
                    static_cast<unsigned long long>(tick), command.Name());
        }
    }
}
