#!/usr/bin/env bash
# Several vehicles edited at once, as a player selects them: two omnibuses
# run the same schedule on the town line (town_bus_line_lines); a click on
# one with Shift held opens its schedule with the other one selected too,
# and the change made there (the passengers' load taken off) reaches both.
# A plain click edits the clicked one alone. Headless; the game is paused
# for each click, so the omnibuses stand on the same tiles every run.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# The editor's buttons: 18 the first stop's first load slot, 89 the
# palette's first product (the passengers), 124 puts it into the slot, 123
# takes the slot's load off, 119 Okay.
{
    town_bus_line_lines "$work/first.json"
    town_bus_sent_lines "$work/both.json"
    printf 'key p\nwait 2\ntile 48 87 left shift\nwait 2\ndump %s/shift_open.json\n' "$work"
    printf 'press UIF_Schedule 18\nwait 1\npress UIF_Schedule 123\nwait 1\npress UIF_Schedule 119\nwait 2\n'
    printf 'key p\nwait 2\nkey p\nwait 2\ndump %s/shift_sent.json\n' "$work"
    printf 'tile 48 88 left\nwait 2\ndump %s/plain_open.json\n' "$work"
    printf 'press UIF_Schedule 18\nwait 1\npress UIF_Schedule 89\nwait 1\npress UIF_Schedule 124\nwait 1\n'
    printf 'press UIF_Schedule 119\nwait 2\nkey p\nwait 2\nkey p\nwait 2\ndump %s/plain_sent.json\nquit\n' "$work"
} > "$work/script.txt"
play_headless "$work/script.txt"

python_with_lib "$work" <<'PY' || fail "Shift did not edit the vehicles of the same schedule together"
import json, sys
w = sys.argv[1]
from dumps import dump as d
# Each omnibus's filled load slots, by its tile.
loads = lambda n: {tuple(v["at"]): v["loads"] for v in d(n)["vehicle_list"] if v["owner"] == 0}
both = d("both")
assert both["message_box"] is None, both["message_box"]
assert sorted(loads("both").values()) == [2, 2], loads("both")
for n in ("shift_open", "plain_open"):
    assert d(n)["ingame_stack"] == ["Idle", "UIF_Schedule"], (n, d(n)["ingame_stack"])
# With Shift both lose the load; without, only the clicked one (at 48 88
# once the first edit is sent) gets it back.
assert sorted(loads("shift_sent").values()) == [0, 0], loads("shift_sent")
plain = loads("plain_sent")
assert plain.get((48, 88)) == 2 and sorted(plain.values()) == [0, 2], plain
PY
finish
