#!/usr/bin/env bash
# Ctrl+F10 lets the mouse go and the title says so; a click takes it back and
# is not the game's; the next click is. With -K the mouse is never taken.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/input_lib.sh"

e2e_ordinary_day

RELEASED="QUELM - mouse released (click to capture)"
title() { xdotool getwindowname "$E2E_WINDOW"; }
wait_title() {
    local i
    for ((i = 0; i < $(e2e_seconds 5) * 10; i++)); do
        [[ "$(title)" == "$1" ]] && return 0
        sleep 0.1
    done
    e2e_fail "the title is \"$(title)\", not \"$1\", $2"
}
# A press held across a frame's poll, so that the game would see it.
long_click() {
    xdotool mousedown 1
    sleep 0.3
    xdotool mouseup 1
    sleep 0.2
}

e2e_start_x
input_trace_on
e2e_start_game
e2e_wait_window
e2e_focus
input_wait_frames 2
sleep 0.3 # past the click that a window takes its focus with

e2e_key ctrl+F10
wait_title "$RELEASED" "after Ctrl+F10"
xdotool mousemove --window "$E2E_WINDOW" 200 200
long_click
wait_title "QUELM" "after the click that takes the mouse back"
input_wait_frames 2
(($(input_round_ends_by_player) == 0)) || e2e_fail "the click that took the mouse back fired"

long_click
input_wait_frames 2
(($(input_round_ends_by_player) > 0)) || e2e_fail "a click with the mouse taken did not start a game"
grep '"ev":"round"' "$QUELM_TRACE" | tail -n 1 | grep -q '"three_base_mode":0' ||
    e2e_fail "a game started with the mouse is not the two-base layout"

# Esc pauses the game, Ctrl+D in the pause quits.
input_in_pause ctrl+d
e2e_wait_exit
((E2E_STATUS == 0)) || e2e_fail "exit status $E2E_STATUS after Esc, not 0"

# Keyboard play: no capture, so nothing to release, and the buttons do nothing.
input_trace_on
e2e_start_game -K
e2e_wait_window
e2e_focus
e2e_key ctrl+F10
sleep 0.3
[[ "$(title)" == "QUELM" ]] || e2e_fail "with -K the title says \"$(title)\""
xdotool mousemove --window "$E2E_WINDOW" 200 200
long_click
long_click
input_wait_frames 2
(($(input_round_ends_by_player) == 0)) || e2e_fail "with -K a click started a game"
e2e_key Escape
e2e_wait_exit
((E2E_STATUS == 0)) || e2e_fail "exit status $E2E_STATUS after Esc, not 0"
e2e_pass
