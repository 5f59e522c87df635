#!/usr/bin/env bash
# The shipped pictures of a road vehicle and of each trailer it draws meet
# on the map: set as the map sets them (their middles half their lengths
# apart along the road) on each of the road's four headings, the vehicle
# and the trailer leave no open ground between them, and no more than a
# quarter of the way between their points is a bare pole. The horse-drawn
# vehicles draw the trailers below row 100, the lorries those from 200.
. "$(dirname "$0")/lib/common.sh"
data=gamedata
config=$data/config/MDConfig.gen
get() { "$tool" db get "$config" "$@"; }

divisor=$(get VehicleConstants 0 VehicleFieldDivisor) || { fail "no field divisor"; finish; }
cases=""
for ((row = 0; ; ++row)); do
    mode=$(get Vehicle "$row" ConnectionType 2> /dev/null) || break
    [ "$mode" = 0 ] || continue
    case "$(get Vehicle "$row" VehicleType)" in
    1) trailers="0 1 2 3" ;;
    4) trailers=200 ;;
    *) continue ;;
    esac
    # The first entry of the type's length list.
    length=$(get Vehicle "$row" VehicleLength | grep -Eo '[0-9.]+' | sed -n 3p)
    rotations=$(get Vehicle "$row" NrOfRotations)
    for trailer in $trailers; do
        cases+="$row $rotations $length $trailer $(get TruckTrailer "$trailer" VehicleLength)"$'\n'
    done
done
[ -n "$cases" ] || fail "no road vehicle draws a trailer in the shipped data"

shots=""
while read -r row rotations length trailer tlength; do
    [ -n "$row" ] || continue
    for step in 0 4 8 12; do
        # The rotations turn from a half turn on; 16 trailer rotations.
        r=$(((step + 8) % 16 * rotations / 16))
        t=$(((step + 8) % 16))
        shots+="$row $trailer $step $length $tlength"
        shots+=" $(printf '%s/gfx/vehicles/%03d_0_00_%02d_00_vehicle.tga' $data "$row" "$r")"
        shots+=" $(printf '%s/gfx/trailers/%03d_0_00_%02d_00_trailer.tga' $data "$trailer" "$t")"$'\n'
    done
done <<< "$cases"
printf '%s' "$shots" > "$work/shots"
python3 - "$divisor" "$work/shots" <<'PY' || fail "a road vehicle and its trailer do not meet, or a long pole parts them"
import sys
divisor = float(sys.argv[1])
# The pictures' anchor (the car's point on the map); a tile along the
# map's x is 60 pixels across and 20 down.
ax, ay = 48, 40
bad = []


def read_rows(path):
    """A picture's width, height and rows (4 bytes a pixel, alpha last) from
    its TGA: 32 bits a pixel, plain or run-length coded."""
    data = open(path, "rb").read()
    kind, w, h = data[2], data[12] | data[13] << 8, data[14] | data[15] << 8
    assert kind in (2, 10) and data[16] == 32, path
    pos, out = 18 + data[0], bytearray()
    while len(out) < w * h * 4:
        if kind == 2:
            out += data[pos:pos + w * h * 4]
            break
        n = (data[pos] & 0x7F) + 1
        if data[pos] & 0x80:
            out += data[pos + 1:pos + 5] * n
            pos += 5
        else:
            out += data[pos + 1:pos + 1 + 4 * n]
            pos += 1 + 4 * n
    rows = [out[y * w * 4:(y + 1) * w * 4] for y in range(h)]
    return w, h, rows if data[17] & 0x20 else rows[::-1]

for line in open(sys.argv[2]):
    if not line.strip():
        continue
    row, trailer, step, length, tlength, head, tail = line.split()
    step = int(step)
    fx, fy = {0: (0, -1), 4: (1, 0), 8: (0, 1), 12: (-1, 0)}[step]
    ahead = ((fx - fy) * 60.0, (fx + fy) * 20.0)
    back = (float(length) + float(tlength)) / (2 * divisor)
    pics = [read_rows(head), read_rows(tail)]
    offsets = [(0.0, 0.0), (-ahead[0] * back, -ahead[1] * back)]

    def covered(x, y):
        for (w, h, rows), (ox, oy) in zip(pics, offsets):
            px, py = int(round(x - ox)) + ax, int(round(y - oy)) + ay
            for dy in range(-10, 1):
                if 0 <= px < w and 0 <= py + dy < h and rows[py + dy][px * 4 + 3] > 0:
                    return True
        return False

    def tall(x, y):
        """How many pixels of the 30 above the ground are painted."""
        n = 0
        for dy in range(-30, 1):
            for (w, h, rows), (ox, oy) in zip(pics, offsets):
                px, py = int(round(x - ox)) + ax, int(round(y - oy)) + ay + dy
                if 0 <= px < w and 0 <= py < h and rows[py][px * 4 + 3] > 0:
                    n += 1
                    break
        return n

    # Along the way from the vehicle's point to the trailer's, a pixel
    # apart, the longest run where neither picture covers the ground, and
    # the longest where only a pole or coupling does (a few pixels tall):
    # the trailer follows right behind, not at the end of a long pole.
    n = int(max(abs(offsets[1][0]), abs(offsets[1][1])))
    run = longest = bare = barest = 0
    for i in range(n + 1):
        x, y = offsets[1][0] * i / n, offsets[1][1] * i / n
        run = 0 if covered(x, y) else run + 1
        longest = max(longest, run)
        bare = bare + 1 if tall(x, y) <= 4 else 0
        barest = max(barest, bare)
    if longest > 2:
        bad.append("vehicle %s, trailer %s, heading %d: %d pixels apart" % (row, trailer, step, longest))
    if barest > n // 4:
        bad.append("vehicle %s, trailer %s, heading %d: %d of %d pixels only a pole" % (row, trailer, step, barest, n))
assert not bad, "\n".join(bad)
PY
finish
