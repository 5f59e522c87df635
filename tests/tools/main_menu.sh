#!/usr/bin/env bash
# The main menu as a player uses it, headless: it stands over the background
# game from the first frame; each of its screens opens and cancels back to
# it; a saved game loads from the load screen with no menu left; Escape in
# the game comes back to the menu, keeping the game as the last game, and
# Continue brings it back; Exit asks, the question holding the clicks until
# it is answered, and Okay ends the program with 0 and writes
# GameStatus.xml; the control bar's exit and the window's close end it
# likewise, keeping the game as the last game. Under a
# virtual display the menu's picture shows the map around a drawn menu, not
# an empty black window.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# stacks FILE...: prints each dump's in-game stack and shown dialogs.
stacks() {
    python3 - "$@" <<'PY'
import json, sys
for path in sys.argv[1:]:
    d = json.load(open(path))
    shown = [x["layout"] for x in d["dialogs"] if x["shown"]]
    print(" ".join(d["ingame_stack"]), "|", " ".join(shown), "|", d["message_box"])
PY
}

{
    echo "wait 3"
    echo "dump $work/menu.json"
    for screen in Load Credits Options Player Highscore; do
        echo "press FE_Main::$screen"
        echo "wait 2"
        echo "dump $work/open_$screen.json"
        echo "press FE_$screen::Cancel"
        echo "wait 2"
        echo "dump $work/back_$screen.json"
    done
    # Where the clicks below land: without the question, on Campaign.
    echo "click 512 253"
    echo "wait 2"
    echo "dump $work/campaign_click.json"
    echo "press FE_SelectCountryCampain::Cancel"
    echo "wait 2"
    echo "press FE_Main::Exit"
    echo "wait 2"
    echo "dump $work/exit.json"
    # The question stays on top and holds the clicks: the menu's buttons
    # beside it (Campaign and Exit, clicked where they stand, as a script's
    # press of them stops at the modal box) neither open a screen over it
    # nor ask again.
    echo "click 512 253"
    echo "wait 2"
    echo "click 512 547"
    echo "wait 2"
    echo "dump $work/exit_again.json"
    echo "press MessageBox_Dlg 2"
    echo "wait 100"
    echo "dump $work/never.json"
} > "$work/visit.txt"
timeout "$timeout_s" "$game" --headless --input "$work/visit.txt" > "$work/out" 2>&1
status=$?
[ $status -eq 0 ] || fail "Exit and Okay ended the game with $status: $(tail -5 "$work/out")"
[ -f "$work/config/marrowdale/GameStatus.xml" ] || fail "GameStatus.xml was not written at the exit"
[ ! -e "$work/never.json" ] || fail "the game ran on after Exit and Okay"
expected="Idle FE_Main | FE_Main | None"
[ "$(stacks "$work/menu.json")" = "$expected" ] || fail "the first frame: $(stacks "$work/menu.json")"
for screen in Load Credits Options Player Highscore; do
    [ "$(stacks "$work/open_$screen.json")" = "Idle FE_Main FE_$screen | FE_$screen | None" ] ||
        fail "FE_Main::$screen: $(stacks "$work/open_$screen.json")"
    [ "$(stacks "$work/back_$screen.json")" = "$expected" ] ||
        fail "FE_$screen::Cancel: $(stacks "$work/back_$screen.json")"
done
[ "$(stacks "$work/campaign_click.json")" = "Idle FE_Main FE_SelectCountryCampain | FE_SelectCountryCampain | None" ] ||
    fail "a click on Campaign: $(stacks "$work/campaign_click.json")"
stacks "$work/exit.json" | grep -q '| Do you really want to leave Marrowdale?$' ||
    fail "Exit did not ask: $(stacks "$work/exit.json")"
[ "$(stacks "$work/exit_again.json")" = "Idle FE_Main | FE_Main MessageBox_Dlg | Do you really want to leave Marrowdale?" ] ||
    fail "the menu took clicks past the open question: $(stacks "$work/exit_again.json")"

# Load, Escape back to the menu (the game kept as the last game), Continue.
"$game" --headless --load gamedata/config/background_rail.mdp --ticks 1 \
    --save "$work/data/marrowdale/save/mine_1850.mds" > /dev/null 2>&1 || fail "no saved game to load"
cat > "$work/load.txt" <<SCRIPT
wait 3
press FE_Main::Load
wait 2
press FE_Load 1
press FE_Load::Load
wait 3
dump $work/loaded.json
press ControlBar 17
wait 1
key escape
wait 3
dump $work/escaped.json
press FE_Main::ContinueGame
wait 3
dump $work/continued.json
quit
SCRIPT
play_headless "$work/load.txt"
# The loaded game shows its minimap as it was saved (open); the game kept
# after the player closed it from the control bar comes back without.
[ "$(stacks "$work/loaded.json")" = "Idle | ControlBar MiniMap_S_Dlg UIF_Panel | None" ] ||
    fail "after the load: $(stacks "$work/loaded.json")"
