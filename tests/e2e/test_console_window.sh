#!/usr/bin/env bash
# What the game prints when it ends, when no terminal reads its standard
# output (a start from the desktop's menu): still on standard output, and in
# the window too, as a DOS screen showed it after the program, until a key or
# a click. The memorial lines of 6 August end at a key; the usage text, asked
# for or after a bad option, at a click. None of these runs records a replay
# or writes settings, nor does --version. With a terminal, the old way: the
# lines, and no window. (A quit the player asked for closes the window at
# once: test_esc_quits.)
source "$(dirname "$0")/lib.sh" "$@"

e2e_ordinary_day
ordinary=("${E2E_RUN_UNDER[@]}")
command -v faketime >/dev/null || { e2e_log "skipped: needs faketime"; exit 77; }
# libfaketime and the sanitizers' runtime do not go together (a futex error
# at the end): the sanitizer build tests the usage alone.
faked_days=1
if ldd "$E2E_QUELM" 2>/dev/null | grep -q libasan; then
    e2e_log "the sanitizer build: the memorial lines are not tested (libfaketime)"
    faked_days=0
fi
export QUELM_CONSOLE_WINDOW=on
MEMORIAL=("QUELM version 1.12 R0." "Praying for people who were lost by nuclear weapons....")

# shows LINE...: the window holds the lines at its top left, or the test fails.
shows() {
    local i out=""
    for ((i = 0; i < $(e2e_seconds 5) * 5; i++)); do
        e2e_shot "$E2E_TMP/console.ppm" >/dev/null
        out="$("$E2E_XWIN" band "$E2E_TMP/console.ppm" top-left "$@")" && return 0
        sleep 0.2
    done
    e2e_fail "the window does not show the console text: $out"
}

e2e_start_x
if ((faked_days)); then
    E2E_RUN_UNDER=(faketime '2026-08-06 12:00:00')
    e2e_start_game
    e2e_wait_window
    shows "${MEMORIAL[@]}"
    sleep 1
    kill -0 "$E2E_GAME_PID" 2>/dev/null || e2e_fail "the window went before a key"
    e2e_focus
    e2e_key space
    e2e_wait_exit
    ((E2E_STATUS == 0)) || e2e_fail "exit status $E2E_STATUS after the memorial lines"
    [[ "$(e2e_stdout | tr -d '\r')" == "$(printf '%s\n' "${MEMORIAL[@]}")" ]] ||
        e2e_fail "the memorial lines are not on standard output"
fi

# The usage text, asked for or after a bad option, ended by a click; no
# replay of a run that only printed it.
E2E_RUN_UNDER=("${ordinary[@]}")
for args in --help -Z; do
    e2e_start_game "$args"
    e2e_wait_window
    # The lines as printed, without the blank lines around them.
    mapfile -t usage < <(e2e_stdout | tr -d '\r' | sed -e '/./,$!d' | tac | sed -e '/./,$!d' | tac)
    ((${#usage[@]} > 5)) || e2e_fail "$args: the usage is not on standard output"
    shows "${usage[@]}"
    xdotool mousemove --window "$E2E_WINDOW" 100 100 click 1
    e2e_wait_exit
    ((E2E_STATUS == 0)) || e2e_fail "exit status $E2E_STATUS after the usage for $args"
done
"$E2E_TMP/bin/quelm" --version >"$E2E_TMP/version" || e2e_fail "--version: exit status $?"
[[ "$(cat "$E2E_TMP/version")" == "quelm version 1.12 R0" ]] ||
    e2e_fail "--version printed: $(cat "$E2E_TMP/version")"
replays=("$E2E_TMP"/data/quelm/replays/*.replay)
[[ ! -e "${replays[0]}" ]] || e2e_fail "a run that printed only text left a replay: ${replays[*]}"
# Nor settings: the next real start is still the first, with its hint.
[[ -z "$(find "$E2E_TMP/config" -type f 2>/dev/null)" ]] ||
    e2e_fail "a run that printed only text wrote settings: $(find "$E2E_TMP/config" -type f)"

# A terminal reads it: the lines, at once, and no window.
if ((faked_days)); then
    out="$(cd "$E2E_TMP" && HOME="$E2E_TMP/home" XDG_DATA_HOME="$E2E_TMP/data" \
        XDG_CONFIG_HOME="$E2E_TMP/config" timeout "$(e2e_seconds 10)" \
        script -qec "faketime '2026-08-06 12:00:00' '$E2E_TMP/bin/quelm'" /dev/null)" ||
        e2e_fail "in a terminal, exit status $?: $out"
    [[ "$(tr -d '\r' <<<"$out")" == "$(printf '%s\n' "${MEMORIAL[@]}")" ]] ||
        e2e_fail "in a terminal, the game printed: $out"
fi
e2e_pass
