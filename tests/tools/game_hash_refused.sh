#!/usr/bin/env bash
# mdtool game hash reads a save through the game's own load: a save whose
# outline holds but whose content the game refuses (here an object section
# that claims more slots than a game has) gets no hash, and the reason is
# said; the same save without its checksum field still hashes as before.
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
finish