[ "$(stacks "$work/escaped.json")" = "$expected" ] || fail "after Escape: $(stacks "$work/escaped.json")"
ls "$work/data/marrowdale/save/" | grep -q '^lastsave_[0-9]*\.mds$' || fail "the game was not kept as the last game"
# (The bar, clicked last, stays over the panel.)
[ "$(stacks "$work/continued.json")" = "Idle | UIF_Panel ControlBar | None" ] ||
    fail "after Continue: $(stacks "$work/continued.json")"

# The control bar's exit in the running game ends the program with 0, writes
# GameStatus.xml and runs no further (it crashed starting the program again);
# like the window's close, it keeps the game played on as the last game.
# Closed over the main menu, nothing is kept: that world is the menu's.
last_game() {
    md5sum "$work"/data/marrowdale/save/lastsave_*.mds | cut -d' ' -f1
}
# The bar's Exit with a key of the map's (the minimap's M) pressed in the
# same frame: the screens it left take no key (it stopped the program).
bar_exit_with_key=$(printf 'press ControlBar 19\nkey m')
for how in "press ControlBar 19" "$bar_exit_with_key" quit; do
    rm -f "$work/config/marrowdale/GameStatus.xml" "$work/before_exit.json" "$work/after_exit.json"
    kept=$(last_game)
    cat > "$work/bar_exit.txt" <<SCRIPT
wait 3
press FE_Main::ContinueGame
wait 40
dump $work/before_exit.json
$how
wait 100
dump $work/after_exit.json
SCRIPT
    timeout "$timeout_s" "$game" --headless --input "$work/bar_exit.txt" > "$work/out" 2>&1
    status=$?
    [ $status -eq 0 ] || fail "$how ended the game with $status: $(tail -5 "$work/out")"
    [ -f "$work/before_exit.json" ] && [ ! -e "$work/after_exit.json" ] || fail "the game did not end at $how"
    [ -f "$work/config/marrowdale/GameStatus.xml" ] || fail "GameStatus.xml was not written at $how"
    [ ! -e "$work/state/marrowdale/errorlog.txt" ] || fail "$how crashed: $(head -12 "$work/state/marrowdale/errorlog.txt")"
    [ "$(ls "$work"/data/marrowdale/save/lastsave_*.mds | wc -l)" = 1 ] && [ "$(last_game)" != "$kept" ] ||
        fail "$how did not keep the game played on as the last game"
done
kept=$(last_game)
printf '%s\n' 'wait 3' 'quit' > "$work/menu_exit.txt"
timeout "$timeout_s" "$game" --headless --input "$work/menu_exit.txt" > "$work/out" 2>&1 ||
    fail "closing over the menu ended the game with $?: $(tail -5 "$work/out")"
[ "$(last_game)" = "$kept" ] || fail "closing over the menu kept the menu's world as the last game"

if ! pictures_wanted main_menu; then
    finish
fi
suppress_display_leaks
# The menu, then the player screen before and after stepping the logo and
# the vehicle colour on.
printf '%s\n' 'wait 3' "screenshot $work/menu.png" 'press FE_Main::Player' 'wait 2' "screenshot $work/player.png" \
    'press FE_Player::LogoRight' 'press FE_Player::VehicleColorRight' 'wait 1' "screenshot $work/player2.png" \
    'quit' > "$work/shot.txt"
