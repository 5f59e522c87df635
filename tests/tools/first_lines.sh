#!/usr/bin/env bash
# A first rail line built from the screen as a new player builds it: a halt
# beside a town, paid; a loose piece of track away from it is refused and
# the status line says why; timber track from the halt's platform end and a
# second halt on the end of that track, paid together; a steam engine bought, its
# schedule clicked on the two halts and sent; the train runs and its fares
# raise the company's money. Then, in an endless game started in 1925, a
# track bridge over water with timber track up to it paid for, the bridge
# laid again from the electrified page and paid, and an air line: two airfields beside
# towns, a biplane bought, its schedule sent; it flies between them and its
# fares are booked at its landings. A lone bridge is laid again from the
# electrified page before any track reaches it.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# The script: $1 is the folder of the dumps, $2 the track dialog's page
# button of the way (1 horse track, 2 timber track, 6 monorail, 32 magnetic
# rail), $3 the entry of the rail purchase window bought (1 the first, 2 the
# second; 1 if not given), $4 the start year's button (2 for 1850 if not
# given). On the first prepared map the land south of the town around 54 69
# is open from y 85 to 97 along x 45.
script() {
    start_game_lines | sed "s/^press FE_EndlessYear::Okay\$/press FE_EndlessYear ${4:-2}\n&/"
    printf 'wait 1\npress UIF_Panel 4\nwait 1\npress UIF_PreConstruct 2\nwait 2\n'
    # The first halt, alone: a new company's first station.
    printf 'press UIF_ConstructTrains 21\nwait 1\ntile 45 86 left\nwait 2\npress UIF_ConstructTrains::Okay\nwait 2\n'
    printf 'dump %s/halt.json\n' "$1"
    printf 'press UIF_ConstructTrains %s\nwait 1\npress UIF_ConstructTrains 7\nwait 1\n' "$2"
    drag 30 90 36 90
    printf 'tile 60 60\nwait 1\ndump %s/loose.json\npress UIF_ConstructTrains::Undo\nwait 1\n' "$1"
    # The track and, on its end, the second halt, paid together.
    drag 45 87 45 95
    printf 'press UIF_ConstructTrains 21\nwait 1\ntile 45 93 left\nwait 2\n'
    printf 'press UIF_ConstructTrains 7\nwait 1\ntile 60 60\nwait 1\ndump %s/pending.json\n' "$1"
    printf 'press UIF_ConstructTrains::Okay\nwait 2\n'
    printf 'dump %s/second.json\nclick 700 300 right\nwait 1\n' "$1"
    # The first engine of the rail purchase window.
    printf 'press UIF_Panel 2\nwait 1\npress UIF_PreBuyVehicle 2\nwait 2\npress UIF_BuyVehicle 47\nwait 1\n'
    # The window stands at 96 278 on the 1024 x 768 screen; its type list's
    # rows are 24 high from 30, so the second row's middle is at 209 344.
    if [ "${3:-1}" = 2 ]; then printf 'click 209 344\nwait 1\n'; fi
    printf 'dump %s/choosing.json\n' "$1"
    printf 'press UIF_BuyVehicle 45\nwait 2\npress UIF_BuyVehicle::Close\nwait 1\nclick 700 300 right\nwait 1\n'
    printf 'dump %s/bought.json\n' "$1"
    # Its schedule: the two halts, passengers loaded at the first.
    printf 'press UIF_Panel 3\nwait 1\npress UIF_PreSchedule 2\nwait 1\npress UIF_Schedule 124\nwait 1\n'
    click_tile 45 85
    click_tile 45 92
    printf 'dump %s/clicked.json\n' "$1"
    load_and_send "$1/sent.json"
    printf 'wait 1500\ndump %s/running.json\nquit\n' "$1"
}

