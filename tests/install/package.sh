#!/usr/bin/env bash
# The Debian package, built from a copy of the source tree as a user would
# build it: it builds (running its own tests), holds the installed files, and
# lintian finds no error and no warning in it.
#
#   package.sh SOURCE-DIR APP-ID VERSION
set -uo pipefail
src="$1" id="$2" version="$3"
for tool in dpkg-buildpackage dh lintian; do
    command -v "$tool" >/dev/null || { echo "skipped: no $tool here"; exit 77; }
done
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
fail() { echo "FAIL: $*" >&2; exit 1; }

# The tree as it would be committed: tracked and new files, nothing ignored.
mkdir "$tmp/quelm"
if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
    (cd "$src" && git ls-files -z -co --exclude-standard | tar --null -cf - -T -) | tar -xf - -C "$tmp/quelm"
else
    tar -C "$src" --exclude=./build -cf - . | tar -xf - -C "$tmp/quelm"
fi

(cd "$tmp/quelm" && dpkg-parsechangelog -S Version) >"$tmp/version" 2>&1
[[ "$(cat "$tmp/version")" == "$version" ]] ||
    fail "debian/changelog is at version $(cat "$tmp/version"), the project at $version"

echo "building the package ..."
(cd "$tmp/quelm" && DEB_BUILD_OPTIONS="parallel=${QUELM_JOBS:-$(nproc)}" \
    dpkg-buildpackage -us -uc -b) >"$tmp/build.log" 2>&1 ||
    { tail -n 60 "$tmp/build.log" >&2; fail "dpkg-buildpackage failed"; }
grep -E 'tests passed|tests failed' "$tmp/build.log"
arch="$(dpkg-architecture -qDEB_HOST_ARCH)"
deb="$tmp/quelm_${version}_$arch.deb" board="$tmp/quelm-board_${version}_$arch.deb"
[[ -f "$deb" ]] || fail "no $(basename "$deb")"
[[ -f "$board" ]] || fail "no $(basename "$board")"

# The installed files under /usr, the manual pages compressed, each package's
# own changelog and copyright: the game's package holds all but the board's
# program and page, the board's package those and its systemd unit.
files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort; }
expected() {
    sed -e "s/@ID@/$id/" -e 's/\.6$/.6.gz/' "$(dirname "$0")/files.txt" | grep "$@" quelm-board |
        sed 's|^|usr/|'
}
diff <({ expected -v; printf 'usr/share/doc/quelm/%s\n' changelog.gz copyright; } | sort) \
    <(files "$deb") || fail "the game's package differs from files.txt (<: missing, >: not expected)"
diff <({ expected -e; printf 'usr/share/doc/quelm-board/%s\n' changelog.gz copyright
         printf '%s\n' lib/systemd/system/quelm-board.service etc/default/quelm-board; } | sort) \
    <(files "$board") || fail "the board's package differs from files.txt (<: missing, >: not expected)"

# The board's unit: valid where systemd-analyze is (its program put where
# the package put it), its options read from the file the package keeps as
# a conffile, and its command line, with that file's options as systemd
# splits them, a board that serves with them.
mkdir "$tmp/board-root"
dpkg-deb -x "$board" "$tmp/board-root"
unit="$tmp/board-root/lib/systemd/system/quelm-board.service"
dpkg-deb --ctrl-tarfile "$board" | tar -xOf - ./conffiles | grep -qx /etc/default/quelm-board ||
    fail "/etc/default/quelm-board is not a conffile of the board's package"
grep -qx 'EnvironmentFile=-/etc/default/quelm-board' "$unit" ||
    fail "the board's unit does not read /etc/default/quelm-board"
if command -v systemd-analyze >/dev/null; then
    sed "s|/usr/games/quelm-board|$tmp/board-root/usr/games/quelm-board|" "$unit" >"$tmp/quelm-board.service"
    said="$(systemd-analyze verify --man=no "$tmp/quelm-board.service" 2>&1)" ||
        fail "systemd-analyze verify: $said"
    [[ -z "$said" ]] || fail "systemd-analyze verify: $said"
    echo "systemd-analyze verify: the board's unit holds"
else
    echo "no systemd-analyze here: the board's unit not verified"
fi
# QUELM_BOARD_OPTIONS=...: one assignment, as the package's file has it.
grep -qE '^QUELM_BOARD_OPTIONS=' "$tmp/board-root/etc/default/quelm-board" ||
    fail "/etc/default/quelm-board sets no QUELM_BOARD_OPTIONS"
command="$(sed -n 's/^ExecStart=//p' "$unit")"
[[ "$command" == *' $QUELM_BOARD_OPTIONS' ]] || fail "the unit's command takes no \$QUELM_BOARD_OPTIONS: $command"
options="--listen 127.0.0.1:0 --db sqlite:$tmp/board.sqlite --allow-origin https://games.example"
read -ra words <<<"${command% \$QUELM_BOARD_OPTIONS} $options"
words[0]="$tmp/board-root${words[0]}"
"${words[@]}" >"$tmp/serve.out" 2>"$tmp/serve.err" &
serving=$!
for _ in $(seq 100); do grep -q serving "$tmp/serve.out" && break; sleep 0.1; done
url="$(grep -o 'http://[0-9.:]*' "$tmp/serve.out")"
allowed="$(python3 -c 'import sys, urllib.request
r = urllib.request.urlopen(urllib.request.Request(sys.argv[1], headers={"Origin": "https://games.example"}))
print(r.headers.get("Access-Control-Allow-Origin"))' "$url/api/v1/boards/all" 2>&1)"
kill "$serving"
wait "$serving"
[[ "$allowed" == https://games.example ]] ||
    fail "the unit's command with options from the file: not served as told ($(cat "$tmp/serve.err"))"
echo "the board's unit: served with the options of /etc/default/quelm-board"

# Lintian wants no root; as root (CI) it runs as nobody.
as_user=()
((EUID == 0)) && as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
chmod -R a+rX "$tmp"
out="$(cd "$tmp" && "${as_user[@]}" env HOME="$tmp" lintian --display-info --fail-on error,warning "$tmp"/*.changes 2>&1)" ||
    fail "lintian: $out"
echo "lintian: ${out:-no tags}"
