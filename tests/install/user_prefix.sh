#!/usr/bin/env bash
# `cmake --install` into a user's own prefix, as the README shows it
# (-DCMAKE_INSTALL_PREFIX=~/.local): the programs land in its bin/, so that
# they run by name with that bin/ on PATH, and the install refreshes the MIME
# and desktop databases there, so that a .replay file is the game's type and
# opens in the viewer with no step by hand.
#
#   user_prefix.sh SOURCE-DIR APP-ID
set -uo pipefail
src="$1" id="$2"
for tool in update-mime-database update-desktop-database xdg-mime mimetype; do
    command -v "$tool" >/dev/null || { echo "skipped: no $tool here"; exit 77; }
done
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
home="$tmp/home" prefix="$tmp/home/.local"

if ! { cmake -S "$src" -B "$tmp/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELM_TESTS=OFF \
    -DQUELM_BENCHMARKS=OFF -DCMAKE_INSTALL_PREFIX="$prefix" &&
    cmake --build "$tmp/build" -j"${QUELM_JOBS:-$(nproc)}" --target quelm-programs &&
    cmake --install "$tmp/build"; } >"$tmp/log" 2>&1; then
    tail -n 40 "$tmp/log" >&2
    fail "configuring, building or installing into $prefix failed"
fi

# The programs in bin/, none in games/; the desktop entries start them there.
for program in quelm quelm-replay quelm-sim quelm-board; do
    [[ -x "$prefix/bin/$program" ]] || fail "no $prefix/bin/$program"
done
[[ ! -e "$prefix/games" ]] || fail "$prefix/games was made: $(ls "$prefix/games")"
grep -qx "Exec=$prefix/bin/quelm" "$prefix/share/applications/$id.desktop" ||
    fail "the desktop entry does not start $prefix/bin/quelm"
grep -qx "Exec=$prefix/bin/quelm-replay %f" "$prefix/share/applications/$id.replay.desktop" ||
    fail "the replay's desktop entry does not start $prefix/bin/quelm-replay"

# As the player's session has it: HOME, the XDG folders at their defaults
# (~/.local/share first), ~/.local/bin on PATH; no display.
session() {
    (cd "$tmp" && env -i PATH="$prefix/bin:/usr/local/bin:/usr/bin:/bin" HOME="$home" "$@")
}
[[ "$(session sh -c 'command -v quelm')" == "$prefix/bin/quelm" ]] ||
    fail "quelm is not found by name with $prefix/bin on PATH"
out="$(session quelm -H 2>&1)" || fail "quelm -H by name: exit status $?: $out"
[[ "$out" == *"Usage  : quelm [options]"* || "$out" == *"Praying for people"* ]] ||
    fail "quelm -H by name printed: $out"

# The type, by name and by the first line, from the refreshed database alone;
# the viewer's entry is the one the desktop database gives for it.
printf 'QUELM replay 1\nversion 1.12\ninput\n' >"$tmp/run.replay"
cp "$tmp/run.replay" "$tmp/unnamed"
for file in run.replay unnamed; do
    type="$(session xdg-mime query filetype "$tmp/$file" 2>&1)"
    [[ "$type" == application/x-quelm-replay* ]] ||
        fail "xdg-mime takes $file for $type, not application/x-quelm-replay"
done
grep -q "^application/x-quelm-replay=.*$id.replay.desktop" "$prefix/share/applications/mimeinfo.cache" ||
    fail "the desktop database was not refreshed: no viewer for the type in mimeinfo.cache"
echo "a user-prefix install runs by name and knows the replay's type"
