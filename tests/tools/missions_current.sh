#!/usr/bin/env bash
# The committed campaign missions must be exactly what tools/make_missions.sh
# makes with the game and `mdtool mission set`, and the shipped database's
# MissionControl rows what it writes with `mdtool mission brief` (into a
# copy here): a change to the generator, the road scenario, the save format
# or a mission's goals shows here, and the missions and their briefings are
# made again rather than left behind.
. "$(dirname "$0")/lib/common.sh"

cp gamedata/config/MDConfig.gen "$work/db.gen"
tools/make_missions.sh "$(dirname "$tool")" "$work/missions" "$work/db.gen" > /dev/null || fail "make_missions: exit $?"
diff -r "$work/missions" gamedata/missions > /dev/null ||
    fail "gamedata/missions differs from what tools/make_missions.sh makes"
cmp -s "$work/db.gen" gamedata/config/MDConfig.gen ||
    fail "the shipped database's missions differ from what tools/make_missions.sh writes"
finish
