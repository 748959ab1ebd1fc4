#!/usr/bin/env bash
# A pad-only player finishes the initials after a game over (SDL's virtual
# joystick, worked through QUELM_VIRTUAL_GAMEPAD): in the entry X and A type
# S and D, B takes the last character back, and Start ends the entry as
# Enter does; the hall of fame and the replay's name have the initials.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/input_lib.sh"

e2e_skip_on_memorial_days

export SDL_AUDIODRIVER=dummy
press() { # press BUTTON: down and up, held across one of the game's polls
    input_pad button "$1" 1
    sleep 0.15
    input_pad button "$1" 0
    sleep 0.15
}

input_pad_start -K

# A game started with the pad, then left alone until its cities are gone.
press a
input_wait_until "the pad's A button on the title started no game" \
    input_traced '"ev":"round","tick":[0-9]*,"round":1,'
for ((i = 0; i < $(e2e_seconds 150) * 10; i++)); do
    input_traced '"ev":"game_over"' && break
    sleep 0.1
done
over="$(grep -m 1 '"ev":"game_over"' "$QUELM_TRACE")" || e2e_fail "no game over within 150 s"
score="$(sed -E 's/.*"score":([0-9]+).*/\1/' <<<"$over")"
if ((score == 0)); then
    e2e_log "skipped: this game scored nothing, so it enters no hall of fame"
    exit 77
fi
sleep 3 # the game over's wait, then the initials
press x
press a
press b
press x
press start
input_wait_until "Start did not end the initials' entry" input_traced '"ev":"hof_entry"'
sleep 1
e2e_close
e2e_wait_exit
((E2E_STATUS == 0)) || e2e_fail "exit status $E2E_STATUS after the close box"
replays=("$E2E_TMP"/data/quelm/replays/*.replay)
[[ "$(basename "${replays[0]}")" =~ ^[0-9]{8}-[0-9]{6}-${score}-SS\.replay$ ]] ||
    e2e_fail "the initials typed with the pad are not SS: $(basename "${replays[0]}")"
e2e_pass
