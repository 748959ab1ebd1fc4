#!/usr/bin/env bash
# The window's title says what the game is doing: paused, frozen without the
# focus, a screenshot just saved. PrintScreen saves the picture at 1280x960
# in ~/Pictures and never reaches the game. Without an audio device, one line
# says the game plays silent; with -SN, none.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/input_lib.sh"

e2e_ordinary_day

wait_title() { # wait_title TITLE WHEN
    input_wait_until "the title is not \"$1\" $2" input_title_is "$1"
}

e2e_start_x
input_trace_on
export SDL_AUDIODRIVER=no-such-driver
e2e_start_game -K
e2e_wait_window
e2e_focus
e2e_wait_drawn
input_wait_frames 2

# PrintScreen on the title: a file, the note in the title, and no key for the game.
e2e_key Print
wait_title "QUELM - screenshot saved" "after PrintScreen"
shots=("$E2E_TMP"/home/Pictures/quelm-*.png)
((${#shots[@]} == 1)) && [[ -f "${shots[0]}" ]] || e2e_fail "no screenshot in ~/Pictures"
[[ "$(basename "${shots[0]}")" =~ ^quelm-[0-9]{8}-[0-9]{6}\.png$ ]] ||
    e2e_fail "the screenshot's name is $(basename "${shots[0]}")"
info="$("$E2E_XWIN" png "${shots[0]}")"
[[ "$info" =~ ^1280x960\ nonblack\ [1-9][0-9]*\ colours\ ([0-9]+) ]] && ((BASH_REMATCH[1] > 3)) ||
    e2e_fail "the screenshot is $info"
(($(input_round_ends_by_player) == 0)) || e2e_fail "PrintScreen reached the game"
wait_title "QUELM" "two seconds after the screenshot"

# The focus elsewhere: time stands still, and the title says so.
root="$(xdotool search --maxdepth 0 --name '' | head -n 1)"
xdotool windowfocus "$root"
wait_title "QUELM - frozen (click to play)" "without the focus"
e2e_focus
wait_title "QUELM" "with the focus back"

# A game, and its pause.
e2e_key a
input_wait_frames 3
e2e_key Escape
wait_title "QUELM - paused" "in the pause"
e2e_key b
wait_title "QUELM" "playing on"
input_wait_frames 30

n="$(grep -c 'no audio device' "$E2E_TMP/stderr" || true)"
((n == 1)) || e2e_fail "$n lines about the missing audio device, not 1"
input_in_pause ctrl+d
e2e_wait_exit
((E2E_STATUS == 0)) || e2e_fail "exit status $E2E_STATUS, not 0"

# With no sound asked for (-SN), nothing is said about the device.
: >"$QUELM_TRACE"
e2e_start_game -K -SN
e2e_wait_window
e2e_focus
input_wait_frames 2
e2e_key a
input_wait_frames 30
grep -q 'audio device' "$E2E_TMP/stderr" && e2e_fail "with -SN: $(e2e_stderr)"
input_in_pause ctrl+d
e2e_wait_exit
e2e_pass
