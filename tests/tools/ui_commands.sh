#!/usr/bin/env bash
# mdtool ui check lists a layout's widgets, numbered as the dialog numbers
# them, and refuses a damaged layout with its reason.
set -euo pipefail
. "$(dirname "$0")/lib/common.sh"
mdtool="$tool"
scratch="$work"

out=$("$mdtool" ui check gamedata/uif/UIF_WidgetDemo.uif)
grep -q '^  0  Button .*Dialog' <<<"$out" || { echo "ui_commands: no frame in: $out" >&2; exit 1; }
grep -q 'ListBox .*rows 4' <<<"$out" || { echo "ui_commands: the list's row slots are missing" >&2; exit 1; }

printf 'Dialog 0 0 0 0 10 10 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "" "" "" "" "" "" "" ""\nSlider 1\nEND\n' >"$scratch/bad.uif"
if err=$("$mdtool" ui check "$scratch/bad.uif" 2>&1); then
    echo "ui_commands: a damaged layout was accepted" >&2
    exit 1
fi
grep -q 'line 2: has 1 numbers' <<<"$err" || { echo "ui_commands: unclear refusal: $err" >&2; exit 1; }
# A keyword that makes no widget ends the layout in the game; the check names it.
line='0 0 0 0 10 10 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "" "" "" "" "" "" "" ""'
printf 'Dialog %s\nGauge %s\nEND\n' "$line" "$line" >"$scratch/early.uif"
if err=$("$mdtool" ui check "$scratch/early.uif" 2>&1); then
    echo "ui_commands: a layout ended by an unknown keyword passed the check" >&2
    exit 1
fi
grep -q 'line 2: keyword "Gauge" makes no widget' <<<"$err" || { echo "ui_commands: unclear note: $err" >&2; exit 1; }
# The dialog is drawn off-screen as the game shows it.
"$mdtool" ui shot gamedata/uif/UIF_WidgetDemo.uif --out "$scratch/demo.png" --null >/dev/null
[ -s "$scratch/demo.png" ] || { echo "ui_commands: no picture of the demonstration dialog" >&2; exit 1; }
# Several layouts at once, placed by their in-game handlers.
"$mdtool" ui shot gamedata/uif/ControlBar.uif gamedata/uif/UIF_Panel.uif --out "$scratch/bars.png" --null >/dev/null
[ -s "$scratch/bars.png" ] || { echo "ui_commands: no picture of the control bar and the panel" >&2; exit 1; }
# The demonstration window opens, runs a few frames and closes.
marrowdale="$(dirname "$mdtool")/marrowdale"
if [ -x "$marrowdale" ]; then
    SDL_VIDEODRIVER=offscreen offscreen_gl "$marrowdale" --ui-demo --frames 3 ||
        { echo "ui_commands: the interface demonstration failed" >&2; exit 1; }
fi
echo "ui_commands: layouts are listed, drawn, and damaged ones refused"
