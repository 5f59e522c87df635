#!/usr/bin/env bash
# A piece of one line of a double track is taken up under a train's way:
# the loop scripts' line, its train setting off south on the way it plans
# down the eastern line, whose tile 61 89 is removed while the train is
# still before the first switch. The train sees the gap from that switch
# and turns off there onto the western line: it never runs up to the gap
# (where it used to stand with its no-route notice), and keeps making round
# trips on the western line. A game saved around the removal and the turn-off
# goes on as the one never saved. The same when the eastern line's middle
# is being rebuilt as steel track: the train takes the western line while
# the workers are at it. Then the removal from the screen: the game saved
# with the train about to leave, loaded from the main menu, and the tile
# taken up with the demolition tool.
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/rail_loop.sh"
play_in_sandbox

# The second switch at (60, 93) joins the two lines again.
rail_loop_commands 93 > "$work/loop.cmds"
run_loop "$work/loop.cmds" 600 "$work/leaving.mds"
"$tool" route "$work/leaving.mds" 61 86 61 98 --mode track | grep -q "no route" &&
    fail "the eastern line does not lead through the loop"

# The head of the train in a saved game: "state x y next-stop".
head_of() {
    "$tool" vehicle list "$1" | awk '$1 == "vehicle" { for (i = 1; i < NF; ++i) {
        if ($i == "state") s = $(i + 1); if ($i == "at") { x = $(i + 1); y = $(i + 2) }
        if ($i == "next") n = $(i + 2) } print s, x, y, n; exit }'
}

# Heads sampled (tick state x y next-stop): never on the eastern line
# between the first switch and the gap, nor beyond the gap up to the
# second switch; first at the southern halt by the western line; then
# at least one round trip more (or as many changes of the next stop as
# given).
check_samples() { # file what [changes]
    local near
    near=$(awk '$3 == 61 && $4 >= 84 && $4 <= 92' "$1")
    [ -z "$near" ] || fail "$2: the train ran on the eastern line towards the gap (tick state x y next):
$near"
    awk '$3 == 60 && $4 >= 86 && $4 <= 91 && $5 == 1 { ok = 1 } END { exit !ok }' "$1" ||
        fail "$2: the train was not seen going south on the western line"
    local trips
    trips=$(awk '{ if (seen && last != $5) ++n; last = $5; seen = 1 } END { print n + 0 }' "$1")
    [ "$trips" -ge "${3:-3}" ] || fail "$2: the train does not keep running ($trips changes of its next stop)"
}

step=20
[ -n "${MD_SANITIZED:-}" ] && step=60
# The loop's commands with one more at tick 620 ($1), played to tick $2,
# sampled from tick 640 on into $work/samples.txt.
cut_and_sample() { # command end
    cp "$work/loop.cmds" "$work/gap.cmds"
    echo "620 p0 $1" >> "$work/gap.cmds"
    run_loop "$work/gap.cmds" "$2" "$work/straight.mds"
    play_samples "$work/gap.cmds" 640 $step "$2" sample_head > "$work/samples.txt"
}
sample_head() { # tick save
    echo "$1 $(head_of "$2")"
}

cut_and_sample "RemoveRouteCommand 61 89 61 89 1 0" 4000
check_samples "$work/samples.txt" "by command"
# Saved before the removal, before the switch, as the train turns off
# (its head on the switch from tick 680 to 760) and on the western line.
same_after_saves "$work/gap.cmds" 4000 600 630 700 740 750 760 900

# The rebuild's workers are done at about tick 850; the train's first trip
# south, to tick 1300, runs while they are at it (later ones may take
# the eastern line again).
cut_and_sample "TrackRouteCommand 61 86 61 92 2 0 0" 1300
"$tool" route "$work/sample.mds" 61 85 61 93 --mode track | grep -q "no route" &&
    fail "the rebuilt piece was not laid"
near=$(awk '$3 == 61 && $4 >= 84 && $4 <= 92' "$work/samples.txt")
[ -z "$near" ] || fail "rebuilt: the train ran on the eastern line into the works (tick state x y next):
$near"
awk '$3 == 60 && $4 >= 86 && $4 <= 91 { ok = 1 } END { exit !ok }' "$work/samples.txt" ||
    fail "rebuilt: the train was not seen going south on the western line"
same_after_saves "$work/gap.cmds" 1300 700 750 800

# From the screen: the game saved at tick 600 (the train about to leave)
# is loaded from the main menu, and the tile is taken up with the area
# demolition tool; a dump every 40 frames. Under the sanitizers only the
# first trip south, past the gap, is played: the commands' runs above
# played the round trips after it.
dumps=80 changes=3
[ -n "${MD_SANITIZED:-}" ] && dumps=20 changes=1
save="$work/data/marrowdale/save"
mkdir -p "$save"
cp "$work/leaving.mds" "$save/loop_1850.mds"
{
    printf 'wait 3\npress FE_Main::Load\nwait 1\npress FE_Load 1\npress FE_Load::Load\nwait 3\n'
    printf 'dump %s/loaded.json\npress UIF_Panel 10\nwait 1\n' "$work"
    drag 61 89 61 89
    printf 'click 700 300 right\nwait 1\ndump %s/cut.json\n' "$work"
    for i in $(seq 1 "$dumps"); do
        printf 'wait 40\ndump %s/screen_%s.json\n' "$work" "$i"
    done
    echo quit
} > "$work/screen.txt"
play_headless "$work/screen.txt"
python_with_lib "$work" "$dumps" > "$work/screen_samples.txt" <<'PY' || fail "the tile was not taken up from the screen"
import json, sys
w = sys.argv[1]
from dumps import dump as d
from dumps import own_vehicles as mine
loaded, cut = d("loaded"), d("cut")
# The removal is paid for, the train still before the first switch.
assert cut["money"] < loaded["money"], (cut["money"], loaded["money"])
x, y = mine("cut")[0]["at"]
assert x == 60 and y <= 82, (x, y)
# As the samples by command, the next stop told by the last halt reached
# (the northern one at y 80, the southern one at y 99).
bound = 1
for i in range(1, int(sys.argv[2]) + 1):
    v = mine("screen_%d" % i)[0]
    x, y = v["at"]
    bound = 0 if y >= 99 else 1 if y <= 80 else bound
    print(i * 40, v["state"], x, y, bound, int(bool(v["no_route"])))
PY
check_samples "$work/screen_samples.txt" "from the screen" "$changes"
awk '$6 == 1 { exit 1 }' "$work/screen_samples.txt" || fail "the train was told it finds no route"
finish
