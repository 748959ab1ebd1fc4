#!/usr/bin/env bash
# Everything ./play and ./test need before they can run: the Debian packages,
# then a CMake + Ninja build in build/<name> for each build named.
#
#   scripts/setup.sh release        the game as a player runs it (build/release)
#   scripts/setup.sh release asan   ... and the sanitizer build (build/asan)
#
# Missing packages are installed with apt-get as root, or through sudo when it
# needs no password; otherwise the exact apt-get line is printed and the script
# stops with status 1.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# What building, testing and playing take on Debian 12.
packages=(
    build-essential cmake ninja-build pkg-config   # the tool chain
    libsdl2-dev                                    # window, keyboard, mouse, audio device
    libadplug-dev                                  # the FM card's synthesis
    libpng-dev                                     # screen shots of the headless runner
    libgtest-dev libgmock-dev libbenchmark-dev     # unit tests and benchmarks
    libx11-dev xvfb xdotool jwm                    # end-to-end tests of the real window
    libgl1-mesa-dri python3                        # its picture through OpenGL; the measuring tools
)

install_packages() {
    local missing=() p status
    for p in "${packages[@]}"; do
        status="$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)"
        [[ "$status" == installed ]] || missing+=("$p")
    done
    ((${#missing[@]} == 0)) && return 0

    local sudo=()
    if ((EUID != 0)); then
        if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
            sudo=(sudo -n)
        else
            echo "QUELM needs Debian packages that are not installed. As root, run:" >&2
            echo "  apt-get install -y ${missing[*]}" >&2
            echo "then run this command again." >&2
            exit 1
        fi
    fi
    echo "Installing ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq "${missing[@]}" </dev/null
}

# build NAME: configure (once) and build one of the builds under build/.
build() {
    local name="$1" dir="$root/build/$1" args=()
    case "$name" in
    release) args=(-DCMAKE_BUILD_TYPE=Release) ;;
    asan) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELM_SANITIZE=ON) ;;
    debug) args=(-DCMAKE_BUILD_TYPE=Debug) ;;
    *) echo "setup.sh: unknown build '$name' (release, asan, debug)" >&2; exit 2 ;;
    esac
    if [[ ! -f "$dir/build.ninja" ]]; then
        echo "Building build/$name for the first time ..." >&2
        mkdir -p "$dir"
        if ! cmake -S "$root" -B "$dir" -G Ninja "${args[@]}" >"$dir/configure.log" 2>&1; then
            cat "$dir/configure.log" >&2
            echo "setup.sh: configuring build/$name failed" >&2
            exit 1
        fi
    fi
    local out
    if ! out="$(cmake --build "$dir" -j"${QUELM_JOBS:-$(nproc)}" 2>&1)"; then
        printf '%s\n' "$out" >&2
        echo "setup.sh: building build/$name failed" >&2
        exit 1
    fi
}

install_packages
for name in "$@"; do build "$name"; done
