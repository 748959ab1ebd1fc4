#!/usr/bin/env bash
# Without a display the game says so and ends with status 1; what needs no
# window (the usage text) still works. A trace to a FIFO that nobody reads
# holds nothing up: the game says it is not traced and goes on.
source "$(dirname "$0")/lib.sh" "$@"

run() {
    local status=0
    timeout "$(e2e_seconds 20)" env -u DISPLAY -u WAYLAND_DISPLAY HOME="$E2E_TMP" \
        XDG_DATA_HOME="$E2E_TMP" "$E2E_QUELM" "$@" </dev/null >"$E2E_TMP/stdout" \
        2>"$E2E_TMP/stderr" || status=$?
    echo "$status"
}
# A console with a graphics card could show the game without X; this test is
# about having no display at all.
[[ -e /dev/dri/card0 ]] && export SDL_VIDEODRIVER=x11

memorial=0
[[ "$(date +%m-%d)" == 08-0[69] ]] && memorial=1

status="$(run -H)"
((status == 0)) || e2e_fail "quelm -H without a display: exit status $status, not 0"
if ((memorial)); then
    [[ "$(e2e_stdout)" == *"Praying for people"* ]] || e2e_fail "no memorial message"
else
    [[ "$(e2e_stdout)" == *"Usage  : quelm [options]"*"Good Sweeping !"* ]] ||
        e2e_fail "quelm -H without a display does not print the usage text"
fi

status="$(run)"
if ((memorial)); then
    ((status == 0)) || e2e_fail "memorial day: exit status $status, not 0"
    e2e_pass
fi
((status == 1)) || e2e_fail "without a display: exit status $status, not 1"
grep -qi 'display' "$E2E_TMP/stderr" ||
    e2e_fail "without a display the message does not say what is missing: $(e2e_stderr)"
[[ -z "$(e2e_stdout)" ]] || e2e_fail "without a display something went to standard output"

mkfifo "$E2E_TMP/fifo"
status="$(QUELM_TRACE="$E2E_TMP/fifo" run)"
((status != 124)) || e2e_fail "the game waited for a reader of its QUELM_TRACE FIFO"
((status == 1)) || e2e_fail "a trace to a FIFO without a reader: exit status $status, not 1"
grep -q "QUELM_TRACE: cannot write $E2E_TMP/fifo: a FIFO that nobody reads" "$E2E_TMP/stderr" ||
    e2e_fail "a trace to a FIFO without a reader is not refused with a message: $(e2e_stderr)"
e2e_pass
