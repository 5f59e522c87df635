# Shared set-up of the mdtool checks: the tool's path from the first
# argument, a scratch folder removed on exit, and failure counting.
# Source it first; end the script with `finish`.
set -u
tool="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# A station's number in a saved game (by where it stands) as the four bytes
# a schedule stop names it by.
stop_bytes() {
    local id
    id=$("$tool" station list "$1" | awk -v x="$2" -v y="$3" '$1 == "station" && $6 == x && $7 == y {print $2}')
    id=${id:-0}
    echo "$((id & 255)) $(((id >> 8) & 255)) $(((id >> 16) & 255)) $(((id >> 24) & 255))"
}

# The road scenario's schedule (the mail scenario's with $7 = road_mail)
# for vehicle $1 between the stops of a saved game $2 at ($3, $4) and
# ($5, $6), as a script line of the first tick.
send_line() {
    sed -n 's/^15 p0 SetScheduleCommand 1048577 \(.*\)$/1 p0 SetScheduleCommand '"$1"' \1 /p' \
        "gamedata/scenarios/${7:-road_bus}.txt" |
        sed "s/ 25 1 8 0 / $(stop_bytes "$2" "$3" "$4") /; s/ 48 0 8 0 / $(stop_bytes "$2" "$5" "$6") /"
}

finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures failure(s)" >&2
        exit 1
    fi
    exit 0
}

# Script lines that take the game from its main menu into an endless game:
# Europe's first prepared map, the first start year and the screens' own
# choices of difficulty and opponents.
start_game_lines() {
    printf '%s\n' 'wait 2' 'press FE_Main::EndlessGame' 'wait 1' 'press FE_SelectCountryEndless::SelectEurope' \
        'press FE_SelectCountryEndless::Okay' 'wait 1' 'press FE_EndlessGame 1' 'press FE_EndlessGame::Load' 'wait 1' \
        'press FE_EndlessYear::Okay' 'wait 1' 'press FE_EndlessDifficulty::Okay' 'wait 1' 'press FE_EndlessOpponent::Okay' \
        'wait 2'
}

# Script lines that turn the event pop-ups off through the panel's options,
# so that none covers the map.
pop_ups_off_lines() {
    printf 'press UIF_Panel 11\nwait 2\npress UIF_AdditionalOptions 3\nwait 2\n'
    printf 'press UIF_Options 1\nwait 1\npress UIF_Options::Okay\nwait 2\n'
}

# Script lines that save the running game under the name given, through
# the panel's options and the load and save window.
save_game_lines() {
    printf 'press UIF_Panel 11\nwait 2\npress UIF_AdditionalOptions 1\nwait 2\n'
    printf 'press UIF_LoadSaveDlg 5\nwait 1\ntext "%s"\nwait 10\npress UIF_LoadSaveDlg::Save\nwait 3\n' "$1"
}

# Script lines of a started game (start_game_lines first): two bus stops
# beside the town roads of the first prepared map, at 40 76 (the road
# leaves it at 40 78) and at 50 72, placed and paid for; the road dialog
# stays open.
town_bus_stops_lines() {
    printf 'press UIF_Panel 4\nwait 1\npress UIF_PreConstruct 1\nwait 2\n'
    printf 'press UIF_ConstructTrucks 10\nwait 1\ntile 40 76 left\nwait 2\n'
    printf 'tile 50 72 left\nwait 2\n'
    printf 'press UIF_ConstructTrucks::Okay\nwait 2\n'
}

# Whether a check takes its screenshots under a virtual display: not where
# xvfb-run is missing, and not under the sanitizers, where the windowed run
# costs minutes (the GL driver and the display server run instrumented) and
# reaches no code of the game that the headless run and the plain build's
# pictures leave out. Prints why not, unless asked to be quiet.
pictures_wanted() {
    local name="${1:-}"
    if ! command -v xvfb-run > /dev/null; then
        [ -n "$name" ] && echo "$name: xvfb-run is missing; the pictures are not checked"
        return 1
    fi
    if [ -n "${MD_SANITIZED:-}" ]; then
        [ -n "$name" ] && echo "$name: the pictures are checked in the plain build"
        return 1
    fi
    return 0
}

