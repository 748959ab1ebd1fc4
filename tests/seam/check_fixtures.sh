#!/usr/bin/env bash
# scripts/check_includes.sh on small trees: a build file that lists the files
# of a room other than its own fails, with its line; a room's own list, a
# machine's program, a comment and a build tree pass. An event's name compared
# outside the trace fails; the trace's own names and a word that is no
# comparison pass.
#
#   tests/seam/check_fixtures.sh [SOURCE-ROOT]
set -uo pipefail

root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
check="$root/scripts/check_includes.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# case: FILE (in the tree), its text, and what the check must say ("" passes).
cases=(
    "src/machine/web/web.cmake"
    'add_library(quelm_web_machine STATIC ${S}
            src/machine/capture/trace.cpp src/machine/web/web_input.cpp)'
    "src/machine/web/web.cmake:2: names machine/capture/trace.cpp, a file of the room capture/"

    "src/machine/web/web.cmake"
    'file(GLOB more ${CMAKE_SOURCE_DIR}/src/machine/replay/*.cpp)'
    "src/machine/web/web.cmake:1: names machine/replay/*.cpp, a file of the room replay/"

    "tools/thing/CMakeLists.txt"
    'add_executable(thing thing.cpp ../../src/machine/replay/replay.cpp)'
    "tools/thing/CMakeLists.txt:1: names machine/replay/replay.cpp"

    "src/machine/capture/capture.cmake"
    'set(QUELM_CAPTURE_PLAIN trace.cpp)
list(APPEND x ${CMAKE_SOURCE_DIR}/src/machine/capture/trace.cpp)'
    ""

    "CMakeLists.txt"
    'add_executable(quelm src/machine/sdl/main.cpp)
include(src/machine/web/web.cmake)'
    ""

    "src/machine/web/web.cmake"
    '# once: src/machine/capture/trace.cpp, which capture.cmake now gives'
    ""

    "build/CMakeFiles/quelm_sdl.dir/DependInfo.cmake"
    '"/src/machine/sdl/sdl_machine.cpp" "x.o"'
    ""

    "src/machine/replay/replay_machine.cpp"
    'void f(const char* event) {
    if (std::strcmp(event, "round_end") == 0) reached();
}'
    "src/machine/replay/replay_machine.cpp:2: compares an event's name"

    "tools/soak.cpp"
    'if (name == "hof_entry") entries++;'
    "tools/soak.cpp:1: compares an event's name"

    "src/machine/web/web_page.js"
    'if ("game_over" === line.ev) prompt();'
    "src/machine/web/web_page.js:1: compares an event's name"

    "src/machine/capture/trace.cpp"
    'line(f, t, "round_end", {}); if (std::strcmp(name, "frame") == 0) {}'
    ""

    "src/machine/host/settings.cpp"
    'const char* pads[] = {"start", "back"}; std::string pad_pause = "start";'
    ""
)

failed=0
for ((i = 0; i < ${#cases[@]}; i += 3)); do
    file="${cases[i]}" text="${cases[i + 1]}" want="${cases[i + 2]}"
    tree="$work/$((i / 3))"
    for room in capture host replay sdl web; do mkdir -p "$tree/src/machine/$room"; done
    mkdir -p "$tree/$(dirname "$file")"
    printf '%s\n' "$text" >"$tree/$file"
    [[ "$file" == build/* ]] && touch "$tree/build/CMakeCache.txt"
    said="$(bash "$check" "$tree" 2>&1 >/dev/null)"
    status=$?
    if [[ -z "$want" && ($status -ne 0 || -n "$said") ]]; then
        echo "FAIL: $file passes, but the check said ($status): $said" >&2
        failed=1
    elif [[ -n "$want" && ($status -eq 0 || "$said" != *"$want"*) ]]; then
        echo "FAIL: $file must fail with \"$want\", the check said ($status): $said" >&2
        failed=1
    fi
done
((failed == 0)) && echo "check_fixtures: every case as it should be"
exit $failed
