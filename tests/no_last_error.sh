#!/usr/bin/env bash
# Readers and loaders give their reason back in their result: no layer keeps
# a last error for its callers to read afterwards. Caught, in the product's
# folders:
#   - a free function (declared at file scope) answering the last error,
#     problem, warning, fault or failure: `const std::string& LastXxx()`;
#   - a free running count of them: `uint32_t XxxErrorCount()` and kin;
#   - the names of the last-error channels this project once had (the
#     game's data fault that the world hooks kept for the game's starter
#     among them: a new game's start answers with it now).
# Members of an object (a stream, an archive, a device) are its own state
# and pass; so do sinks that only write a log.
#
#   no_last_error.sh          checks the project, after proving on a scratch
#                             tree that a last-error channel is caught
#   no_last_error.sh ROOT     checks the tree at ROOT
. "$(dirname "$0")/lib/source_check.sh"
product='platform data files world transport vehicles economy ai engine view game gameloop ui ingame frontend app program tools'
what='(Error|Problem|Warning|Fault|Failure|Reason)'
lastFunction="^(inline[[:space:]]+)?(const[[:space:]]+)?std::string[[:space:]]*&?[[:space:]]*Last[A-Za-z]*${what}[[:space:]]*\\("
countFunction="^(inline[[:space:]]+)?u?int(32|64)_t[[:space:]]+[A-Za-z]*${what}Count[[:space:]]*\\("
oldNames='\b(ReportWorldError|LastWorldError|WorldErrorCount|ClearWorldError|LastWorldWarning|WorldWarningCount|LastTransportWarning|TransportWarningCount|SetTransportWarningSink|LastAssetProblem|ClearAssetProblem|ReportGameDataFault|GameDataFault|dataFault_)\b'

# check ROOT: prints each last-error channel as FILE:LINE: TEXT; 1 when any.
check() {
    grep_folders "$1" "$product" "$lastFunction" "$countFunction" "$oldNames" | report_hits
}

# The check itself must catch what it is for: a scratch tree with a channel
# of each kind, and code that is alike but carries its reason per object.
mkdir -p "$scratch"/{world,engine,files,tests}
cat >"$scratch/world/world_errors.h" <<'CODE'
void NoteWorldError(std::string text);
const std::string& LastWorldError();
uint32_t WorldErrorCount();
LoadResult LoadWorldMap();
CODE
cat >"$scratch/engine/picture.cpp" <<'CODE'
bool Decode(const Bytes& bytes) {
    if (!ReadTga(bytes))
        return Fail(LastAssetProblem());
    return true;
}
CODE
cat >"$scratch/files/archive.h" <<'CODE'
class Archive {
public:
    const std::string& LastError() const { return lastError_; }
};
CODE
printf 'const std::string& LastTestFailure();\n' >"$scratch/tests/helper.h"
mkdir -p "$scratch/app"
cat >"$scratch/app/shell.cpp" <<'CODE'
bool Start(Game& game) {
    const LoadResult started = StartGame(game, 1);
    if (const std::string fault = game.Hooks().GameDataFault(); !fault.empty())
        return Say(fault);
    return started.Ok();
}
CODE
prove_then_check no_last_error channels 'app/shell.cpp:3:    if (const std::string fault = game.Hooks().GameDataFault(); !fault.empty())
engine/picture.cpp:3:        return Fail(LastAssetProblem());
world/world_errors.h:2:const std::string& LastWorldError();
world/world_errors.h:3:uint32_t WorldErrorCount();' \
    "a last-error channel (above); give the reason back in the loader's result" \
    "every reader gives its reason back" "$@"