# Runs a command on a virtual display and exits with the command's own
# status: "$on_display" [-s SERVER_ARGS] COMMAND [ARGS...] (see lib/on_display).
on_display="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/on_display"

# Runs a command that draws with the off-screen GL driver. Under the
# sanitizers its leak check stays off: the driver's threads leave dynamic TLS
# blocks that the leak checker's thread cannot read, and it stops the process
# on them now and then.
offscreen_gl() {
    if [ -n "${MD_SANITIZED:-}" ]; then
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$@"
    else
        "$@"
    fi
}

# The leak checker's suppressions for a run under the virtual display: the
# display's and GL driver's libraries keep memory to the end on purpose.
suppress_display_leaks() {
    printf 'leak:libdbus\nleak:libgallium\nleak:swrast_dri\nleak:libLLVM\nleak:libEGL_mesa\nleak:libglapi\nleak:libSDL2\nleak:libX11\n' \
        > "$work/lsan.supp"
    export LSAN_OPTIONS="suppressions=$work/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
}

# Runs the Python program on standard input with the arguments given, with
# the checks' readers importable: the screenshots' (lib/pictures.py) and the
# dumps' (lib/dumps.py, which reads the folder of the first argument).
pictures_lib="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
python_with_lib() {
    PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$pictures_lib${PYTHONPATH:+:$PYTHONPATH}" python3 - "$@"
}

# The game's own set-up for a check that plays it: `game` is the built
# program beside the tool; its settings, saves and runtime folders lie in
# the scratch folder; sound goes to the dummy driver; `timeout_s` is how
# long one run may take (longer under the sanitizers).
play_in_sandbox() {
    game="$(dirname "$tool")/marrowdale"
    export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" \
        XDG_RUNTIME_DIR="$work/run" SDL_AUDIODRIVER=dummy
    mkdir -p "$work/run" && chmod 700 "$work/run"
    timeout_s=60
    [ -n "${MD_SANITIZED:-}" ] && timeout_s=300
    return 0
}

# Plays the input script ($1) headless on the shipped data; a run that ends
# badly is counted as a failure with the end of its output.
play_headless() {
    timeout "$timeout_s" "$game" --headless --data gamedata --input "$1" < /dev/null > "$work/out" 2>&1 ||
        fail "the run of $(basename "$1") ended with $?: $(tail -5 "$work/out")"
}

# The options of a shipped scenario's map line (its first line, "# map:
# ..."); a scenario without one ends the check.
scenario_map_options() {
    local options
    options=$(sed -n '1s/^# map: //p' "$1")
    [ -n "$options" ] || { fail "the scenario has no map line"; finish; }
    echo "$options"
}

# Script lines that open the rail construction dialog from the panel and
# take its station tool.
rail_station_tool_lines() {
    printf 'press UIF_Panel 4\nwait 1\npress UIF_PreConstruct 2\nwait 2\npress UIF_ConstructTrains 21\nwait 1\n'
}

# Plays a shipped scenario's script ($1) headless on a new game of its map
# line for $2 ticks and saves the game in $3; false when the run fails
# (a scenario without a map line ends the check).
play_scenario() {
    local options
    options=$(scenario_map_options "$1") || exit 1
    # shellcheck disable=SC2086
    "$game" --headless --new $options --script "$1" --ticks "$2" --save "$3" > /dev/null 2>&1
}

# What player 0's part of a company report ($1) books under the key $2
# ("sum", "income", ...).
player_booked() {
    echo "$1" | awk -v key="$2" '/^player 0 /{p=1; next} /^player /{p=0} p && $1 == key {print $2}'
}

# What player 0's vehicles of a mode ($2: "road", "water", ...) earned at
# their stops, from a company report ($1).
player_earned_by() {
    echo "$1" | awk -v m="$2" '/^player 0 /{p=1; next} /^player /{p=0}
        p && $1 == "stop" { for (i = 3; i < NF; i += 2) if ($i == m) print $(i + 1) }'
}

