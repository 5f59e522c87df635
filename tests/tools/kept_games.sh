#!/usr/bin/env bash
# Games kept and brought back as a player does it, headless. A station laid
# in the track dialog and not yet paid (no Okay) is no part of the last game
# that the control bar's exit or the window's close keeps: Continue shows
# neither the station nor its cost. A save named with ".mds" in its name
# loads again from the in-game window.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox
saves="$work/data/marrowdale/save"
run() { timeout "$timeout_s" "$game" --headless --input "$1" > "$work/out" 2>&1; }
option() {
    printf 'press UIF_Panel 11\nwait 2\npress UIF_AdditionalOptions %s\nwait 2\n' "$1"
}
save_as() {
    option 1
    printf 'press UIF_LoadSaveDlg 5\nwait 1\ntext "%s"\nwait 10\npress UIF_LoadSaveDlg::Save\nwait 3\n' "$1"
}
# summary FILE...: each dump's stack, shown dialogs, message, money and
# station count.
summary() {
    python3 - "$@" <<'PY'
import json, sys
for path in sys.argv[1:]:
    d = json.load(open(path))
    shown = [x["layout"] for x in d["dialogs"] if x["shown"]]
    print(" ".join(d["ingame_stack"]), "|", " ".join(sorted(shown)), "|", d["message_box"], "|",
          d["companies"][0]["money"], d["companies"][0]["stations"])
PY
}

# The station laid and left pending, then the exit.
for how in "press ControlBar 19" quit; do
    rm -rf "$work/data"
    {
        start_game_lines
        printf 'dump %s/started.json\n' "$work"
        printf 'press UIF_Panel 4\nwait 1\npress UIF_PreConstruct 2\nwait 2\n'
        printf 'press UIF_ConstructTrains 21\nwait 1\ntile 45 86 left\nwait 2\n'
        printf 'dump %s/pending.json\n%s\nwait 20\n' "$work" "$how"
    } > "$work/pending.txt"
    run "$work/pending.txt" || fail "$how over a pending station ended with $?: $(tail -5 "$work/out")"
    python3 - "$work" <<'PY' || fail "$how: no station was pending"
import json, sys
d = json.load(open(sys.argv[1] + "/pending.json"))
assert d["companies"][0]["stations"] == 1, d["companies"][0]
PY
    printf 'wait 3\npress FE_Main::ContinueGame\nwait 3\ndump %s/continued.json\nquit\n' "$work" > "$work/continue.txt"
    run "$work/continue.txt" || fail "Continue after $how ended with $?: $(tail -5 "$work/out")"
    started=$(summary "$work/started.json")
    [ "$(summary "$work/continued.json")" = "$started" ] ||
        fail "$how kept the pending station: $(summary "$work/continued.json"), started $started"
    [ -z "$("$tool" station list "$saves"/lastsave_*.mds)" ] ||
        fail "$how: the last game holds a station: $("$tool" station list "$saves"/lastsave_*.mds)"
done

# A save named with ".mds" in its name: the window lists it under that name
# and loads it.
rm -rf "$work/data"
{
    start_game_lines
    save_as "my.mds"
    option 1
    printf 'press UIF_LoadSaveDlg::Load\nwait 3\ndump %s/dotted.json\nquit\n' "$work"
} > "$work/dotted.txt"
run "$work/dotted.txt" || fail "the game saved as my.mds ended with $?: $(tail -5 "$work/out")"
[ -f "$saves/my.mds_1850.mds" ] || fail "the save named my.mds is not a save file: $(ls "$saves")"
summary "$work/dotted.json" | grep -q '^Idle | ControlBar MiniMap_S_Dlg UIF_Panel | None |' ||
    fail "the save named my.mds did not load: $(summary "$work/dotted.json")"
finish
