#!/usr/bin/env bash
# The audio device is open only while sound can play: never with -SN, not on
# the quiet title, opened by a game's first sound, closed a few seconds after
# Ctrl+S turns the sound off, and opened again when it comes back on. SDL's
# disk driver stands in for the sound card: while the device is open, the
# file it writes grows.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/input_lib.sh"

e2e_ordinary_day

e2e_start_x
input_start_wm
raw="$E2E_TMP/sound.raw"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$raw"

size() { stat -c %s "$raw" 2>/dev/null || echo none; }
# Fires from each base in turn for about a second: launch sounds.
fire() { e2e_key s d f s d f; }
# Waits until the file grows (the device plays) or, with "still", until it
# stops growing (the device is closed).
wait_file() {
    local i before after
    for ((i = 0; i < $(e2e_seconds 10) * 2; i++)); do
        before="$(size)"
        fire
        sleep 0.5
        after="$(size)"
        if [[ "$1" == grows && "$after" != none && "$after" != "$before" ]]; then return 0; fi
        if [[ "$1" == still && "$after" == "$before" ]]; then return 0; fi
    done
    e2e_fail "the sound file did not $1: $2 ($(size) bytes)"
}

# -SN: nothing is ever opened.
e2e_start_game -SN
e2e_wait_window
e2e_focus
e2e_key a
sleep 1
fire
sleep 1
[[ "$(size)" == none ]] || e2e_fail "-SN opened the audio device"
input_in_pause ctrl+d
e2e_wait_exit

# The title makes no sound: no device until a game's sounds.
e2e_start_game
e2e_wait_window
e2e_focus
sleep 2
[[ "$(size)" == none ]] || e2e_fail "the quiet title opened the audio device"
e2e_key a
wait_file grows "a game's sounds open the device"

# Sound off: the device closes once the last sound has died away.
input_in_pause ctrl+s
sleep 4
wait_file still "Ctrl+S turned the sound off"
input_in_pause ctrl+s
wait_file grows "Ctrl+S turned the sound on again"

input_in_pause ctrl+d
e2e_wait_exit
((E2E_STATUS == 0)) || e2e_fail "exit status $E2E_STATUS, not 0"
e2e_pass
