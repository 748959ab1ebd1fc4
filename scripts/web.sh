#!/usr/bin/env bash
# QUELM in a web browser: installs what the browser build needs, then builds
# build/web/ (index.html, index.js, index.wasm).
#
#   scripts/web.sh          build build/web/
#   scripts/web.sh serve [--listen ADDR:PORT]
#                           ... and serve it, on http://localhost:8000/ unless
#                           told another address (0.0.0.0:8000: every network
#                           the machine is on, for a phone beside it)
#   scripts/web.sh test     ... and run the browser tests (tests/web/)
#   scripts/web.sh dist     ... and pack it for a games site's HTML5 upload:
#                           build/quelm-web-VERSION.zip, index.html at its root
#
# The FM card's emulation is the OPL core of libadplug, compiled from Debian's
# own source package for adplug (fetched once with apt-get source into
# build/adplug-src/, with a source entry for the same archive as the binary
# packages). Debian's emscripten is the compiler; its emcc runs on Debian's
# node modules whatever Node.js comes first in PATH.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
me=scripts/web.sh
# shellcheck source=scripts/lib.sh
source "$root/scripts/lib.sh"
# shellcheck source=scripts/deb_src.sh
source "$root/scripts/deb_src.sh"
usage() {
    echo "usage: scripts/web.sh [build|serve [--listen ADDR:PORT]|test|dist]" >&2
    exit 2
}
what="${1:-build}"
# Not the board's 8080: the two are often run side by side.
listen=127.0.0.1:8000
case "$what" in
build | test | dist) (($# <= 1)) || usage ;;
serve)
    if (($# == 3)) && [[ "$2" == --listen ]]; then
        listen="$3"
    elif (($# != 1)); then
        usage
    fi
    # ADDR:PORT, the address in brackets when it is IPv6.
    if [[ ! "$listen" =~ ^(\[[0-9A-Fa-f:.]+\]|[0-9A-Za-z.-]+):([0-9]+)$ ]] ||
        ((BASH_REMATCH[2] < 1 || BASH_REMATCH[2] > 65535)); then
        echo "$me: --listen takes ADDR:PORT (e.g. 0.0.0.0:8000), not '$listen'" >&2
        exit 2
    fi
    listen_addr="${BASH_REMATCH[1]}" listen_port="${BASH_REMATCH[2]}"
    listen_addr="${listen_addr#[}" listen_addr="${listen_addr%]}"
    ;;
*) usage ;;
esac

# What the browser build, its server and its tests take on Debian 12.
packages=(
    emscripten cmake ninja-build   # the compiler to WebAssembly and the build
    dpkg-dev                       # apt-get source unpacks with dpkg-source
    python3                        # the page's server and the browser tests
)
[[ "$what" == test ]] && packages+=(chromium)

# The adplug source package, from the archive the system's packages come from.
src_list=/etc/apt/sources.list.d/quelm-deb-src.sources
adplug_dir="$root/build/adplug-src"
fetch_adplug() {
    [[ -f "$adplug_dir/src/nukedopl.c" ]] && return 0
    if ! command -v apt-get >/dev/null; then
        echo "$me: no apt-get here to fetch Debian's adplug source: unpack it into build/adplug-src" >&2
        exit 1
    fi
    if ! apt-get source --print-uris adplug >/dev/null 2>&1; then
        # A deb-src twin of every archive the system's lists name, in
        # whichever form they are written.
        local tmp
        tmp="$(mktemp)"
        if ! deb_src_entries /etc/apt "$src_list" >"$tmp"; then
            rm -f "$tmp"
            echo "$me: so there is no archive to fetch Debian's adplug source from:" \
                "add a deb-src entry for Debian's archive, or unpack adplug's source" \
                "package into build/adplug-src" >&2
            exit 1
        fi
        as_root install -m 0644 "$tmp" "$src_list"
        rm -f "$tmp"
        as_root apt-get update -qq
    fi
    local work
    work="$(mktemp -d "$root/build/adplug-fetch.XXXXXX")"
    (cd "$work" && apt-get source -qq adplug >/dev/null)
    local unpacked
    unpacked="$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'adplug-*' | head -n 1)"
    if [[ -z "$unpacked" || ! -f "$unpacked/src/nukedopl.c" ]]; then
        echo "scripts/web.sh: the adplug source package has no src/nukedopl.c" >&2
        exit 1
    fi
    rm -rf "$adplug_dir"
    mv "$unpacked" "$adplug_dir"
    rm -rf "$work"
}

install_packages "${packages[@]}"
mkdir -p "$root/build"
fetch_adplug

# emcc is a Python script that runs Node.js on its own JavaScript; Debian's
# package finds its modules under /usr/share/nodejs.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
dir="$root/build/web-cmake"
if [[ ! -f "$dir/build.ninja" ]]; then
    cmake_configure "$dir" "the browser build" emcmake cmake -S "$root" -B "$dir" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release -DQUELM_ADPLUG_SOURCE="$adplug_dir" \
        -DQUELM_WEB_DIR="$root/build/web"
fi
cmake_build "$dir" "the browser build" quiet

# The page as an installable app: its manifest, the game's icon at the sizes
# it names (drawn by the native quelm-icons, from the same art as the
# desktop's), and the service worker, whose cache is named by the version and
# the build's own files, so that every new build replaces the cached one.
web="$root/build/web"
version="$(sed -n 's/^project(quelm VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
cp "$root/src/machine/web/manifest.webmanifest" "$web/"
# The icons come from build/release (made first when there is none), and so
# does the headless runner the tests hold the page against.
if [[ ! -f "$root/build/release/build.ninja" ]] ||
    { [[ "$what" == test ]] && [[ ! -x "$root/build/release/quelm-sim" ]]; }; then
    "$root/scripts/setup.sh" play release
fi
cmake_build "$root/build/release" "the icon tool (build/release/quelm-icons)" quiet --target quelm-icons
"$root/build/release/quelm-icons" "$web" 192 512
mv -f "$web/192.png" "$web/icon-192.png"
mv -f "$web/512.png" "$web/icon-512.png"
# The service worker installs only when every file it caches is there: a
# page with one missing would be neither installable nor offline.
for f in $(sed -n "/^var FILES = \[/,/\];/p" "$root/src/machine/web/sw.js.in" | grep -o "'[^']*'" | tr -d "'"); do
    [[ "$f" == ./ || -f "$web/$f" ]] && continue
    echo "$me: build/web/$f is missing: the service worker lists it" >&2
    exit 1
done
stamp="$(cat "$web/index.html" "$web/index.js" "$web/index.wasm" | sha256sum | cut -c1-12)"
sed "s/@QUELM_WEB_VERSION@/$version-$stamp/" "$root/src/machine/web/sw.js.in" >"$web/sw.js"
echo "Built build/web/ (index.html, index.js, index.wasm, sw.js, manifest.webmanifest, the icons)" >&2

case "$what" in
dist)
    zip="$root/build/quelm-web-$version.zip"
    python3 - "$web" "$zip" <<'PY'
import os, sys, zipfile
web, out = sys.argv[1], sys.argv[2]
names = ["index.html", "index.js", "index.wasm", "sw.js", "manifest.webmanifest",
         "icon-192.png", "icon-512.png"]
tmp = out + ".tmp"
with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for n in names:
        if os.path.exists(os.path.join(web, n)):
            z.write(os.path.join(web, n), n)
os.replace(tmp, out)
PY
    echo "Packed $zip ($(stat -c %s "$zip") bytes)" >&2
    ;;
serve)
    shown="$listen_addr"
    [[ "$shown" == 127.* || "$shown" == ::1 ]] && shown=localhost
    [[ "$shown" == *:* ]] && shown="[$shown]"
    echo "QUELM is served on http://$shown:$listen_port/ (Ctrl+C stops it)"
    exec python3 -m http.server "$listen_port" --bind "$listen_addr" --directory "$root/build/web"
    ;;
test)
    exec python3 "$root/tests/web/run_tests.py" --web "$root/build/web" \
        --sim "$root/build/release/quelm-sim"
    ;;
esac
