#!/usr/bin/env bash
# The shipped database's texts that quote numbers the game uses keep in step
# with them, in both languages: the random map's sizes (256 tiles a step)
# and the start years of the year buttons (1850 and every 25 years on). The
# missions' briefings are held to their goals by campaign.sh.
. "$(dirname "$0")/lib/common.sh"
db=gamedata/config/MDConfig.gen

# Both texts of a translated cell, one a line.
texts() {
    "$tool" db get "$db" "$@" | awk -F'"' '{print $2; print $4}'
}

for i in 1 2 3 4; do
    size=$((256 * i))
    while read -r text; do
        [[ $text == *"($size x $size)"* ]] || fail "random map size $i is $size x $size, its button says '$text'"
    done < <(texts FE_RandomMap "$i" UIText)
done
for i in 0 1 2 3 4 5 6; do
    year=$((1850 + 25 * i))
    while read -r text; do
        [ "$text" = "$year" ] || fail "start year button $i starts $year, its caption says '$text'"
    done < <(texts InterfaceTextContainer $((3300 + i)) Text_)
done
finish
