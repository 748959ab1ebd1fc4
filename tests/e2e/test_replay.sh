#!/usr/bin/env bash
# A run of the real game, played with the mouse and the keys, paused, ended
# by a game over whose score enters the hall of fame, and closed: its replay
# is named after the entry, names nothing of the player's machine, is kept
# from other users (0700, 0600), and plays back on the headless runner to the
# very trace the game wrote, frame for frame; --verify confirms its claims.
# quelm-replay shows it in a window, its name in the title whatever its
# bytes, and ends on Esc; a damaged replay is refused with its file and line.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/input_lib.sh"

e2e_ordinary_day
SIM="$(dirname "$E2E_QUELM")/quelm-sim"
VIEWER="$(dirname "$E2E_QUELM")/quelm-replay"
[[ -x "$SIM" && -x "$VIEWER" ]] || e2e_fail "quelm-sim and quelm-replay are not beside $E2E_QUELM"

# Waits until the trace has an event matching $1; prints its line.
wait_event() {
    local i
    for ((i = 0; i < $(e2e_seconds "$2") * 10; i++)); do
        grep -m 1 "$1" "$QUELM_TRACE" && return 0
        kill -0 "$E2E_GAME_PID" 2>/dev/null || e2e_fail "the game ended waiting for $1"
        sleep 0.1
    done
    e2e_fail "no $1 within $(e2e_seconds "$2")s"
}

# A button held across a poll of the game (one a frame).
long_click() {
    xdotool mousedown "$1"
    sleep 0.2
    xdotool mouseup "$1"
}

e2e_start_x
input_trace_on
export SDL_AUDIODRIVER=dummy
e2e_start_game
e2e_wait_window
e2e_wait_drawn
e2e_focus
sleep 0.5 # past the click that a window takes its focus with

# The mouse moves the aim on the title; a click starts a two-base game.
xdotool mousemove_relative -- 30 -20
sleep 0.3
long_click 1
wait_event '"round":1' 10 >/dev/null
sleep 1
# Shots from both bases by the keys and the buttons, the aim moved between.
for dx in -40 60 -30; do
    xdotool mousemove_relative -- "$dx" -15
    sleep 0.2
    xdotool keydown s
    sleep 0.1
    xdotool keyup s
    long_click 3
    sleep 0.4
done
# A pause, and play on.
e2e_key Escape
sleep 0.6
e2e_key b
# Then the game is left alone until its cities are gone (some 70 s).
over="$(wait_event '"ev":"game_over"' 150)"
score="$(sed -E 's/.*"score":([0-9]+).*/\1/' <<<"$over")"
# The bursts of the missiles that reach the ground nearly always score some
# points; a game that scored none enters no hall of fame.
if ((score > 0)); then
    sleep 3 # the game over's wait, then the initials
    e2e_key x y Return
    wait_event '"ev":"hof_entry"' 10 >/dev/null
    name="[0-9]{8}-[0-9]{6}-${score}-XY"
else
    e2e_log "this game scored nothing: no hall-of-fame entry to name the replay"
    name="[0-9]{8}-[0-9]{6}"
fi
sleep 1
e2e_close
e2e_wait_exit
((E2E_STATUS == 0)) || e2e_fail "exit status $E2E_STATUS after the close box"

replays=("$E2E_TMP"/data/quelm/replays/*.replay)
((${#replays[@]} == 1)) || e2e_fail "not one replay: ${replays[*]}"
file="${replays[0]}"
[[ "$(basename "$file")" =~ ^${name}\.replay$ ]] ||
    e2e_fail "the replay of a hall-of-fame run is named $(basename "$file")"
grep -q ' close$' "$file" || e2e_fail "the close box is not in the replay"
# A replay is shared: nothing of the player's machine in it, and kept from
# other users of the machine.
for part in "$E2E_TMP" "$(id -un)"; do
    ! grep -qF -- "$part" "$file" || e2e_fail "the replay holds \"$part\": $(grep -F -- "$part" "$file")"
done
grep -qx 'program quelm' "$file" && grep -qx 'user-file quelm.SCR' "$file" ||
    e2e_fail "the replay does not name the program and the score file: $(head -n 12 "$file")"
modes="$(stat -c %a "$(dirname "$file")") $(stat -c %a "$file")"
[[ "$modes" == "700 600" ]] || e2e_fail "the replays folder and file have modes $modes, not 700 600"

"$SIM" --replay "$file" --trace "$E2E_TMP/played.json" --verify >"$E2E_TMP/sim.out" 2>&1 ||
    e2e_fail "quelm-sim --verify failed: $(cat "$E2E_TMP/sim.out")"
grep -q "^game 1: score $score$" "$E2E_TMP/sim.out" ||
    e2e_fail "quelm-sim did not print the game's score $score: $(cat "$E2E_TMP/sim.out")"
# The runner's trace ends with its own exit event, which the game's has not;
# the game's start event names its whole score file, the replay's its name.
head -n -1 "$E2E_TMP/played.json" >"$E2E_TMP/played-game.json"
sed '1s|"score_file":"[^"]*/|"score_file":"|' "$QUELM_TRACE" >"$E2E_TMP/game.json"
if ! cmp -s "$E2E_TMP/game.json" "$E2E_TMP/played-game.json"; then
    diff "$E2E_TMP/game.json" "$E2E_TMP/played-game.json" | head -n 20 >&2
    e2e_fail "the replay played back to another trace than the game's"
fi
e2e_log "$(wc -l <"$QUELM_TRACE") trace lines alike; the replay has $(wc -c <"$file") bytes"

# A damaged copy: refused, naming the file and the line.
sed '5s/.*/seed many/' "$file" >"$E2E_TMP/broken.replay"
status=0
"$VIEWER" "$E2E_TMP/broken.replay" 2>"$E2E_TMP/viewer.err" || status=$?
((status == 2)) && grep -q "broken.replay:5: " "$E2E_TMP/viewer.err" ||
    e2e_fail "a damaged replay: status $status, $(cat "$E2E_TMP/viewer.err")"

# The replay in the window: its title names it, a name that is no UTF-8 as
# printable text; Esc ends the showing. The viewer opens in a window whatever
# the game's fullscreen setting says.
unset QUELM_TRACE
odd=$'run-\xff\xfe.replay'
cp "$file" "$E2E_TMP/$odd"
mkdir -p "$E2E_TMP/viewer-config/quelm"
echo "fullscreen = on" >"$E2E_TMP/viewer-config/quelm/quelm.conf"
# Its trace gives the showing's machine time, frame by frame.
VTRACE="$E2E_TMP/viewer-trace.json"
QUELM_TRACE="$VTRACE" XDG_CONFIG_HOME="$E2E_TMP/viewer-config" "$VIEWER" "$E2E_TMP/$odd" \
    >"$E2E_TMP/viewer.out" 2>&1 &
E2E_GAME_PID=$!
win="$(timeout "$(e2e_seconds 20)" xdotool search --sync --onlyvisible --name '^QUELM replay ' |
    head -n 1 || true)"
