#!/usr/bin/env bash
# Makes the campaign's missions in gamedata/missions: each a prepared saved
# game "NN_Name.mds" (a generated map, in the first mission with a bus line
# already running, made into mission NN with its goals by `mdtool mission
# set`) and its own database file "NN_Name.gen", which holds only the values
# the mission changes over the shipped database (none but a comment when it
# changes nothing; the game wants the file all the same); and each mission's
# row of MissionControl in the shipped database (DB, gamedata's by default):
# its region, the next mission, its title and its briefing, a lead written
# here and then the goals as `mdtool mission brief` words them from the
# saved mission, so that the briefing quotes no other numbers than its goals.
# Usage: tools/make_missions.sh BUILD_DIR [OUT_DIR [DB]]
set -euo pipefail
build=${1:?usage: make_missions.sh BUILD_DIR [OUT_DIR]}
out=${2:-gamedata/missions}
db=${3:-gamedata/config/MDConfig.gen}
game="$build/marrowdale"
tool="$build/mdtool"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# A database file that changes nothing of the shipped database.
no_overlay() {
    printf '# %s\n' "$2" > "$1"
}

# A database file of one GlobalConstants value: column NAME of index INDEX.
overlay() {
    local file=$1 name=$2 index=$3 value=$4 comment=$5
    printf '# %s\nGlobalConstants  32   1   1   0\n\t%s\n          \tMASTER_VALUE\n              \t%s -1e+37  1e+37\n              \t""\n\n0         \t%s\n\n' \
        "$comment" "$name" "$index" "$value" > "$file"
}

# The United States' valley: a map of the region, its two towns named from
# the region's name list and joined by their roads.
"$tool" map generate --size 128 --seed 56 --region 2 --out "$work/usa.mds" > /dev/null

# 0 (USA): the valley's bus line runs a month: a stop in each town and the
# road scenario's omnibus between them, its schedule sent to these stops.
# Its one omnibus leaves travellers behind: left alone the company holds
# about 198,500 at the end of 1851, with a second omnibus on the line
# 205,000 by July and 220,000 by the end of the year.
printf '%s\n' '5 p0 BuildStationCommand 96 38 0 0 0 0' '5 p0 BuildStationCommand 103 66 0 0 0 0' \
    '10 p0 BuyVehicleCommand 0 0 0 1' > "$work/stops.txt"
"$game" --headless --load "$work/usa.mds" --script "$work/stops.txt" --ticks 14 --save "$work/stops.mds" > /dev/null
# A station's number as the four bytes a schedule stop names it by.
stop_bytes() {
    local id
    id=$("$tool" station list "$work/stops.mds" | awk -v x="$1" -v y="$2" '$1 == "station" && $6 == x && $7 == y {print $2}')
    echo "$((id & 255)) $(((id >> 8) & 255)) $(((id >> 16) & 255)) $(((id >> 24) & 255))"
}
omnibus=$("$tool" vehicle list "$work/stops.mds" | awk '$1 == "vehicle" {print $2}')
sed -n 's/^15 p0 SetScheduleCommand 1048577 \(.*\)$/1 p0 SetScheduleCommand '"$omnibus"' \1 /p' \
    gamedata/scenarios/road_bus.txt | sed "s/ 25 1 8 0 / $(stop_bytes 96 38) /; s/ 48 0 8 0 / $(stop_bytes 103 66) /" \
    > "$work/send.txt"
"$game" --headless --load "$work/stops.mds" --script "$work/send.txt" --ticks 2986 --save "$work/00.mds" > /dev/null
"$tool" mission set "$work/00.mds" "$out/00_ValleyOmnibus.mds" --number 0 \
    --goal deadline 1851 --goal money 205000
no_overlay "$out/00_ValleyOmnibus.gen" "Valley Omnibus: the shipped rules."
"$tool" mission brief "$out/00_ValleyOmnibus.mds" "$db" --region 2 --next 1 \
    --title "Valley Omnibus" "Tal-Omnibus" \
    --lead "Welcome to the valley! The company you take over runs one omnibus between two towns, and it leaves travellers behind. Put more vehicles on the line. Open the goal list from the info menu to see how far you are." \
    "Willkommen im Tal! Die Firma, die du uebernimmst, faehrt einen Omnibus zwischen zwei Staedten, und er laesst Fahrgaeste stehen. Setze mehr Fahrzeuge auf der Linie ein. Die Zielliste im Info-Menue zeigt, wie weit du bist."

# 1 (USA): the same valley untouched; a year's passengers are to be carried
# (two omnibuses between the two towns carry them within the year).
"$game" --headless --load "$work/usa.mds" --ticks 1 --save "$work/01.mds" > /dev/null
"$tool" mission set "$work/01.mds" "$out/01_TwoTowns.mds" --number 1 \
    --goal deadline 1852 --goal passengers 600
overlay "$out/01_TwoTowns.gen" MinimumPassengersForConnection 9 5 \
    "Two Towns, One Road: a town counts as served from five passengers on."
"$tool" mission brief "$out/01_TwoTowns.mds" "$db" --region 2 --next -1 \
    --title "Two Towns, One Road" "Zwei Staedte, eine Strasse" \
    --lead "The valley's towns wait for their first coach. Build stations in both towns, buy vehicles and give them a schedule." \
    "Die Staedte des Tals warten auf ihre erste Kutsche. Baue Haltestellen in beiden Staedten, kaufe Fahrzeuge und gib ihnen einen Fahrplan."

# 2 (Europe): another map; a year's income is to be earned: two omnibuses
# between its two towns earn about 58,000 in their first full year, with a
# post van on the same stops about 70,000.
"$game" --new --generate 128 --seed 9 --ticks 1 --save "$work/02.mds" > /dev/null
"$tool" mission set "$work/02.mds" "$out/02_MarshLine.mds" --number 2 \
    --goal deadline 1852 --goal income-year 64000
