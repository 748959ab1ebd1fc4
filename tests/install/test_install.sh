#!/usr/bin/env bash
# `cmake --install` into a DESTDIR: exactly the files a player's system gets,
# each clean under its validator, and the installed game runs from any folder.
#
#   test_install.sh BUILD-DIR APP-ID
set -uo pipefail
build="$1" id="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failed=0 skipped=()
fail() { echo "FAIL: $*" >&2; failed=1; }

prefix="$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")"
DESTDIR="$tmp/root" cmake --install "$build" >"$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log" >&2; fail "cmake --install failed"; exit 1; }
top="$tmp/root$prefix"

# Every file under the prefix, as tests/install/files.txt lists them.
diff <(sed "s/@ID@/$id/" "$(dirname "$0")/files.txt" | sort) \
    <(cd "$top" && find . -type f -printf '%P\n' | sort) ||
    fail "the installed files differ from files.txt (<: missing, >: not expected)"

# Each icon is as large as its folder says: the PNG header's width and height.
for png in "$top"/share/icons/hicolor/*/apps/*.png; do
    folder="${png%/apps/*}"
    read -r w h < <(od -An -tu4 --endian=big -j16 -N8 "$png")
    [[ "${w}x$h" == "${folder##*/}" ]] || fail "$png is ${w}x$h"
done

validate() { # TOOL ARGS...: runs a validator, or notes that it is not here
    if ! command -v "$1" >/dev/null; then
        skipped+=("$1")
        return
    fi
    local out
    out="$("$@" 2>&1)" || fail "$*: $out"
    # groff and desktop-file-validate say nothing when all is well.
    [[ "$1" == appstreamcli || -z "$out" ]] || fail "$*: $out"
}
validate desktop-file-validate "$top/share/applications/$id.desktop"
validate desktop-file-validate "$top/share/applications/$id.replay.desktop"
validate appstreamcli validate --no-net --explain "$top/share/metainfo/$id.metainfo.xml"
for page in "$top"/share/man/man6/*.6; do validate groff -man -ww -z "$page"; done
grep -qx "Exec=$prefix/games/quelm" "$top/share/applications/$id.desktop" ||
    fail "the desktop entry does not start $prefix/games/quelm"

# A .replay file is our type, by its name and by its first line, and opens in
# the viewer: the installed tree's MIME database, as the package's trigger makes it.
if command -v update-mime-database >/dev/null && command -v xdg-mime >/dev/null &&
    command -v mimetype >/dev/null; then
    update-mime-database "$top/share/mime" >/dev/null 2>&1 || fail "update-mime-database failed"
    printf 'QUELM replay 1\nversion 1.12\ninput\n' >"$tmp/run.replay"
    cp "$tmp/run.replay" "$tmp/unnamed" # no glob: the first line decides
    for file in run.replay unnamed; do
        type="$(XDG_DATA_DIRS="$top/share:/usr/share" XDG_CURRENT_DESKTOP= \
            xdg-mime query filetype "$tmp/$file" 2>&1)"
        [[ "$type" == application/x-quelm-replay* ]] ||
            fail "xdg-mime takes $file for $type, not application/x-quelm-replay"
    done
    grep -qx "Exec=$prefix/games/quelm-replay %f" "$top/share/applications/$id.replay.desktop" &&
        grep -qx "MimeType=application/x-quelm-replay;" "$top/share/applications/$id.replay.desktop" ||
        fail "the replay's desktop entry does not open the type in $prefix/games/quelm-replay"
else
    skipped+=(xdg-mime)
fi

# From another folder, with nothing of the build around.
mkdir "$tmp/elsewhere"
out="$(cd "$tmp/elsewhere" && env -u DISPLAY -u WAYLAND_DISPLAY HOME="$tmp/home" "$top/games/quelm" -H 2>&1)" ||
    fail "installed quelm -H: exit status $?"
[[ "$out" == *"Usage  : quelm [options]"*"Good Sweeping !"* || "$out" == *"Praying for people"* ]] ||
    fail "installed quelm -H printed: $out"
out="$(cd "$tmp/elsewhere" && "$top/games/quelm-sim" --ticks 100 2>&1)" ||
    fail "installed quelm-sim: exit status $?: $out"
[[ -z "$(ls -A "$tmp/elsewhere")" ]] || fail "the programs left files in the folder they ran in"

((failed)) && exit 1
if ((${#skipped[@]})); then
    echo "installed files are right; not here to check them: ${skipped[*]}"
    exit 77
fi
echo "installed files are right and valid; the installed game runs from any folder"
