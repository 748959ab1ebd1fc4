# shellcheck shell=bash disable=SC2034  # E2E_* are for the test scripts
# The end-to-end harness: the real game in its own virtual X display.
#
# A test script starts with
#     source "$(dirname "$0")/lib.sh" "$@"
# where $1 is the quelm binary and $2 the xwin helper (tests/e2e/xwin.cpp);
# CTest passes both. Everything the harness starts (Xvfb, the game) is ended
# and its temporary folder removed when the script exits, however it exits.
#
#   e2e_ordinary_day             on the days the game shows only a message, runs it on
#                                an ordinary date (E2E_RUN_UNDER)
#   e2e_start_x                  a fresh Xvfb on a free display; sets DISPLAY
#   e2e_start_game [ARGS...]     the game, with its own HOME, score file and settings
#                                (under the command in E2E_RUN_UNDER, when set); with
#                                E2E_NO_HOME=1 without HOME or XDG_* folders, started
#                                in the empty folder $E2E_TMP/cwd
#   e2e_wait_window [SECONDS]    waits for the window "QUELM"; sets E2E_WINDOW
#   e2e_wait_drawn [SECONDS]     waits until the window shows something not black
#   e2e_shot FILE.ppm            the window's pixels; prints "WxH nonblack N colours C"
#   e2e_focus                    gives the window the keyboard focus
#   e2e_key KEY...               xdotool key names, to the focused window
#   e2e_close                    asks the window to close (the close box)
#   e2e_wait_exit [SECONDS]      waits for the game to end; sets E2E_STATUS
#   e2e_stdout / e2e_stderr      what the game printed so far
#   e2e_fail MESSAGE             fails the test, with what the game printed
#   e2e_pass                     reports success and exits 0
set -euo pipefail

E2E_QUELM="${1:?lib.sh: the quelm binary is the first argument}"
E2E_XWIN="${2:?lib.sh: the xwin helper is the second argument}"
E2E_NAME="$(basename "$0" .sh)"
E2E_TMP="$(mktemp -d "${TMPDIR:-/tmp}/quelm-$E2E_NAME.XXXXXX")"
E2E_XVFB_PID=""
E2E_GAME_PID=""
E2E_WINDOW=""
E2E_STATUS=""
# A command the game is started under (e2e_start_game), e.g. (faketime DATE).
E2E_RUN_UNDER=()
# A slower machine (or the sanitizer build) gets more time, never less.
E2E_SLOW="${E2E_SLOW:-1}"

e2e_log() { echo "[$E2E_NAME] $*" >&2; }

# On 6 and 9 August the game shows only its memorial message and never reaches
# the title; on those days a test of the window's play runs the game at this
# time of day on an ordinary date instead (libfaketime, its monotonic clock
# left alone: the game's pacing and the harness's waits run on it).
e2e_ordinary_day() {
    if [[ "$(date +%m-%d)" == 08-0[69] ]]; then
        command -v faketime >/dev/null ||
            e2e_fail "on 6 and 9 August the window's play is tested under faketime: install it (scripts/setup.sh test)"
        e2e_log "on a memorial day: the game runs on 14 March"
        # The sanitizers want their runtime first, and libfaketime's fix of
        # timed waits on the monotonic clock stops the sanitizer build at its
        # exit (a futex error): neither is needed here.
        E2E_RUN_UNDER=(env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
            FAKETIME_FORCE_MONOTONIC_FIX=0 faketime --exclude-monotonic "2026-03-14 $(date +%T)")
    fi
}

