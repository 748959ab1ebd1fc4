#!/usr/bin/env bash
# The game's own folders see the computer only through src/machine/machine.h:
# no SDL, no operating-system header. This check allows, in those folders, the
# C and C++ standard libraries' headers and the project's own headers outside
# src/machine/ (machine/machine.h excepted), and fails on anything else.
#
# It also holds the machine layer's rooms (src/machine/README.md) to their
# arrows: a room includes, of the others, only those listed for it below. And
# it holds each room's files to the room's own build: no build file lists the
# files of a room other than its own, it links that room.
#
#   scripts/check_includes.sh [SOURCE-ROOT]
set -uo pipefail

root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
folders=(main attack defence score display input sound math data)

standard=" algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat
charconv chrono cinttypes climits clocale cmath codecvt compare complex concepts
condition_variable coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring
ctime cuchar cwchar cwctype deque exception execution expected filesystem format
forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream
iterator latch limits list locale map memory memory_resource mutex new numbers numeric
optional ostream queue random ranges ratio regex scoped_allocator semaphore set
shared_mutex source_location span sstream stack stdexcept stop_token streambuf string
string_view syncstream
assert.h ctype.h errno.h fenv.h float.h inttypes.h limits.h locale.h math.h setjmp.h signal.h
stdarg.h stddef.h stdint.h stdio.h stdlib.h string.h time.h uchar.h wchar.h wctype.h
 system_error thread tuple type_traits typeindex typeinfo
unordered_map unordered_set utility valarray variant vector version"
read -ra names <<<"$(tr "\n" " " <<<"$standard")"
standard=" ${names[*]} " # one blank between names, and around them

status=0
fail() {
    echo "$1: $2" >&2
    status=1
}

