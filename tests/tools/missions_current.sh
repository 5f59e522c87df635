#!/usr/bin/env bash
# The committed campaign missions must be exactly what tools/make_missions.sh
# makes with the game and `mdtool mission set`: a change to the generator,
# the road scenario or the save format shows here, and the missions are
# made again rather than left behind.
. "$(dirname "$0")/lib/common.sh"

tools/make_missions.sh "$(dirname "$tool")" "$work/missions" > /dev/null || fail "make_missions: exit $?"
diff -r "$work/missions" gamedata/missions > /dev/null ||
    fail "gamedata/missions differs from what tools/make_missions.sh makes"
finish