no_overlay "$out/02_MarshLine.gen" "The Marsh Line: the shipped rules."
"$tool" mission brief "$out/02_MarshLine.mds" "$db" --region 1 --next 3 \
    --title "The Marsh Line" "Die Marschlinie" \
    --lead "In the marshes of the north the roads are poor and the people many. Keep the company afloat." \
    "In den Marschen des Nordens sind die Strassen schlecht und die Menschen zahlreich. Halte die Firma ueber Wasser."

# The missions after these, Europe's up to row 7 and Australia's from row 8
# to 13: each on a map of its region made by the generator from its seed,
# whose two towns the roads join, a month into 1850 with nothing built. Two
# omnibuses between stops in the two towns (the campaign check names them)
# carry some 1,000 to 1,500 passengers and earn 26,000 to 47,000 a year;
# the goals ask for about three quarters of that before the end of 1851, and
# a company that does nothing keeps its 200,000 and reaches none of them.
# Arguments: row, region, seed, next row, file name, goals, the titles and
# the leads in English and German.
line_mission() {
    local row=$1 region=$2 seed=$3 next=$4 name=$5 goals=$6 title=$7 title_de=$8 lead=$9 lead_de=${10}
    local file
    file=$(printf '%02d_%s' "$row" "$name")
    "$tool" map generate --size 128 --seed "$seed" --region "$region" --out "$work/$file.map.mds" > /dev/null
    "$game" --headless --load "$work/$file.map.mds" --ticks 1 --save "$work/$file.mds" > /dev/null
    # shellcheck disable=SC2086
    "$tool" mission set "$work/$file.mds" "$out/$file.mds" --number "$row" --goal deadline 1851 $goals
    no_overlay "$out/$file.gen" "$title: the shipped rules."
    "$tool" mission brief "$out/$file.mds" "$db" --region "$region" --next "$next" \
        --title "$title" "$title_de" --lead "$lead" "$lead_de"
}

line_mission 3 1 90 4 AcrossTheHeath "--goal passengers 900" "Across the Heath" "Ueber die Heide" \
    "Two market towns share a road across the heath, but no coach runs on it. Open the first line between them." \
    "Zwei Marktstaedte teilen eine Strasse ueber die Heide, doch keine Kutsche faehrt darauf. Eroeffne die erste Linie zwischen ihnen."
line_mission 4 1 156 5 MillRoad "--goal income-year 25000" "The Mill Road" "Die Muehlenstrasse" \
    "The millers' road joins two towns whose people want to visit each other. Earn well from their journeys." \
    "Die Muehlenstrasse verbindet zwei Staedte, deren Leute einander besuchen wollen. Verdiene gut an ihren Reisen."
line_mission 5 1 212 6 BankersTrust "--goal money 205000" "The Bankers' Trust" "Das Vertrauen der Bank" \
    "The bank lends to companies whose cash grows. Show it that a coach line pays." \
    "Die Bank leiht Firmen, deren Kasse waechst. Zeige ihr, dass sich eine Kutschlinie lohnt."
line_mission 6 1 378 7 MarketDay "--goal passengers 1200 --goal income-year 40000" "Market Day" "Markttag" \
    "On market days the whole county travels between its two towns. Carry them, and make it pay." \
    "An Markttagen reist die ganze Grafschaft zwischen ihren zwei Staedten. Befoerdere sie, und verdiene daran."
line_mission 7 1 416 -1 GrandTour "--goal income-total 55000" "The Grand Tour" "Die grosse Reise" \
    "The last task in Europe: a line that runs for two years and earns its keep." \
    "Die letzte Aufgabe in Europa: eine Linie, die zwei Jahre faehrt und sich bezahlt macht."
line_mission 8 4 12 9 DustyTrack "--goal passengers 750" "The Dusty Track" "Die staubige Piste" \
    "Far from the coast two settlements wait for a coach. Bring them together." \
    "Fern der Kueste warten zwei Siedlungen auf eine Kutsche. Bring sie zusammen."
line_mission 9 4 35 10 SettlersCoach "--goal income-year 22000" "The Settlers' Coach" "Die Siedlerkutsche" \
    "The settlers travel between their two towns on foot. Sell them a seat." \
    "Die Siedler gehen zu Fuss zwischen ihren zwei Staedten. Verkaufe ihnen einen Sitzplatz."
line_mission 10 4 57 11 GoldFever "--goal income-total 60000" "Gold Fever" "Goldfieber" \
    "Gold was found near the towns, and everyone is on the move. Earn from the rush." \
    "Bei den Staedten wurde Gold gefunden, und alle sind unterwegs. Verdiene am Ansturm."
line_mission 11 4 31 12 SheepCountry "--goal passengers 800 --goal income-year 25000" "Sheep Country" "Schafland" \
    "Shearers travel from town to town with the seasons. Carry them and make it pay." \
    "Schafscherer ziehen mit den Jahreszeiten von Stadt zu Stadt. Befoerdere sie, und verdiene daran."
line_mission 12 4 66 13 LongHaul "--goal income-total 40000" "The Long Haul" "Die lange Strecke" \
    "Two towns far apart, and a road between them. Keep a line running." \
    "Zwei weit getrennte Staedte und eine Strasse dazwischen. Halte eine Linie am Laufen."
line_mission 13 4 96 -1 OutbackEmpire "--goal money 203000" "Outback Empire" "Reich im Outback" \
    "The last task of the campaign: grow the company's cash with a line of your own." \
    "Die letzte Aufgabe des Feldzugs: lass die Kasse der Firma mit einer eigenen Linie wachsen."
