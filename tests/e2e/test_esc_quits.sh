#!/usr/bin/env bash
# The player's quit ends the real game the orderly way (exit status 0 and the
# sign-off lines on standard output) and the window goes at once, even when
# nobody reads standard output (a start from the desktop's menu, where other
# endings show their text in the window): Esc in the title's attract round,
# and Ctrl+D in the pause of a game.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/input_lib.sh"

e2e_ordinary_day
export QUELM_CONSOLE_WINDOW=on

# quits HOW KEY...: the keys end the game within a second, signing off.
quits() {
    local how="$1"
    shift
    e2e_start_game
    e2e_wait_window
    e2e_focus
    input_wait_frames 2
    if [[ "$how" == pause ]]; then
        e2e_key Left # a key on the title starts a game
        input_wait_frames 2
        input_in_pause "$@"
    else
        e2e_key "$@"
    fi
    e2e_wait_exit 1
    ((E2E_STATUS == 0)) || e2e_fail "exit status $E2E_STATUS after $*, not 0"
    local out
    out="$(e2e_stdout; echo .)"
    out="${out%.}"
    [[ "$out" == *"QUELM version 1.12 R0"*$'\r\n'"Thanks !"$'\r\n' ]] ||
        e2e_fail "after $*, the output does not end in the sign-off line and \"Thanks !\""
}

e2e_start_x
input_trace_on
quits title Escape
quits pause ctrl+d
e2e_pass
