#!/usr/bin/env bash
# The campaign as a player plays it, headless: from the main menu through
# the region and mission screens into the first mission's briefing and its
# difficulty choice; the game run fast with a news pop-up left open until
# the mission is won, the result window coming over the pop-up at once and
# raising the progress in GameStatus.xml, and its Okay opening the
# next mission's briefing; the briefing's Cancel back to the menu; the
# result window's Main menu keeps the decided game for Continue; the next
# start lists the mission the win unlocked. A damaged mission save and a
# mission without its database file show a message and leave the player on
# the mission screen. A mission game saved decided shows its result when
# loaded from the main menu. The shipped missions are the rows of MissionControl,
# each with its goals, which its briefing quotes; the first is lost when left alone and won by a
# second omnibus on its line, the second lost when left alone and won by an
# omnibus line of two between its two towns, the third lost when left alone
# and won by an omnibus line and a post van between its two towns. Under a virtual
# display each screen passed is pictured and checked by pixels.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox
status="$work/config/marrowdale/GameStatus.xml"

# What a dump says: python expressions over the dump d, one per argument.
expect() {
    local file=$1
    shift
    python3 - "$file" "$@" <<'PY' || fail "$(basename "$file"): not as expected: $(head -c 600 "$file")"
import json, sys
d = json.load(open(sys.argv[1]))
top = d["ingame_stack"]
shown = {x["layout"]: x["shown"] for x in d["dialogs"]}
for check in sys.argv[2:]:
    assert eval(check), check
PY
}

# The shipped missions: mission N in the save of row N, a deadline and a
# further goal, all open, its towns named as its region names them, and a
# database file beside each. Those after the third are won and lost by
# campaign_missions.sh.
# Rows 0 and 1 are the United States', 2 to 7 Europe's and 8 to 13
# Australia's, as far as the campaign screen's unlocking reaches; each row's
# next mission lies in its region.
"$tool" db get gamedata/config/MDConfig.gen MissionControl 14 RegionCode > /dev/null 2>&1 &&
    fail "MissionControl has rows past the campaign's 13"
for n in $(seq 0 13); do
    case $n in 0 | 1) want=2 ;; [2-7]) want=1 ;; *) want=4 ;; esac
    got=$("$tool" db get gamedata/config/MDConfig.gen MissionControl "$n" RegionCode)
    [ "$got" = "$want" ] || fail "mission $n is of region '$got', not $want"
    next=$("$tool" db get gamedata/config/MDConfig.gen MissionControl "$n" NextID)
    [ "$next" = -1 ] || [ "$("$tool" db get gamedata/config/MDConfig.gen MissionControl "$next" RegionCode)" = "$want" ] ||
        fail "mission $n leads to mission $next of another region"
    save=$(ls gamedata/missions/"$(printf %02d "$n")"_*.mds 2> /dev/null | head -1)
    [ -n "$save" ] || { fail "mission $n has no saved game"; continue; }
    [ -f "${save%.mds}.gen" ] || fail "mission $n has no database file"
    out=$("$tool" mission "$save") || { fail "mdtool mission $save: $out"; continue; }
    echo "$out" | grep -qx "mission $n" || fail "$save is not mission $n: $out"
    echo "$out" | grep -q '^goal deadline open ' || fail "$save has no deadline: $out"
    [ "$(echo "$out" | grep -c '^goal .* open ')" -ge 2 ] || fail "$save has nothing to reach: $out"
    echo "$out" | grep -qx 'outcome open' || fail "$save is decided already: $out"
    # Its towns are named from its region's list (USA 2, Europe 1,
    # Australia 4: lists 0, 1 and 2).
    region=$("$tool" db get gamedata/config/MDConfig.gen MissionControl "$n" RegionCode)
    case $region in 2) list=0 ;; 1) list=1 ;; 4) list=2 ;; *) list= ;; esac
    # Its briefing, English and German, quotes its goals and no other
    # numbers: each number written in it is a goal's value, and each goal
    # with a value is written in it.
    goals=$(echo "$out" | awk '$1 == "goal" && $2 != "factories" && $2 != "town" {print $4}' | sort -u | tr '\n' ' ')
    for side in 1 2; do
        quoted=$("$tool" db get gamedata/config/MDConfig.gen MissionControl "$n" Text |
            awk -F'"' -v side=$side '{print $(2 * side)}' | grep -oE '[0-9]{1,3}( [0-9]{3})+|[0-9]+' |
            tr -d ' ' | sort -u | tr '\n' ' ')
        [ -n "$goals" ] && [ "$quoted" = "$goals" ] ||
            fail "mission $n: its briefing ($side) quotes '$quoted', its goals are '$goals'"
    done
    towns=$("$tool" town list "$save" | sed -n 's/^town [0-9]* \(.*\) at [0-9]* [0-9]* population .*/\1/p')
    [ -n "$list" ] && [ -n "$towns" ] || fail "mission $n: region '$region', towns '$towns'"
    while read -r town; do
        [ -z "$list" ] || grep -qxF "$town" "gamedata/config/${list}_citynames.txt" ||
            fail "mission $n of region $region has a town not of its region's names: $town"
    done <<< "$towns"
