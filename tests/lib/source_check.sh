# The frame of the source checks: a scratch tree to prove a check on, the
# grep over the folders it covers, and the run that proves the check on the
# scratch tree before it checks the project. Source it, define
# `check ROOT` (prints each finding as FILE:LINE: TEXT, 1 when any), fill
# "$scratch" and call prove_then_check.
set -u
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# grep_folders ROOT "FOLDERS" PATTERN...: the lines of the .cpp and .h files
# under those of the folders that ROOT has which match any pattern, as
# FILE:LINE: TEXT.
grep_folders() {
    local root=$1 folders=$2 dir dirs=() patterns=()
    shift 2
    for dir in $folders; do
        [ -d "$root/$dir" ] && dirs+=("$dir")
    done
    [ ${#dirs[@]} -eq 0 ] && return 0
    for dir in "$@"; do
        patterns+=(-e "$dir")
    done
    (cd "$root" && grep -rnE --include='*.cpp' --include='*.h' "${patterns[@]}" "${dirs[@]}")
}

# report_hits: the findings on standard input by file and line; 1 when any.
report_hits() {
    local hits
    hits=$(LC_ALL=C sort -t: -k1,1 -k2,2n)
    [ -z "$hits" ] && return 0
    echo "$hits"
    return 1
}

# prove_then_check NAME WHAT EXPECTED FAILURE SUCCESS [ROOT]: the check must
# find exactly EXPECTED in the scratch tree (WHAT names its findings), then
# the tree at ROOT (the project by default) must pass it.
prove_then_check() {
    local name=$1 what=$2 expected=$3 failure=$4 success=$5 found
    found=$(check "$scratch")
    if [ "$found" != "$expected" ]; then
        echo "$name: the check missed or misreported $what in its scratch tree:"
        echo "$found"
        exit 1
    fi
    cd "${6:-$(dirname "$0")/..}" || exit 1
    if ! check .; then
        echo "$name: $failure"
        exit 1
    fi
    echo "$name: $success"
}
