# What scripts/setup.sh and scripts/web.sh share: the Debian package step and
# the CMake configure and build steps. Sourced, not run; the script sets `me`
# first, the name its messages begin with.
#
# Missing packages are installed with apt-get as root, or through sudo when it
# needs no password; otherwise the exact apt-get line is printed and the script
# stops with status 1. Without dpkg-query and apt-get (not Debian) the package
# step is skipped and CMake names whatever library is missing.
# shellcheck shell=bash
# shellcheck disable=SC2154 # me is the sourcing script's

# Whether a command can run as root without asking anyone: as root itself,
# or through sudo without a password.
can_be_root() {
    ((EUID == 0)) || { command -v sudo >/dev/null && sudo -n true 2>/dev/null; }
}

# as_root COMMAND...: runs COMMAND as root, or stops the script saying what
# needs root.
as_root() {
    if ((EUID == 0)); then
        "$@"
    elif can_be_root; then
        sudo -n "$@"
    else
        echo "$me needs root for: $*" >&2
        echo "run that as root, then this command again." >&2
        exit 1
    fi
}

# install_packages PACKAGE...: installs those of the Debian packages that are
# not installed.
install_packages() {
    if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
        echo "$me: no dpkg-query or apt-get here: skipping the package step" >&2
        return 0
    fi
    local missing=() p status
    for p in "$@"; do
        status="$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)"
        [[ "$status" == installed ]] || missing+=("$p")
    done
    ((${#missing[@]} == 0)) && return 0

    if ! can_be_root; then
        echo "QUELM needs Debian packages that are not installed. As root, run:" >&2
        echo "  apt-get install -y ${missing[*]}" >&2
        echo "then run this command again." >&2
        exit 1
    fi
    echo "Installing ${missing[*]}" >&2
    # sudo clears the environment: the front end goes on apt-get's own line.
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" </dev/null
}

# cmake_configure DIR WHAT COMMAND...: configures the build in DIR with
# COMMAND (cmake, or emcmake cmake, with all its arguments); its output goes to
# DIR/configure.log and is shown only when it fails. WHAT names the build in
# the message.
cmake_configure() {
    local dir="$1" what="$2"
    shift 2
    mkdir -p "$dir"
    if ! "$@" >"$dir/configure.log" 2>&1; then
        cat "$dir/configure.log" >&2
        echo "$me: configuring $what failed" >&2
        exit 1
    fi
}

# cmake_build DIR WHAT quiet|progress [CMAKE-BUILD-ARGS...]: builds DIR with
# QUELM_JOBS jobs (every core without it). quiet shows the build's output
# only when it fails; progress shows Ninja's own [done/total] lines as they
# come, and nothing when there is nothing to do.
cmake_build() {
    local dir="$1" what="$2" how="$3" jobs="${QUELM_JOBS:-$(nproc)}" out
    shift 3
    if [[ "$how" == progress ]]; then
        if ! cmake --build "$dir" -j"$jobs" "$@" 2>&1 |
            { grep --line-buffered -v '^ninja: no work to do' >&2 || true; }; then
            echo "$me: building $what failed" >&2
            exit 1
        fi
    elif ! out="$(cmake --build "$dir" -j"$jobs" "$@" 2>&1)"; then
        printf '%s\n' "$out" >&2
        echo "$me: building $what failed" >&2
        exit 1
    fi
}