play_windowed "$work/shot.txt"
# With a text code page in MD.ini the texts are in system fonts: the
# menu's captions show all the same.
mkdir -p "$work/cpdata"
for f in gamedata/*; do ln -s "$(pwd)/$f" "$work/cpdata/"; done
# (the link to the shipped MD.ini goes first: the file is written in its place)
rm -f "$work/cpdata/MD.ini"
printf '[LANGUAGE]\nCodePage=1252\n' > "$work/cpdata/MD.ini"
printf '%s\n' 'wait 3' "screenshot $work/menu_cp.png" 'quit' > "$work/shot_cp.txt"
timeout "$timeout_s" "$on_display" "$game" --windowed --data "$work/cpdata" \
    --input "$work/shot_cp.txt" > "$work/out" 2>&1 || fail "the code-page game ended with $?: $(tail -5 "$work/out")"
for menu in menu menu_cp; do
python_with_lib "$work/$menu.png" <<'PY' || fail "$menu: the menu's picture is not as expected"
import sys
from pictures import dark, pixel, read_rows
w, h, rows = read_rows(sys.argv[1])
px = lambda x, y: pixel(rows, x, y)
assert (w, h) == (1024, 768), (w, h)
# The menu stands in the middle (560 x 420); the map shows around it.
inside = lambda x, y: 232 <= x < 792 and 174 <= y < 594
outside = [(x, y) for y in range(8, h, 37) for x in range(8, w, 41) if not inside(x, y)]
black = dark(rows, outside)
assert black < len(outside) // 10, "%d of %d map samples are black" % (black, len(outside))
assert len({px(x, y) for x, y in outside}) > 20, "the map around the menu is flat"
# The dialog's face is one colour; its buttons are lighter, their captions
# lighter still.
face = px(250, 190)
assert all(px(x, y) == face for x, y in [(250, 580), (780, 190), (780, 580)]), "no dialog face"
buttons = [px(x, y) for x in range(456, 568, 4) for y in range(240, 560, 2)]
assert sum(1 for c in buttons if c != face) > len(buttons) // 2, "no buttons on the menu"
bright = sum(1 for x in range(456, 568) for y in range(240, 560) if min(px(x, y)) > 180)
assert bright > 100, "no captions on the buttons: %d bright pixels" % bright
PY
done
python_with_lib "$work" <<'PY' || fail "the player screen does not show its logo and colour pictures"
import sys
from pictures import changed, grid, pixel, read_rows
w = sys.argv[1]
first, second = read_rows(w + "/player.png")[2], read_rows(w + "/player2.png")[2]
face = pixel(first, 250, 190)
# The logo's and the colour sample's views (the dialog at 232, 174): each
# shows a picture on the face, and another one after its arrow.
for name, (x0, y0, x1, y1) in {"logo": (476, 328, 524, 376), "colour": (476, 422, 524, 454)}.items():
    pts = grid(x0, y0, x1, y1, 3, 3)
    shown = sum(1 for x, y in pts if pixel(first, x, y) != face)
    assert shown > len(pts) // 2, "%s: %d of %d samples show a picture" % (name, shown, len(pts))
    differ = changed(first, second, pts)
    assert differ > len(pts) // 3, "%s: the arrow changed %d of %d samples" % (name, differ, len(pts))
PY

# The display mode chosen in the options (the mode list's third row,
# 1280x1024x16) is kept: the next start opens it again, unless --mode asks
# for another one for that run.
size_of() {
    python3 -c 'import struct, sys; print("%dx%d" % struct.unpack(">II", open(sys.argv[1], "rb").read(24)[16:24]))' "$1"
}
printf '%s\n' 'wait 3' 'press FE_Main::Options' 'wait 2' 'click 360 324' 'wait 2' 'press FE_Options::Okay' 'wait 3' \
    "screenshot $work/mode_switched.png" 'quit' > "$work/mode.txt"
printf '%s\n' 'wait 3' "screenshot $work/mode_kept.png" 'quit' > "$work/mode_again.txt"
printf '%s\n' 'wait 3' "screenshot $work/mode_given.png" 'quit' > "$work/mode_given.txt"
for run in mode mode_again "mode_given --mode 1024x768"; do
    set -- $run
    script="$1"
    shift
    XDG_CONFIG_HOME="$work/mode_config" timeout "$timeout_s" "$on_display" "$game" \
        --windowed --input "$work/$script.txt" "$@" > "$work/out" 2>&1 ||
        fail "the $script run ended with $?: $(tail -5 "$work/out")"
done
for shot in mode_switched:1280x1024 mode_kept:1280x1024 mode_given:1024x768; do
    [ "$(size_of "$work/${shot%%:*}.png")" = "${shot#*:}" ] ||
        fail "${shot%%:*}: the screen is $(size_of "$work/${shot%%:*}.png"), not ${shot#*:}"
done
# The switch keeps the background's view where it was: the map still fills
# the picture above the menu, with no black beyond the map's top corner.
python_with_lib "$work/mode_switched.png" <<'PY' || fail "after the switch the view left the map"
import sys
from pictures import dark, grid, read_rows
w, h, rows = read_rows(sys.argv[1], 280)
points = grid(0, 0, w, 280, 40, 40)
assert dark(rows, points) == 0, "%d of %d samples are black" % (dark(rows, points), len(points))
PY
# A settings file naming a mode this display lacks (written by hand or on
# another machine) still lets the game start, in the usual mode; a --mode
# the display lacks is refused with the sizes it has.
mkdir -p "$work/lacking_config/marrowdale"
printf '<?xml version="1.0"?>\n<GameStatus>\n<DisplaySettings ScreenWidth="1280"/>\n<DisplaySettings ScreenHeight="800"/>\n<DisplaySettings ColorDepth="16"/>\n</GameStatus>\n' \
    > "$work/lacking_config/marrowdale/GameStatus.xml"
printf '%s\n' 'wait 3' "screenshot $work/mode_lacking.png" 'quit' > "$work/mode_lacking.txt"
XDG_CONFIG_HOME="$work/lacking_config" timeout "$timeout_s" "$on_display" "$game" \
    --windowed --input "$work/mode_lacking.txt" > "$work/out" 2>&1 ||
    fail "the game with a lacking saved mode ended with $?: $(tail -5 "$work/out")"
[ "$(size_of "$work/mode_lacking.png" 2> /dev/null)" = 1024x768 ] ||
    fail "with a lacking saved mode the screen is $(size_of "$work/mode_lacking.png" 2> /dev/null), not 1024x768"
timeout "$timeout_s" "$game" --headless --mode 1920x1080 --input "$work/mode_lacking.txt" > "$work/out" 2>&1
status=$?
[ "$status" -eq 2 ] && grep -q "no mode 1920x1080x16; it offers .*1024x768.*1280x1024" "$work/out" ||
    fail "--mode 1920x1080 ended with $status: $(tail -3 "$work/out")"
finish
