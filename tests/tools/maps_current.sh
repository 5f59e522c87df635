#!/usr/bin/env bash
# The committed prepared maps of the endless game must be exactly what
# tools/make_maps.sh draws with `mdtool map generate`, and each must load.
. "$(dirname "$0")/lib/common.sh"

tools/make_maps.sh "$tool" "$work/maps" || fail "make_maps: exit $?"
diff -r "$work/maps" gamedata/maps >/dev/null || fail "gamedata/maps differs from what tools/make_maps.sh draws"
for map in gamedata/maps/*/*_1850.mds; do
    "$tool" game hash "$map" >/dev/null || fail "$map does not load"
done
finish
