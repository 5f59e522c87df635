#!/usr/bin/env bash
# Building stations as a player does: the construction pre-menu opens the
# other-construction dialog, a click near the coast places a landing stage
# as a pending piece (not yet paid), Okay pays for it, and a second one
# taken back with Cancel leaves the company as it was; a halt and a bus
# stop placed through the track and road dialogs likewise; the station upgrade
# pre-menu opens its dialog. Under a virtual
# display a screenshot shows the dialog drawn over the map, one the halt
# drawn at the cursor before it is placed, and one a landing stage that
# fits nowhere near the cursor drawn there in the blocked colour.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# The script: $1 is the folder of the dumps. Tiles 8 8 and 20 8 of the
# first prepared map lie near its water, 20 100 and 40 100 on open land,
# 30 100 among hills.
script() {
    start_game_lines
    cat <<SCRIPT
wait 1
dump $1/start.json
press UIF_Panel 4
wait 1
press UIF_PreConstruct 3
wait 2
dump $1/dialog.json
tile 8 8
wait 2
dump $1/stage_priced.json
tile 8 8 left
wait 2
dump $1/placed.json
press UIF_ConstructAircraftsShipsAndMore::Okay
wait 2
dump $1/paid.json
tile 20 8 left
wait 2
dump $1/second.json
press UIF_ConstructAircraftsShipsAndMore::Cancel
wait 2
dump $1/cancelled.json
press UIF_PreConstruct 2
wait 2
press UIF_ConstructTrains 21
wait 1
tile 30 100
wait 1
dump $1/rail_blocked.json
tile 20 100 left
wait 2
dump $1/rail_pending.json
press UIF_ConstructTrains::Okay
wait 2
dump $1/rail_paid.json
press UIF_PreConstruct 1
wait 2
press UIF_ConstructTrucks 10
wait 1
tile 40 100
wait 2
dump $1/road_priced.json
tile 40 100 left
wait 2
press UIF_ConstructTrucks::Okay
wait 2
dump $1/road_paid.json
click 700 300 right
wait 1
press UIF_Panel 5
wait 1
dump $1/update_families.json
press UIF_PreUpdateStation 2
wait 2
dump $1/update.json
quit
SCRIPT
}

mkdir -p "$work/headless"
script "$work/headless" > "$work/headless.txt"
play_headless "$work/headless.txt"
python_with_lib "$work/headless" <<'PY' || fail "the stations were not placed, paid and taken back as expected"
import json, sys
w = sys.argv[1]
from dumps import dump as d
from dumps import own_company as own
assert d("dialog")["ingame_stack"][-1] == "UIF_ConstructAircraftsShipsAndMore", d("dialog")["ingame_stack"]
start = own("start")
assert start["stations"] == 0, start
# Placed: on the map, not yet paid.
assert own("placed")["stations"] == 1 and own("placed")["money"] == start["money"], own("placed")
# Okay pays for it, the price the status line told before the click.
assert own("paid")["stations"] == 1 and own("paid")["money"] < start["money"], own("paid")
price = "Construction: ${:,}".format(start["money"] - own("paid")["money"])
assert d("stage_priced")["status_text"] == price, (d("stage_priced")["status_text"], price)
# A second one pending, then Cancel: the company as after Okay.
assert own("second")["stations"] == 2 and own("second")["money"] == own("paid")["money"], own("second")
assert own("cancelled") == own("paid"), (own("cancelled"), own("paid"))
# A halt from the track dialog's station button, then a bus stop from the
# road dialog's: each pending until Okay pays for it.
rail_pending, rail_paid, road_paid = own("rail_pending"), own("rail_paid"), own("road_paid")
# Over the town, where a halt does not fit, the status line says so.
assert d("rail_blocked")["status_text"] == "The station does not fit here. Space turns it.", d("rail_blocked")["status_text"]
assert rail_pending["stations"] == 2 and rail_pending["money"] == own("paid")["money"], rail_pending
assert rail_paid["stations"] == 2 and rail_paid["money"] < rail_pending["money"], rail_paid
assert road_paid["stations"] == 3 and road_paid["money"] < rail_paid["money"], road_paid
# Where the bus stop fits, the status line tells its price before the click.
price = "Construction cost: ${:,}".format(rail_paid["money"] - road_paid["money"])
assert d("road_priced")["status_text"] == price, (d("road_priced")["status_text"], price)
# The station upgrade dialog opens from its pre-menu. In 1850 a road stop
# has no larger row, no extension and no newer look: its family's button
# is greyed, where rail's and water's offer larger rows.
pre = [x for x in d("update_families")["button_captions"] if x["layout"].startswith("UIF_PreUpdateStation")]
assert pre, d("update_families")["button_captions"]
enabled = {b["n"]: b["enabled"] for b in pre[0]["captions"]}
assert enabled.get(1) is False and enabled.get(2) and enabled.get(3), pre[0]["captions"]
assert d("update")["ingame_stack"][-1] == "UIF_UpdateStation", d("update")["ingame_stack"]
PY

