#!/usr/bin/env bash
# scripts/web.sh's source-list step (scripts/deb_src.sh) on an apt folder of
# each form a Debian 12 system may have: the deb-src entries it writes are
# exactly the fixture's `expected`, and apt itself reads them (without the
# network or root); a folder with no archive in it stops the step, saying so.
#
#   test_deb_src.sh SOURCE-DIR
set -uo pipefail
root="$1"
fixtures="$root/tests/scripts/deb_src"
# shellcheck source=scripts/deb_src.sh
source "$root/scripts/deb_src.sh"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# Whether apt reads FILE as a source list of its own: the index files it
# would fetch, printed from the list alone.
apt_reads() {
    local dir="$tmp/apt"
    rm -rf "$dir" && mkdir -p "$dir/parts" "$dir/lists/partial" "$dir/cache"
    cp "$1" "$dir/parts/quelm-deb-src.sources"
    if apt-get -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$dir/parts" \
        -o Dir::State::Lists="$dir/lists" -o Dir::Cache="$dir/cache" -o Debug::NoLocking=1 \
        update --print-uris >"$dir/out" 2>&1 && ! grep -q '^[EW]:' "$dir/out" &&
        grep -q "Sources" "$dir/out"; then
        return 0
    fi
    cat "$dir/out" >&2
    return 1
}

# The form, and what it holds: the installer's one-line sources.list alone;
# deb822 .sources files alone; both; .list files in sources.list.d/.
for form in one-line deb822 both list-files; do
    dir="$fixtures/$form"
    if ! deb_src_entries "$dir" "$dir/sources.list.d/quelm-deb-src.sources" >"$tmp/$form" 2>"$tmp/err"; then
        fail "$form: the step stopped: $(cat "$tmp/err")"
        continue
    fi
    diff "$dir/expected" "$tmp/$form" >&2 || fail "$form: not the expected entries (<: expected, >: written)"
    if command -v apt-get >/dev/null; then
        apt_reads "$tmp/$form" || fail "$form: apt does not read the entries written"
    fi
done

# Comments and deb-src entries only: nothing to twin, and the message names
# where it looked.
if deb_src_entries "$fixtures/none" >"$tmp/none" 2>"$tmp/err"; then
    fail "none: the step found an archive: $(cat "$tmp/none")"
fi
grep -q "no Debian archive.*none/sources.list.*sources.list.d/\*.sources" "$tmp/err" ||
    fail "none: the message does not say where it looked: $(cat "$tmp/err")"

((failed)) && exit 1
echo "the source-list step reads every form of apt's lists"