# The books of a company report ($1) of a game in which the company bought
# a vehicle of the type $2 (named $3): its money is the start money plus
# the sum of the bookings, and the purchase is booked at the type's price.
check_books_balance() {
    local out=$1 money sum start_money
    money=$(echo "$out" | sed -n 's/^player 0 money \(-\?[0-9]*\) loan 0$/\1/p')
    sum=$(player_booked "$out" sum)
    [ -n "$money" ] && [ -n "$sum" ] || fail "company printed:
$out"
    start_money=$("$tool" db get gamedata/config/MDConfig.gen GlobalConstants 0 StartingMoney)
    [ "$((start_money + sum))" = "$money" ] || fail "money $money is not the start money and the bookings ($sum)"
    echo "$out" | grep -qx "  purchases $("$tool" db get gamedata/config/MDConfig.gen Vehicle "$2" PurchasePrice)" ||
        fail "the $3 is not booked as a purchase:
$out"
}

# refused_in_one_line SECONDS WHAT PATTERN COMMAND...: the command fails
# within the seconds with exactly one line on stderr, which matches
# PATTERN; anything else is counted as a failure.
refused_in_one_line() {
    local seconds="$1" what="$2" pattern="$3"
    shift 3
    timeout "$seconds" "$@" > /dev/null 2> "$work/stderr"
    local status=$?
    if [ "$status" -eq 0 ]; then
        fail "$what: $*: accepted"
    elif [ "$status" -eq 124 ]; then
        fail "$what: $*: still running after $seconds s"
    elif [ "$status" -gt 128 ]; then
        fail "$what: $*: died with status $status: $(head -c 300 "$work/stderr")"
    elif [ "$(wc -l < "$work/stderr")" -ne 1 ]; then
        fail "$what: $*: not one line: $(head -c 600 "$work/stderr")"
    elif ! grep -Eq "$pattern" "$work/stderr"; then
        fail "$what: $*: message '$(head -c 300 "$work/stderr")' lacks '$pattern'"
    fi
}

# The port that a network host's output ($1) says it hosts on, once it says
# so within ten seconds; empty when it does not.
hosted_port() {
    local port=""
    for _ in $(seq 100); do
        port=$(sed -n 's/^hosting on port \([0-9]*\).*/\1/p' "$1" 2>/dev/null)
        [ -n "$port" ] && break
        sleep 0.1
    done
    echo "$port"
}

# Plays the check's input script (its `script` function, given the folder
# for its dumps, $1) headless, without its screenshots.
play_script_headless() {
    mkdir -p "$1"
    script "$1" | grep -v '^screenshot' > "$1.txt"
    play_headless "$1.txt"
}

# Plays the input script ($1) in the game's window on the virtual display
# (on_display); a run that ends badly is counted as a failure with the end
# of its output.
play_windowed() {
    timeout "$timeout_s" "$on_display" "$game" --windowed --input "$1" > "$work/out" 2>&1 ||
        fail "the windowed game ended with $?: $(tail -5 "$work/out")"
}

# Input-script lines: a drag of the chosen tool from one tile to another,
# and a click on a tile.
drag() {
    printf 'tile %s %s\nwait 1\ndown left\nwait 1\nup left\nwait 1\ntile %s %s\nwait 1\ndown left\nwait 1\nup left\nwait 2\n' \
        "$1" "$2" "$3" "$4"
}
click_tile() {
    printf 'tile %s %s\nwait 1\ndown left\nwait 1\nup left\nwait 1\n' "$1" "$2"
}
# Script lines that dump the game into the folder $1 every $3 frames, $2
# times: $4_1.json, $4_2.json, ...
dumps_every() {
    local i
    for i in $(seq 1 "$2"); do
        printf 'wait %s\ndump %s/%s_%s.json\n' "$3" "$1" "$4" "$i"
    done
}
# The schedule window's lines once its stops are picked: the first stop
# loads what the vehicle carries, the schedule is taken and the vehicle
# sent; then a dump into the file given.
load_and_send() {
    printf 'press UIF_Schedule 18\nwait 1\npress UIF_Schedule 89\nwait 1\npress UIF_Schedule 124\nwait 1\n'
    printf 'press UIF_Schedule 124\nwait 1\npress UIF_Schedule 119\nwait 3\ndump %s\n' "$1"
}
# The first prepared map's open land south of a town: two halts at 45 86
# and 45 93, the timber track between them, a steam engine bought and sent
# between them; then a dump into the file given. With $2 (any word) the
# second halt is turned half round, its platform west of the track: it
# stands at 44 93.
rail_line_lines() {
    printf 'press UIF_Panel 4\nwait 1\npress UIF_PreConstruct 2\nwait 2\n'
    printf 'press UIF_ConstructTrains 21\nwait 1\ntile 45 86 left\nwait 2\npress UIF_ConstructTrains::Okay\nwait 2\n'
    printf 'press UIF_ConstructTrains 2\nwait 1\npress UIF_ConstructTrains 7\nwait 1\n'
    drag 45 87 45 95
    if [ -n "${2:-}" ]; then
        printf 'press UIF_ConstructTrains 21\nwait 1\nkey space\nwait 1\nkey space\nwait 1\ntile 44 93 left\nwait 2\n'
    else
        printf 'press UIF_ConstructTrains 21\nwait 1\ntile 45 93 left\nwait 2\n'
    fi
    printf 'press UIF_ConstructTrains::Okay\nwait 2\nclick 700 300 right\nwait 1\n'
    printf 'press UIF_Panel 2\nwait 1\npress UIF_PreBuyVehicle 2\nwait 2\npress UIF_BuyVehicle 47\nwait 1\n'
    printf 'press UIF_BuyVehicle 45\nwait 2\npress UIF_BuyVehicle::Close\nwait 1\nclick 700 300 right\nwait 1\n'
    printf 'press UIF_Panel 3\nwait 1\npress UIF_PreSchedule 2\nwait 1\npress UIF_Schedule 124\nwait 1\n'
    click_tile 45 85
    click_tile 45 92
    load_and_send "$1"
}

