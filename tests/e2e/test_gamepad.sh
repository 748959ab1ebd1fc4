#!/usr/bin/env bash
# A gamepad plugged in while the game runs (SDL's virtual joystick, worked
# through QUELM_VIRTUAL_GAMEPAD) plays as the keyboard does: a button on the
# title starts a game, the stick and the d-pad are the cursor keys (the stick
# pushed all the way also Shift), Start pauses, Back+Start in the pause
# quits; pulled out, it lets go of what it held.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/input_lib.sh"

e2e_ordinary_day

frame_has() { [[ "$(input_last_frame)" == *"$1"* ]]; }
wait_frame_with() { # wait_frame_with TEXT WHAT: until the last frame's line has TEXT
    input_wait_until "$2: the last frame is $(input_last_frame)" frame_has "$1"
}

input_pad_start -K

# On the title: the pad's A button starts a game with three bases.
input_pad button a 1
input_pad button a 0
input_wait_until "the pad's A button on the title started no game" \
    input_traced '"ev":"round","tick":[0-9]*,"round":1,'
grep '"ev":"round","tick":[0-9]*,"round":1,' "$QUELM_TRACE" | grep -q '"three_base_mode":1' ||
    e2e_fail "a button's game has not three bases"

# The stick half way: left (the cursor key's 04h); all the way: left and fast.
input_pad axis leftx -20000
wait_frame_with '"stick":4,' "the stick pushed left"
input_pad axis leftx -32767
wait_frame_with '"stick":4,"keystat":64' "the stick pushed all the way left"
input_pad axis leftx 0
wait_frame_with '"stick":0,"keystat":0' "the stick let go"
input_pad button dpright 1
wait_frame_with '"stick":8,' "the d-pad's right held"
input_pad button dpright 0
wait_frame_with '"stick":0,' "the d-pad let go"

# Pulled out with the d-pad held: nothing stays held; plugged in again, it plays.
input_pad button dpup 1
wait_frame_with '"stick":1,' "the d-pad's up held"
input_pad detach
wait_frame_with '"stick":0,' "the pad pulled out while holding up"
input_pad attach
sleep 0.5

# A fire button launches a missile.
input_pad button x 1
input_pad button x 0
input_wait_until "the pad's X button fired nothing" input_traced '"abmnum":[1-9]'

# Start pauses (the window says so), Back held and Start in the pause quits.
input_pad button start 1
input_pad button start 0
input_wait_until "Start did not pause: the title is \"$(input_title)\"" input_title_is "QUELM - paused"
input_pad button back 1
input_pad button start 1
e2e_wait_exit
((E2E_STATUS == 0)) || e2e_fail "exit status $E2E_STATUS after Back+Start in the pause, not 0"
e2e_pass