for folder in "${folders[@]}"; do
    [[ -d "$root/src/$folder" ]] || continue
    while IFS= read -r -d '' file; do
        rel="${file#"$root"/}"
        lineno=0
        while IFS= read -r line || [[ -n "$line" ]]; do
            lineno=$((lineno + 1))
            [[ "$line" =~ ^[[:space:]]*#[[:space:]]*(include|include_next|import)[[:space:]]*(.*)$ ]] || continue
            what="${BASH_REMATCH[2]}"
            if [[ "$what" =~ ^\<([^\>]+)\> ]]; then
                header="${BASH_REMATCH[1]}"
                [[ "$standard" == *" $header "* ]] ||
                    fail "$rel:$lineno" "includes <$header>, which is not a C++ standard header"
            elif [[ "$what" =~ ^\"([^\"]+)\" ]]; then
                header="${BASH_REMATCH[1]}"
                if [[ "$header" == machine/machine.h ]]; then
                    :
                elif [[ "$header" == machine/* || "$header" == *SDL* || "$header" == *..* ]]; then
                    fail "$rel:$lineno" "includes \"$header\": the game sees only machine/machine.h"
                elif [[ ! -f "$root/src/$header" && ! -f "$(dirname "$file")/$header" ]]; then
                    fail "$rel:$lineno" "includes \"$header\", which is not one of the game's own headers"
                fi
            else
                fail "$rel:$lineno" "an include the check cannot read: $line"
            fi
        done <"$file"
    done < <(find "$root/src/$folder" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.cc' -o -name '*.inc' \) -print0)
done

# room: the rooms it may include. A machine's room (headless, sdl, web) is
# included by none but the programs and the tests.
declare -A arrows=(
    [pc]=""
    [audio]=""
    [replay]="pc"
    [host]="pc"
    [capture]="pc audio host"
    [replay_host]="pc host replay"
    [headless]="pc audio host capture replay"
    [art]="pc capture headless"
    [live]="replay"
    [sdl]="pc audio host capture replay replay_host art live"
    [web]="pc audio capture replay"
)
for room in "${!arrows[@]}"; do
    [[ -d "$root/src/machine/$room" ]] || continue
    allowed=" $room ${arrows[$room]} "
    while IFS= read -r -d '' file; do
        rel="${file#"$root"/}"
        lineno=0
        while IFS= read -r line || [[ -n "$line" ]]; do
            lineno=$((lineno + 1))
            [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"machine/([^/\"]+)/ ]] || continue
            other="${BASH_REMATCH[1]}"
            if [[ -z "${arrows[$other]+set}" ]]; then
                fail "$rel:$lineno" "includes from machine/$other/, which is no room of the machine layer"
            elif [[ "$allowed" != *" $other "* ]]; then
                fail "$rel:$lineno" "machine/$room/ includes from machine/$other/, which it may not (it may: ${arrows[$room]:-none})"
            fi
        done <"$file"
    done < <(find "$root/src/machine/$room" -type f \( -name '*.cpp' -o -name '*.h' \) -print0)
done
for entry in "$root"/src/machine/*; do
    name="${entry##*/}"
    case "$name" in
    machine.h | events.h | README.md | rooms.cmake) ;;
    *) [[ -d "$entry" && -n "${arrows[$name]+set}" ]] ||
        fail "src/machine/$name" "src/machine/ holds only the seam, its map and the rooms" ;;
    esac
done

# The build files: rooms.cmake builds each room from its own folder, and a
# room that gives a machine only some of its files says which in a build file
# of its own (capture/capture.cmake). A build file elsewhere that names a
# room's files picks them apart from the room's own choice; the one it may
# name is a machine's program (a room's main.cpp), which no room's library
# holds. Build trees (a folder with a CMakeCache.txt) are CMake's, not ours.
names_file='machine/([A-Za-z0-9_]+)/([A-Za-z0-9_.*/-]*\.(cpp|cc|c|h|hpp|inc))([^A-Za-z0-9_]|$)'
while IFS= read -r -d '' file; do
    rel="${file#"$root"/}"
    own=""
    [[ "$rel" =~ ^src/machine/([^/]+)/ ]] && own="${BASH_REMATCH[1]}"
    lineno=0
    while IFS= read -r line || [[ -n "$line" ]]; do
        lineno=$((lineno + 1))
        rest="${line%%#*}" # a comment lists nothing
        while [[ "$rest" =~ $names_file ]]; do
            rest="${rest#*"${BASH_REMATCH[0]}"}"
            other="${BASH_REMATCH[1]}" name="${BASH_REMATCH[2]}"
            [[ "$other" == "$own" || -z "${arrows[$other]+set}" ]] && continue
            [[ -z "$own" && "$name" == main.cpp ]] && continue
            fail "$rel:$lineno" "names machine/$other/$name, a file of the room $other/: a build file links a room, its own build lists its files"
        done
    done <"$file"
done < <(find "$root" -mindepth 1 -type d \( -name .git -o -exec test -e '{}/CMakeCache.txt' \; \) -prune -o \
    -type f \( -name CMakeLists.txt -o -name '*.cmake' \) -print0)

# The game tells its machine what happened in typed calls (events.h); only the
# trace (capture/) gives those events names. A name compared anywhere else
# would tie behaviour to a spelling the compiler cannot check.
events="start|round|round_end|frame|tally|hof_load|game_over|hof_entry|speaker|fm|exit|stop"
compared="(==|!=)[[:space:]]*\"($events)\"|\"($events)\"[[:space:]]*(==|!=)|(strcmp|strncmp|compare)[[:space:]]*\([^;]*\"($events)\""
while IFS= read -r -d '' file; do
    rel="${file#"$root"/}"
    [[ "$rel" == src/machine/capture/* ]] && continue
    while IFS=: read -r lineno _; do
        fail "$rel:$lineno" "compares an event's name: the game's events are typed (src/machine/events.h)"
    done < <(grep -nE "$compared" "$file")
done < <(for d in "$root/src" "$root/tools"; do
    [[ -d "$d" ]] && find "$d" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.js' \) -print0
done)

if ((status == 0)); then
    echo "check_includes: the game's folders include only the standard library and the machine seam;"
    echo "check_includes: each machine room includes only the rooms it may, and only its own build lists its files"
    echo "check_includes: no event's name is compared outside the trace"
fi
exit $status
