#!/usr/bin/env bash
# The developer's editor of the victory conditions, as a developer uses it
# headless: Ctrl+Alt+V over a running game opens it; boxes checked and
# values typed (a deadline, money, a town chosen from the town list, a
# signed income, reached at once) and Okay write the goals in the editor's
# order, which the saved game holds and `mdtool mission` lists. Opened
# again it shows those goals; a value that is not a number keeps it open and the goals as they
# were; every box cleared and Okay leaves the game without goals, and a
# mission number typed makes the game that mission.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox
saves="$work/data/marrowdale/save"
editor=EditMissionVictoryCondition

{
    start_game_lines
    printf 'key v ctrl alt\nwait 2\ndump %s/open.json\n' "$work"
    # Deadline 1862, money 1 500 000, the first town, an income of -20 000 a year.
    printf 'press %s 2\npress %s 4\ntext "1862"\nwait 8\n' $editor $editor
    printf 'press %s 5\npress %s 7\ntext "1500000"\nwait 10\n' $editor $editor
    printf 'press %s 13\npress %s 27\nwait 1\nclick 366 500\nwait 1\n' $editor $editor
    printf 'press %s 16\npress %s 18\ntext "-20000"\nwait 10\n' $editor $editor
    printf 'press %s::Okay\nwait 2\ndump %s/closed.json\n' $editor "$work"
    save_game_lines Goals
    # Again: a value that is no number is refused, the editor stays.
    printf 'key v ctrl alt\nwait 2\npress %s 4\ntext "x"\nwait 3\npress %s::Okay\nwait 2\ndump %s/refused.json\n' \
        $editor $editor "$work"
    printf 'press %s::Cancel\nwait 2\n' $editor
    save_game_lines Kept
    # Every box cleared, and the game made mission 4.
    printf 'key v ctrl alt\nwait 2\n'
    for box in 2 5 13 16; do printf 'press %s %s\n' $editor $box; done
    printf 'press %s 23\nkey backspace\nkey backspace\ntext "4"\nwait 5\n' $editor
    printf 'press %s::Okay\nwait 2\n' $editor
    save_game_lines Cleared
    printf 'quit\n'
} > "$work/play.txt"
play_headless "$work/play.txt"

python3 - "$work" <<'PY' || fail "the editor's dumps are not as expected"
import json, sys
w = sys.argv[1]
opened = json.load(open(w + "/open.json"))
assert opened["ingame_stack"][-1] == "EditMissionVictoryCondition", opened["ingame_stack"]
closed = json.load(open(w + "/closed.json"))
assert "EditMissionVictoryCondition" not in closed["ingame_stack"], closed["ingame_stack"]
refused = json.load(open(w + "/refused.json"))
assert refused["ingame_stack"][-1] == "EditMissionVictoryCondition", refused["ingame_stack"]
PY

first_town=$("$tool" town list "$saves/Goals_1850.mds" | awk '$1 == "town" {print $2; exit}')
want="mission none
goal deadline open 1862
goal money open 1500000
goal town open ${first_town:-?}
goal income-year reached -20000
outcome open"
got=$("$tool" mission "$saves/Goals_1850.mds")
[ "$got" = "$want" ] || fail "the goals written: $(echo "$got" | tr '\n' ' ')"
got=$("$tool" mission "$saves/Kept_1850.mds")
[ "$got" = "$want" ] || fail "a refused value changed the goals: $(echo "$got" | tr '\n' ' ')"
got=$("$tool" mission "$saves/Cleared_1850.mds")
[ "$got" = "$(printf 'mission 4\noutcome open')" ] || fail "the cleared goals: $(echo "$got" | tr '\n' ' ')"
finish
