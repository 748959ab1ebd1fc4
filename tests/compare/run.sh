#!/usr/bin/env bash
# Runs one set of games on two builds of quelm-sim and compares, byte for
# byte, everything they make: traces, PNG shots, WAV sound, DRO captures, GIFs,
# the console output with the exit status, and the score file. For a change
# that must not change what the game does (files moved, code tidied): build
# the commit before it and the change, then
#
#   tests/compare/run.sh OLD/quelm-sim NEW/quelm-sim [REPLAY...]
#
# Each REPLAY given (say, those the window's end-to-end tests recorded, kept
# with E2E_KEEP=all) is played by both too, with its trace, sound and verdict.
# One line a run and output; exit status 1 when anything differs. KEEP=DIR
# keeps both sets of outputs in DIR.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
(($# >= 2)) || { echo "usage: $0 OLD-QUELM-SIM NEW-QUELM-SIM [REPLAY...]" >&2; exit 2; }
declare -A sims=([old]="$(realpath "$1")" [new]="$(realpath "$2")")
shift 2
replays=()
for r in "$@"; do replays+=("$(realpath "$r")"); done
work="${KEEP:-$(mktemp -d "${TMPDIR:-/tmp}/quelm-compare.XXXXXX")}"
[[ -n "${KEEP:-}" ]] || trap 'rm -rf "$work"' EXIT
status=0

# compare NAME ARGS...: the run on both builds, OUT in ARGS standing for its
# output folder; the game keeps its score file in OUT/program/. Both runs
# happen in the same folder (the trace names the score file's path), and
# their outputs are moved apart after.
compare() {
    local name="$1" side out="$work/run" file
    shift
    for side in old new; do
        rm -rf "$out" && mkdir -p "$out/program" "$work/$side"
        (cd "$out" && "${sims[$side]}" --program "$out/program/quelm" "${@//OUT/$out}" \
            >"$out/console.txt" 2>&1)
        echo "exit $?" >>"$out/console.txt"
        rm -rf "${work:?}/$side/$name" && mv "$out" "$work/$side/$name"
    done
    while IFS= read -r file; do
        if [[ ! -e "$work/old/$name/$file" ]]; then
            echo "NEW        $name/$file"
            status=1
        elif [[ ! -e "$work/new/$name/$file" ]]; then
            echo "MISSING    $name/$file"
            status=1
        elif cmp -s "$work/old/$name/$file" "$work/new/$name/$file"; then
            echo "same       $name/$file"
        else
            echo "DIFFERENT  $name/$file"
            status=1
        fi
    done < <(cd "$work" && find old/"$name" new/"$name" -type f | cut -d/ -f3- | sort -u)
}

clock=(--seed 7 --clock '2026-03-01 12:00:00')
compare attract "${clock[@]}" --ticks 8192 --trace OUT/trace.jsonl --trace-sound \
    --shot 3000:OUT/shot.png --audio OUT/sound.wav --gif OUT/run.gif
compare keyboard "${clock[@]}" --ticks 70000 --input "$here/keyboard.txt" --trace OUT/trace.jsonl \
    --trace-sound --shot 30000:OUT/shot.png --audio OUT/sound.wav -- -SP
compare mouse "${clock[@]}" --ticks 70000 --input "$here/mouse.txt" --trace OUT/trace.jsonl \
    --shot 30000:OUT/shot.png --gif OUT/run.gif --gif-scale 2
compare fm "${clock[@]}" --ticks 70000 --input "$here/keyboard.txt" --trace OUT/trace.jsonl \
    --trace-sound --audio OUT/sound.wav --dro OUT/fm.dro -- -SA
compare replay --replay "$here/game.replay" --verify --trace OUT/trace.jsonl --audio OUT/sound.wav \
    --dro OUT/fm.dro --gif OUT/run.gif
n=0
for r in "${replays[@]}"; do
    n=$((n + 1))
    compare "given-$n-$(basename "$r" .replay)" --replay "$r" --verify --trace OUT/trace.jsonl \
        --audio OUT/sound.wav
done

if ((status == 0)); then
    echo "every output the same"
else
    echo "outputs differ${KEEP:+ (both kept in $work)}"
fi
exit $status
