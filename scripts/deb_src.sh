# The source entries scripts/web.sh adds for `apt-get source`: a deb-src twin
# of every binary archive the system's apt reads, in whichever form it is
# written. A system from Debian's installer or debootstrap has one-line
# entries in sources.list alone; a container image has deb822 .sources files;
# others add .list files in sources.list.d/, or mix the forms. Sourced, not
# run (tests/scripts/test_deb_src.sh runs it on fixtures of each form).
# shellcheck shell=bash

# deb_src_entries APT-DIR [SKIP-FILE]: prints, as deb822 stanzas, a deb-src
# entry for each enabled deb entry of APT-DIR/sources.list,
# APT-DIR/sources.list.d/*.list and APT-DIR/sources.list.d/*.sources (but
# SKIP-FILE, the script's own). Status 1, saying which files it read, when
# there is none.
deb_src_entries() {
    local dir="$1" skip="${2:-}" out f
    local lists=() sources=()
    [[ -f "$dir/sources.list" ]] && lists+=("$dir/sources.list")
    for f in "$dir"/sources.list.d/*.list; do
        [[ -f "$f" && "$f" != "$skip" ]] && lists+=("$f")
    done
    for f in "$dir"/sources.list.d/*.sources; do
        [[ -f "$f" && "$f" != "$skip" ]] && sources+=("$f")
    done
    out="$(
        if ((${#lists[@]})); then one_line_to_deb_src "${lists[@]}"; fi
        if ((${#sources[@]})); then deb822_to_deb_src "${sources[@]}"; fi
    )"
    if [[ -z "$out" ]]; then
        echo "no Debian archive (a \"deb\" entry) in $dir/sources.list," \
            "$dir/sources.list.d/*.list or $dir/sources.list.d/*.sources" >&2
        return 1
    fi
    printf '%s\n' "$out"
}

# One-line entries ("deb [options] URI SUITE COMPONENT...") as stanzas. The
# options become fields of the same names (signed-by is Signed-By, the case
# does not matter to apt) but for the three whose deb822 names differ; the
# += and -= forms only trim a default, which a source entry does not need.
# A CD-ROM has no sources.
one_line_to_deb_src() {
    awk '
    { sub(/#.*/, "") }
    $1 != "deb" { next }
    {
        rest = $0; sub(/^[ \t]*deb[ \t]+/, "", rest); opts = ""
        if (rest ~ /^\[/) {
            opts = substr(rest, 2, index(rest, "]") - 2)
            rest = substr(rest, index(rest, "]") + 1)
        }
        n = split(rest, f, " ")
        if (n < 2 || f[1] ~ /^cdrom:/) next
        printf "Types: deb-src\nURIs: %s\nSuites: %s\n", f[1], f[2]
        if (n > 2) {
            printf "Components:"
            for (j = 3; j <= n; j++) printf " %s", f[j]
            printf "\n"
        }
        n = split(opts, o, " ")
        for (j = 1; j <= n; j++) {
            eq = index(o[j], "=")
            if (!eq) continue
            key = substr(o[j], 1, eq - 1); value = substr(o[j], eq + 1)
            if (key ~ /[+-]$/) continue
            gsub(/,/, " ", value)
            if (key == "arch") key = "Architectures"
            else if (key == "lang") key = "Languages"
            else if (key == "target") key = "Targets"
            printf "%s: %s\n", key, value
        }
        printf "\n"
    }' "$@"
}

# Stanzas whose Types name deb, with deb-src alone instead; the rest of each
# stanza (a Signed-By key written inline, on continuation lines, too) as it
# is. Comments go; a stanza with "Enabled: no" is left out.
deb822_to_deb_src() {
    local f
    for f in "$@"; do
        awk '
        function flush() {
            if (stanza != "" && is_deb && !disabled) printf "%s\n", stanza
            stanza = ""; is_deb = 0; disabled = 0
        }
        /^#/ { next }
        /^[ \t]*$/ { flush(); next }
        tolower($1) == "types:" {
            for (j = 2; j <= NF; j++) if ($j == "deb") is_deb = 1
            stanza = stanza "Types: deb-src\n"
            next
        }
        tolower($1) == "enabled:" && tolower($2) == "no" { disabled = 1 }
        { stanza = stanza $0 "\n" }
        END { flush() }' "$f"
    done
}
