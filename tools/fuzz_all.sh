#!/usr/bin/env bash
# Runs every fuzz target of a sanitizer build for a few seconds, several at
# once, each from its seed corpus in a scratch copy. A finding is kept in
# fuzz/findings/; the logs of the targets that failed are shown again after
# all have run, so that the end of a long log names them, and the script fails.
#
#   fuzz_all.sh BUILD_DIR SECONDS JOBS
set -u
build="$1" seconds="$2" jobs="$3"
mkdir -p fuzz/findings

# One run of a target from a fresh copy of its seed corpus; its log in $3.
fuzz_once() {
    local target="$1" seconds="$2" log="$3" name work dict=() status
    name=$(basename "$target" | sed 's/^fuzz_//')
    work=$(mktemp -d)
    # The target's own temporary files go to a folder removed with the
    # corpus copy, even when a crash ends it before it tidies up.
    mkdir "$work.tmp"
    [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$work/"
    [ -f "fuzz/$name.dict" ] && dict=("-dict=fuzz/$name.dict")
    TMPDIR="$work.tmp" ASAN_OPTIONS=detect_leaks=1 "$target" -max_total_time="$seconds" -rss_limit_mb=2048 \
        -max_len=65536 -artifact_prefix="fuzz/findings/$name-" -print_final_stats=0 "${dict[@]}" "$work" >"$log" 2>&1
    status=$?
    rm -rf "$work" "$work.tmp"
    return $status
}
export -f fuzz_once

# A finding leaves its input in fuzz/findings/ and fails at once. A failure
# that leaves none (the sanitizer's own trouble, a process ended from
# outside) is shown and run once more; failing again, it fails, and passing
# its first log is shown again at the end.
run_one() {
    local target="$1" seconds="$2" name log
    name=$(basename "$target" | sed 's/^fuzz_//')
    log=$(mktemp)
    if fuzz_once "$target" "$seconds" "$log"; then
        echo "== fuzzed $name for ${seconds}s"
        rm -f "$log"
        return 0
    fi
    # Findings of earlier runs lie in the same folder: only those written
    # since this run began count.
    if [ -z "$(find fuzz/findings -maxdepth 1 -name "$name-*" -newer "$started" -print -quit)" ]; then
        echo "== fuzz target $name failed without a finding; the end of its log, then once more:"
        tail -n 30 "$log" | tee "$failed/$name.retried"
        if fuzz_once "$target" "$seconds" "$log"; then
            echo "== fuzzed $name for ${seconds}s, the second time"
            rm -f "$log"
            return 0
        fi
        rm -f "$failed/$name.retried"
    fi
    echo "== fuzz target $name failed:"
    find fuzz/findings -maxdepth 1 -name "$name-*" -newer "$started"
    tail -n 60 "$log" | tee "$failed/$name.log"
    rm -f "$log"
    return 1
}
export -f run_one

targets=("$build"/fuzz/fuzz_*)
[ -e "${targets[0]}" ] || { echo "fuzz_all: no fuzz targets in $build/fuzz"; exit 1; }
failed=$(mktemp -d)
started="$failed/started"
touch "$started"
export failed started
trap 'rm -rf "$failed"' EXIT
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1" "$2"' _ {} "$seconds"
status=$?
for log in "$failed"/*.retried; do
    [ -e "$log" ] || continue
    echo "== fuzz target $(basename "$log" .retried) failed once without a finding and passed the second time; the end of its first log:"
    cat "$log"
done
for log in "$failed"/*.log; do
    [ -e "$log" ] || continue
    echo "== again, the end of the log of fuzz target $(basename "$log" .log), which failed:"
    cat "$log"
done
exit $status