if ! pictures_wanted station_tools; then
    finish
fi
suppress_display_leaks
{
    start_game_lines
    cat <<SCRIPT
wait 1
screenshot $work/bare.png
press UIF_Panel 4
wait 1
press UIF_PreConstruct 3
wait 2
screenshot $work/dialog.png
press UIF_PreConstruct 2
wait 2
tile 8 8
wait 2
screenshot $work/no_tool.png
tile 95 40
wait 2
screenshot $work/inland.png
press UIF_ConstructTrains 21
wait 1
tile 8 8
wait 2
screenshot $work/halt_preview.png
press UIF_PreConstruct 3
wait 2
tile 8 8
wait 2
tile 95 40
wait 2
screenshot $work/stage_blocked.png
quit
SCRIPT
} > "$work/shots.txt"
play_windowed "$work/shots.txt"
# The dialog's panel (at x = 96, 60 pixels above the bottom) is blue-grey
# where the map is green.
python_with_lib "$work" <<'PY' || fail "the screenshots do not show the dialog and the station previews"
import sys
from pictures import bluish, changed, grid, read_rows
w = sys.argv[1]
x0, y0, x1, y1 = 96, 768 - 60 - 130, 96 + 320, 768 - 60
pts = grid(x0, y0, x1, y1, 9, 7)
rows, bare = read_rows("%s/dialog.png" % w)[2], read_rows("%s/bare.png" % w)[2]
blue = bluish(rows, pts)
assert blue > len(pts) * 7 // 10, "only %d of %d samples show the dialog" % (blue, len(pts))
assert changed(rows, bare, pts) > len(pts) // 2, "the dialog's place looks as without it"
# A halt chosen in the track dialog shows at the cursor (in the middle of the
# view) in the blocked colour among the trees there: red where the same view
# without a chosen station has none.
pts = grid(380, 390, 620, 470, 9, 5)
red = lambda rows: sum(1 for x, y in pts if rows[y][4 * x] > max(rows[y][4 * x + 1], rows[y][4 * x + 2]) + 40)
shown, plain = read_rows("%s/halt_preview.png" % w)[2], read_rows("%s/no_tool.png" % w)[2]
assert red(shown) > len(pts) // 5 and red(plain) == 0, "no halt preview: %d red samples of %d, %d without" % (
    red(shown), len(pts), red(plain))
# A landing stage that finds no water near the cursor shows there in the
# blocked colour too, not where the harbour search last found room: from
# its shed at the cursor its way in reaches out down to the right.
pts = grid(640, 480, 860, 560, 9, 5)
shown, plain = read_rows("%s/stage_blocked.png" % w)[2], read_rows("%s/inland.png" % w)[2]
assert red(shown) > len(pts) // 5 and red(plain) == 0, "no blocked stage at the cursor: %d red samples of %d, %d without" % (
    red(shown), len(pts), red(plain))
PY
finish
