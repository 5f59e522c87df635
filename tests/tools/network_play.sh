#!/usr/bin/env bash
# Network play in two processes on 127.0.0.1: a host and a client, each
# with its own company's script, play the same ticks and save the same
# world, the one that the host reaches playing both scripts alone; the
# host learns the client's player name, and each player's name names its
# company's manager. A client that finds no host, and options that do not
# fit, say so.
. "$(dirname "$0")/lib/common.sh"
game="$(dirname "$tool")/marrowdale"
data="$PWD/gamedata"
ticks=1500

# Each company's stations and a bus, at ticks of its own.
cat > "$work/host.cmds" <<'CMDS'
4   BuildStationCommand 6 6 1 3 0 0
8   BuildStationCommand 6 14 1 3 0 0
300 BuyVehicleCommand 4 0 0 1
CMDS
cat > "$work/client.cmds" <<'CMDS'
5   BuildStationCommand 22 54 1 3 0 0
9   BuildStationCommand 46 54 1 3 0 0
301 BuyVehicleCommand 4 0 0 1
CMDS
{ sed 's/^\([0-9]*\) */\1 p0 /' "$work/host.cmds"; sed 's/^\([0-9]*\) */\1 p1 /' "$work/client.cmds"; } > "$work/alone.cmds"
# The players' names name their companies' managers: in the game alone the
# scripts do ("First" and "Second" in bytes).
cat >> "$work/alone.cmds" <<'CMDS'
1 p0 RenameManagerCommand 0 70 105 114 115 116
1 p1 RenameManagerCommand 1 83 101 99 111 110 100
CMDS

world=(--new --seed 42 --generate 64 --data "$data")
timeout 60 "$game" --headless -host --port 0 --players 2 -playername "First" "${world[@]}" \
    --script "$work/host.cmds" --ticks $ticks --save "$work/host.mds" > "$work/host.out" 2>&1 &
host=$!
port=$(hosted_port "$work/host.out")
[ -n "$port" ] || fail "the host named no port: $(cat "$work/host.out")"
timeout 60 "$game" --headless -client 127.0.0.1 --port "$port" -playername "Second" --data "$data" \
    --script "$work/client.cmds" --ticks $ticks --save "$work/client.mds" > "$work/client.out" 2>&1 ||
    fail "client: exit $? $(cat "$work/client.out")"
wait $host || fail "host: exit $? $(cat "$work/host.out")"
grep -q "joined 127.0.0.1 as player 1" "$work/client.out" || fail "the client was not player 1: $(cat "$work/client.out")"
grep -q "network: player 1 is Second" "$work/host.out" || fail "the host did not learn the client's name: $(cat "$work/host.out")"
for side in host client; do
    grep -qx "In Sync." "$work/$side.out" || fail "$side not in sync: $(cat "$work/$side.out")"
    grep -q "BuildStationCommand refused" "$work/$side.out" && fail "$side: a station was refused: $(cat "$work/$side.out")"
    grep -qx "2 vehicles" "$work/$side.out" || fail "$side: not a bus for each company: $(cat "$work/$side.out")"
done

timeout 60 "$game" --headless -host --port 0 --players 1 --companies 2 "${world[@]}" --script "$work/alone.cmds" \
    --ticks $ticks --save "$work/alone.mds" > "$work/alone.out" 2>&1 || fail "alone: exit $? $(cat "$work/alone.out")"

a=$("$tool" game hash "$work/host.mds") || fail "hash of the host's game: exit $?"
b=$("$tool" game hash "$work/client.mds") || fail "hash of the client's game: exit $?"
c=$("$tool" game hash "$work/alone.mds") || fail "hash of the game alone: exit $?"
[ "$a" = "$b" ] || fail "host $a and client $b differ"
[ "$a" = "$c" ] || fail "the network game $a differs from the game alone $c"

# A game hosted from a prepared map: the host's company, which the map
# gives money of its own, starts with the same money as the client's.
maps=("$data"/maps/eur/*.mds)
timeout 60 "$game" --headless -host --port 0 --players 2 --load "${maps[0]}" --data "$data" --ticks 10 \
    > "$work/map_host.out" 2>&1 &
host=$!
port=$(hosted_port "$work/map_host.out")
[ -n "$port" ] || fail "the map's host named no port: $(cat "$work/map_host.out")"
timeout 60 "$game" --headless -client 127.0.0.1 --port "$port" --data "$data" --ticks 10 \
    > "$work/map_client.out" 2>&1 || fail "the map's client: exit $? $(cat "$work/map_client.out")"
wait $host || fail "the map's host: exit $? $(cat "$work/map_host.out")"
a=$(grep "^local company money" "$work/map_host.out")
b=$(grep "^local company money" "$work/map_client.out")
[ -n "$a" ] && [ "$a" = "$b" ] || fail "the players of a prepared map start unequal: host '$a', client '$b'"

# A host with computer opponents plays its own company; the computers take
# the slots after the players'.
out=$(timeout 30 "$game" --headless -host --port 0 --players 1 --companies 2 --opponents 1 "${world[@]}" \
    --ticks 10 2>&1) || fail "a host with an opponent: exit $?: $out"
echo "$out" | grep -q "^local company money" || fail "a host with an opponent has no company: $out"
echo "$out" | grep -q "^computer company 2 " || fail "the opponent is not in slot 2: $out"

# A client without a host, and a client given a world of its own.
out=$(timeout 30 "$game" --headless -client 127.0.0.1 --port 9 --wait 1 --data "$data" --ticks 10 2>&1)
[ $? -eq 1 ] || fail "a client without a host: not exit 1: $out"
out=$(timeout 30 "$game" --headless -client 127.0.0.1 --new --data "$data" 2>&1)
[ $? -eq 2 ] || fail "-client with --new: not exit 2: $out"
echo "$out" | grep -q "receives the host's game" || fail "-client with --new said: $out"
finish
