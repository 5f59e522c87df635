#!/usr/bin/env bash
# The developer start (-fe) asks for the display mode over the first main
# menu: a mode picked from the resolution list with the full-screen box
# checked and OK switch the running display; Cancel keeps the mode the game
# opened with.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# The dialog's resolution combo and its fourth row (1280x1024 at 16 bits).
{
    printf 'wait 5\ndump %s/open.json\n' "$work"
    printf 'click 290 318\nwait 1\nclick 290 400\nwait 2\npress DisplayModeDialog 4\nwait 1\n'
    printf 'press DisplayModeDialog::Okay\nwait 3\ndump %s/ok.json\nquit\n' "$work"
} > "$work/ok.txt"
printf 'wait 5\nclick 290 318\nwait 1\nclick 290 400\nwait 1\npress DisplayModeDialog::Cancel\nwait 3\ndump %s/cancel.json\nquit\n' \
    "$work" > "$work/cancel.txt"
for run in ok cancel; do
    timeout "$timeout_s" "$game" --headless -fe --input "$work/$run.txt" > "$work/$run.out" 2>&1 ||
        fail "the $run script ended with $?: $(tail -5 "$work/$run.out")"
done

python3 - "$work" <<'PY' || fail "the display-mode dumps are not as expected"
import json, sys
w = sys.argv[1]
opened = json.load(open(w + "/open.json"))
assert opened["ingame_stack"][-1] == "DisplayModeDialog", opened["ingame_stack"]
# Over the menu as the other front-end windows: the game's bar, panel and minimap hidden.
shown = [d["layout"] for d in opened["dialogs"] if d["shown"]]
assert not {"ControlBar", "UIF_Panel", "MiniMap_S_Dlg"} & set(shown), shown
start = opened["view"]["display_mode"]
assert start != "1280x1024x16", start
ok = json.load(open(w + "/ok.json"))
assert ok["ingame_stack"][-1] == "FE_Main", ok["ingame_stack"]
assert ok["view"]["display_mode"] == "1280x1024x16", ok["view"]
assert ok["view"]["full_screen"] is True, ok["view"]
cancel = json.load(open(w + "/cancel.json"))
assert cancel["ingame_stack"][-1] == "FE_Main", cancel["ingame_stack"]
assert cancel["view"]["display_mode"] == start, cancel["view"]
assert cancel["view"]["full_screen"] is False, cancel["view"]
PY

# Without -fe the game goes straight to its menu.
printf 'wait 5\ndump %s/plain.json\nquit\n' "$work" > "$work/plain.txt"
timeout "$timeout_s" "$game" --headless --input "$work/plain.txt" > "$work/plain.out" 2>&1 ||
    fail "the plain start ended with $?"
python3 -c "import json,sys; s=json.load(open(sys.argv[1]))['ingame_stack']; assert 'DisplayModeDialog' not in s, s" \
    "$work/plain.json" || fail "the dialog showed without -fe"
finish