done

# Making a mission refuses unknown goals, values its goal cannot hold and
# saves that cannot be read, and writes nothing then.
for bad in "--goal nonsense 5" "--goal deadline -4" "--goal town 4294967296" "--goal money 1x" "--goal money"; do
    "$tool" mission set gamedata/missions/01_TwoTowns.mds "$work/bad.mds" --number 1 $bad > /dev/null 2>&1
    [ $? -ne 0 ] || fail "mission set took $bad"
done
"$tool" mission set "$work/none.mds" "$work/bad.mds" --number 1 > /dev/null 2>&1 && fail "mission set read a missing save"
[ ! -e "$work/bad.mds" ] || fail "a refused mission set wrote a file"

# A mission's row written from its goals: a new row of the database made
# with its region, next mission, titles and a briefing that words each goal;
# a region the campaign has not and a save that is no mission are refused,
# the database file left as it was.
cp gamedata/config/MDConfig.gen "$work/brief.gen"
"$tool" mission set gamedata/missions/01_TwoTowns.mds "$work/brief.mds" --number 5 --goal deadline 1860 \
    --goal money 1234567 --goal town all --goal income-total 80000 > /dev/null || fail "mission set for the briefing"
"$tool" mission brief "$work/brief.mds" "$work/brief.gen" --region 4 --next 6 --title "T" "T de" \
    --lead "Lead." "Vorwort." || fail "mission brief: exit $?"
text=$("$tool" db get "$work/brief.gen" MissionControl 5 Text)
[ "$text" = '"Lead.\n\nYour goals: reach 1 234 567 in cash, serve every town of the map and earn an income of 80 000 in all before the end of 1860."  "Vorwort.\n\nDeine Ziele: erreiche 1 234 567 in bar, bediene jede Stadt der Karte und erziele insgesamt Einnahmen von 80 000 vor Ende 1860."' ] ||
    fail "the briefing written: $text"
[ "$("$tool" db get "$work/brief.gen" MissionControl 5 RegionCode)" = 4 ] &&
    [ "$("$tool" db get "$work/brief.gen" MissionControl 5 NextID)" = 6 ] || fail "the row's region or next mission"
cp "$work/brief.gen" "$work/brief_before.gen"
for bad in "$work/brief.mds --region 3" "gamedata/maps/usa/Prairie_1850.mds --region 2"; do
    set -- $bad
    "$tool" mission brief "$1" "$work/brief.gen" "$2" "$3" --next -1 --title a b --lead c d > /dev/null 2>&1 &&
        fail "mission brief took $bad"
done
cmp -s "$work/brief.gen" "$work/brief_before.gen" || fail "a refused mission brief changed the database file"

# Plays a mission's game ($1) headless for $2 ticks, with the command
# script $3 unless it is empty, and saves it in $4; the mission must have
# come to the outcome $5 there. $6 says what was played.
play_to_outcome() {
    "$game" --headless --load "$1" ${3:+--script "$3"} --ticks "$2" --save "$4" > /dev/null 2>&1 ||
        fail "$6: exit $?"
    "$tool" mission "$4" | grep -qx "outcome $5" || fail "$6: not $5: $("$tool" mission "$4" | tr '\n' ' ')"
}

