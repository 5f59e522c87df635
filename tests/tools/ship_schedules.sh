#!/usr/bin/env bash
# A ship's schedule from the screen, as a player makes one: between two
# landing stages on one sea the editor takes it and the ship sails, also
# when the stages are clicked on their sheds; between
# stages on waters that do not meet, Okay tells the player that the ship
# cannot reach the stop and the ship stays in the pool (it used to take the
# schedule, and the ship lay at its first stage for good).
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox
save="$work/data/marrowdale/save"
mkdir -p "$save"

# The schedule editor's ship group: the pool's ship, the two stages
# clicked on the map (the tiles $1 and $2), Okay.
schedule() {
    cat <<SCRIPT
press UIF_Panel 3
wait 1
press UIF_PreSchedule 3
wait 1
press UIF_Schedule 124
wait 1
tile $1
wait 1
down left
wait 1
up left
wait 1
tile $2
wait 1
down left
wait 1
up left
wait 1
press UIF_Schedule 119
wait 3
dump $3
wait 400
dump $4
quit
SCRIPT
}

ships() {
    python3 - "$1" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
own = [v for v in d["vehicle_list"] if v["owner"] == 0]
print(json.dumps({"stack": d["ingame_stack"], "box": d["message_box"],
                  "ships": [(v["state"], v["stops"]) for v in own]}))
PY
}

# One sea: the ferry scenario's stages and steamer, saved and loaded from
# the main menu.
printf '%s\n' '5 p0 BuildStationCommand 47 13 0 7 0 0' '5 p0 BuildStationCommand 63 70 0 7 0 0' \
    '10 p0 BuyVehicleCommand 14 0 0 1' > "$work/ferry.cmds"
"$game" --headless --new --generate 128 --seed 25 --script "$work/ferry.cmds" --ticks 20 \
    --save "$save/ferry_1850.mds" > "$work/out" 2>&1 || { fail "no ferry game: $(tail -3 "$work/out")"; finish; }
{
    printf 'wait 3\npress FE_Main::Load\nwait 1\npress FE_Load 1\npress FE_Load::Load\nwait 3\n'
    schedule "48 14" "64 71" "$work/sea_sent.json" "$work/sea_later.json"
} > "$work/sea.txt"
play_headless "$work/sea.txt"
sent=$(ships "$work/sea_sent.json") later=$(ships "$work/sea_later.json")
echo "$sent" | grep -q '"stack": \["Idle"\], "box": null, "ships": \[\[[0-9]*, 2\]\]' ||
    fail "the ferry's schedule was not taken: $sent"
echo "$later" | grep -q '"ships": \[\[\(2\|3\|4\|5\|17\), 2\]\]' || fail "the ferry does not sail: $later"

# The same stages clicked on their sheds, on land beside the quays (the
# ferry game again: the run above kept its own as the last game).
rm -f "$save"/lastsave_*.mds
{
    printf 'wait 3\npress FE_Main::Load\nwait 1\npress FE_Load 1\npress FE_Load::Load\nwait 3\n'
    schedule "47 14" "63 71" "$work/shed_sent.json" "$work/shed_later.json"
} > "$work/shed.txt"
play_headless "$work/shed.txt"
sent=$(ships "$work/shed_sent.json")
echo "$sent" | grep -q '"stack": \["Idle"\], "box": null, "ships": \[\[[0-9]*, 2\]\]' ||
    fail "the stages clicked on their sheds made no schedule: $sent"

# Two waters: Europe's first prepared map, a stage on the sea in its west
# and one on the water at its east edge, which does not meet the sea; a
# paddle steamer bought.
rm -rf "$work/data" "$work/config"
mkdir -p "$save"
{
    for r in 0 1 2 3; do
        echo "5 p0 BuildStationCommand 4 8 $r 7 0 0"
        echo "5 p0 BuildStationCommand 124 32 $r 7 0 0"
    done
    echo '10 p0 BuyVehicleCommand 14 0 0 1'
} > "$work/apart.cmds"
"$game" --headless --load "gamedata/maps/eur/North Sea Coast_1850.mds" --script "$work/apart.cmds" --ticks 20 \
    --save "$save/apart_1850.mds" > "$work/out" 2>&1 || { fail "no game on two waters: $(tail -3 "$work/out")"; finish; }
# The box takes every click: a right click on the map beside it leaves the
# editor open (it used to close the editor under the box and left the box
# over the map); once the box is answered, a right click closes the editor.
{
    printf 'wait 3\npress FE_Main::Load\nwait 1\npress FE_Load 1\npress FE_Load::Load\nwait 3\n'
    schedule "5 9" "125 33" "$work/apart_sent.json" "$work/apart_later.json" |
        sed "s|^dump $work/apart_sent.json\$|&\\nclick 900 600 right\\nwait 2\\ndump $work/apart_clicked.json\\npress MessageBox_Dlg::Okay\\nwait 2\\ndump $work/apart_answered.json\\nclick 900 600 right\\nwait 2\\ndump $work/apart_closed.json|"
} > "$work/apart.txt"
play_headless "$work/apart.txt"
sent=$(ships "$work/apart_sent.json")
echo "$sent" | grep -q '"stack": \["Idle", "UIF_Schedule"\], "box": "The vehicle cannot reach this station.", "ships": \[\[-3, null\]\]' ||
    fail "a ship took a stop it cannot reach: $sent"
python3 - "$work" <<'PY' || fail "a right click beside the box reached the map"
import json, sys
d = lambda n: json.load(open("%s/apart_%s.json" % (sys.argv[1], n)))
box = "The vehicle cannot reach this station."
for name, stack, shown in (("clicked", ["Idle", "UIF_Schedule"], box), ("answered", ["Idle", "UIF_Schedule"], None),
                           ("closed", ["Idle"], None)):
    assert (d(name)["ingame_stack"], d(name)["message_box"]) == (stack, shown), (name, d(name)["ingame_stack"],
                                                                               d(name)["message_box"])
PY
finish