# The first prepared map's town omnibus line, built from the screen: two
# stops whose lanes run along x = 48 at y 85-86 and 95-96 (the second
# turned to face the first), paid for before the roads from the towns'
# ends at 48 83 and 48 98 through them; an omnibus bought and sent between
# them; then a dump into the file given ($1), and with $2, a dump once the
# roads are paid for.
town_bus_line_lines() {
    start_game_lines
    printf 'press UIF_Panel 4\nwait 1\npress UIF_PreConstruct 1\nwait 2\n'
    printf 'press UIF_ConstructTrucks 10\nwait 1\ntile 48 85 left\nwait 2\n'
    printf 'key space\nwait 1\nkey space\nwait 1\ntile 47 95 left\nwait 2\n'
    printf 'press UIF_ConstructTrucks::Okay\nwait 2\npress UIF_ConstructTrucks 4\nwait 1\n'
    drag 48 83 48 84
    drag 48 87 48 94
    drag 48 97 48 98
    printf 'press UIF_ConstructTrucks::Okay\nwait 2\nclick 700 300 right\nwait 1\n'
    if [ -n "${2:-}" ]; then printf 'dump %s\n' "$2"; fi
    town_bus_sent_lines "$1"
}

# Script lines that buy one more omnibus for the town line
# (town_bus_line_lines) and send it between its stops at 48 85 and 48 95;
# then a dump into the file given.
town_bus_sent_lines() {
    printf 'press UIF_Panel 2\nwait 1\npress UIF_PreBuyVehicle 1\nwait 2\npress UIF_BuyVehicle 47\nwait 1\n'
    printf 'press UIF_BuyVehicle 45\nwait 2\npress UIF_BuyVehicle::Close\nwait 1\nclick 700 300 right\nwait 1\n'
    printf 'press UIF_Panel 3\nwait 1\npress UIF_PreSchedule 1\nwait 1\npress UIF_Schedule 124\nwait 1\n'
    click_tile 48 85
    click_tile 48 95
    load_and_send "$1"
}

