#!/usr/bin/env bash
# Network play in the game's window (driven headless by input scripts, on
# the real clock): a host and a client (which finds its host on the local
# network and tells it once it holds the world) open the map, the host's time runs
# with real time, the host's pause button stops every player at the same
# tick with the same world, each company and its manager bear the names
# its player's settings give them and the company wears the colour and sign
# they choose where no other company does, a client's speed button changes
# nothing and its Escape asks whether to leave the game, and its host is
# told when its window closes. A host waiting for its players stops at an interrupt. A
# client without a host, one the host refuses and one whose host closes its
# window are told why in the window and come to the main menu; a client
# holding the world while its host waits for another player comes to the
# map only once the game runs; options of the game without a window are
# refused with the window.
. "$(dirname "$0")/lib/common.sh"
game="$(dirname "$tool")/marrowdale"
data="$PWD/gamedata"
timeout_s=60
[ -n "${MD_SANITIZED:-}" ] && timeout_s=300

# Each player its own folders (the single-instance lock is per player).
env_of() {
    echo "XDG_CONFIG_HOME=$work/$1/config XDG_DATA_HOME=$work/$1/data XDG_STATE_HOME=$work/$1/state" \
        "XDG_RUNTIME_DIR=$work/$1/run SDL_AUDIODRIVER=dummy"
}

# The host plays a second, pauses (control bar button 4) and dumps; it stays
# until the client has dumped and left. Each side's frames run at their own
# pace (slower under load or the sanitizers), so the dumps keep a wide margin
# of frames from the other side's leaving.
cat > "$work/host.txt" <<SCRIPT
wait 30
press ControlBar 4
wait 40
dump $work/host.json
wait 200
quit
SCRIPT
# The client presses its own speed button 5 after the host's pause, then
# Escape over the map, which asks whether to leave rather than opening the
# main menu over the shared game.
cat > "$work/client.txt" <<SCRIPT
wait 115
press ControlBar 5
wait 5
key escape
wait 3
dump $work/client.json
wait 50
quit
SCRIPT

# Meanwhile a client in the window without a host is told so in the window
# and comes to the main menu once the box is answered.
: > "$work/empty.txt"
cat > "$work/lone.txt" <<SCRIPT
wait 10
dump $work/lone.json
press MessageBox_Dlg 2
wait 3
dump $work/lone-menu.json
quit
SCRIPT
(
    env $(env_of lone) timeout "$timeout_s" "$game" --headless --input "$work/lone.txt" -client 127.0.0.1 \
        --port 9 --wait 1 --data "$data" > "$work/lone.out" 2>&1
    echo $? > "$work/lone.rc"
) &
lone=$!

# Meanwhile a client that the host refuses and one whose host goes play
# in jobs of their own.
(
    # A client in the window that the host refuses (its one company is taken by
    # its own player) reads why in the window.
    timeout "$timeout_s" "$game" --headless -host --port 0 --players 1 --new --seed 42 --generate 64 --data "$data" \
        --ticks 100000000 > "$work/full.out" 2>&1 &
    full=$!
    port=$(hosted_port "$work/full.out")
    cat > "$work/refused.txt" <<SCRIPT
wait 10
dump $work/refused.json
quit
SCRIPT
    env $(env_of refused) timeout "$timeout_s" "$game" --headless --input "$work/refused.txt" -client 127.0.0.1 \
        --port "$port" --data "$data" > "$work/refused.out" 2>&1 || fail "a refused client: exit $? $(cat "$work/refused.out")"
    kill -INT "$(pgrep -P $full)"
    wait $full
) > "$work/refused.log" 2>&1 &
refused_job=$!
(
    # A client in the window whose host's window closes is told so and, once
    # it answers, comes to the main menu over a game of its own.
    printf 'wait 30\nquit\n' > "$work/going.txt"
    env $(env_of going) timeout "$timeout_s" "$game" --headless --input "$work/going.txt" -host --port 0 --players 2 \
        --new --seed 42 --generate 64 --data "$data" > "$work/going.out" 2>&1 &
    going=$!
    port=$(hosted_port "$work/going.out")
    cat > "$work/lost.txt" <<SCRIPT
wait 150
dump $work/lost.json
press MessageBox_Dlg 2
wait 5
dump $work/lost-menu.json
quit
SCRIPT
    env $(env_of lost) timeout "$timeout_s" "$game" --headless --input "$work/lost.txt" -client 127.0.0.1 \
        --port "$port" --data "$data" > "$work/lost.out" 2>&1 || fail "a client whose host went: exit $? $(cat "$work/lost.out")"
    wait $going || fail "a host that closed its window: exit $? $(cat "$work/going.out")"
) > "$work/lost.log" 2>&1 &
lost_job=$!

