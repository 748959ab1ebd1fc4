#!/usr/bin/env bash
# Keys reach the game at the interrupt they came at, whatever the sound does:
# taps of 5, 30 and 100 ms at random phases, sent with XTest and stamped by
# the wall clock, with sound being queued, with no sound (-SN), and with the
# sound switched off (Ctrl+S) 4 s before. The replay has each within one
# interrupt of its wall-clock interrupt (plus the measurement's own delay),
# and quelm-sim given the taps by the wall clock makes the same frames.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/input_lib.sh"

e2e_ordinary_day
SIM="$(dirname "$E2E_QUELM")/quelm-sim"
[[ -x "$SIM" ]] || e2e_fail "quelm-sim is not beside $E2E_QUELM"
PY=/usr/bin/python3
if ! "$PY" -c 'import Xlib.ext.xtest' 2>/dev/null; then
    e2e_log "skipped: needs python3-xlib"
    exit 77
fi
DRIVER="$(dirname "$0")/input_time.py"

e2e_start_x
input_start_wm
# The X round trip is measured for each key; beyond it, the game's waking and
# running one interrupt late under load (measured up to 2 ms on a machine
# with a load of 8): 4 ms, more for a slow build.
slack=$((4 * E2E_SLOW))
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
for case in sound no-sound sound-off; do
    args=(-SP) off=()
    [[ "$case" == no-sound ]] && args=(-SN)
    [[ "$case" == sound-off ]] && off=(--off)
    rm -rf "$E2E_TMP/data"
    input_trace_on
    export QUELM_CLOCK_LOG="$E2E_TMP/clock.log"
    e2e_start_game "${args[@]}"
    e2e_wait_window
    e2e_wait_drawn
    e2e_focus
    "$PY" "$DRIVER" taps "$QUELM_TRACE" "$E2E_TMP/stamps.json" "${off[@]}" ||
        e2e_fail "$case: the taps were not sent"
    e2e_close
    e2e_wait_exit
    ((E2E_STATUS == 0)) || e2e_fail "$case: exit status $E2E_STATUS after the close box"
    replays=("$E2E_TMP"/data/quelm/replays/*.replay)
    ((${#replays[@]} == 1)) || e2e_fail "$case: not one replay: ${replays[*]}"
    e2e_log "$case (load $(cut -d' ' -f1 /proc/loadavg)):"
    "$PY" "$DRIVER" check "$E2E_TMP/stamps.json" "$QUELM_CLOCK_LOG" "${replays[0]}" \
        "$QUELM_TRACE" "$SIM" --slack "$slack" >&2 ||
        e2e_fail "$case: keys not seen at the interrupt they came at"
done
e2e_pass