mkdir -p "$work/headless" "$work/tram" "$work/monorail" "$work/maglev"
script "$work/headless" 2 > "$work/headless.txt"
play_headless "$work/headless.txt"
python_with_lib "$work/headless" <<'PY' || fail "the rail line was not built and run as a player builds it"
import json, sys
w = sys.argv[1]
from dumps import dump as d
from dumps import own_company as own
from dumps import own_vehicles as train
halt, pending, second = own("halt"), d("pending"), own("second")
assert halt["stations"] == 1, halt
# Track that joins nothing of the company: Okay refused, and why.
assert d("loose")["status_text"].startswith("Not joined"), d("loose")["status_text"]
assert own("loose")["money"] == halt["money"], own("loose")
# The track from the halt's platform end with the second halt on its end:
# Okay takes it (the status line shows the price, no reason against), and
# both are paid.
assert pending["status_text"].startswith("Construction cost:"), pending["status_text"]
assert second["stations"] == 2 and second["money"] < halt["money"], (halt, second)
assert own("bought")["vehicles"] == 1, own("bought")
sent = train("sent")
assert d("sent")["message_box"] is None, d("sent")["message_box"]
assert d("sent")["ingame_stack"] == ["Idle"], d("sent")["ingame_stack"]
assert len(sent) == 1 and sent[0]["stops"] == 2 and sent[0]["state"] != -3, sent
# Running, not blocked (state 7), and carrying: the fares raise the money.
running = train("running")
assert running[0]["state"] != 7, running
assert own("running")["money"] > own("sent")["money"], (own("sent"), own("running"))
PY

# A train on track its kind may not run on: the schedule editor refuses
# the halts on that track as they are clicked, and the player is told why.
# On horse track the steam engine, the purchase window's first entry in
# 1850; in 2000 (the last year button) on magnetic rail the high speed
# unit, the window's second entry, and on timber track the maglev train,
# its first.
# Under the sanitizers one case of each kind is played, which reaches the
# same code many times slower.
refused=("horse 1 1 2" "fast-on-maglev 32 2 8" "maglev-on-timber 2 1 8")
kinds=(tram:23 monorail:24 maglev:25)
[ -n "${MD_SANITIZED:-}" ] && refused=("${refused[0]}") && kinds=(maglev:25)
for line in "${refused[@]}"; do
    read -r name page entry year <<< "$line"
    mkdir -p "$work/$name"
    script "$work/$name" "$page" "$entry" "$year" | sed '/^press UIF_Schedule 18$/,$d' > "$work/$name.txt"
    echo quit >> "$work/$name.txt"
    timeout "$timeout_s" "$game" --headless --input "$work/$name.txt" > "$work/out" 2>&1 ||
        fail "the $name run ended with $?: $(tail -5 "$work/out")"
    python3 - "$work/$name" <<'PY' || fail "the schedule of $name was not refused in words"
import json, sys
d = lambda n: json.load(open("%s/%s.json" % (sys.argv[1], n)))
assert d("bought")["companies"][0]["vehicles"] == 1, d("bought")["companies"][0]
clicked = d("clicked")
assert clicked["message_box"] == "The vehicle cannot reach this station.", clicked["message_box"]
assert clicked["ingame_stack"][-1] == "UIF_Schedule", clicked["ingame_stack"]
assert [v["stops"] for v in clicked["vehicle_list"] if v["owner"] == 0] == [None], clicked["vehicle_list"]
PY
done

