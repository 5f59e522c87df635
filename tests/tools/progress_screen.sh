#!/usr/bin/env bash
# The progress screen while an extra-large random map is generated, under a
# virtual display: the screen is drawn while the generator works (two
# pictures a few seconds apart differ where the bar and its text stand),
# and keys pressed meanwhile are lost: Escape given during the generation
# does not cancel the screen that follows it.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox
if ! pictures_wanted progress_screen || [ -n "${MD_SANITIZED:-}" ]; then
    exit 77
fi
suppress_display_leaks

{
    printf 'wait 2\npress FE_Main::EndlessGame\nwait 2\npress FE_SelectCountryEndless::Construct\nwait 2\n'
    printf 'press FE_RandomMap::XLarge\npress FE_RandomMap::Okay\nwait 2\npress FE_RandomYear::Okay\nwait 2\n'
    # The generator's Okay: the lines after it run in its progress frames.
    # Escape given then is lost with the other input.
    printf 'during\npress FE_MapGenerator::Okay\nwait 2\nscreenshot %s/early.png\nkey escape\nwait 4\n' "$work"
    printf 'screenshot %s/later.png\ndump %s/during.json\n' "$work" "$work"
    # A click waits for the end of the operation; the screen after it is there.
    printf 'press FE_EndlessDifficulty::Easy\nwait 2\ndump %s/after.json\nquit\n' "$work"
} > "$work/progress.txt"
timeout 120 "$on_display" -s "-screen 0 1024x768x24" "$game" --windowed --mode 1024x768 \
    --input "$work/progress.txt" > "$work/progress.out" 2>&1 ||
    fail "the script ended with $?: $(tail -5 "$work/progress.out")"

python_with_lib "$work" <<'PY' || fail "the progress screen did not move"
import sys
from pictures import read_rows
work = sys.argv[1]
w, h, early = read_rows(work + "/early.png")
_, _, later = read_rows(work + "/later.png")
# Where the two pictures differ: a band of the screen, not all of it (the
# screen stands, only the bar and its text move).
rows = [y for y in range(h) if early[y] != later[y]]
assert rows, "the two pictures of the generation are the same"
assert len(rows) < h // 3, "%d of %d rows differ" % (len(rows), h)
PY
python3 - "$work" <<'PY' || fail "the screens during and after the generation are not as expected"
import json, sys
during = json.load(open(sys.argv[1] + "/during.json"))
after = json.load(open(sys.argv[1] + "/after.json"))
# The pictures were taken while the generator worked.
assert during["ingame_stack"][-1] == "FE_MapGenerator", during["ingame_stack"]
assert after["ingame_stack"][-1] == "FE_EndlessDifficulty", after["ingame_stack"]
PY
finish
