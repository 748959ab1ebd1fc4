#!/usr/bin/env bash
# The real game: a key starts a game, and S fires an ABM from the left base at
# the cursor, where it bursts into a white disc that the window shows.
source "$(dirname "$0")/lib.sh" "$@"

e2e_ordinary_day

# Pixels of the window's picture that are white (the bursts' colour; nothing
# else on the screen of round 1 is white but parts of the cities).
white() {
    e2e_shot "$E2E_TMP/w.ppm" >/dev/null || e2e_fail "cannot read the window"
    local header
    header="$(head -n 3 "$E2E_TMP/w.ppm" | wc -c)"
    tail -c +"$((header + 1))" "$E2E_TMP/w.ppm" | od -An -v -tu1 -w3 |
        awk '$1 > 200 && $2 > 200 && $3 > 200 { n++ } END { print n + 0 }'
}

e2e_start_x
# A sound card that takes the sound and plays it nowhere: no notice of a
# missing device comes over the sky while its white pixels are counted.
SDL_AUDIODRIVER=dummy e2e_start_game
e2e_wait_window
e2e_wait_drawn
e2e_focus

# Any key ends the attract round and starts a three-base game.
e2e_key a
# The round's caption goes after 19 frames (1.4 s); its first ICBMs come after
# 35 frames and need many seconds to fall, so no burst but an ABM's can be seen.
sleep "$(e2e_seconds 2)"
before="$(white)"
sleep 0.5
still="$(white)"
((still - before < 200 && before - still < 200)) ||
    e2e_fail "the sky changes on its own before any shot ($before, then $still white pixels)"

# S is the left base's fire control; held across a frame's poll.
xdotool keydown s
sleep 0.3
xdotool keyup s

# Each game pixel covers several of the window's; a stage-3 disc has about 200.
read -r size _ < <("$E2E_XWIN" shot "$E2E_WINDOW")
w="${size%x*}" h="${size#*x}"
need=$((150 * w * h / 64000))
best=0
for ((i = 0; i < $(e2e_seconds 30); i++)); do
    now="$(white)"
    ((now - before > best)) && best=$((now - before))
    ((best >= need)) && break
    sleep 0.05
done
((best >= need)) ||
    e2e_fail "no burst after S: at most $best more white pixels than before, $need wanted"
e2e_log "the burst: $best more white pixels (window ${size})"

e2e_close
e2e_wait_exit
((E2E_STATUS == 0)) || e2e_fail "exit status $E2E_STATUS after the window was closed, not 0"
e2e_pass