# The first mission's goal wants the player: left alone to the end of its
# deadline year the mission is lost; a second omnibus bought and sent on the
# line's schedule wins it before then (the save starts a month into 1850,
# 36,000 ticks a year).
first=gamedata/missions/00_ValleyOmnibus.mds
play_to_outcome "$first" 70000 "" "$work/idle.mds" lost "the first mission left alone"
echo "1 p0 BuyVehicleCommand 0 0 0 1" > "$work/buy.txt"
"$game" --headless --load "$first" --script "$work/buy.txt" --ticks 5 --save "$work/bought.mds" > /dev/null 2>&1 ||
    fail "buying a second omnibus: exit $?"
added=$("$tool" vehicle list "$work/bought.mds" | awk '$1 == "vehicle" && $8 == 0 && $10 == -3 {print $2}')
send_line "${added:-0}" "$first" 96 38 103 66 > "$work/send.txt"
play_to_outcome "$work/bought.mds" 68000 "$work/send.txt" "$work/acted.mds" won "the first mission with a second omnibus"

# The second mission's passengers want a line: left alone to the end of its
# deadline year (1852, three years on) it is lost; a stop in each of its two
# towns and two omnibuses between them carry its passengers before then.
second=gamedata/missions/01_TwoTowns.mds
play_to_outcome "$second" 108100 "" "$work/idle1.mds" lost "the second mission left alone"
printf '%s\n' '1 p0 BuildStationCommand 96 38 0 0 0 0' '1 p0 BuildStationCommand 103 66 0 0 0 0' \
    '2 p0 BuyVehicleCommand 0 0 0 1' '2 p0 BuyVehicleCommand 0 0 0 1' > "$work/line1.txt"
"$game" --headless --load "$second" --script "$work/line1.txt" --ticks 4 --save "$work/line1.mds" > /dev/null 2>&1 ||
    fail "the second mission's line: exit $?"
"$tool" vehicle list "$work/line1.mds" | awk '$1 == "vehicle" {print $2}' > "$work/buses.txt"
[ "$(grep -c . "$work/buses.txt")" -eq 2 ] || fail "the second mission's omnibuses: $(tr '\n' ' ' < "$work/buses.txt")"
while read -r id; do
    send_line "$id" "$work/line1.mds" 96 38 103 66
done < "$work/buses.txt" > "$work/send1.txt"
play_to_outcome "$work/line1.mds" 100000 "$work/send1.txt" "$work/played1.mds" won "the second mission played"

# The third mission's year of income wants two lines: left alone to the end
# of its deadline year it is lost; an omnibus line between its two towns
# (two stops, the road between them, two omnibuses) and a post van on the
# same stops earn the year's income before then.
third=gamedata/missions/02_MarshLine.mds
play_to_outcome "$third" 108100 "" "$work/idle2.mds" lost "the third mission left alone"
cat > "$work/lines.txt" << 'SCRIPT'
1 p0 BuildStationCommand 25 43 0 0 0 0
1 p0 BuildStationCommand 30 96 0 0 0 0
2 p0 TrackRouteCommand 19 48 19 60 8 0 0
2 p0 TrackRouteCommand 19 60 20 60 8 0 0
2 p0 TrackRouteCommand 20 60 20 98 8 0 0
3 p0 TrackRouteCommand 20 98 22 98 8 0 0
4 p0 BuyVehicleCommand 0 0 0 1
4 p0 BuyVehicleCommand 0 0 0 1
4 p0 BuyVehicleCommand 4 0 0 1
SCRIPT
"$game" --headless --load "$third" --script "$work/lines.txt" --ticks 6 --save "$work/lines.mds" > /dev/null 2>&1 ||
    fail "the third mission's lines: exit $?"
"$tool" vehicle list "$work/lines.mds" | awk '$1 == "vehicle" && $10 == -3 {print $2, $4}' > "$work/bought.txt"
[ "$(grep -c . "$work/bought.txt")" -eq 3 ] || fail "the third mission's vehicles: $(tr '\n' ' ' < "$work/bought.txt")"
# The scenarios' schedules between their own two stops, sent between these.
while read -r id type; do
    scenario=road_bus
    [ "$type" = 4 ] && scenario=road_mail
    send_line "$id" "$work/lines.mds" 25 43 30 96 "$scenario"
done < "$work/bought.txt" > "$work/send2.txt"
play_to_outcome "$work/lines.mds" 72000 "$work/send2.txt" "$work/played2.mds" won "the third mission played"