# Each player's settings name its company and its manager and choose its
# colour and sign; the names reach both players, and both ask for colour 3:
# one wears it, the other keeps its own.
for side in host:Alder:2 client:Birch:4; do
    IFS=: read -r who name sign <<< "$side"
    mkdir -p "$work/$who/config/marrowdale"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<GameStatus>\n<PlayerSettings CompanyName="%s Lines"/>\n<PlayerSettings Playername="%s Moor"/>\n<PlayerSettings Color="3"/>\n<PlayerSettings Logo="%s"/>\n</GameStatus>\n' \
        "$name" "$name" "$sign" > "$work/$who/config/marrowdale/GameStatus.xml"
done
env $(env_of host) timeout "$timeout_s" "$game" --headless --input "$work/host.txt" -host --port 0 --players 2 \
    --new --seed 42 --generate 64 --data "$data" > "$work/host.out" 2>&1 &
host=$!
port=$(hosted_port "$work/host.out")
[ -n "$port" ] || fail "the host named no port: $(cat "$work/host.out")"
# The client names no host: it finds this one on the local network at its
# port.
env $(env_of client) timeout "$timeout_s" "$game" --headless --input "$work/client.txt" -client "" \
    --port "$port" -playername "Second" --data "$data" > "$work/client.out" 2>&1 ||
    fail "client: exit $? $(cat "$work/client.out")"
wait $host || fail "host: exit $? $(cat "$work/host.out")"

python3 - "$work/host.json" "$work/client.json" <<'PY' || fail "the dumps are not as expected: $(cat "$work/host.json" "$work/client.json")"
import json, sys
host, client = (json.load(open(p)) for p in sys.argv[1:3])
for d, slot in ((host, 0), (client, 1)):
    assert d["app_stack"] == ["AppScreen", "GameScreen"], d["app_stack"]
    assert d["ingame_stack"] == ["Idle"], ("the map, not the main menu", d["ingame_stack"])
    assert "ControlBar" in [x["layout"] for x in d["dialogs"]], d["dialogs"]
    assert d["local_player"] == slot, d["local_player"]
    net = d["network"]
    assert net["host"] == (slot == 0) and net["player"] == slot and net["players"] == 2, net
    assert net["in_sync"] is True, net
    assert net["flags"] & 0x100, ("the client told the host it holds the world", net)
    assert d["speed"] == 0 and d["paused"] is True, ("the host's pause reaches every player", d["speed"])
    assert [c["name"] for c in d["companies"]] == ["Alder Lines", "Birch Lines"], d["companies"]
    assert [c["manager"] for c in d["companies"]] == ["Alder Moor", "Birch Moor"], d["companies"]
    assert [c["sign"] for c in d["companies"]] == [2, 4], d["companies"]
    assert [c["colour"] for c in d["companies"]] in ([3, 1], [0, 3]), d["companies"]
assert host["companies"] == client["companies"], (host["companies"], client["companies"])
assert host["network"]["tick"] > 10, ("the time ran before the pause", host["network"])
assert host["network"]["tick"] == client["network"]["tick"], (host["network"], client["network"])
assert host["network"]["world_hash"] == client["network"]["world_hash"], (host["network"], client["network"])
assert client["message_box"] == "Do you really want to leave Marrowdale?", client["message_box"]
assert host["message_box"] is None, host["message_box"]
PY

grep -q "found the host" "$work/client.out" || fail "the client did not search for its host: $(cat "$work/client.out")"
grep -q "player 1 set flag 0 (holds the world)" "$work/host.out" ||
    fail "the host did not hear that the client holds the world: $(cat "$work/host.out")"

# The client's window closed: its host was told at once, not when the
# player fell silent.
grep -q "A player has left" "$work/host.out" || fail "the host was not told that the client left: $(cat "$work/host.out")"

wait $lone
[ "$(cat "$work/lone.rc")" = 0 ] || fail "a client in the window without a host: exit $(cat "$work/lone.rc"): $(cat "$work/lone.out")"
grep -q "did not answer" "$work/lone.out" || fail "a client without a host said: $(cat "$work/lone.out")"

