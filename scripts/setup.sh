#!/usr/bin/env bash
# Everything ./play and ./test need before they can run: the Debian packages,
# then a CMake + Ninja build in build/<name> for each build named.
#
#   scripts/setup.sh play release        what playing needs; the game's programs
#                                        in build/release, with the build's progress
#   scripts/setup.sh test release asan   what testing needs too; everything in
#                                        build/release and build/asan (sanitizers)
#   scripts/setup.sh test fuzz           the libFuzzer harnesses, with clang (build/fuzz)
#
# The package step and the build steps are scripts/lib.sh's (which says what
# happens where a package is missing).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
me=setup.sh
# shellcheck source=scripts/lib.sh
source "$root/scripts/lib.sh"

# What building and playing take on Debian 12.
play_packages=(
    build-essential cmake ninja-build pkg-config   # the tool chain
    libsdl2-dev                                    # window, keyboard, mouse, audio device
    libadplug-dev                                  # the FM card's synthesis
    libpng-dev                                     # screen shots of the headless runner
    libgif-dev                                     # animated GIFs of the headless runner
    libcpp-httplib-dev nlohmann-json3-dev          # HTTP and JSON: the board, live runs
    libsqlite3-dev libpq-dev libssl-dev            # its stores; replay hashes
    prometheus-cpp-dev                             # its /metrics
)
# What the tests take on top.
test_packages=(
    libgtest-dev libgmock-dev libbenchmark-dev     # unit tests and benchmarks
    libx11-dev xvfb xdotool jwm x11-utils faketime # end-to-end tests of the real window
    python3-xlib                                   # ... their XTest input and XDamage reports
    libgl1-mesa-dri python3                        # its picture through OpenGL; the measuring tools
    desktop-file-utils appstream groff man-db      # the installed files' validators
    shared-mime-info xdg-utils libfile-mimeinfo-perl # the replay's file type
    debhelper dpkg-dev fakeroot lintian            # the Debian package and its check
    clang-14 libclang-rt-14-dev                    # the fuzz tests (libFuzzer)
    postgresql                                     # the board's tests on a cluster of their own
    python3-prometheus-client                      # ... and its /metrics read back
)

# build MODE NAME: configure build/NAME when needed, then build it. A player's
# build has no tests (so it needs none of their packages) and makes only the
# programs, showing CMake's and Ninja's progress; a test build makes all.
build() {
    local mode="$1" name="$2" dir="$root/build/$2" args=()
    case "$name" in
    release) args=(-DCMAKE_BUILD_TYPE=Release) ;;
    asan) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELM_SANITIZE=ON) ;;
    debug) args=(-DCMAKE_BUILD_TYPE=Debug) ;;
    fuzz) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 -DQUELM_FUZZ=ON
                -DQUELM_SDL=OFF) ;;
    *) echo "setup.sh: unknown build '$name' (release, asan, debug, fuzz)" >&2; exit 2 ;;
    esac
    local configure=0
    if [[ ! -f "$dir/build.ninja" ]]; then
        configure=1
        [[ "$mode" == play ]] && args+=(-DQUELM_TESTS=OFF -DQUELM_BENCHMARKS=OFF)
    fi
    # A build a player made gets its tests when the tests want it.
    if [[ "$mode" == test ]] && ! grep -q '^QUELM_TESTS:BOOL=ON' "$dir/CMakeCache.txt" 2>/dev/null; then
        configure=1
        args+=(-DQUELM_TESTS=ON -DQUELM_BENCHMARKS=ON)
    fi
    if ((configure)); then
        echo "Configuring build/$name ..." >&2
        cmake_configure "$dir" "build/$name" cmake -S "$root" -B "$dir" -G Ninja "${args[@]}"
    fi
    if [[ "$mode" == play ]]; then
        cmake_build "$dir" "build/$name" progress --target quelm-programs
    else
        echo "Building build/$name ..." >&2
        cmake_build "$dir" "build/$name" quiet
    fi
}

mode="${1:-}"
shift || true
case "$mode" in
play) install_packages "${play_packages[@]}" ;;
test) install_packages "${play_packages[@]}" "${test_packages[@]}" ;;
*) echo "usage: scripts/setup.sh play|test BUILD..." >&2; exit 2 ;;
esac
for name in "$@"; do build "$mode" "$name"; done
