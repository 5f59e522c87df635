#!/usr/bin/env bash
# A damaged GameStatus.xml (a bad byte in one name, a NUL, a cut): the game
# keeps each setting and score that can be read, tells the player in the
# main menu that the settings file was damaged and where the old copy lies,
# and a second damaged file is set aside beside the first, never over it.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox
status_file="$work/config/marrowdale/GameStatus.xml"
mkdir -p "$(dirname "$status_file")"

# The message box of a dump, with "(under the menu)" when a dialog shown
# over it hides it.
shown() {
    python3 - "$1" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
shown = [x["layout"] for x in d["dialogs"] if x["shown"]]
box = d["message_box"]
hidden = box is not None and shown[-1:] != ["MessageBox_Dlg"]
print(str(box) + (" (under the menu)" if hidden else ""))
PY
}

printf 'wait 3\ndump %s\nquit\n' "$work/menu.json" > "$work/script.txt"
for round in 1 2; do
    {
        printf '<?xml version="1.0" encoding="UTF-8"?>\n<GameStatus>\n'
        printf '\t<PlayerSettings Playername="Kept Name"/>\n'
        printf '\t<PlayerSettings CompanyName="Bad \377 Byte"/>\n'
        printf '\t<Highscore Position="0" Points="4242" Time="7" Name="Round %s"/>\n' "$round"
        printf '\t<Highscore Position="1" Points="1\0001" Time="7" Name="Nul"/>\n'
        printf '\t<Missions Mission_Set_1="3'
    } > "$status_file"
    cp "$status_file" "$work/damaged$round.xml"
    timeout "$timeout_s" "$game" --headless --input "$work/script.txt" > "$work/out" 2>&1 ||
        fail "round $round: the game ended with $?: $(tail -5 "$work/out")"
    box=$(shown "$work/menu.json")
    kept="$status_file.bad"
    [ "$round" -eq 2 ] && kept="$status_file.bad2"
    case "$box" in
        *"settings file was damaged"*"$kept.") ;;
        *) fail "round $round: the menu shows: $box" ;;
    esac
    cmp -s "$work/damaged$round.xml" "$kept" || fail "round $round: $kept is not the damaged file"
    grep -q 'Playername="Kept Name"' "$status_file" || fail "round $round: the readable name was lost"
    grep -q 'Points="4242".*Name="Round '"$round"'"' "$status_file" || fail "round $round: the readable score was lost"
done
cmp -s "$work/damaged1.xml" "$status_file.bad" || fail "the first damaged file was replaced by the second"

# A file read whole shows nothing.
timeout "$timeout_s" "$game" --headless --input "$work/script.txt" > "$work/out" 2>&1 || fail "the third start ended with $?"
[ "$(shown "$work/menu.json")" = "None" ] || fail "a good file is reported: $(shown "$work/menu.json")"
finish