# The refused and the lost client's failures, told by their jobs.
wait $refused_job $lost_job
for job in refused lost; do
    grep "^FAIL" "$work/$job.log" >&2 && failures=$((failures + 1))
done

python3 - "$work" <<'PY' || fail "the dumps of the clients that could not play are not as expected"
import json, sys
work = sys.argv[1]
for name, box in (("lone", "The host did not answer."),
                  ("refused", "The host refused to let you join: its game is full.")):
    d = json.load(open(f"{work}/{name}.json"))
    assert d["message_box"] == box, (name, d["message_box"])
    assert d["ingame_stack"] == ["Idle"], (name, "the box above the map", d["ingame_stack"])
    assert not d.get("network"), (name, "the session is gone", d.get("network"))
d = json.load(open(f"{work}/lost.json"))
assert d["message_box"] == "The connection to the game session was lost.", d["message_box"]
assert d["ingame_stack"] == ["Idle"], d["ingame_stack"]
for name in ("lone-menu", "lost-menu"):
    d = json.load(open(f"{work}/{name}.json"))
    assert d["message_box"] is None and d["ingame_stack"] == ["Idle", "FE_Main"], (name, d["message_box"], d["ingame_stack"])
    assert not d.get("network"), (name, "a game of its own", d.get("network"))
PY

# A client in the window that has the world while its host still waits for
# a third player comes to the map only once the host's time runs: on the
# map before, whatever it built would be dropped.
env $(env_of three) timeout "$timeout_s" "$game" --headless --input "$work/empty.txt" -host --port 0 --players 3 \
    --new --seed 42 --generate 64 --data "$data" > "$work/three.out" 2>&1 &
three=$!
port=$(hosted_port "$work/three.out")
printf 'wait 5\ndump %s/early.json\nwait 5\nquit\n' "$work" > "$work/early.txt"
env $(env_of early) timeout "$timeout_s" "$game" --headless --input "$work/early.txt" -client 127.0.0.1 \
    --port "$port" --data "$data" > "$work/early.out" 2>&1 &
early=$!
for _ in $(seq 200); do
    grep -q "^joined" "$work/early.out" && break
    sleep 0.05
done
sleep 2
printf 'wait 30\nquit\n' > "$work/third.txt"
env $(env_of third) timeout "$timeout_s" "$game" --headless --input "$work/third.txt" -client 127.0.0.1 \
    --port "$port" --data "$data" > "$work/third.out" 2>&1
wait $early || fail "the early client: exit $? $(cat "$work/early.out")"
kill -INT $three 2>/dev/null
wait $three
python3 - "$work/early.json" <<'PY' || fail "the early client came to the map before the game started"
import json, sys
d = json.load(open(sys.argv[1]))
assert d["ingame_stack"] == ["Idle"], d["ingame_stack"]
assert d["network"]["players"] == 3, ("every player there", d["network"])
PY

# A host in the window waiting for its players keeps taking events: an
# interrupt ends the wait at once (exit 0), not when the wait runs out.
env $(env_of waiting) timeout "$timeout_s" "$game" --headless --input "$work/empty.txt" -host --port 0 --players 2 \
    --wait 60 --new --seed 42 --generate 64 --data "$data" > "$work/waiting.out" 2>&1 &
waiting=$!
hosted_port "$work/waiting.out" > /dev/null
sleep 0.5
kill -TERM $waiting
start=$(date +%s)
wait $waiting
rc=$?
[ $rc = 0 ] || fail "a waiting host interrupted: exit $rc: $(cat "$work/waiting.out")"
[ $(($(date +%s) - start)) -le 5 ] || fail "a waiting host took more than 5 s to stop: $(cat "$work/waiting.out")"
grep -q "stopped waiting" "$work/waiting.out" || fail "a waiting host interrupted said: $(cat "$work/waiting.out")"

# The game in the window plays until the player ends it: no ticks, script
# or save of the game without one.
out=$(timeout 30 "$game" -host --new --ticks 10 --data "$data" 2>&1)
[ $? -eq 2 ] || fail "-host in the window with --ticks: not exit 2: $out"
echo "$out" | grep -q -- "--headless" || fail "-host in the window with --ticks said: $out"
finish
