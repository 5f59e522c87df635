#!/usr/bin/env bash
# Code layering: a folder includes headers only of its own library and of the
# libraries it links, directly or through others, as its CMakeLists.txt says
# (md_add_library DEPS, target_link_libraries): engine/ links files/, data/
# and platform/ only, so it may not include ai/ even though ai/ comes before
# it in the build. A folder without a CMakeLists.txt of its own (ui/widgets/,
# data/generated/) belongs to the nearest folder above it that has one, and
# the folders are those the top CMakeLists.txt adds, and those they add in
# turn (platform/video/ is a library of its own). Only platform/ includes
# SDL, GL or ENet, and the system's own headers (POSIX: unistd.h, fcntl.h,
# sys/*.h, dirent.h, pthread.h, ...). tools/, tests/, bench/ and fuzz/ may
# include anything; no product folder includes them.
#
#   layering.sh          checks the project, after proving on a scratch tree
#                        that a violation is caught
#   layering.sh ROOT     checks the tree at ROOT
. "$(dirname "$0")/lib/source_check.sh"
# Folders that are not product code: they may include anything.
free='tools tests bench fuzz'
# The system's headers beyond the C and C++ libraries: what the platform
# layer wraps for everyone else.
posix='<(unistd|fcntl|dirent|pthread|dlfcn|poll|termios|netdb|pwd|grp|glob|fnmatch|spawn|sched|semaphore|syslog|utime|libgen|strings|aio|mqueue|wordexp|ftw|iconv|langinfo|nl_types|regex|spawn|ucontext|utmpx)\.h>|<(sys|arpa|netinet|net)\/'

# folders DIR: the product folders under DIR (relative to the current
# folder) that CMake adds with add_subdirectory, recursively.
folders() {
    local file="${1:+$1/}CMakeLists.txt" sub
    [ -f "$file" ] || return 0
    for sub in $(sed -e 's/#.*//' "$file" | tr '\n' ' ' |
        grep -o -E 'add_subdirectory[[:space:]]*\([[:space:]]*[A-Za-z0-9_./-]+' | sed -E 's/.*\([[:space:]]*//'); do
        [ -z "$1" ] && [[ " $free " == *" $sub "* ]] && continue
        echo "${1:+$1/}$sub"
        folders "${1:+$1/}$sub"
    done
}

