#!/usr/bin/env bash
# The real game opens its window, draws into it, and closing the window ends
# it the orderly way: exit status 0 and the sign-off lines.
source "$(dirname "$0")/lib.sh" "$@"

e2e_ordinary_day

# What the game draws three seconds in, from the headless runner: the real
# window must show something too whenever that is more than a black screen.
sim="$(dirname "$E2E_QUELM")/quelm-sim"
"$sim" --program "$E2E_TMP/sim/quelm" --ticks 3100 --shot "3000:$E2E_TMP/sim.png" >/dev/null ||
    e2e_fail "the headless runner failed"
headless="$("$E2E_XWIN" png "$E2E_TMP/sim.png")"

e2e_start_x
e2e_start_game
e2e_wait_window
if [[ "$headless" =~ nonblack\ 0\  ]]; then
    e2e_log "the game draws only black so far ($headless); not checking the window's picture"
else
    e2e_wait_drawn
    e2e_log "drawn: $E2E_SHOT_INFO"
fi
e2e_close
e2e_wait_exit

((E2E_STATUS == 0)) || e2e_fail "exit status $E2E_STATUS after the window was closed, not 0"
out="$(e2e_stdout; echo .)"
out="${out%.}"
[[ "$out" == *"QUELM version 1.12 R0"*$'\r\n'"Thanks !"$'\r\n' ]] ||
    e2e_fail "the output does not end in the sign-off line and \"Thanks !\""
e2e_pass
