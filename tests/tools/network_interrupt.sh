#!/usr/bin/env bash
# An interrupt (Ctrl-C, SIGTERM) on a network game without a window leaves
# the session properly: a client's host is told at once that the player
# left and plays on; a host's client is told at once that the session is
# gone. The interrupted side ends with an error; nobody waits for a time-out.
. "$(dirname "$0")/lib/common.sh"
game="$(dirname "$tool")/marrowdale"
data="$PWD/gamedata"
timeout_s=60
# Far within the 15 s after which a host drops a silent player and the 30 s
# after which a client gives up on a silent host.
soon=4
[ -n "${MD_SANITIZED:-}" ] && timeout_s=240 && soon=10
world=(--new --seed 42 --generate 64 --data "$data")

# Starts a host ($1: its name) and a client ($1-client) that play on for
# far longer than the test, and waits for their game to start.
start_pair() {
    timeout "$timeout_s" "$game" --headless -host --port 0 --players 2 "${world[@]}" --ticks 10000000 \
        > "$work/$1.out" 2>&1 &
    eval "${1}_pid=$!"
    local port
    port=$(hosted_port "$work/$1.out")
    [ -n "$port" ] || fail "$1 named no port: $(cat "$work/$1.out")"
    timeout "$timeout_s" "$game" --headless -client 127.0.0.1 --port "$port" --data "$data" --ticks 10000000 \
        > "$work/$1-client.out" 2>&1 &
    eval "${1}_client_pid=$!"
}

# The host's game started and its client received it.
started() {
    for _ in $(seq 600); do
        grep -q "^the game starts" "$work/$1.out" && grep -q "^received the host's game" "$work/$1-client.out" &&
            return 0
        sleep 0.05
    done
    fail "$1's game did not start: $(cat "$work/$1.out" "$work/$1-client.out")"
    return 1
}

# Within $2 seconds the file $1 holds a line matching $3.
says_within() {
    for _ in $(seq $(($2 * 20))); do
        grep -q "$3" "$1" && return 0
        sleep 0.05
    done
    return 1
}

# The game process under its time-out wrapper.
game_of() {
    pgrep -P "$1"
}

start_pair a
start_pair b
started a && started b
sleep 1

# A client interrupted: it ends with an error, and its host is told at once.
kill -INT "$(game_of "$a_client_pid")"
wait "$a_client_pid"
rc=$?
[ $rc -ne 0 ] && [ $rc -ne 124 ] || fail "an interrupted client: exit $rc: $(cat "$work/a-client.out")"
grep -q "interrupted" "$work/a-client.out" || fail "an interrupted client said: $(cat "$work/a-client.out")"
says_within "$work/a.out" $soon "marrowdale: .*left" ||
    fail "the host was not told at once that the player left: $(cat "$work/a.out")"
# The host plays on without the player.
kill -0 "$a_pid" 2>/dev/null || fail "the host stopped when its player left: $(cat "$work/a.out")"

# A host interrupted (SIGTERM): its client is told at once that the session
# is gone and ends with an error.
kill -TERM "$(game_of "$b_pid")"
wait "$b_pid"
rc=$?
[ $rc -ne 0 ] && [ $rc -ne 124 ] || fail "an interrupted host: exit $rc: $(cat "$work/b.out")"
start=$(date +%s)
wait "$b_client_pid"
rc=$?
[ $rc = 1 ] || fail "the client of an interrupted host: exit $rc: $(cat "$work/b-client.out")"
[ $(($(date +%s) - start)) -le $soon ] || fail "the client of an interrupted host took more than $soon s to stop"
grep -q "session was lost" "$work/b-client.out" ||
    fail "the client of an interrupted host said: $(cat "$work/b-client.out")"

# The host left alone is interrupted too: with no player it ends at once.
kill -INT "$(game_of "$a_pid")"
start=$(date +%s)
wait "$a_pid"
rc=$?
[ $rc -ne 0 ] && [ $rc -ne 124 ] || fail "an interrupted host alone: exit $rc: $(cat "$work/a.out")"
[ $(($(date +%s) - start)) -le $soon ] || fail "an interrupted host alone took more than $soon s to stop"
finish