# The horse tram, the window's second entry in 1850, runs on horse track,
# the monorail train, its second in 1975 (the sixth year button), on
# monorail, and the maglev train, its first in 2000, on magnetic rail: each
# is bought at its price, its schedule is taken, it runs and its fares
# raise the money (the slow tram takes longer to earn them).
script "$work/tram" 1 2 | sed 's/^wait 1500$/wait 4500/' > "$work/tram.txt"
script "$work/monorail" 6 2 7 | sed 's/^wait 1500$/wait 4500/' > "$work/monorail.txt"
# The maglev train, played alone under the sanitizers, earns within the
# steam engine's time.
maglev_wait=4500
[ -n "${MD_SANITIZED:-}" ] && maglev_wait=1500
script "$work/maglev" 32 1 8 | sed "s/^wait 1500\$/wait $maglev_wait/" > "$work/maglev.txt"
for line in "${kinds[@]}"; do
    name=${line%:*}
    timeout "$timeout_s" "$game" --headless --input "$work/$name.txt" > "$work/out" 2>&1 ||
        fail "the $name run ended with $?: $(tail -5 "$work/out")"
    price=$("$tool" db get gamedata/config/MDConfig.gen Vehicle "${line#*:}" PurchasePrice)
    python_with_lib "$work/$name" "$price" <<'PY' || fail "the $name line was not bought, sent and run"
import json, sys
w, price = sys.argv[1], int(sys.argv[2])
from dumps import dump as d
from dumps import own_company as own
from dumps import own_vehicles as train
assert own("choosing")["money"] - own("bought")["money"] == price, (own("choosing"), own("bought"), price)
sent = train("sent")
assert d("sent")["message_box"] is None, d("sent")["message_box"]
assert len(sent) == 1 and sent[0]["stops"] == 2 and sent[0]["state"] != -3, sent
running = train("running")
assert running[0]["state"] != 7, running
assert own("running")["money"] > own("sent")["money"], (own("sent"), own("running"))
PY
done

# The air line: the menu's endless game in 1925 (the fourth year button),
# airfields beside the towns at 41 112 and 69 120 (their catchments reach
# the houses), the first aeroplane of the purchase window.
{
    start_game_lines | sed 's/^press FE_EndlessYear::Okay$/press FE_EndlessYear 5\n&/'
    # First a timber track bridge over the two tiles of water at 86 49 (the
    # track tool's drag ends there; the bridge tool spans them with its ramps).
    printf 'wait 1\ndump %s/start.json\npress UIF_Panel 4\nwait 1\npress UIF_PreConstruct 2\nwait 2\n' "$work/air"
    printf 'press UIF_ConstructTrains 2\nwait 1\npress UIF_ConstructTrains 16\nwait 1\n'
    drag 81 49 92 49
    printf 'press UIF_ConstructTrains 7\nwait 1\n'
    drag 75 49 81 49
    printf 'tile 60 60\nwait 1\ndump %s/bridge_pending.json\npress UIF_ConstructTrains::Okay\nwait 2\n' "$work/air"
    printf 'dump %s/bridge.json\n' "$work/air"
    # The same span from the electrified page: its ramps meet the timber
    # track, so it joins the company's line.
    printf 'press UIF_ConstructTrains 4\nwait 1\npress UIF_ConstructTrains 16\nwait 1\n'
    drag 81 49 92 49
    printf 'tile 60 60\nwait 1\ndump %s/ebridge_pending.json\npress UIF_ConstructTrains::Okay\nwait 2\n' "$work/air"
    printf 'dump %s/ebridge.json\nclick 700 300 right\nwait 1\n' "$work/air"
    printf 'press UIF_Panel 4\nwait 1\npress UIF_PreConstruct 5\nwait 2\n'
    printf 'tile 34 90 left\nwait 2\ntile 76 99 left\nwait 2\npress UIF_ConstructAircraftsShipsAndMore::Okay\nwait 2\n'
    printf 'dump %s/fields.json\nclick 700 300 right\nwait 1\n' "$work/air"
    printf 'press UIF_Panel 2\nwait 1\npress UIF_PreBuyVehicle 5\nwait 2\npress UIF_BuyVehicle 47\nwait 1\n'
    printf 'press UIF_BuyVehicle 45\nwait 2\npress UIF_BuyVehicle::Close\nwait 1\nclick 700 300 right\nwait 1\n'
    printf 'press UIF_Panel 3\nwait 1\npress UIF_PreSchedule 5\nwait 1\npress UIF_Schedule 124\nwait 1\n'
    click_tile 35 92
    click_tile 77 101
    load_and_send "$work/air/sent.json"
    for i in 1 2 3 4 5 6 7 8; do printf 'wait 250\ndump %s/flight%s.json\n' "$work/air" "$i"; done
    echo quit
} > "$work/air.txt"
mkdir -p "$work/air"
play_headless "$work/air.txt"
per_square=$("$tool" db get gamedata/config/MDConfig.gen Vehicle 18 TravellingCostPerSquare)
python_with_lib "$work/air" "$per_square" <<'PY' || fail "the air line was not built and flown as a player builds it"
import json, sys
w = sys.argv[1]
from dumps import dump as d
from dumps import own_company as own
assert d("fields")["date"]["year"] == 1925, d("fields")["date"]
# The bridge: priced while pending, paid on Okay.
start, bridge = d("start")["money"], d("bridge")["money"]
assert d("bridge_pending")["status_text"] != "Construction cost: $0", d("bridge_pending")["status_text"]
assert d("bridge_pending")["money"] == start and 12 * 1500 <= start - bridge, (start, bridge)
assert d("ebridge_pending")["status_text"].startswith("Construction cost:"), d("ebridge_pending")["status_text"]
assert d("ebridge")["money"] < bridge, (bridge, d("ebridge")["money"])
assert own("fields")["stations"] == 2, own("fields")
plane = [v for v in d("sent")["vehicle_list"] if v["owner"] == 0]
assert d("sent")["message_box"] is None and len(plane) == 1 and plane[0]["stops"] == 2, (d("sent"), plane)
# It flies from one airfield (x 34..38) to the other (x 76..80) and back.
xs = [v["at"][0] for n in range(1, 9) for v in d("flight%d" % n)["vehicle_list"] if v["owner"] == 0]
assert max(xs) >= 76 and any(x <= 40 for x in xs[xs.index(max(xs)):]), xs
# Fares are booked at a landing: a landing is charged the running costs of
# at least the 41 tiles between the fields, and the money falls by less
# than that (or rises) between two looks around one.
money = [own("sent")["money"]] + [own("flight%d" % n)["money"] for n in range(1, 9)]
leg = 41 * float(sys.argv[2])
assert any(a - leg < b < a or b > a for a, b in zip(money, money[1:])), (money, leg)
PY