# Ends one process that this harness started: politely, then for sure.
e2e_end_process() {
    local pid="$1" i
    [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null || return 0
    kill -TERM "$pid" 2>/dev/null || true
    for ((i = 0; i < 30; i++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

e2e_cleanup() {
    local status=$?
    e2e_end_process "$E2E_GAME_PID"
    e2e_end_process "$E2E_XVFB_PID"
    # E2E_KEEP=all keeps it after a pass too: the window's replays and traces
    # for tests/compare/run.sh.
    if [[ "${E2E_KEEP:-}" == all ]] || { ((status != 0)) && [[ -n "${E2E_KEEP:-}" ]]; }; then
        e2e_log "kept $E2E_TMP"
    else
        rm -rf "$E2E_TMP"
    fi
    exit "$status"
}
trap e2e_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
trap 'exit 141' PIPE

e2e_stdout() { cat "$E2E_TMP/stdout" 2>/dev/null || true; }
e2e_stderr() { cat "$E2E_TMP/stderr" 2>/dev/null || true; }

e2e_fail() {
    e2e_log "FAIL: $*"
    if [[ -f "$E2E_TMP/stdout" ]]; then
        echo "--- the game's standard output:" >&2
        e2e_stdout | tr -d '\r' >&2
        echo "--- the game's standard error:" >&2
        e2e_stderr >&2
        echo "---" >&2
    fi
    exit 1
}

e2e_pass() {
    e2e_log "ok"
    exit 0
}

e2e_seconds() { echo $(($1 * E2E_SLOW)); }

e2e_start_x() {
    local fdfile="$E2E_TMP/display" i
    # -displayfd lets the server take the first free display number itself and
    # tell us which, so parallel runs never race for one.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fdfile" \
        >"$E2E_TMP/xvfb.log" 2>&1 &
    E2E_XVFB_PID=$!
    for ((i = 0; i < $(e2e_seconds 100); i++)); do
        (($(wc -l <"$fdfile") > 0)) && break # the number, and its newline: ready
        kill -0 "$E2E_XVFB_PID" 2>/dev/null || { cat "$E2E_TMP/xvfb.log" >&2; e2e_fail "Xvfb did not start"; }
        sleep 0.1
    done
    local n
    n="$(tr -dc 0-9 <"$fdfile")"
    [[ -n "$n" ]] || e2e_fail "Xvfb did not report its display"
    export DISPLAY=":$n"
    unset WAYLAND_DISPLAY XAUTHORITY
}

e2e_start_game() {
    # The game keeps its score file beside itself: a copy of the binary in the
    # test's own folder keeps the build's score file out of it.
    mkdir -p "$E2E_TMP/bin" "$E2E_TMP/home" "$E2E_TMP/data" "$E2E_TMP/cwd"
    cp "$E2E_QUELM" "$E2E_TMP/bin/quelm"
    (
        cd "$E2E_TMP"
        export HOME="$E2E_TMP/home" XDG_DATA_HOME="$E2E_TMP/data"
        export XDG_CONFIG_HOME="${E2E_CONFIG_HOME:-$E2E_TMP/config}"
        unset XDG_PICTURES_DIR
        # What the game prints stays in the test's files alone, unless a
        # test asks for the window's console text (QUELM_CONSOLE_WINDOW=on).
        export QUELM_CONSOLE_WINDOW="${QUELM_CONSOLE_WINDOW:-off}"
        if [[ -n "${E2E_NO_HOME:-}" ]]; then
            unset HOME XDG_DATA_HOME XDG_CONFIG_HOME
            cd "$E2E_TMP/cwd"
        fi
        exec "${E2E_RUN_UNDER[@]}" "$E2E_TMP/bin/quelm" "$@" </dev/null >"$E2E_TMP/stdout" 2>"$E2E_TMP/stderr"
    ) &
    E2E_GAME_PID=$!
}

e2e_wait_window() {
    local secs
    secs="$(e2e_seconds "${1:-20}")"
    E2E_WINDOW="$(timeout "$secs" xdotool search --sync --onlyvisible --name '^QUELM$' 2>/dev/null |
        head -n 1 || true)"
    [[ -n "$E2E_WINDOW" ]] || e2e_fail "no window \"QUELM\" within ${secs}s"
}

e2e_shot() { "$E2E_XWIN" shot "$E2E_WINDOW" "$1"; }

# e2e_shows NAME PLACE LINE...: waits until the window holds the band, or fails
# (a band of the machine's, found by xwin in a shot named NAME).
e2e_shows() {
    local name="$1" i out=""
    shift
    for ((i = 0; i < $(e2e_seconds 5) * 5; i++)); do
        e2e_shot "$E2E_TMP/$name.ppm" >/dev/null
        out="$("$E2E_XWIN" band "$E2E_TMP/$name.ppm" "$@")" && return 0
        sleep 0.2
    done
    e2e_fail "$name: the window does not show \"${*:2}\" at the $1: $out"
}

e2e_wait_drawn() {
    local secs info i
    secs="$(e2e_seconds "${1:-10}")"
    for ((i = 0; i < secs * 10; i++)); do
        info="$("$E2E_XWIN" shot "$E2E_WINDOW" "$E2E_TMP/shot.ppm" 2>/dev/null || true)"
        if [[ "$info" =~ nonblack\ ([0-9]+) ]] && ((BASH_REMATCH[1] > 0)); then
            E2E_SHOT_INFO="$info"
            return 0
        fi
        sleep 0.1
    done
    e2e_fail "the window stayed black for ${secs}s (${info:-no picture})"
}

e2e_focus() {
    timeout "$(e2e_seconds 5)" xdotool windowfocus --sync "$E2E_WINDOW" ||
        e2e_fail "cannot give the window the focus"
}

e2e_key() { xdotool key --delay 60 "$@"; }

e2e_close() { "$E2E_XWIN" close "$E2E_WINDOW" || e2e_fail "the window does not take a close request"; }

e2e_wait_exit() {
    local secs i
    secs="$(e2e_seconds "${1:-10}")"
    for ((i = 0; i < secs * 10; i++)); do
        kill -0 "$E2E_GAME_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$E2E_GAME_PID" 2>/dev/null && e2e_fail "the game did not end within ${secs}s"
    E2E_STATUS=0
    wait "$E2E_GAME_PID" || E2E_STATUS=$?
    E2E_GAME_PID=""
}
