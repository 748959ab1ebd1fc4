#!/usr/bin/env bash
# A run of the real game streamed live to a board on this machine (quelm
# --live URL): the foot of the title and of the pause says the run is live;
# the board lists it while it plays; once the game quit, the board's stream
# of it is, line for line, the replay file the game kept, and ends "quit".
# Then a run whose board stops under it: the picture says "live stopped"
# once, the game plays on, and its replay is kept.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/input_lib.sh"

e2e_ordinary_day
BOARD="$(dirname "$E2E_QUELM")/quelm-board"
[[ -x "$BOARD" ]] || e2e_fail "quelm-board is not beside $E2E_QUELM"
LIB="$(cd "$(dirname "$0")/../board" && pwd)"

HINT="any key: play  ·  mouse or arrows: aim  ·  S D F: fire  ·  Esc: pause"
LIVE="LIVE: this run streams to the board"
STOPPED="live stopped: the game goes on"


# A board of its own, on a free port; its address in $URL.
start_board() {
    "$BOARD" serve --listen 127.0.0.1:0 --db "sqlite:$E2E_TMP/board-$1.sqlite" \
        >"$E2E_TMP/board-$1.out" 2>"$E2E_TMP/board-$1.err" &
    BOARD_PID=$!
    local i
    for ((i = 0; i < 50; i++)); do
        URL="$(grep -o 'http://127.0.0.1:[0-9]*' "$E2E_TMP/board-$1.out" || true)"
        [[ -n "$URL" ]] && return 0
        sleep 0.1
    done
    e2e_fail "quelm-board did not start: $(cat "$E2E_TMP/board-$1.err")"
}

# The id of the one run the board lists, waited for.
live_id() {
    python3 - "$URL" <<'EOF'
import json, sys, time, urllib.request
for _ in range(100):
    runs = json.load(urllib.request.urlopen(sys.argv[1] + "/api/v1/live"))["runs"]
    if runs:
        print(runs[0]["id"], runs[0]["round"])
        sys.exit(0)
    time.sleep(0.1)
sys.exit(1)
EOF
}

e2e_start_x
input_trace_on
export SDL_AUDIODRIVER=dummy
start_board watched
e2e_start_game --live "$URL"
e2e_wait_window
e2e_wait_drawn
e2e_focus
e2e_shows title bottom "$HINT" "$LIVE"
read -r id _ <<<"$(live_id)" || e2e_fail "the board lists no live run"
# A game: any key starts it; a few shots; then its pause, which says it too.
e2e_key a
input_wait_until "no game began after a key" input_traced '"ev":"round","tick":[0-9]*,"round":1,'
for k in s d f; do
    e2e_key "$k"
    sleep 0.3
done
read -r _ round <<<"$(live_id)"
((round == 1)) || e2e_fail "the board's list has the run at round $round, not 1"
e2e_key Escape
input_wait_until "the game did not pause after Esc" input_paused
e2e_shows pause bottom "$LIVE"
e2e_key ctrl+d
e2e_wait_exit
((E2E_STATUS == 0)) || e2e_fail "exit status $E2E_STATUS after Ctrl+D in the pause"

replays=("$E2E_TMP"/data/quelm/replays/*.replay)
((${#replays[@]} == 1)) || e2e_fail "not one replay: ${replays[*]}"
PYTHONPATH="$LIB" python3 - "$URL" "$id" "${replays[0]}" <<'EOF' || e2e_fail "the stream is not the replay"
import sys
from live_lib import Viewer
url, run, path = sys.argv[1:]
v = Viewer(url, run)
if not v.wait(10):
    sys.exit("the stream did not end")
kept = open(path).read()
streamed = (v.header or "") + "".join(v.lines)
if streamed != kept:
    sys.exit(f"streamed {len(streamed)} bytes, kept {len(kept)}")
if not v.end or v.end["how"] != "quit":
    sys.exit(f"the stream ended {v.end}, not quit")
print(f"{len(v.lines)} lines streamed as kept; ended {v.end}")
EOF
kill "$BOARD_PID"
wait "$BOARD_PID" || true

# The board stops under a run: said once, the game goes on.
start_board stopped
rm -f "$QUELM_TRACE"
e2e_start_game --live "$URL"
e2e_wait_window
e2e_wait_drawn
e2e_focus
live_id >/dev/null || e2e_fail "the board lists no second live run"
e2e_key a
input_wait_until "no game began after a key" input_traced '"ev":"round","tick":[0-9]*,"round":1,'
kill "$BOARD_PID"
wait "$BOARD_PID" || true
e2e_shows stopped bottom "$STOPPED"
before="$(input_frames)"
sleep 3
(($(input_frames) > before)) || e2e_fail "the game did not go on after its stream stopped"
[[ "$(grep -c 'live stream stopped' "$E2E_TMP/stderr")" == 1 ]] ||
    e2e_fail "the stop is not said once on standard error: $(e2e_stderr)"
e2e_key Escape
input_wait_until "the game did not pause after Esc" input_paused
sleep 0.5
e2e_shot "$E2E_TMP/paused.ppm" >/dev/null
! "$E2E_XWIN" band "$E2E_TMP/paused.ppm" bottom "$LIVE" >/dev/null ||
    e2e_fail "the pause still says the run is live after its stream stopped"
e2e_key ctrl+d
e2e_wait_exit
((E2E_STATUS == 0)) || e2e_fail "exit status $E2E_STATUS after Ctrl+D"
replays=("$E2E_TMP"/data/quelm/replays/*.replay)
((${#replays[@]} == 2)) || e2e_fail "the second run's replay is not kept: ${replays[*]}"
e2e_pass