# A bridge built first, alone (the track to it comes later), is laid again
# from the electrified page: it stands on the company's own track, so Okay
# takes it and it is paid.
{
    start_game_lines | sed 's/^press FE_EndlessYear::Okay$/press FE_EndlessYear 5\n&/'
    printf 'wait 1\npress UIF_Panel 4\nwait 1\npress UIF_PreConstruct 2\nwait 2\n'
    for page in 2 4; do
        printf 'press UIF_ConstructTrains %s\nwait 1\npress UIF_ConstructTrains 16\nwait 1\n' "$page"
        drag 81 49 92 49
        printf 'tile 60 60\nwait 1\ndump %s/pending%s.json\npress UIF_ConstructTrains::Okay\nwait 2\n' "$work/lone" "$page"
        printf 'dump %s/built%s.json\n' "$work/lone" "$page"
    done
    echo quit
} > "$work/lone.txt"
mkdir -p "$work/lone"
play_headless "$work/lone.txt"
python3 - "$work/lone" <<'PY' || fail "the lone bridge was not laid again from the electrified page"
import json, sys
d = lambda n: json.load(open("%s/%s.json" % (sys.argv[1], n)))
for page in (2, 4):
    assert d("pending%d" % page)["status_text"].startswith("Construction cost:"), d("pending%d" % page)["status_text"]
money = [d(n)["money"] for n in ("pending2", "built2", "built4")]
assert money[0] > money[1] > money[2], money
PY
finish
