#!/usr/bin/env bash
# The endless game started as a player starts it, by input scripts: from the
# main menu through the region, a prepared map, a start year (1925, whose
# town roads are paved and drawn), a difficulty and two opponents into the
# running game; and through the random map's size, year and generator. Each dumps the state on every screen it passes;
# under a virtual display each screen's picture must show its dialog with
# its captions drawn. A damaged map is reported and the player stays with
# the list; every screen's Cancel leads back to the menu; the bars beside
# the chain take no clicks.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# Under a virtual display the scripts also take pictures.
display=()
if pictures_wanted; then
    display=("$on_display" -s "-screen 0 1024x768x24")
    suppress_display_leaks
else
    pictures_wanted endless_start || true
fi

# play NAME DATA: runs $work/NAME.txt on the game data, in the window when
# a display is there, else headless.
play() {
    local args=(--headless)
    [ ${#display[@]} -gt 0 ] && args=(--windowed --mode 1024x768)
    timeout "$timeout_s" "${display[@]}" "$game" "${args[@]}" --data "$2" --input "$work/$1.txt" \
        > "$work/$1.out" 2>&1 || fail "the $1 script ended with $?: $(tail -5 "$work/$1.out")"
}

# A screen: its dump and its picture.
at() { printf 'wait 1\ndump %s/%s.json\nscreenshot %s/%s.png\n' "$work" "$1" "$work" "$1"; }

{
    printf 'wait 2\n'
    printf 'press FE_Main::EndlessGame\n'
    at region
    printf 'press FE_SelectCountryEndless::SelectEurope\npress FE_SelectCountryEndless::Okay\n'
    at maps
    printf 'press FE_EndlessGame 1\npress FE_EndlessGame::Load\n'
    at year
    printf 'press FE_EndlessYear 5\npress FE_EndlessYear::Okay\n'
    at difficulty
    printf 'press FE_EndlessDifficulty::Medium\npress FE_EndlessDifficulty::Okay\n'
    at opponents
    printf 'press FE_EndlessOpponent::Two\npress FE_EndlessOpponent::Okay\nwait 1\n'
    printf 'dump %s/endless.json\nscreenshot %s/endless.png\nquit\n' "$work" "$work"
} > "$work/prepared.txt"
play prepared gamedata

{
    printf 'wait 2\n'
    printf 'press FE_Main::EndlessGame\nwait 2\npress FE_SelectCountryEndless::Construct\n'
    at size
    printf 'press FE_RandomMap::Small\npress FE_RandomMap::Okay\n'
    at randomyear
    printf 'press FE_RandomYear 4\npress FE_RandomYear::Okay\n'
    at generator
    printf 'press FE_MapGenerator::SelectUsa\npress FE_MapGenerator::Okay\n'
    at randomdifficulty
    printf 'press FE_EndlessDifficulty::Easy\npress FE_EndlessDifficulty::Okay\n'
    at randomopponents
    printf 'press FE_EndlessOpponent::One\npress FE_EndlessOpponent::Okay\nwait 1\n'
    printf 'dump %s/random.json\nquit\n' "$work"
} > "$work/random.txt"
play random gamedata

# A map whose middle is sea opens on the town nearest its middle.
{
    printf 'wait 2\npress FE_Main::EndlessGame\nwait 1\n'
    printf 'press FE_SelectCountryEndless::SelectAustralia\npress FE_SelectCountryEndless::Okay\nwait 1\n'
    printf 'press FE_EndlessGame 1\npress FE_EndlessGame::Load\nwait 1\n'
    printf 'dump %s/coast.json\nquit\n' "$work"
} > "$work/coast.txt"
play coast gamedata
"$tool" town list "gamedata/maps/aus/Coral Coast_1850.mds" > "$work/coast_towns.txt" ||
    fail "the towns of the coast map cannot be listed"

# A damaged map: the message names it, the list stays on top and shown.
mkdir -p "$work/install/maps/eur"
for entry in gamedata/*; do
    [ "$(basename "$entry")" = maps ] || ln -s "$PWD/$entry" "$work/install/"
done
printf 'not a saved game' > "$work/install/maps/eur/Broken_1850.mds"
{
    printf 'wait 3\npress FE_Main::EndlessGame\nwait 2\n'
    printf 'press FE_SelectCountryEndless::SelectEurope\npress FE_SelectCountryEndless::Okay\nwait 2\n'
    printf 'press FE_EndlessGame 1\npress FE_EndlessGame::Load\nwait 2\n'
    printf 'dump %s/damaged.json\nquit\n' "$work"
} > "$work/damaged.txt"
display=()
play damaged "$work/install"

# Every screen's Cancel leads back to the menu, which stays alone over the
# map screen.
{
    printf 'wait 3\npress FE_Main::EndlessGame\nwait 2\npress FE_SelectCountryEndless::Cancel\nwait 2\n'
    printf 'press FE_Main::EndlessGame\nwait 2\npress FE_SelectCountryEndless::Okay\nwait 2\n'
    printf 'press FE_EndlessGame::Cancel\nwait 2\n'
    printf 'press FE_Main::EndlessGame\nwait 2\npress FE_SelectCountryEndless::Construct\nwait 2\n'
    printf 'press FE_RandomMap::Cancel\nwait 2\n'
    printf 'press FE_Main::EndlessGame\nwait 2\npress FE_SelectCountryEndless::Construct\nwait 2\n'
    printf 'press FE_RandomMap::Okay\nwait 2\npress FE_RandomYear::Cancel\nwait 2\n'
    printf 'press FE_Main::EndlessGame\nwait 2\npress FE_SelectCountryEndless::Construct\nwait 2\n'
    printf 'press FE_RandomMap::Okay\nwait 2\npress FE_RandomYear::Okay\nwait 2\npress FE_MapGenerator::Cancel\nwait 2\n'
    printf 'dump %s/cancelled.json\nquit\n' "$work"
} > "$work/cancel.txt"
play cancel gamedata

# The control bar and the panel stand beside the chain's screens but take no
# clicks there: a click on the bar's 1x and on the panel's Build leaves the
# screen on top and the world standing (they used to start the clock and
# close the screen, skipping the rest of the set-up).
{
    printf 'wait 3\npress FE_Main::EndlessGame\nwait 2\n'
    printf 'press FE_SelectCountryEndless::SelectEurope\npress FE_SelectCountryEndless::Okay\nwait 2\n'
    printf 'press FE_EndlessGame 1\npress FE_EndlessGame::Load\nwait 2\n'
    for screen in Year Difficulty Opponent; do
        printf 'click 78 728\nwait 2\nclick 24 498\nwait 2\ndump %s/bars_%s.json\n' "$work" "$screen"
        printf 'press FE_Endless%s::Okay\nwait 2\n' "$screen"
    done
    printf 'dump %s/bars_game.json\nquit\n' "$work"
} > "$work/bars.txt"
play bars gamedata

python3 - "$work" <<'PY' || fail "the dumps are not as expected"
import json, sys
work = sys.argv[1]
def dump(name):
    return json.load(open("%s/%s.json" % (work, name)))
def on_top(name, screen):
    d = dump(name)
    assert d["ingame_stack"][-1] == screen, (name, d["ingame_stack"])
    shown = [x["layout"] for x in d["dialogs"] if x["shown"]]
    assert screen in shown, (name, shown)
    return d
on_top("region", "FE_SelectCountryEndless")
on_top("maps", "FE_EndlessGame")
# From the map's load on, no menu is left under the chain and the world stands.
for name, screen in (("year", "FE_EndlessYear"), ("difficulty", "FE_EndlessDifficulty"),
                     ("opponents", "FE_EndlessOpponent")):
    d = on_top(name, screen)
    assert d["ingame_stack"] == ["Idle", screen], (name, d["ingame_stack"])
    assert d["paused"] is True, (name, d["speed"])
for name, year, companies in (("endless", 1925, 3), ("random", 1900, 2)):
    d = dump(name)
    assert not any("FE_" in s for s in d["ingame_stack"]), (name, d["ingame_stack"])
    assert d["date"]["year"] == year, (name, d["date"])
    assert [c["slot"] for c in d["companies"]] == list(range(companies)), (name, d["companies"])
    assert d["speed"] == 1 and d["paused"] is False, (name, d["speed"])
    assert d["local_player"] == 0 and d["money"] > 0, (name, d["money"])
    assert d["message_box"] is None, (name, d["message_box"])
for name, screen in (("size", "FE_RandomMap"), ("randomyear", "FE_RandomYear"), ("generator", "FE_MapGenerator"),
                     ("randomdifficulty", "FE_EndlessDifficulty"), ("randomopponents", "FE_EndlessOpponent")):
    on_top(name, screen)
# The coast map (128 squares, sea in its middle) opens on its town nearest
# the middle.
towns = [tuple(int(v) for v in line.split(" at ")[1].split()[:2])
         for line in open("%s/coast_towns.txt" % work) if line.startswith("town ")]
assert towns, "no towns listed"
nearest = min(towns, key=lambda t: (t[0] - 64) ** 2 + (t[1] - 64) ** 2)
assert dump("coast")["view_centre"] == list(nearest), (dump("coast")["view_centre"], nearest)
for screen in ("Year", "Difficulty", "Opponent"):
    d = on_top("bars_" + screen, "FE_Endless" + screen)
    assert d["ingame_stack"] == ["Idle", "FE_Endless" + screen], (screen, d["ingame_stack"])
    assert d["paused"] is True, (screen, d["speed"])
assert dump("bars_game")["ingame_stack"] == ["Idle"], dump("bars_game")["ingame_stack"]
d = dump("cancelled")
assert d["ingame_stack"] == ["Idle", "FE_Main"], d["ingame_stack"]
assert [x["layout"] for x in d["dialogs"] if x["layout"].startswith("FE_")] == ["FE_Main"], d["dialogs"]
d = dump("damaged")
assert d["message_box"] and "Broken_1850." in d["message_box"], d["message_box"]
assert d["ingame_stack"][-2:] == ["FE_Main", "FE_EndlessGame"], d["ingame_stack"]
assert {"layout": "FE_EndlessGame", "shown": True} in d["dialogs"], d["dialogs"]
PY

[ -f "$work/region.png" ] || finish
python_with_lib "$work" <<'PY' || fail "the screens' pictures do not show their dialogs with captions"
import sys
from pictures import band, dark
work = sys.argv[1]
# The dialog (560 x 420) stands in the middle of the 1024 x 768 window: its
# face, light text in its heading and in the first choices below it, and
# the game beside it, not a black window.
left, top = (1024 - 560) // 2, (768 - 420) // 2
for name in ["region", "maps", "year", "difficulty", "opponents", "size", "randomyear", "generator",
             "randomdifficulty", "randomopponents"]:
    w, h, rows = band("%s/%s.png" % (work, name), top, top + 140, left + 560)
    assert (w, h) == (1024, 768), (name, w, h)
    def light(y0, y1):
        return sum(1 for y in range(top + y0, top + y1) for x in range(left + 16, left + 544)
                   if min(rows[y][4 * x:4 * x + 3]) > 120)
    face = {tuple(rows[top + 90][4 * x:4 * x + 3]) for x in (left + 8, left + 540)}
    assert len(face) == 1, "%s: no dialog face: %s" % (name, face)
    assert light(8, 60) > 50, "%s: no heading drawn" % name
    assert light(60, 140) > 30, "%s: no captions drawn" % name
    beside = [(x, y) for y in range(top, top + 140, 13) for x in range(8, left, 29)]
    black = dark(rows, beside)
    assert black < len(beside) // 10, "%s: %d of %d samples beside the dialog are black" % (name, black, len(beside))
# The game of 1925 shows its towns' roads, paved since 1920: grey asphalt
# over much of the map beside the panel and above the control bar.
_, _, rows = band("%s/endless.png" % work, 0, 708, 1024)
pts = [(x, y) for y in range(0, 708, 4) for x in range(60, 1024, 4)]
grey = sum(1 for x, y in pts if max(rows[y][4 * x:4 * x + 3]) - min(rows[y][4 * x:4 * x + 3]) < 8
           and 70 < rows[y][4 * x] < 110)
assert grey > len(pts) // 50, "endless: the roads show in only %d of %d samples" % (grey, len(pts))
PY
finish
