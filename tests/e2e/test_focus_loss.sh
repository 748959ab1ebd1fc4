#!/usr/bin/env bash
# Losing the focus lets go of every held key and halts machine time: a cursor
# key held when the window loses the focus, and let go elsewhere, is not held
# when the game has the focus again; no frame passes in between.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/input_lib.sh"

e2e_ordinary_day

e2e_start_x
input_trace_on
e2e_start_game -K
e2e_wait_window
e2e_focus
input_wait_frames 2

xdotool keydown Left
input_wait_frames 3
[[ "$(input_last_frame)" == *'"stick":4,'* ]] ||
    e2e_fail "cursor left held, but the frame's stick is not 04h: $(input_last_frame)"

# The focus goes to the desktop (the root window); the key comes up there.
root="$(xdotool search --maxdepth 0 --name '' | head -n 1)"
xdotool windowfocus "$root"
sleep 0.5
before="$(input_frames)"
sleep 1
after="$(input_frames)"
((before == after)) || e2e_fail "$((after - before)) frames passed without the focus"
xdotool keyup Left

e2e_focus
input_wait_frames 3
[[ "$(input_last_frame)" == *'"stick":0,'* ]] ||
    e2e_fail "cursor left still held after the focus came back: $(input_last_frame)"

# The cursor key's code started a game: Esc pauses it, Ctrl+D in the pause quits.
input_in_pause ctrl+d
e2e_wait_exit
((E2E_STATUS == 0)) || e2e_fail "exit status $E2E_STATUS after Esc, not 0"
e2e_pass