# allowed FOLDER/CMakeLists.txt...: prints for each
# folder that makes a target one line "FOLDER TARGET ALLOWED-FOLDERS...":
# the folder itself and the folders of every target it links, directly or
# through others. Targets made outside the project (EXPAT::EXPAT, SDL2::SDL2)
# are not folders and are left out. Exits 1 on a link it cannot read.
allowed() {
    awk '
        FNR == 1 { folder = FILENAME; sub(/\/?CMakeLists\.txt$/, "", folder); order[++folders] = folder }
        { sub(/#.*/, ""); text[folder] = text[folder] " " $0 }
        function link(from, list,    n, words, i) {
            n = split(list, words, /[[:space:]]+/)
            for (i = 1; i <= n; ++i) {
                if (words[i] ~ /^(PUBLIC|PRIVATE|INTERFACE|DEPS)$/ || words[i] == "") continue
                # Lists that CMake fills (${CMAKE_DL_LIBS}) hold no project target.
                if (words[i] ~ /^\$\{CMAKE_[A-Z_]+\}$/) continue
                if (words[i] ~ /[$<>]/) {
                    printf "layering: cannot follow the link \"%s\" of %s\n", words[i], from > "/dev/stderr"
                    failed = 1
                    continue
                }
                deps[from] = deps[from] " " words[i]
            }
        }
        function reach(target, seen,    n, words, i) {
            if (target in seen) return
            seen[target] = 1
            n = split(deps[target], words, " ")
            for (i = 1; i <= n; ++i) reach(words[i], seen)
        }
        END {
            for (f = 1; f <= folders; ++f) {
                folder = order[f]; rest = text[folder]
                while (match(rest, /(md_add_library|add_library|add_executable|target_link_libraries)[[:space:]]*\([^)]*\)/)) {
                    call = substr(rest, RSTART, RLENGTH); rest = substr(rest, RSTART + RLENGTH)
                    command = call; sub(/[[:space:]]*\(.*/, "", command)
                    args = call; sub(/^[^(]*\([[:space:]]*/, "", args); sub(/[[:space:]]*\)$/, "", args)
                    name = args; sub(/[[:space:]].*/, "", name); args = substr(args, length(name) + 1)
                    if (command == "target_link_libraries") {
                        link(name, args)
                    } else {
                        if (!(folder in own)) own[folder] = name
                        home[name] = folder
                        if (command == "md_add_library") {
                            sub(/[[:space:]]ALONE[[:space:]].*/, "", args)
                            if (args ~ /DEPS/) link(name, substr(args, index(args, "DEPS")))
                        }
                    }
                }
            }
            for (f = 1; f <= folders; ++f) {
                folder = order[f]
                if (!(folder in own)) continue
                delete seen
                reach(own[folder], seen)
                line = folder " " own[folder]
                for (target in seen) if (target in home) line = line " " home[target]
                print line
            }
            exit failed
        }' "$@"
}

# check ROOT: prints one line per violation; exit 1 when there is any.
check() {
    (
        cd "$1" || exit 1
        list=$(folders "")
        [ -n "$list" ] || exit 0
        makefiles=()
        for folder in $list; do makefiles+=("$folder/CMakeLists.txt"); done
        graph=$(allowed "${makefiles[@]}") || exit 1
        tops=$(for folder in $list; do echo "${folder%%/*}"; done | sort -u)
        # shellcheck disable=SC2086
        files=$(find $tops -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
        [ -n "$files" ] || exit 0
        # shellcheck disable=SC2086
        grep -H -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' $files |
            awk -v graph="$graph" -v free="$free" -v posix="$posix" '
                BEGIN {
                    n = split(graph, lines, "\n")
                    for (i = 1; i <= n; ++i) {
                        m = split(lines[i], words, " ")
                        library[words[1]] = words[2]
                        for (j = 3; j <= m; ++j) may[words[1], words[j]] = 1
                        top = words[1]; sub(/\/.*/, "", top); product[top] = 1
                    }
                    n = split(free, words, " ")
                    for (i = 1; i <= n; ++i) freed[words[i]] = 1
                }
                # The folder of the nearest library above PATH.
                function owner(path) {
                    sub(/\/[^\/]*$/, "", path)
                    while (!(path in library) && path ~ /\//) sub(/\/[^\/]*$/, "", path)
                    return (path in library) ? path : ""
                }
                {
                    split($0, part, ":"); file = part[1]; line = part[2]
                    text = substr($0, length(file) + length(line) + 3)
                    top = file; sub(/\/.*/, "", top)
                    from = owner(file)
                    if (match(text, /"[^"]+"/)) {
                        include = substr(text, RSTART + 1, RLENGTH - 2)
                        target = include; sub(/\/.*/, "", target)
                        if (target in product) {
                            to = owner(include)
                            if (from != "" && to != "" && !((from, to) in may)) {
                                printf "%s:%s: includes \"%s\": %s/ (%s) does not link %s/ (%s)\n", file, line, include, from, library[from], to, library[to]
                                ++violations
                            }
                        } else if (target in freed) {
                            printf "%s:%s: includes \"%s\": %s/ may not include %s/\n", file, line, include, top, target
                            ++violations
                        }
                    } else if (top != "platform" && text ~ /<(SDL|GL\/|enet\/)/) {
                        printf "%s:%s: %s: only platform/ includes SDL, GL or ENet\n", file, line, text
                        ++violations
                    } else if (top != "platform" && text ~ posix) {
                        printf "%s:%s: %s: only platform/ includes system headers\n", file, line, text
                        ++violations
                    }
                }
                END { exit violations > 0 }'
    )
}

if [ $# -eq 1 ]; then
    check "$1"
    exit
fi

# The check itself must catch what it is for: a scratch tree with one of
# each violation and some allowed includes. engine/ comes after ai/ but does
# not link it; platform/video/ is a library of its own above platform/.
mkdir -p "$scratch"/{platform/video,files,world/sub,ai,engine,tests,gameloop}
printf 'add_subdirectory(platform)\nadd_subdirectory(files)\nadd_subdirectory(world)\nadd_subdirectory(gameloop)\nadd_subdirectory(ai)\nadd_subdirectory(engine)\nadd_subdirectory(tests)\n' >"$scratch/CMakeLists.txt"
printf 'md_add_library(mdplat)\nadd_subdirectory(video) # the window\n' >"$scratch/platform/CMakeLists.txt"
printf 'md_add_library(mdvideo DEPS mdplat)\ntarget_link_libraries(mdvideo PUBLIC SDL2::SDL2 ${CMAKE_DL_LIBS})\n' >"$scratch/platform/video/CMakeLists.txt"
printf 'md_add_library(mdfiles DEPS mdplat EXPAT::EXPAT)\n' >"$scratch/files/CMakeLists.txt"
printf 'md_add_library(mdworld\n               DEPS mdfiles # and through it mdplat\n               ALONE big.cpp)\n' >"$scratch/world/CMakeLists.txt"
printf 'md_add_library(mdgameloop DEPS mdworld)\n' >"$scratch/gameloop/CMakeLists.txt"
printf 'md_add_library(mdai DEPS mdgameloop)\n' >"$scratch/ai/CMakeLists.txt"
printf 'md_add_library(mdengine)\ntarget_link_libraries(mdengine PUBLIC mdfiles mdvideo)\n' >"$scratch/engine/CMakeLists.txt"
printf '#include "files/a.h"\n#include <SDL2/SDL.h>\n#include "platform/file.h"\n' >"$scratch/platform/video/window.cpp"
printf '#include "world/map.h"\n#include "platform/file.h"\n#include "platform/video/window.h"\n' >"$scratch/files/a.h"
printf '#include "tests/files/fixture.h"\n#include "ai/plan.h"\n#include "platform/video/window.h"\n#include "files/a.h"\n' >"$scratch/engine/e.cpp"
printf '#include "platform/file.h"\n#include "world/map.h"\n#include "ai/plan.h"\n' >"$scratch/world/sub/s.cpp"
printf '#include "world/map.h"\n#include "platform/file.h"\n#include "gameloop/step.h"\n' >"$scratch/ai/plan.cpp"
printf '#include <SDL.h>\n' >"$scratch/world/w.cpp"
printf '#include "ingame/x.h"\n#include <unistd.h>\n' >"$scratch/tests/t.cpp"
printf '#include <sys/stat.h>\n#include <cstdio>\n#include <ctime>\n#include <dirent.h>\n' >"$scratch/gameloop/g.cpp"
printf '#include <unistd.h>\n#include <sys/mman.h>\n' >>"$scratch/platform/video/window.cpp"
prove_then_check layering violations 'engine/e.cpp:1: includes "tests/files/fixture.h": engine/ may not include tests/
engine/e.cpp:2: includes "ai/plan.h": engine/ (mdengine) does not link ai/ (mdai)
files/a.h:1: includes "world/map.h": files/ (mdfiles) does not link world/ (mdworld)
files/a.h:3: includes "platform/video/window.h": files/ (mdfiles) does not link platform/video/ (mdvideo)
gameloop/g.cpp:1: #include <sys/stat.h>: only platform/ includes system headers
gameloop/g.cpp:4: #include <dirent.h>: only platform/ includes system headers
platform/video/window.cpp:1: includes "files/a.h": platform/video/ (mdvideo) does not link files/ (mdfiles)
world/sub/s.cpp:3: includes "ai/plan.h": world/ (mdworld) does not link ai/ (mdai)
world/w.cpp:1: #include <SDL.h>: only platform/ includes SDL, GL or ENet' \
    "a folder includes one it does not link (see above)" "every include reaches a library its folder links"
