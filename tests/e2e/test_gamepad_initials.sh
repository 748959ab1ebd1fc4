#!/usr/bin/env bash
# A pad-only player finishes the initials after a game over (SDL's virtual
# joystick, worked through QUELM_VIRTUAL_GAMEPAD): in the entry X and A type
# S and D, B takes the last character back, and Start ends the entry as
# Enter does; the hall of fame and the replay's name have the initials.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/input_lib.sh"

e2e_ordinary_day

export SDL_AUDIODRIVER=dummy
press() { # press BUTTON: down and up, held across one of the game's polls
    input_pad button "$1" 1
    sleep 0.15
    input_pad button "$1" 0
    sleep 0.15
}

input_pad_start -K

# A game started with the pad, then left alone until its cities are gone. One
# in some thirty loses every city and base in its first round and scores
# nothing, which enters no hall of fame: then the pad starts another game
# from the title, up to three.
count() { grep -c "$1" "$QUELM_TRACE" || true; }
# wait_more WHAT PATTERN N SECONDS: until more than N lines match, or fail.
wait_more() {
    local i
    for ((i = 0; i < $(e2e_seconds "$4") * 10; i++)); do
        (($(count "$2") > $3)) && return 0
        sleep 0.1
    done
    e2e_fail "$1 within $(e2e_seconds "$4") s"
}
TITLE='"ev":"round","tick":[0-9]*,"round":0,'
ROUND1='"ev":"round","tick":[0-9]*,"round":1,'
score=0
for ((game = 1; game <= 3 && score == 0; game++)); do
    # After a game over the title comes back once its hall of fame is shown.
    ((game == 1)) || wait_more "game $game: no title after the game over" "$TITLE" "$titles" 30
    starts="$(count "$ROUND1")" overs="$(count '"ev":"game_over"')"
    press a
    wait_more "game $game: the pad's A button on the title started no game" "$ROUND1" "$starts" 5
    wait_more "game $game: no game over" '"ev":"game_over"' "$overs" 150
    titles="$(count "$TITLE")"
    over="$(grep '"ev":"game_over"' "$QUELM_TRACE" | sed -n "$((overs + 1))p")"
    score="$(sed -E 's/.*"score":([0-9]+).*/\1/' <<<"$over")"
    ((score > 0)) || e2e_log "game $game scored nothing: another"
done
((score > 0)) || e2e_fail "three games in a row scored nothing"
sleep "$(e2e_seconds 3)" # the game over's wait, then the initials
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
