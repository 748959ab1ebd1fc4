#!/usr/bin/env bash
# Without a home folder (HOME unset, no XDG folders) the game plays all the
# same: it says once what it keeps nowhere, and keeps nothing anywhere else,
# neither in the folder it was started from nor beside the program; full
# screen switched and a screenshot asked for change nothing on disk. A run
# that only prints the usage text or the version would keep nothing anyway,
# so it says nothing of it.
source "$(dirname "$0")/lib.sh" "$@"

e2e_ordinary_day
e2e_start_x
export SDL_AUDIODRIVER=dummy E2E_NO_HOME=1

for args in -H '-?' --help -SX "--daily -H" --version; do
    read -ra words <<<"$args" # "--daily -H" is two words
    e2e_start_game "${words[@]}"
    e2e_wait_exit
    ((E2E_STATUS == 0)) || e2e_fail "quelm $args: exit status $E2E_STATUS, not 0"
    [[ "$(e2e_stdout)" == *"Usage  : quelm"* || "$(e2e_stdout)" == "quelm version "* ]] ||
        e2e_fail "quelm $args printed neither the usage text nor the version"
    ! grep -q 'keeps no' "$E2E_TMP/stderr" ||
        e2e_fail "quelm $args, which only prints, says what it keeps nowhere: $(e2e_stderr)"
done

e2e_start_game
e2e_wait_window
e2e_wait_drawn
e2e_focus
e2e_key F11
sleep 0.5
e2e_key F11 Print
sleep 0.5
e2e_key Escape
e2e_wait_exit
((E2E_STATUS == 0)) || e2e_fail "exit status $E2E_STATUS after Esc, not 0"

said="$(grep -c 'keeps no' "$E2E_TMP/stderr" || true)"
((said == 1)) || e2e_fail "not one word of what is not kept, but $said"
grep -qx 'quelm: HOME is unset: this run keeps no settings, screenshots or replays' \
    "$E2E_TMP/stderr" || e2e_fail "the game does not say what it keeps nowhere"
grep -q 'cannot save the screenshot: there is no pictures folder' "$E2E_TMP/stderr" ||
    e2e_fail "PrintScreen does not say why it saved nothing"
left="$(find "$E2E_TMP/cwd" "$E2E_TMP/bin" "$E2E_TMP/home" "$E2E_TMP/data" -mindepth 1)"
[[ "$left" == "$E2E_TMP/bin/quelm" ]] ||
    e2e_fail "files were made where the game may keep none: $left"
e2e_pass
