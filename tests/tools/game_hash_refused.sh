#!/usr/bin/env bash
# mdtool game hash reads a save through the game's own load: a save whose
# outline holds but whose content the game refuses (an object section that
# claims more slots than a game has; a vehicle whose records are another
# object's, which loaded as a dead vehicle at 0, 0) gets no hash, and the
# reason is said; the same save without its checksum field still hashes as
# before.
. "$(dirname "$0")/lib/common.sh"
game="$(dirname "$tool")/marrowdale"
"$game" --headless --new --generate 128 --seed 5 --ticks 4 --save "$work/good.mds" > /dev/null 2>&1 ||
    fail "no game to save"

# unchecked IN OUT [BAD]: the save without its checksum field; with BAD,
# its object section claims 0x7fffffff slots of the first category.
unchecked() {
    python3 - "$@" <<'PY'
import struct, sys
b = bytearray(open(sys.argv[1], "rb").read())
head = struct.unpack_from("<I", b, 4)[0]
if struct.unpack_from("<I", b, head - 8)[0] == 4:
    del b[head - 8:head]
    struct.pack_into("<I", b, 4, head - 8)
at = struct.unpack_from("<I", b, 4)[0]
while len(sys.argv) > 3 and at + 8 <= len(b):
    if bytes(b[at:at + 4]) == b"jbo\0":
        struct.pack_into("<I", b, at + 20, 0x7FFFFFFF)
        break
    at += struct.unpack_from("<I", b, at + 4)[0]
open(sys.argv[2], "wb").write(b)
PY
}
unchecked "$work/good.mds" "$work/plain.mds"
unchecked "$work/good.mds" "$work/bad.mds" bad
[ "$("$tool" game hash "$work/plain.mds")" = "$("$tool" game hash "$work/good.mds")" ] ||
    fail "a save without its checksum field hashes differently"
if "$tool" game hash "$work/bad.mds" > "$work/out" 2> "$work/err"; then
    fail "a save the game refuses was hashed: $(cat "$work/out")"
fi
[ ! -s "$work/out" ] || fail "a hash was printed: $(cat "$work/out")"
grep -q "the game refuses it: .*claims 2147483647 slots" "$work/err" || fail "no reason given: $(cat "$work/err")"
"$game" --headless --load "$work/bad.mds" --ticks 1 > /dev/null 2>&1 && fail "the game loads what the tool refuses"

# The shipped background game's first vehicle, its record set replaced by a
# copy of the next object's: as many record sets as listed objects.
"$game" --headless --load gamedata/config/background_rail.mdp --ticks 1 --save "$work/rail.mds" > /dev/null 2>&1 ||
    fail "the background game does not load"
python3 - "$work/rail.mds" "$work/swapped.mds" <<'PY'
import struct, sys
b = bytearray(open(sys.argv[1], "rb").read())
head = struct.unpack_from("<I", b, 4)[0]
del b[head - 8:head]
struct.pack_into("<I", b, 4, head - 8)
at = head - 8
while bytes(b[at:at + 4]) != b"jbo\0":
    at += struct.unpack_from("<I", b, at + 4)[0]
start, size = at, struct.unpack_from("<I", b, at + 4)[0]
at += 8
for _ in range(2):
    at += struct.unpack_from("<I", b, at + 4)[0]
sets = []
while at < start + size:
    if bytes(b[at:at + 4]) == b"1bog":
        sets.append((at, struct.unpack_from("<I", b, at + 12)[0]))
    at += struct.unpack_from("<I", b, at + 4)[0]
i = next(k for k, (_, object_id) in enumerate(sets) if object_id >> 19 == 2 and object_id == 0x100001)
a, e, f = sets[i][0], sets[i + 1][0], sets[i + 2][0]
copy = b[e:f]
b[a:e] = copy
struct.pack_into("<I", b, start + 4, size - (e - a) + len(copy))
open(sys.argv[2], "wb").write(b)
PY
"$tool" vehicle list "$work/rail.mds" | grep -q "^vehicle 1048577 .*ST_VEHICLE_MOVING" || fail "the background game has no moving vehicle 0x100001"
if "$tool" game hash "$work/swapped.mds" > "$work/out" 2> "$work/err"; then
    fail "a vehicle without its records was hashed: $(cat "$work/out")"
fi
grep -q "the game refuses it: .*the records of object 0x100001 are missing" "$work/err" ||
    fail "the missing records are not named: $(cat "$work/err")"
"$game" --headless --load "$work/swapped.mds" --ticks 1 --save "$work/kept.mds" > /dev/null 2> "$work/err" &&
    fail "the game loads a vehicle without its records"
grep -q "the records of object 0x100001 are missing" "$work/err" || fail "the game does not say why: $(cat "$work/err")"
[ ! -e "$work/kept.mds" ] || fail "the game saved what it should have refused"
finish
