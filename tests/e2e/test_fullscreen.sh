#!/usr/bin/env bash
# F11 and Alt+Enter switch full screen on and off (borderless, the whole
# desktop), and neither reaches the game.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/input_lib.sh"

e2e_ordinary_day

e2e_start_x
input_start_wm
input_trace_on
e2e_start_game
e2e_wait_window
e2e_focus

size() { xdotool getwindowgeometry "$E2E_WINDOW" | sed -n 's/.*Geometry: //p'; }
wait_size() { # wait_size WxH: until the window has that size
    local i
    for ((i = 0; i < $(e2e_seconds 5) * 10; i++)); do
        [[ "$(size)" == "$1" ]] && return 0
        sleep 0.1
    done
    e2e_fail "the window is $(size), not $1, $2"
}

windowed="$(size)"
desktop="$(xdotool getdisplaygeometry | tr ' ' x)"
[[ "$windowed" != "$desktop" ]] || e2e_fail "the window starts as large as the desktop ($desktop)"

e2e_key F11
wait_size "$desktop" "after F11"
e2e_key F11
wait_size "$windowed" "after F11 again"
e2e_key alt+Return
wait_size "$desktop" "after Alt+Enter"
e2e_key alt+Return
wait_size "$windowed" "after Alt+Enter again"

# None of those keys typed anything: the attract rounds ran on.
input_wait_frames 2
(($(input_round_ends_by_player) == 0)) || e2e_fail "a full-screen key reached the game"
grep '"ev":"frame"' "$QUELM_TRACE" | grep -qv '"keydata":0}' &&
    e2e_fail "a frame saw a typed character"

e2e_key Escape
e2e_wait_exit
((E2E_STATUS == 0)) || e2e_fail "exit status $E2E_STATUS after Esc, not 0"
e2e_pass
