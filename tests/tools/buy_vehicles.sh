#!/usr/bin/env bash
# Buying vehicles as a player does: the panel's vehicle entry, the road
# group's purchase window, the first type on offer bought (the company has
# one vehicle more and less money), sold again from the pool of bought
# vehicles (the money comes back but for the loss of value), then a rail
# vehicle bought the same way. Under a virtual display, a screenshot shows
# the window drawn over the map.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# $1: the folder of the dumps and pictures.
script() {
    start_game_lines
    cat <<SCRIPT
wait 2
press UIF_Panel 2
wait 1
press UIF_PreBuyVehicle 1
wait 2
dump $1/open.json
press UIF_BuyVehicle 47
wait 1
press UIF_BuyVehicle 45
wait 2
dump $1/bought.json
press UIF_BuyVehicle 51
wait 1
press UIF_BuyVehicle 46
wait 2
dump $1/sold.json
press UIF_PreBuyVehicle 2
wait 2
press UIF_BuyVehicle 47
wait 1
press UIF_BuyVehicle 45
wait 2
dump $1/train.json
press UIF_BuyVehicle::Close
wait 1
dump $1/closed.json
quit
SCRIPT
}

check_dumps() {
    python_with_lib "$1" <<'PY'
import json, sys
w = sys.argv[1]
from dumps import dump as d, stack
company = lambda n: [c for c in d(n)["companies"] if c["slot"] == d(n)["local_player"]][0]
assert stack("open") == ["Idle", "UIF_PreBuyVehicle", "UIF_BuyVehicle"], stack("open")
start, bought, sold, train = company("open"), company("bought"), company("sold"), company("train")
assert bought["vehicles"] == start["vehicles"] + 1, (start, bought)
assert bought["money"] < start["money"], (start, bought)
assert sold["vehicles"] == start["vehicles"], (bought, sold)
assert bought["money"] < sold["money"] <= start["money"], (start, bought, sold)
assert stack("train") == ["Idle", "UIF_PreBuyVehicle", "UIF_BuyVehicle"], stack("train")
assert train["vehicles"] == sold["vehicles"] + 1 and train["money"] < sold["money"], (sold, train)
assert stack("closed") == ["Idle", "UIF_PreBuyVehicle"], stack("closed")
PY
}

mkdir -p "$work/headless"
script "$work/headless" > "$work/headless.txt"
play_headless "$work/headless.txt"
check_dumps "$work/headless" || fail "buying and selling did not go as expected"

if ! pictures_wanted buy_vehicles; then
    finish
fi
suppress_display_leaks
# The pictures: the window of each group a frame or two after it opened.
mkdir -p "$work/shots"
{
    start_game_lines
    cat <<SCRIPT
press UIF_Panel 2
wait 1
press UIF_PreBuyVehicle 1
wait 2
screenshot $work/shots/road.png
press UIF_PreBuyVehicle 2
wait 2
screenshot $work/shots/rail.png
quit
SCRIPT
} > "$work/shots.txt"
play_windowed "$work/shots.txt"
# The window stands at x = 96 just above the control bar (620 x 430): most
# samples of its rectangle are the panel's blue-grey, not the green map, and
# the type tree's first row shows the selected row's gold.
python_with_lib "$work/shots" <<'PY' || fail "the screenshots do not show the purchase window"
import sys
from pictures import assert_window_shown, read_rows
w = sys.argv[1]
x0, y0 = 96, 768 - 430 - 60
for name in ("road", "rail"):
    # Rows past the last one looked at are left undecoded.
    _, _, rows = read_rows("%s/%s.png" % (w, name), 719)
    assert_window_shown(rows, name, x0, y0, x0 + 620, y0 + 430)
    # The selected first type's row (tree 47 at 12..214, 30..54): gold-brown,
    # red above blue.
    x, y = x0 + 150, y0 + 42
    r, g, b = rows[y][4 * x], rows[y][4 * x + 1], rows[y][4 * x + 2]
    assert r > b + 20, "%s: the first type's row is not shown selected: %s" % (name, (r, g, b))
PY
finish
