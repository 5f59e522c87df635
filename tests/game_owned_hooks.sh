#!/usr/bin/env bash
# Every hook, cache and predicate list that the simulation consults belongs
# to one game (its world's hook tables and attachments, filled by the game
# builder): the simulation folders hold no process-wide hook object and no
# pointer to "the" game. Caught are, in world/, gameloop/, transport/,
# vehicles/, economy/, ai/ and game/ (which assembles the games):
#   - a variable at file scope, or a static one in a function, whose type is
#     a std::function, a list of predicates, a pathfinder or a type named
#     ...Hook(s), ...Notifications, ...Factory, ...Callback(s) or
#     ...Predicate(s);
#   - a Game pointer at file scope or static in a function (gGame and kin).
# Constants, struct members and locals are not process-wide and pass.
#
#   game_owned_hooks.sh          checks the project, after proving on a
#                                scratch tree that a violation is caught
#   game_owned_hooks.sh ROOT     checks the tree at ROOT
. "$(dirname "$0")/lib/source_check.sh"
simulation='world gameloop transport vehicles economy ai game'
hookType='(std::function<.*>|std::vector<.*(Predicate|Hook).*>|Pathfinder|[A-Za-z_:]*(Hook|Hooks|Notifications|Factory|Callback|Callbacks|Predicate|Predicates))'
# At file scope: unindented (namespaces are not indented).
fileScope="^((static|inline|thread_local|constinit)[[:space:]]+)*${hookType}[[:space:]]+[A-Za-z_][A-Za-z0-9_]*[[:space:]]*(=[^=].*|\{.*\})?;"
inFunction="^[[:space:]]+((thread_local|constinit)[[:space:]]+)*static[[:space:]]+((thread_local|constinit)[[:space:]]+)*${hookType}[[:space:]]+[A-Za-z_][A-Za-z0-9_]*[[:space:]]*(=|\{|;|\()"
gamePointer='^([[:space:]]+static[[:space:]]+|((static|inline|thread_local|constinit)[[:space:]]+)*)Game[[:space:]]*\*[[:space:]]*[A-Za-z_][A-Za-z0-9_]*[[:space:]]*(=[^=].*)?;'

# check ROOT: prints each process-wide hook as FILE:LINE: TEXT; 1 when any.
check() {
    grep_folders "$1" "$simulation" "$fileScope" "$inFunction" "$gamePointer" |
        grep -vE ':[0-9]+:[[:space:]]*(static[[:space:]]+)?(const|constexpr)[[:space:]]' |
        grep -vE ':[0-9]+:[[:space:]]*(return|using|typedef)[[:space:]]' | report_hits
}

# The check itself must catch what it is for: a scratch tree with one hook
# object of each kind, and code that is alike but per game.
mkdir -p "$scratch"/{world,transport,ai,game,view}
cat >"$scratch/transport/station.cpp" <<'CODE'
StationHooks& GetStationHooks() {
    static StationHooks hooks;
    return hooks;
}
StationRouteHooks gStationHooks;
std::vector<TilePredicateEntry>& Predicates() {
    static std::vector<TilePredicateEntry> predicates;
    return predicates;
}
Pathfinder& Finder() {
    static Pathfinder finder;
    return finder;
}
struct PerWorld {
    std::function<bool()> holds;
    StationHooks hooks;
};
StationHooks& WorldStationHooks() {
    return CurrentWorld().HookTable<StationHooks>();
}
CODE
cat >"$scratch/world/player.cpp" <<'CODE'
std::function<std::unique_ptr<ComputerPlayerBase>(uint32_t)> computerFactory;
static constexpr int kSlots = 4;
const StationHooks kNoHooks{};
CODE
cat >"$scratch/ai/ai_player.cpp" <<'CODE'
Game* gGame = nullptr;
void Use(Game* game) {
    static Game* last;
    Game* local = game;
}
CODE
cat >"$scratch/game/game_builder.cpp" <<'CODE'
static GameWorldHooks installedHooks;
Game* Built() {
    static Game* built = nullptr;
    return built;
}
CODE
printf 'std::function<void()> viewHook;\n' >"$scratch/view/drawing.cpp"
prove_then_check game_owned_hooks hooks 'ai/ai_player.cpp:1:Game* gGame = nullptr;
ai/ai_player.cpp:3:    static Game* last;
game/game_builder.cpp:1:static GameWorldHooks installedHooks;
game/game_builder.cpp:3:    static Game* built = nullptr;
transport/station.cpp:2:    static StationHooks hooks;
transport/station.cpp:5:StationRouteHooks gStationHooks;
transport/station.cpp:7:    static std::vector<TilePredicateEntry> predicates;
transport/station.cpp:11:    static Pathfinder finder;
world/player.cpp:1:std::function<std::unique_ptr<ComputerPlayerBase>(uint32_t)> computerFactory;' \
    "the simulation holds process-wide hooks (above); keep them in the game's world" \
    "every hook of the simulation belongs to one game" "$@"
