#!/usr/bin/env bash
# Esc in the title's attract round ends the real game the orderly way: exit
# status 0 and the sign-off lines.
source "$(dirname "$0")/lib.sh" "$@"

e2e_ordinary_day

e2e_start_x
e2e_start_game
e2e_wait_window
e2e_focus
e2e_key Escape
e2e_wait_exit

((E2E_STATUS == 0)) || e2e_fail "exit status $E2E_STATUS after Esc, not 0"
out="$(e2e_stdout; echo .)"
out="${out%.}"
[[ "$out" == *"QUELM version 1.12 R0"*$'\r\n'"Thanks !"$'\r\n' ]] ||
    e2e_fail "the output does not end in the sign-off line and \"Thanks !\""
e2e_pass
