# What the input tests share beyond lib.sh: the game's own trace (QUELM_TRACE)
# read while it plays, and a window manager for what needs one.
#
#   input_trace_on               the game started after this writes its trace
#   input_frames                 the number of frames traced so far
#   input_last_frame             the last frame's trace line
#   input_wait_frames N          waits until N more frames have been traced
#   input_round_ends_by_player   how many attract rounds a key or button ended
#   input_start_wm               a window manager (jwm) on the display, or skip
#   input_wait_until WHAT CMD... waits until CMD succeeds; fails saying WHAT if it never does
#   input_window_size            the window's size, WxH
#   input_title                  the window's title
#   input_title_is TITLE         whether the window's title is TITLE
#   input_in_pause KEY...        Esc, then the keys once the game's pause has begun
#   input_traced PATTERN         whether a line of the trace matches PATTERN (grep's)
#   input_pad_start [ARGS...]    a display, then the game (ARGS) traced, focused, with
#                                SDL's virtual gamepad plugged in once it plays
#   input_pad LINE...            one line to that gamepad: attach, detach,
#                                button NAME 1|0, axis NAME VALUE (SDL's names)

input_trace_on() {
    export QUELM_TRACE="$E2E_TMP/trace.json"
    : >"$QUELM_TRACE"
}

input_frames() { grep -c '"ev":"frame"' "$QUELM_TRACE" || true; }

input_last_frame() { grep '"ev":"frame"' "$QUELM_TRACE" | tail -n 1; }

input_wait_frames() {
    local want=$(($(input_frames) + $1)) i
    for ((i = 0; i < $(e2e_seconds 10) * 20; i++)); do
        (($(input_frames) >= want)) && return 0
        sleep 0.05
    done
    e2e_fail "the game played no $1 frames in $(e2e_seconds 10)s"
}

input_traced() { grep -q "$1" "$QUELM_TRACE"; }

input_round_ends_by_player() { grep -c '"ev":"round_end".*"result":3' "$QUELM_TRACE" || true; }

E2E_WM_PID=""
input_start_wm() {
    if ! command -v jwm >/dev/null; then
        e2e_log "skipped: needs the window manager jwm (Debian package jwm)"
        exit 77
    fi
    # An empty configuration: no panel, no programs started with it.
    printf '<?xml version="1.0"?>\n<JWM>\n</JWM>\n' >"$E2E_TMP/jwmrc"
    HOME="$E2E_TMP" jwm -f "$E2E_TMP/jwmrc" >"$E2E_TMP/wm.log" 2>&1 &
    E2E_WM_PID=$!
    trap 'status=$?; e2e_end_process "$E2E_WM_PID"; (exit $status); e2e_cleanup' EXIT
    local i
    for ((i = 0; i < $(e2e_seconds 5) * 10; i++)); do
        xdotool get_num_desktops >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    e2e_fail "the window manager did not start: $(cat "$E2E_TMP/wm.log")"
}

input_wait_until() {
    local what="$1" i
    shift
    for ((i = 0; i < $(e2e_seconds 5) * 20; i++)); do
        "$@" && return 0
        sleep 0.05
    done
    e2e_fail "$what"
}

input_window_size() { xdotool getwindowgeometry "$E2E_WINDOW" | sed -n 's/.*Geometry: //p'; }

input_title() { xdotool getwindowname "$E2E_WINDOW"; }
input_title_is() { [[ "$(input_title)" == "$1" ]]; }

# The game reads the keyboard once a frame and keeps only the Esc of what came
# since, so a key typed in the same frame as the Esc is gone: the keys for the
# pause wait until the title says it has begun (Esc lets the mouse go too, and
# that title comes first).
input_paused() {
    local t
    t="$(input_title)"
    [[ "$t" == "QUELM - paused" || "$t" == "QUELM - mouse released (click to capture)" ]]
}
input_in_pause() {
    e2e_key Escape
    input_wait_until "the game did not pause after Esc" input_paused
    e2e_key "$@"
}

# The pad is plugged in once the game plays, as a player's would be; the half
# second lets the game take it up (SDL's device-added event, then the
# controller opened) before the first button arrives.
input_pad() { echo "$*" >>"$E2E_TMP/pad.txt"; }
input_pad_start() {
    : >"$E2E_TMP/pad.txt"
    export QUELM_VIRTUAL_GAMEPAD="$E2E_TMP/pad.txt"
    e2e_start_x
    input_trace_on
    e2e_start_game "$@"
    e2e_wait_window
    e2e_focus
    input_wait_frames 2
    input_pad attach
    sleep 0.5
}
