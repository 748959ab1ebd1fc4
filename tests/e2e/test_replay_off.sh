#!/usr/bin/env bash
# Where no replay can be written the game says so in one line and plays on;
# QUELM_REPLAYS=off records nothing and says nothing.
source "$(dirname "$0")/lib.sh" "$@"

e2e_ordinary_day
export SDL_AUDIODRIVER=dummy

# Runs the game until its window shows the title, then closes it.
play_and_close() {
    e2e_start_game
    e2e_wait_window
    e2e_wait_drawn
    e2e_close
    e2e_wait_exit
    ((E2E_STATUS == 0)) || e2e_fail "exit status $E2E_STATUS after the close box"
}

e2e_start_x
# A file where the replay folder should be: the folder cannot be made.
mkdir -p "$E2E_TMP/data/quelm"
: >"$E2E_TMP/data/quelm/replays"
play_and_close
[[ "$(e2e_stderr | wc -l)" == 1 ]] && e2e_stderr | grep -q "^quelm: this run is not recorded: " ||
    e2e_fail "not one line about the replay on standard error"

rm "$E2E_TMP/data/quelm/replays"
QUELM_REPLAYS=off play_and_close
[[ -z "$(e2e_stderr)" ]] || e2e_fail "QUELM_REPLAYS=off: the game printed to standard error"
[[ ! -e "$E2E_TMP/data/quelm/replays" ]] || e2e_fail "QUELM_REPLAYS=off made the replay folder"

play_and_close
[[ "$(ls "$E2E_TMP/data/quelm/replays")" =~ ^[0-9]{8}-[0-9]{6}\.replay$ ]] ||
    e2e_fail "no replay of the run: $(ls "$E2E_TMP/data/quelm/replays")"
e2e_pass