[[ -n "$win" ]] || e2e_fail "no window \"QUELM replay ...\""
E2E_WINDOW="$win"
[[ "$(xdotool getwindowname "$win")" == 'QUELM replay run-\xff\xfe.replay '* ]] ||
    e2e_fail "the title does not name the replay: $(xdotool getwindowname "$win")"
e2e_focus
# Space holds the showing still, and says so; again, and it goes on.
e2e_key space
for ((i = 0; i < $(e2e_seconds 5) * 10; i++)); do
    [[ "$(xdotool getwindowname "$win")" == *"(paused)" ]] && break
    sleep 0.1
done
[[ "$(xdotool getwindowname "$win")" == *"(paused)" ]] ||
    e2e_fail "Space did not pause the showing: $(xdotool getwindowname "$win")"
# The foot of the picture says what the title says: the name, where the
# showing stands of its length, paused.
line="$(xdotool getwindowname "$win")"
line="${line#QUELM replay }"
out=""
for ((i = 0; i < $(e2e_seconds 5) * 5; i++)); do
    e2e_shot "$E2E_TMP/viewer.ppm" >/dev/null
    out="$("$E2E_XWIN" band "$E2E_TMP/viewer.ppm" bottom "$line")" && break
    sleep 0.2
done
"$E2E_XWIN" band "$E2E_TMP/viewer.ppm" bottom "$line" >/dev/null ||
    e2e_fail "the viewer's picture does not say \"$line\": $out"
[[ "$(e2e_shot /dev/null)" != 1280x1024* ]] || e2e_fail "the viewer followed fullscreen = on"
e2e_key space
# The showing's pace: interrupts of its machine time a second of the wall
# clock's, over a window of two seconds.
shown_tick() { grep '"ev":"frame"' "$VTRACE" | tail -n 1 | sed -E 's/.*"tick":([0-9]+).*/\1/'; }
pace() {
    local t0 k0 t1 k1
    t0="$(date +%s%N)" k0="$(shown_tick)"
    sleep 2
    t1="$(date +%s%N)" k1="$(shown_tick)"
    echo $(((k1 - k0) * 1000000000 / (t1 - t0)))
}
for ((i = 0; i < $(e2e_seconds 5) * 10; i++)); do
    [[ "$(xdotool getwindowname "$win")" != *"(paused)" ]] && break
    sleep 0.1
done
normal="$(pace)"
((normal > 0)) || e2e_fail "the showing did not go on after Space"
# Right arrow held: four times as fast, and the foot says so. The line moves
# on four times a second: the title and the picture are read until they agree.
xdotool keydown Right
fast=""
for ((i = 0; i < $(e2e_seconds 5) * 5; i++)); do
    line="$(xdotool getwindowname "$win")"
    e2e_shot "$E2E_TMP/fast.ppm" >/dev/null
    fast="$("$E2E_XWIN" band "$E2E_TMP/fast.ppm" bottom "${line#QUELM replay }  x4")" && break
    fast=""
    sleep 0.1
done
[[ -n "$fast" ]] || { xdotool keyup Right; e2e_fail "the viewer's picture does not say x4 while Right is held"; }
held="$(pace)"
xdotool keyup Right
e2e_log "the showing's pace: $normal interrupts a second, $held with Right held"
# Four times the pace it had, give or take a half.
((2 * held >= 7 * normal && 2 * held <= 9 * normal)) ||
    e2e_fail "Right held shows the replay at $held interrupts a second, not four times $normal"
e2e_key Escape
e2e_wait_exit
((E2E_STATUS == 0)) || e2e_fail "quelm-replay: exit status $E2E_STATUS after Esc"
e2e_pass
