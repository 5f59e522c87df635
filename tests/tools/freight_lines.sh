#!/usr/bin/env bash
# A player's first freight lines, built from the screen on Europe's second
# prepared map, where a coal pit (1 245) and an ironworks (16 245) stand
# fifteen tiles apart: a halt beside each, turned along the row between
# them, with timber track from one to the other; a steam engine bought,
# its schedule loading coal into all four load slots at the pit and
# nothing at the ironworks. The train takes the coal, carries it, the
# ironworks takes it and pays for it: the company's income and the line's
# result rise. Then, in 1875,
# the same by road: truck stops, the road through them and a steam lorry
# carrying one unit of coal a trip.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# The endless game on the map list's second row (the list stands at 232 174
# on the 1024 x 768 screen, its rows 24 high from 70), starting in the year
# of button $1, with the event pop-ups off.
second_map_lines() {
    start_game_lines | sed -e 's/^press FE_EndlessGame 1$/&\nclick 432 280\nwait 1/' \
        -e "s/^press FE_EndlessYear::Okay\$/press FE_EndlessYear $1\n&/"
    printf 'press UIF_Panel 11\nwait 2\npress UIF_AdditionalOptions 3\nwait 2\n'
    printf 'press UIF_Options 1\nwait 1\npress UIF_Options::Okay\nwait 1\n'
}

# The line runs at the fastest speed for about four months.
run_and_look() {
    printf 'dump %s/sent.json\npress ControlBar 8\nwait 1500\ndump %s/running.json\nquit\n' "$1" "$1"
}

rail_script() {
    second_map_lines 2
    printf 'press UIF_Panel 4\nwait 1\npress UIF_PreConstruct 2\nwait 2\n'
    # The first halt turned once, along the row; its east end is at 6 240.
    printf 'press UIF_ConstructTrains 21\nwait 1\ntile 5 240\nwait 1\nkey space\nwait 1\ntile 5 240 left\nwait 2\n'
    printf 'press UIF_ConstructTrains::Okay\nwait 2\npress UIF_ConstructTrains 2\nwait 1\npress UIF_ConstructTrains 7\nwait 1\n'
    drag 6 240 15 240
    printf 'press UIF_ConstructTrains 21\nwait 1\ntile 14 240 left\nwait 2\n'
    printf 'press UIF_ConstructTrains::Okay\nwait 2\nclick 700 300 right\nwait 1\ndump %s/built.json\n' "$1"
    printf 'press UIF_Panel 2\nwait 1\npress UIF_PreBuyVehicle 2\nwait 2\npress UIF_BuyVehicle 47\nwait 1\n'
    printf 'press UIF_BuyVehicle 45\nwait 2\npress UIF_BuyVehicle::Close\nwait 1\nclick 700 300 right\nwait 1\n'
    printf 'press UIF_Panel 3\nwait 1\npress UIF_PreSchedule 2\nwait 1\npress UIF_Schedule 124\nwait 1\n'
    click_tile 4 240
    click_tile 13 240
    # The palette offers what the two halts' factories make, goods before
    # coal: the second product into the first stop's four slots.
    printf 'press UIF_Schedule 18\nwait 1\npress UIF_Schedule 90\nwait 1\n'
    printf 'press UIF_Schedule 124\nwait 1\n%.0s' 1 2 3 4
    printf 'press UIF_Schedule 119\nwait 3\n'
    run_and_look "$1"
}

road_script() {
    second_map_lines 3
    printf 'press UIF_Panel 4\nwait 1\npress UIF_PreConstruct 1\nwait 2\n'
    printf 'press UIF_ConstructTrucks 11\nwait 1\ntile 6 240\nwait 1\nkey space\nwait 1\ntile 6 240 left\nwait 2\n'
    printf 'tile 13 240 left\nwait 2\npress UIF_ConstructTrucks::Okay\nwait 2\npress UIF_ConstructTrucks 4\nwait 1\n'
    drag 3 240 16 240
    printf 'press UIF_ConstructTrucks::Okay\nwait 2\nclick 700 300 right\nwait 1\ndump %s/built.json\n' "$1"
    # The road purchase window's first type in 1875 is the steam lorry.
    printf 'press UIF_Panel 2\nwait 1\npress UIF_PreBuyVehicle 1\nwait 2\npress UIF_BuyVehicle 47\nwait 1\n'
    printf 'press UIF_BuyVehicle 45\nwait 2\npress UIF_BuyVehicle::Close\nwait 1\nclick 700 300 right\nwait 1\n'
    printf 'press UIF_Panel 3\nwait 1\npress UIF_PreSchedule 1\nwait 1\npress UIF_Schedule 124\nwait 1\n'
    click_tile 6 240
    click_tile 13 240
    # A lorry carries no goods: coal is the palette's only product.
    printf 'press UIF_Schedule 18\nwait 1\npress UIF_Schedule 89\nwait 1\npress UIF_Schedule 124\nwait 1\n'
    printf 'press UIF_Schedule 119\nwait 3\n'
    run_and_look "$1"
}

for way in rail road; do
    mkdir -p "$work/$way"
    "${way}_script" "$work/$way" > "$work/$way.txt"
    timeout "$timeout_s" "$game" --headless --input "$work/$way.txt" > "$work/out" 2>&1 ||
        fail "$way: the run ended with $?: $(tail -5 "$work/out")"
done

python3 - "$work" <<'PY' || fail "the coal was not carried and paid for as a player expects"
import json, sys
w = sys.argv[1]
d = lambda way, n: json.load(open("%s/%s/%s.json" % (w, way, n)))
own = lambda way, n: d(way, n)["companies"][0]
mine = lambda way, n: [v for v in d(way, n)["vehicle_list"] if v["owner"] == 0]
for way, slots in (("rail", 4), ("road", 1)):
    built, sent, running = own(way, "built"), own(way, "sent"), own(way, "running")
    assert built["stations"] == 2, (way, built)
    # The vehicle runs its schedule: coal loaded into every slot at the pit,
    # nothing asked for at the ironworks, where it is unloaded.
    line = mine(way, "sent")
    assert len(line) == 1 and line[0]["stops"] == 2 and line[0]["cargo"] == [[2] * slots, []], (way, line)
    assert d(way, "sent")["message_box"] is None, (way, d(way, "sent")["message_box"])
    # Delivered and paid: the only income the company has is the coal's.
    assert sent["income"] == 0 and running["income"] > 0, (way, sent, running)
    assert running["money"] > sent["money"], (way, sent, running)
    assert mine(way, "running")[0]["profit"] > 0, (way, mine(way, "running"))
PY
finish
