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
         echo lib/systemd/system/quelm-board.service; } | sort) <(files "$board") ||
    fail "the board's package differs from files.txt (<: missing, >: not expected)"

# Lintian wants no root; as root (CI) it runs as nobody.
as_user=()
((EUID == 0)) && as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
chmod -R a+rX "$tmp"
out="$(cd "$tmp" && "${as_user[@]}" env HOME="$tmp" lintian --display-info --fail-on error,warning "$tmp"/*.changes 2>&1)" ||
    fail "lintian: $out"
echo "lintian: ${out:-no tags}"
