#!/usr/bin/env bash
# A client that joins a running network game over 127.0.0.1 receives the
# game from the host, takes the company kept for it, stays in step with the
# others through a comparison of the worlds, and leaves without stopping
# them; they are told that a player left.
. "$(dirname "$0")/lib/common.sh"
# The game's folders in the scratch folder; timeout_s is how long a run may
# take, longer under the sanitizers. Every wait below is for a line a
# program writes, and ends when that program ends without writing it.
play_in_sandbox
data="$PWD/gamedata"

# Waits until the file $1 holds a line matching $2 or the process $3 has
# ended; true when the line came.
await_line() {
    while ! grep -qs "$2" "$1"; do
        kill -0 "$3" 2>/dev/null || { grep -qs "$2" "$1"; return; }
        sleep 0.05
    done
}

timeout "$timeout_s" "$game" --headless -host --port 0 --players 2 --companies 3 --new --seed 42 --generate 64 \
    --data "$data" --ticks 9000 > "$work/host.out" 2>&1 &
host=$!
await_line "$work/host.out" "^hosting on port" $host
port=$(sed -n 's/^hosting on port \([0-9]*\).*/\1/p' "$work/host.out")
[ -n "$port" ] || fail "the host named no port: $(cat "$work/host.out")"
# The first client's company tries a station off the map at tick 200: the
# refusal on its log shows that the game has run 5 s of game time.
printf '200 BuildStationCommand 200 200 1 3 0 0\n' > "$work/first.cmds"
timeout "$timeout_s" "$game" --headless -client 127.0.0.1 --port "$port" --data "$data" --ticks 9000 \
    --script "$work/first.cmds" > "$work/first.out" 2>&1 &
first=$!
await_line "$work/first.out" "^tick [0-9]*: BuildStationCommand refused" $first ||
    fail "the game did not run: $(cat "$work/host.out" "$work/first.out")"
# Then the late client comes. The host's turns wait for every player, and
# from the moment the late client's link is up until it has received the
# game, also for it: while the late client starts, the first client is
# held back (stopped, and let go for a moment five times a second so that
# it still answers the network), so the game is still running when the
# late client comes, however long its start takes; the others play on long
# enough after it for the late client to play its ticks.
first_game=$(pgrep -P "$first")
[ -n "$first_game" ] || fail "the first client is not running: $(cat "$work/first.out")"
# Past the comparison of the worlds at a game time of 60 s.
timeout "$timeout_s" "$game" --headless -client 127.0.0.1 --port "$port" --data "$data" --ticks 2600 \
    > "$work/late.out" 2>&1 &
late=$!
while [ -n "$first_game" ] && kill -0 "$late" 2>/dev/null && ! grep -qs "^joined" "$work/late.out"; do
    kill -STOP "$first_game" 2>/dev/null
    sleep 0.2
    kill -CONT "$first_game" 2>/dev/null
    sleep 0.01
done
wait $late || fail "the late client: exit $? $(cat "$work/late.out")"
wait $first || fail "the first client: exit $? $(cat "$work/first.out")"
wait $host || fail "host: exit $? $(cat "$work/host.out")"
grep -q "joined 127.0.0.1 as player 2" "$work/late.out" || fail "the late client was not player 2: $(cat "$work/late.out")"
time=$(sed -n 's/.*game time \([0-9]*\) ms.*/\1/p' "$work/late.out")
[ -n "$time" ] && [ "$time" -gt 65000 ] || fail "the late client did not continue the running game: $(cat "$work/late.out")"
for side in host first late; do
    grep -qx "In Sync." "$work/$side.out" || fail "$side not in sync: $(cat "$work/$side.out")"
done
grep -q "marrowdale: .*left" "$work/host.out" || fail "the host was not told that a player left: $(cat "$work/host.out")"
[ "$failures" -ne 0 ] && { echo "host:"; cat "$work/host.out"; echo "first:"; cat "$work/first.out"; } >&2
finish
