#!/usr/bin/env bash
# Draws the prepared maps of the endless game with `mdtool map generate`:
# two a region, in "maps/usa", "maps/eur" and "maps/aus". Each file's name
# ends in "_1850", the year it was saved in, which the map list leaves out.
# usage: tools/make_maps.sh MDTOOL OUTDIR [DATA]
set -eu
tool="$1" out="$2" data="${3:-gamedata}"
mkdir -p "$out/usa" "$out/eur" "$out/aus"
# folder, title, then the generator's arguments
while IFS='|' read -r folder title args; do
    [ -n "$folder" ] || continue
    # shellcheck disable=SC2086
    "$tool" map generate $args --data "$data" --out "$out/$folder/${title}_1850.mds" >/dev/null 2>&1
done <<'MAPS'
usa|Great Lakes|--size 256 --seed 11 --region 2 --water 60
usa|Prairie|--size 128 --seed 12 --region 2 --water 35 --towns 200
eur|Rhine Valley|--size 256 --seed 21 --region 1 --water 45
eur|North Sea Coast|--size 128 --seed 22 --region 1 --water 55 --towns 200
aus|Outback|--size 256 --seed 41 --region 4 --climate 2 --water 40 --mountains 20
aus|Coral Coast|--size 128 --seed 42 --region 4 --climate 2 --water 50 --towns 200
MAPS