# Script lines of a bus line over a road bridge on the first prepared map,
# built from the screen as a player builds it (start_game_lines first): a
# stop south of Fenaenach at 58 86 and one by Roszell at 57 106 (turned
# with the space bar to face the first), a road from the first stop's end to
# 58 92, a road bridge dragged across the water from 58 93 to 58 104 and the
# road on to the second stop, all confirmed together; an omnibus bought and
# sent between the stops; a dump into the file given ($1) once it is sent,
# and with $2, one once the line is built.
bridge_bus_line_lines() {
    printf 'press UIF_Panel 4\nwait 1\npress UIF_PreConstruct 1\nwait 2\n'
    printf 'press UIF_ConstructTrucks 10\nwait 1\ntile 58 86 left\nwait 2\n'
    printf 'key space\nwait 1\nkey space\nwait 1\ntile 57 106 left\nwait 2\n'
    printf 'press UIF_ConstructTrucks::Okay\nwait 2\npress UIF_ConstructTrucks 4\nwait 1\n'
    drag 58 88 58 92
    printf 'press UIF_ConstructTrucks 5\nwait 1\n'
    drag 58 93 58 104
    printf 'press UIF_ConstructTrucks 4\nwait 1\n'
    drag 58 104 58 105
    printf 'press UIF_ConstructTrucks::Okay\nwait 2\nclick 700 300 right\nwait 1\n'
    if [ -n "${2:-}" ]; then printf 'dump %s\n' "$2"; fi
    printf 'press UIF_Panel 2\nwait 1\npress UIF_PreBuyVehicle 1\nwait 2\npress UIF_BuyVehicle 47\nwait 1\n'
    printf 'press UIF_BuyVehicle 45\nwait 2\npress UIF_BuyVehicle::Close\nwait 1\nclick 700 300 right\nwait 1\n'
    printf 'press UIF_Panel 3\nwait 1\npress UIF_PreSchedule 1\nwait 1\npress UIF_Schedule 124\nwait 1\n'
    click_tile 58 86
    click_tile 58 106
    load_and_send "$1"
}

# Script lines of a rail line over a track bridge on the first prepared map,
# built from the screen (start_game_lines first): a halt turned along x at
# 74 47 (its track 74-77 along y = 47), the company's first station, paid;
# then a timber track bridge dragged across the water from 82 47 to 93 47,
# track from the halt to the bridge and on from it to 101 47, and a second
# halt at 98 47 on that track, all confirmed together (a bridge's ramps need
# four tiles of open ground, so the halts keep that far away); a steam
# engine bought and sent between the halts; a dump into the file given.
bridge_train_line_lines() {
    printf 'press UIF_Panel 4\nwait 1\npress UIF_PreConstruct 2\nwait 2\n'
    printf 'press UIF_ConstructTrains 21\nwait 1\nkey space\nwait 1\ntile 74 47 left\nwait 2\n'
    printf 'press UIF_ConstructTrains::Okay\nwait 2\npress UIF_ConstructTrains 2\nwait 1\n'
    printf 'press UIF_ConstructTrains 16\nwait 1\n'
    drag 82 47 93 47
    printf 'press UIF_ConstructTrains 7\nwait 1\n'
    drag 77 47 82 47
    drag 93 47 101 47
    printf 'press UIF_ConstructTrains 21\nwait 1\ntile 98 47 left\nwait 2\n'
    printf 'press UIF_ConstructTrains::Okay\nwait 2\nclick 700 300 right\nwait 1\n'
    printf 'press UIF_Panel 2\nwait 1\npress UIF_PreBuyVehicle 2\nwait 2\npress UIF_BuyVehicle 47\nwait 1\n'
    printf 'press UIF_BuyVehicle 45\nwait 2\npress UIF_BuyVehicle::Close\nwait 1\nclick 700 300 right\nwait 1\n'
    printf 'press UIF_Panel 3\nwait 1\npress UIF_PreSchedule 2\nwait 1\npress UIF_Schedule 124\nwait 1\n'
    click_tile 75 47
    click_tile 99 47
    load_and_send "$1"
}

# A script line that gives the vehicle a schedule over the stations: the
# stop count, each stop (a station, its id, its products, load point 1), no
# kept routes, the vehicle, no settings. With --product N first, every stop
# loads and unloads that product (998: passengers); else none.
schedule_cmds() {
    python3 - "$@" <<'PY'
import struct, sys
args = sys.argv[1:]
products = [int(args[1])] if args[:1] == ["--product"] else []
args = args[2:] if products else args
vehicle, stations = int(args[0]), [int(s) for s in args[1:]]
b = struct.pack('<I', len(stations))
for s in stations:
    b += struct.pack('<III', 0, s, len(products)) + struct.pack('<64i', *(products + [-1] * (64 - len(products))))
    b += struct.pack('<IIII', 0, 0, 1, 0)
b += bytes([0]) + struct.pack('<II', vehicle, 0) + bytes(64) + struct.pack('<iIII', -1, 0, 0, 0)
print(1, 'SetScheduleCommand', vehicle, *b)
PY
}
