#!/usr/bin/env bash
# The developer start's (-fe) menu: Ctrl+Alt+D opens it over the main menu
# and over the game, and each entry does its work: the game started from the
# menu (its company named as the player set), the texture figures, the view and text switches, a computer company,
# the factories' texts in the log, the map checks, the island files, the
# bitmap report, saving and loading (plain and packed) and a map import. Without -fe the key opens nothing.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# The installation with a folder of layouts of its own: the bitmap report
# is written there.
data="$work/install"
mkdir -p "$data"
for entry in gamedata/*; do
    ln -s "$PWD/$entry" "$data/$(basename "$entry")"
done
rm "$data/uif" && cp -r gamedata/uif "$data/uif"

# A map of the older format, 256 x 256 source cells: a 128 x 128 map of
# land alone.
older_map() {
    mkdir -p "$work/data/marrowdale/save"
    python3 - "$work/data/marrowdale/save/Game.sb2" <<'PY'
import struct, sys
header = bytearray(336)
struct.pack_into("<I", header, 8, 336)
size = struct.pack("<IIII", 256, 256, 0, 0)
open(sys.argv[1], "wb").write(bytes(header) + size + bytes(256 * 256 * 8))
PY
}
older_map

menu() { printf 'press DeveloperMenu %s\nwait 2\n' "$1"; }
okay() { printf 'press MessageBox_Dlg::Okay\nwait 1\n'; }
{
    printf 'wait 5\npress DisplayModeDialog::Cancel\nwait 2\n'
    printf 'key d ctrl alt\nwait 2\ndump %s/over_menu.json\n' "$work"
    # The switches, each once.
    for n in 3 4 5 6 7 16; do menu $n; done
    printf 'dump %s/switched.json\n' "$work"
    menu 2
    printf 'dump %s/textures.json\n' "$work"
    okay
    # The game starts: the menu and the front end close.
    menu 1
    printf 'dump %s/started.json\n' "$work"
    printf 'key d ctrl alt\nwait 2\n'
    menu 9
    printf 'wait 3\ndump %s/company.json\n' "$work"
    for n in 10 12 13 14 15; do
        menu $n
        printf 'dump %s/entry_%s.json\n' "$work" $n
        okay
    done
    menu 11
    printf 'dump %s/bitmaps.json\n' "$work"
    okay
    # Saved, made richer, loaded back; then the same packed.
    menu 17
    printf 'dump %s/saved.json\n' "$work"
    okay
    printf 'key escape\nwait 2\nkey g ctrl shift\nwait 2\ndump %s/richer.json\nkey d ctrl alt\nwait 2\n' "$work"
    menu 18
    printf 'dump %s/loaded.json\n' "$work"
    okay
    menu 19
    menu 17
    okay
    menu 18
    printf 'dump %s/packed.json\n' "$work"
    okay
    menu 19
    menu 8
    printf 'dump %s/imported.json\n' "$work"
    okay
    printf 'key escape\nwait 2\ndump %s/closed.json\nquit\n' "$work"
} > "$work/menu.txt"
timeout "$timeout_s" "$game" --headless -fe --data "$data" --input "$work/menu.txt" > "$work/menu.out" 2>&1 ||
    fail "the developer's script ended with $?: $(tail -5 "$work/menu.out")"

python3 - "$work" <<'PY' || fail "the developer menu's entries did not do their work"
import json, sys
w = sys.argv[1]
def dump(name):
    return json.load(open("%s/%s.json" % (w, name)))
def box(name):
    return dump(name)["message_box"] or ""
opened = dump("over_menu")
assert opened["ingame_stack"][-2:] == ["FE_Main", "DeveloperMenu"], opened["ingame_stack"]
captions = [b["text"] for d in opened["button_captions"] if d["layout"] == "DeveloperMenu" for b in d["captions"]]
assert "Start game" in captions and "Check island files" in captions, captions
before, after = opened["view"], dump("switched")["view"]
for field in ("detailed_terrain", "player_icons", "text_ids", "text_marker"):
    assert before[field] != after[field], (field, before[field], after[field])
assert before["text_letter"] != after["text_letter"], (before["text_letter"], after["text_letter"])
assert after["text_letter"] == ord(" ") or before["text_letter"] == ord(" ")
def caption(name, n):
    d = dump(name)
    return [b["text"] for c in d["button_captions"] if c["layout"] == "DeveloperMenu" for b in c["captions"] if b["n"] == n][0]
assert caption("over_menu", 16) == "Vertex buffers: on" and caption("switched", 16) == "Vertex buffers: off"

text = box("textures")
assert text.startswith("Texture Memory Statistics\nTexture Memory: "), text
assert "Number of Surfaces in System Memory: " in text, text
started = dump("started")
assert started["ingame_stack"] == ["Idle"], started["ingame_stack"]
shown = [d["layout"] for d in started["dialogs"] if d["shown"]]
assert "ControlBar" in shown and "UIF_Panel" in shown, shown
me = [c for c in started["companies"] if c["slot"] == started["local_player"]][0]
assert (me["name"], me["manager"]) == ("Marrowdale Transport", "Player"), me
assert len(dump("company")["companies"]) == len(started["companies"]) + 1, dump("company")["companies"]
assert "factories written to the log" in box("entry_10"), box("entry_10")
assert box("entry_12").startswith("Map check\nStale route reservations cleared: "), box("entry_12")
assert box("entry_13").startswith("Map check\nDecoration cells: sound"), box("entry_13")
assert box("entry_14").startswith("Map check\nTerrain blocks"), box("entry_14")
assert box("entry_15").startswith("Test abgeschlossen\nTestfunktion fertig\n0 island files failed"), box("entry_15")
# The island test ran on a world of its own: the game's map is the same.
assert dump("entry_15")["map_size"] == started["map_size"], dump("entry_15")["map_size"]
assert box("bitmaps") == "Test abgeschlossen\nTestfunktion fertig", box("bitmaps")
assert box("saved").startswith("Save Game\nSaving Successfull: ") and box("saved").endswith("/Game.mds"), box("saved")
money = dump("saved")["money"]
assert dump("richer")["money"] == money + 1000000, (money, dump("richer")["money"])
assert box("loaded").startswith("Load Game\nLoading Successfull: "), box("loaded")
assert dump("loaded")["money"] == money, (money, dump("loaded")["money"])
assert box("packed").endswith("/Game.mdp") and "Successfull" in box("packed"), box("packed")
assert caption("packed", 17) == "Save Game.mdp", caption("packed", 17)
assert box("imported").startswith("Load Game\nLoading Successfull: "), box("imported")
assert dump("imported")["map_size"] == [128, 128], dump("imported")["map_size"]
closed = dump("closed")
assert "DeveloperMenu" not in closed["ingame_stack"], closed["ingame_stack"]
PY
cmp -s "$work/data/marrowdale/save/Game.mds" "$work/data/marrowdale/save/Game.mdp" &&
    fail "the packed save is the plain one"
[ -s "$work/data/marrowdale/save/Game.mdp" ] || fail "no packed save was written"
[ -s "$data/uif/Used_bitmaps.txt" ] || fail "the bitmap report was not written"
grep -q "^-*$" "$data/uif/Used_bitmaps.txt" && grep -q "^All$" "$data/uif/Used_bitmaps.txt" ||
    fail "the bitmap report lacks its headings"
grep -q "^factory .*ObjectID" "$work/menu.out" || fail "no factory's text reached the log"

# A second import finds no map: the world stays and the message says so.
rm "$work/data/marrowdale/save/Game.sb2"
{
    printf 'wait 5\npress DisplayModeDialog::Cancel\nwait 2\nkey d ctrl alt\nwait 2\n'
    menu 1
    printf 'key d ctrl alt\nwait 2\n'
    menu 8
    printf 'dump %s/no_map.json\nquit\n' "$work"
} > "$work/no_map.txt"
timeout "$timeout_s" "$game" --headless -fe --input "$work/no_map.txt" > "$work/no_map.out" 2>&1 ||
    fail "the import without a map ended with $?: $(tail -5 "$work/no_map.out")"
python3 - "$work/no_map.json" "$work/started.json" <<'PY' || fail "a missing map was not refused"
import json, sys
d, started = (json.load(open(p)) for p in sys.argv[1:])
assert d["message_box"].startswith("Load Game\nLoading Error: "), d["message_box"]
assert d["map_size"] == started["map_size"], d["map_size"]
PY

# Without -fe the key opens nothing.
printf 'wait 5\nkey d ctrl alt\nwait 2\ndump %s/plain.json\nquit\n' "$work" > "$work/plain.txt"
timeout "$timeout_s" "$game" --headless --input "$work/plain.txt" > "$work/plain.out" 2>&1 ||
    fail "the plain start ended with $?"
python3 -c "import json,sys; s=json.load(open(sys.argv[1]))['ingame_stack']; assert 'DeveloperMenu' not in s, s" \
    "$work/plain.json" || fail "the developer menu opened without -fe"

if ! pictures_wanted developer_menu; then
    finish
fi
suppress_display_leaks
# The menu stands over the map as the game's other windows: its panel
# where the map was, gone again after Escape. The imported map replaces the
# minimap's picture: its sea is gone.
older_map
{
    printf 'wait 5\npress DisplayModeDialog::Cancel\nwait 2\nkey d ctrl alt\nwait 2\n'
    menu 1
    printf 'wait 2\nscreenshot %s/map.png\nkey d ctrl alt\nwait 2\nscreenshot %s/menu.png\n' "$work" "$work"
    printf 'key escape\nwait 2\nscreenshot %s/gone.png\nkey d ctrl alt\nwait 2\n' "$work"
    menu 8
    okay
    printf 'key escape\nwait 2\nscreenshot %s/imported.png\nquit\n' "$work"
} > "$work/shot.txt"
timeout "$timeout_s" "$on_display" "$game" --windowed -fe --data gamedata --input "$work/shot.txt" > "$work/shot.out" 2>&1 ||
    fail "the windowed game ended with $?: $(tail -5 "$work/shot.out")"
python_with_lib "$work" <<'PY' || fail "the developer menu or its import is not drawn as it should be"
import os, sys
from pictures import read_rows, grid, pixel
work = sys.argv[1]
shots = {n: read_rows(os.path.join(work, n + ".png"))[2] for n in ("map", "menu", "gone", "imported")}
# The window's slate panel, centred on the 1024 x 768 screen.
window = grid(232, 174, 792, 594, 8, 8, 20)
def panel(rows):
    return sum(1 for x, y in window if all(abs(a - b) <= 12 for a, b in zip(pixel(rows, x, y), (41, 57, 74))))
shares = {n: panel(rows) / len(window) for n, rows in shots.items()}
assert shares["map"] < 0.05 and shares["menu"] > 0.5 and shares["gone"] < 0.05, shares
# The small minimap (top right): the background game's sea, none on the
# imported land.
minimap = grid(712, 55, 970, 210, 3, 3, 0)
def sea(rows):
    return sum(1 for x, y in minimap if rows[y][4 * x + 2] > 150 and rows[y][4 * x + 2] > rows[y][4 * x] + 80) / len(minimap)
assert sea(shots["gone"]) > 0.1 and sea(shots["imported"]) < 0.01, (sea(shots["gone"]), sea(shots["imported"]))
PY
finish
