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
# carrying one unit of coal a trip. Then by water, on a map of islands in
# 1865: a harbour where the station tool marks the coal pit beside its quay
# (29 106, four tiles inland of it) and one by an ironworks (66 83), a
# cargo barge loading coal into four slots. The harbours used to reach
# only four tiles from their water: the pit was marked and never served,
# and the barge sailed empty.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# The endless game on the map list's second row (the list stands at 232 174
# on the 1024 x 768 screen, its rows 24 high from 70), starting in the year
# of button $1, with the event pop-ups off.
second_map_lines() {
    start_game_lines | sed -e 's/^press FE_EndlessGame 1$/&\nclick 432 280\nwait 1/' \
        -e "s/^press FE_EndlessYear::Okay\$/press FE_EndlessYear $1\n&/"
    pop_ups_off_lines
}

# The line runs at the fastest speed for about four months; under the
# sanitizers about three, past the barge's first delivery (at about 1000
# frames; the train's and the lorry's come sooner).
run_frames=1500
[ -n "${MD_SANITIZED:-}" ] && run_frames=1200
run_and_look() {
    printf 'dump %s/sent.json\npress ControlBar 8\nwait %s\ndump %s/running.json\nquit\n' "$1" "$run_frames" "$1"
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

ship_script() {
    # The map, generated for the year the cargo barge comes, taken from
    # the saved games as the only one there.
    local save="$work/data/marrowdale/save"
    mkdir -p "$save"
    rm -f "$save"/*.mds
    "$tool" map generate --size 256 --seed 18 --year 1865 --out "$save/islands_1865.mds" > "$1/map.txt" ||
        fail "no map of islands: $(tail -3 "$1/map.txt")"
    printf 'wait 3\npress FE_Main::Load\nwait 1\npress FE_Load 1\npress FE_Load::Load\nwait 3\n'
    pop_ups_off_lines
    # The harbour tool finds room near the pointer, here on the first water
    # west of the pit and of the ironworks.
    printf 'press UIF_Panel 4\nwait 1\npress UIF_PreConstruct 3\nwait 2\npress UIF_ConstructAircraftsShipsAndMore 2\n'
    printf 'wait 1\ntile 20 100\nwait 2\ndump %s/marked.json\ntile 20 100 left\nwait 2\n' "$1"
    printf 'press UIF_ConstructAircraftsShipsAndMore::Okay\nwait 2\ntile 58 80\nwait 2\ntile 58 80 left\nwait 2\n'
    printf 'press UIF_ConstructAircraftsShipsAndMore::Okay\nwait 2\nclick 700 300 right\nwait 1\ndump %s/built.json\n' "$1"
    # The water purchase window's first type in 1865 is the cargo barge.
    printf 'press UIF_Panel 2\nwait 1\npress UIF_PreBuyVehicle 3\nwait 2\npress UIF_BuyVehicle 47\nwait 1\n'
    printf 'press UIF_BuyVehicle 45\nwait 2\npress UIF_BuyVehicle::Close\nwait 1\nclick 700 300 right\nwait 1\n'
    printf 'press UIF_Panel 3\nwait 1\npress UIF_PreSchedule 3\nwait 1\npress UIF_Schedule 124\nwait 1\n'
    click_tile 23 102
    click_tile 61 82
    # Coal is the palette's first product.
    printf 'press UIF_Schedule 18\nwait 1\npress UIF_Schedule 89\nwait 1\n'
    printf 'press UIF_Schedule 124\nwait 1\n%.0s' 1 2 3 4
    printf 'press UIF_Schedule 119\nwait 3\n'
    run_and_look "$1"
}

for way in rail road ship; do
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
# Where the harbour stands, the station tool marks the pit alone.
assert len(d("ship", "marked")["marked_buildings"]) == 1, d("ship", "marked")["marked_buildings"]
# Two harbours cost more to keep than one barge's coal brings in by May:
# the ship's line pays, the company's money still falls.
for way, slots, richer in (("rail", 4, True), ("road", 1, True), ("ship", 4, False)):
    built, sent, running = own(way, "built"), own(way, "sent"), own(way, "running")
    assert built["stations"] == 2, (way, built)
    # The vehicle runs its schedule: coal loaded into every slot at the pit,
    # nothing asked for at the ironworks, where it is unloaded.
    line = mine(way, "sent")
    assert len(line) == 1 and line[0]["stops"] == 2 and line[0]["cargo"] == [[2] * slots, []], (way, line)
    assert d(way, "sent")["message_box"] is None, (way, d(way, "sent")["message_box"])
    # Delivered and paid: the only income the company has is the coal's.
    assert sent["income"] == 0 and running["income"] > 0, (way, sent, running)
    assert running["money"] > sent["money"] or not richer, (way, sent, running)
    assert mine(way, "running")[0]["profit"] > 0, (way, mine(way, "running"))
PY
finish
