#!/usr/bin/env bash
# Where the real game keeps its hall of fame: beside the program only when a
# score file is there already, otherwise in the player's data folder. The game
# names the file in its trace before it opens the window; without a display it
# then ends, so no X server is needed.
#
#   test_score_location.sh BUILD-DIR
set -uo pipefail
quelm="$1/quelm"
[[ "$(date +%m-%d)" == 08-0[69] ]] && { echo "memorial day: the game ends before it looks"; exit 77; }

tmp="$(mktemp -d)"
trap 'chmod -R u+w "$tmp"; rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# score_file DIR [ENV...]: the score file the game in DIR/quelm chooses.
score_file() {
    local dir="$1"
    shift
    local -a as_user=()
    # Folder permissions do not hold back root (CI): the game then runs as nobody.
    ((EUID == 0)) && as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    rm -f "$tmp/trace"
    touch "$tmp/trace" && chmod 666 "$tmp/trace"
    (cd / && "${as_user[@]}" env -i PATH=/usr/bin:/bin SDL_VIDEODRIVER=x11 QUELM_TRACE="$tmp/trace" "$@" \
        "$dir/quelm" -SN </dev/null >/dev/null 2>&1)
    sed -n 's/.*"ev":"start".*"score_file":"\([^"]*\)".*/\1/p' "$tmp/trace"
}

install_game() { mkdir -p "$1" && cp "$quelm" "$1/quelm" && chmod -R a+rX "$tmp"; }

install_game "$tmp/portable"
printf 'x%.0s' {1..140} >"$tmp/portable/quelm.SCR"
chmod 666 "$tmp/portable/quelm.SCR"
install_game "$tmp/plain"
chmod 777 "$tmp/plain" # it would take a score file: still none is made there
install_game "$tmp/locked"
chmod 555 "$tmp/locked"
mkdir -p "$tmp/home" "$tmp/data" && chmod 777 "$tmp/home" "$tmp/data"

while IFS='|' read -r name dir env expect; do
    [[ -n "$name" ]] || continue
    # shellcheck disable=SC2086 # the environment is a list of words
    got="$(score_file "$tmp/$dir" HOME="$tmp/home" $env)"
    [[ "$got" == "$tmp/$expect" ]] || fail "$name: score file '$got', not '$tmp/$expect'"
done <<CASES
a score file beside the program is used|portable|XDG_DATA_HOME=$tmp/data|portable/quelm.SCR
none beside: the data folder|plain|XDG_DATA_HOME=$tmp/data|data/quelm/quelm.SCR
a folder that takes no files: the data folder|locked|XDG_DATA_HOME=$tmp/data|data/quelm/quelm.SCR
XDG_DATA_HOME unset: ~/.local/share|plain||home/.local/share/quelm/quelm.SCR
XDG_DATA_HOME relative: ignored|plain|XDG_DATA_HOME=data|home/.local/share/quelm/quelm.SCR
CASES

[[ -d "$tmp/data/quelm" ]] || fail "the data folder was not made"
((failed == 0)) && echo "the real game keeps its scores where a player expects them"
exit $failed