# The campaign's screens are played with a first mission whose goal its
# first fares meet: the shipped game data with the first mission's save
# remade for a goal just above its money.
saved_money=$("$tool" company "$first" | sed -n 's/^player 0 money \(-*[0-9]*\).*/\1/p')
start_money=$("$tool" db get gamedata/config/MDConfig.gen GlobalConstants 0 StartingMoney)
quick="$work/quick"
mkdir -p "$quick/missions"
for entry in gamedata/*; do
    [ "$(basename "$entry")" = missions ] || ln -s "$PWD/$entry" "$quick/$(basename "$entry")"
done
cp gamedata/missions/* "$quick/missions/"
"$tool" mission set "$first" "$quick/missions/00_ValleyOmnibus.mds" --number 0 --goal deadline 1851 \
    --goal money "$((${saved_money:-0} + 1))" > /dev/null || fail "the quick first mission was not made"

# The first mission from the menu to its win and the next briefing.
cat > "$work/play.txt" <<SCRIPT
wait 3
press FE_Main::Campaign
wait 2
dump $work/region.json
press FE_SelectCountryCampain::Okay
wait 2
dump $work/missions.json
press FE_Campaign 1
wait 1
press FE_Campaign::Load
wait 3
dump $work/briefing.json
press UIF_MissionBriefing::Okay
wait 2
dump $work/difficulty.json
press UIF_mission_difficulty::Okay
wait 2
dump $work/play.json
news 2 40 60 0
wait 2
press ControlBar 8
wait 200
dump $work/won.json
press UIF_Mission_wonlost::Okay
wait 3
dump $work/next.json
press UIF_MissionBriefing::Cancel
wait 3
dump $work/menu.json
quit
SCRIPT
timeout "$timeout_s" "$game" --headless --data "$quick" --input "$work/play.txt" > "$work/out" 2>&1 ||
    fail "the campaign run ended with $?: $(tail -5 "$work/out")"
expect "$work/region.json" 'top == ["Idle", "FE_Main", "FE_SelectCountryCampain"]' 'shown["FE_SelectCountryCampain"]'
expect "$work/missions.json" 'top == ["Idle", "FE_Main", "FE_Campaign"]' 'shown["FE_Campaign"]'
# The briefing shows the mission's own game: its money as saved.
expect "$work/briefing.json" 'top == ["Idle", "UIF_MissionBriefing"]' 'd["paused"]' \
    "d[\"money\"] == ${saved_money:-none}" 'shown["ControlBar"] and shown["UIF_Panel"]'
expect "$work/difficulty.json" 'top == ["Idle", "UIF_mission_difficulty"]' 'd["paused"]'
expect "$work/play.json" 'top == ["Idle"]' 'd["speed"] == 1 and not d["paused"]' 'd["news"] == 1'
expect "$work/won.json" 'top == ["Idle", "UIF_Mission_wonlost"]' 'd["paused"]' "d[\"money\"] >= ${saved_money:-none}" \
    'd["date"]["year"] == 1850' 'not shown.get("UIF_Popup_FactoryEvent")'
expect "$work/next.json" 'top == ["Idle", "UIF_MissionBriefing"]' "d[\"money\"] == ${start_money:-none}" 'd["paused"]'
expect "$work/menu.json" 'top == ["Idle", "FE_Main"]' 'shown["FE_Main"]'
grep -q 'Mission_Set_2="1"' "$status" 2> /dev/null || fail "the win was not recorded: $(grep Missions "$status")"

# The win unlocked the second mission: its row starts it (row 2 of the
# centred list).
cat > "$work/again.txt" <<SCRIPT
wait 3
press FE_Main::Campaign
wait 2
press FE_SelectCountryCampain::Okay
wait 2
click 400 283
wait 1
press FE_Campaign::Load
wait 3
dump $work/second.json
quit
SCRIPT
play_headless "$work/again.txt"
expect "$work/second.json" 'top == ["Idle", "UIF_MissionBriefing"]' "d[\"money\"] == ${start_money:-none}" \
    'd["date"] == {"year": 1850, "month": 1, "day": 1}'

# Script lines (printf escapes) from the main menu to the first mission's
# briefing.
to_briefing='wait 3\npress FE_Main::Campaign\nwait 2\npress FE_SelectCountryCampain::Okay\nwait 2\npress FE_Campaign 1\nwait 1\npress FE_Campaign::Load\nwait 3\n'

# Damaged missions: the game data with a save cut short and a mission
# without its database file.
data="$work/gamedata"
mkdir -p "$data/missions"
for entry in gamedata/*; do
    [ "$(basename "$entry")" = missions ] || ln -s "$PWD/$entry" "$data/$(basename "$entry")"
done
head -c 5000 gamedata/missions/00_ValleyOmnibus.mds > "$data/missions/00_ValleyOmnibus.mds"
cp gamedata/missions/00_ValleyOmnibus.gen gamedata/missions/02_MarshLine.mds "$data/missions/"
cat > "$work/damaged.txt" <<SCRIPT
$(printf "$to_briefing")
dump $work/cut.json
press MessageBox_Dlg::Okay
wait 2
press FE_Campaign::Cancel
wait 2
press FE_Main::Campaign
wait 2
press FE_SelectCountryCampain::SelectEurope
wait 1
press FE_SelectCountryCampain::Okay
wait 2
press FE_Campaign 1
wait 1
press FE_Campaign::Load
wait 3
dump $work/norules.json
quit
SCRIPT
timeout "$timeout_s" "$game" --headless --data "$data" --input "$work/damaged.txt" > "$work/out" 2>&1 ||
    fail "the damaged run ended with $?: $(tail -5 "$work/out")"
expect "$work/cut.json" 'top == ["Idle", "FE_Main", "FE_Campaign"]' 'shown["FE_Campaign"]' \
    '"could not be loaded" in d["message_box"] and "00_ValleyOmnibus.mds" in d["message_box"]'
expect "$work/norules.json" 'top == ["Idle", "FE_Main", "FE_Campaign"]' 'shown["FE_Campaign"]' \
    '"02_MarshLine.mds" in d["message_box"]'

# The result window's Main menu keeps the decided game as the last game,
# as every other way to the menu keeps the game: Continue brings it back at
# its result, not an older game (nor, without one, nothing at all).
sed -n '1,/^dump .*won.json$/p' "$work/play.txt" | sed 's/won\.json$/kept_won.json/' > "$work/keep.txt"
printf 'press UIF_Mission_wonlost::Cancel\nwait 3\npress FE_Main::ContinueGame\nwait 3\ndump %s/kept.json\nquit\n' \
    "$work" >> "$work/keep.txt"
XDG_CONFIG_HOME="$work/keep_config" XDG_DATA_HOME="$work/keep_data" timeout "$timeout_s" "$game" --headless \
    --data "$quick" --input "$work/keep.txt" > "$work/out" 2>&1 ||
    fail "the run back to the menu from the result ended with $?: $(tail -5 "$work/out")"
expect "$work/kept.json" 'top == ["Idle", "UIF_Mission_wonlost"]' \
    "(d['money'], d['date']) == (lambda w: (w['money'], w['date']))(json.load(open('$work/kept_won.json')))"

# The next mission missing: the result window's Okay leaves the player in
# the won game, told so, with the bars shown and the clock running again.
rm "$data/missions/"*
cp "$quick/missions/"00_* "$data/missions/"
sed -n '1,/^dump .*won.json$/p' "$work/play.txt" > "$work/nonext.txt"
printf 'press UIF_Mission_wonlost::Okay\nwait 3\ndump %s/nonext.json\nquit\n' "$work" >> "$work/nonext.txt"
rm -rf "$work/config"
timeout "$timeout_s" "$game" --headless --data "$data" --input "$work/nonext.txt" > "$work/out" 2>&1 ||
    fail "the run without a next mission ended with $?: $(tail -5 "$work/out")"
expect "$work/nonext.json" 'top == ["Idle"]' 'shown["ControlBar"] and shown["UIF_Panel"]' \
    '"Two Towns, One Road" in d["message_box"]' 'd["speed"] == 8 and not d["paused"]'

# A mission game saved decided, before its result was shown (the year's
# autosave is written in the tick that ends a mission at its deadline):
# loaded from the main menu's load screen, its result comes up, over the
# paused game.
rm -rf "$work/data"
mkdir -p "$work/data/marrowdale/save"
cp "$work/idle.mds" "$work/data/marrowdale/save/Autosave_map_1852.mds"
cat > "$work/decided.txt" <<SCRIPT
wait 3
press FE_Main::Load
wait 2
press FE_Load 1
press FE_Load::Load
wait 5
dump $work/decided.json
quit
SCRIPT
play_headless "$work/decided.txt"
expect "$work/decided.json" 'top == ["Idle", "UIF_Mission_wonlost"]' 'd["paused"]'

# The program closed at a mission's briefing (the window's close) or its
# difficulty choice (the control bar's exit) keeps no game: the mission
# played before stays the last game, and Continue brings it back running
# (the mission's held start came back paused, with no briefing to go on).
exits=(
    "$to_briefing"'press UIF_MissionBriefing::Okay\nwait 2\npress UIF_mission_difficulty::Okay\nwait 20\nquit\n'
    "$to_briefing"'quit\n'
    "$to_briefing"'press UIF_MissionBriefing::Okay\nwait 2\npress ControlBar 19\nwait 100\n'
)
kept=
for i in 0 1 2; do
    printf "${exits[$i]}" > "$work/exit.txt"
    XDG_DATA_HOME="$work/exit" timeout "$timeout_s" "$game" --headless --input "$work/exit.txt" > "$work/out" 2>&1 ||
        fail "exit run $i ended with $?: $(tail -5 "$work/out")"
    now=$(cat "$work"/exit/marrowdale/save/lastsave_*.mds 2> /dev/null | md5sum)
    [ "$i" = 0 ] && kept=$now
    [ "$now" = "$kept" ] || fail "exit run $i changed the last game"
done
printf 'wait 3\npress FE_Main::ContinueGame\nwait 5\ndump %s/continued.json\nquit\n' "$work" > "$work/exit.txt"
XDG_DATA_HOME="$work/exit" timeout "$timeout_s" "$game" --headless --input "$work/exit.txt" > "$work/out" 2>&1 ||
    fail "continuing after the exits ended with $?: $(tail -5 "$work/out")"
expect "$work/continued.json" 'top == ["Idle"]' 'not d["paused"] and d["speed"] == 1'

# Under a virtual display: a picture of each screen passed.
if ! pictures_wanted campaign; then
    finish
fi
suppress_display_leaks
rm -rf "$work/config"
cat > "$work/shots.txt" <<SCRIPT
wait 3
press FE_Main::Campaign
wait 3
screenshot $work/1_region.png
press FE_SelectCountryCampain::Okay
wait 3
screenshot $work/2_missions.png
press FE_Campaign 1
wait 1
press FE_Campaign::Load
wait 3
screenshot $work/3_briefing.png
press UIF_MissionBriefing::Okay
wait 3
screenshot $work/4_difficulty.png
press UIF_mission_difficulty::Okay
wait 2
press ControlBar 8
wait 200
screenshot $work/5_result.png
quit
SCRIPT
timeout "$timeout_s" "$on_display" "$game" --windowed --data "$quick" --input "$work/shots.txt" \
    > "$work/out" 2>&1 || fail "the windowed campaign ended with $?: $(tail -5 "$work/out")"
# Each dialog, centred on the screen, is drawn with its captions: light
# text over the dialog's face, and not one flat colour.
python_with_lib "$work" <<'PY' || fail "the campaign's screens are not drawn"
import sys
from pictures import read_rows
# Each screen's dialog size (centred) and the pictures in order.
screens = [("1_region", 560, 420), ("2_missions", 560, 420), ("3_briefing", 560, 420),
           ("4_difficulty", 560, 420), ("5_result", 560, 420)]
previous = None
for name, dw, dh in screens:
    left, top = (1024 - dw) // 2, (768 - dh) // 2
    w, h, px = read_rows("%s/%s.png" % (sys.argv[1], name), top + dh)
    assert (w, h) == (1024, 768), (name, w, h)
    inside = [tuple(px[y][4 * x:4 * x + 3]) for y in range(top + 4, top + dh - 4, 2)
              for x in range(left + 4, left + dw - 4, 2)]
    light = sum(1 for p in inside if min(p) > 150)
    dark = sum(1 for p in inside if max(p) < 16)
    assert light > 40, "%s: no captions drawn (%d light samples)" % (name, light)
    assert dark < len(inside) // 2, "%s: a black window (%d of %d dark)" % (name, dark, len(inside))
    assert len(set(inside)) > 8, "%s: a flat window" % name
    if previous is not None:
        changed = sum(1 for a, b in zip(previous, inside) if a != b)
        assert changed > len(inside) // 20, "%s: the same picture as the screen before" % name
    previous = inside
PY
finish
