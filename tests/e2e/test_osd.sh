#!/usr/bin/env bash
# What the window says over its picture, each state in turn: the first
# start's hint on the title, gone at the first key; the pause and its keys,
# over the game's frame as its screenshot holds it (the band is in the window
# alone); the screenshot's notice; "sound on" when the pause's Ctrl+S switched
# it; "click to play" while the focus is away; and, with no audio device,
# "no audio device: playing silent". Each band is found in the window's
# picture (the font's glyphs, white on dimmed rows) and held against the
# picture's rectangle at its place (xwin band); bands that must not be there
# are looked for over several of the game's frames.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/input_lib.sh"

e2e_ordinary_day

HINT="any key: play  ·  mouse or arrows: aim  ·  S D F: fire  ·  Esc: pause"
KEYS="Ctrl+R abandon  ·  Ctrl+D quit  ·  Ctrl+S sound  ·  Esc stay  ·  any other key plays on"

# lacks NAME PLACE LINE...: the window does not hold the band, in a shot after
# each of the game's next five frames.
lacks() {
    local name="$1" i
    shift
    for ((i = 0; i < 5; i++)); do
        input_wait_frames 1
        e2e_shot "$E2E_TMP/$name.ppm" >/dev/null
        ! "$E2E_XWIN" band "$E2E_TMP/$name.ppm" "$@" >/dev/null ||
            e2e_fail "$name: \"${*:2}\" shown after frame $(input_frames)"
    done
}
# goes NAME SECONDS PLACE LINE...: the band leaves the window within SECONDS
# (scaled for a slow build), and stays away.
goes() {
    local name="$1" secs="$2" i
    shift 2
    for ((i = 0; i < $(e2e_seconds "$secs") * 10; i++)); do
        e2e_shot "$E2E_TMP/$name.ppm" >/dev/null
        "$E2E_XWIN" band "$E2E_TMP/$name.ppm" "$@" >/dev/null || {
            lacks "$name" "$@"
            return 0
        }
        sleep 0.1
    done
    e2e_fail "$name: \"${*:2}\" still shown after $(e2e_seconds "$secs") s"
}
# A game begun: its first round traced.
ROUND1='"ev":"round","tick":[0-9]*,"round":1,'

# frame_under_band NAME SCREENSHOT: the paused window is the screenshot's frame
# with the pause's band over it, once the screenshot's own notice has gone
# (two seconds) and the frame the game finished as it paused has reached the
# window; nothing moves in the pause after that.
frame_under_band() {
    local name="$1" shot="$2" i out=""
    for ((i = 0; i < $(e2e_seconds 6) * 5; i++)); do
        e2e_shot "$E2E_TMP/$name.ppm" >/dev/null
        out="$("$E2E_XWIN" band "$E2E_TMP/$name.ppm" --frame "$shot" middle "PAUSED" "$KEYS")" &&
            return 0
        sleep 0.2
    done
    e2e_fail "$name: the paused window is not the screenshot's frame under the band: $out"
}

e2e_start_x
input_trace_on
# No settings file yet: the first start of all. No sound, so no device is
# looked for and no notice comes between.
e2e_start_game -SN -K
e2e_wait_window
e2e_wait_drawn
e2e_focus
e2e_shows hint bottom "$HINT"
[[ "$(input_title)" == "QUELM" ]] || e2e_fail "the title bar says \"$(input_title)\""

e2e_key Return
input_wait_until "no game started after a key" grep -q "$ROUND1" "$QUELM_TRACE"
goes played 1 bottom "$HINT"

# The pause: its band over the frame, the frame (PrintScreen) without it.
e2e_key Escape
input_wait_until "the game did not pause after Esc" input_paused
e2e_shows paused middle "PAUSED" "$KEYS"
e2e_key Print
input_wait_until "no screenshot saved" bash -c "ls '$E2E_TMP'/home/*/quelm-*.png >/dev/null 2>&1"
shot="$(ls "$E2E_TMP"/home/*/quelm-*.png | head -n 1)"
e2e_shows screenshot bottom "screenshot saved: $(basename "$shot")"
frame_under_band paused "$shot"

# Ctrl+S ends the pause and switches the sound on (it started off).
e2e_key ctrl+s
e2e_shows sound bottom "sound on"
goes playing 1 middle "PAUSED" "$KEYS"

# The focus away: time stands still, and the picture says how to go on.
root="$(xdotool search --maxdepth 0 --name '' | head -n 1)"
xdotool windowfocus "$root"
e2e_shows frozen middle "click to play"
e2e_focus
e2e_end_process "$E2E_GAME_PID"
E2E_GAME_PID=""

# Through the graphics card the band is a texture of its own over the frame's.
rm -f "$E2E_TMP"/home/*/quelm-*.png
input_trace_on
QUELM_RENDER=gpu e2e_start_game -SN -K
e2e_wait_window
e2e_wait_drawn
e2e_focus
e2e_key Return
input_wait_until "no game started after a key (card)" grep -q "$ROUND1" "$QUELM_TRACE"
e2e_key Escape
input_wait_until "the game did not pause after Esc (card)" input_paused
e2e_shows paused-card middle "PAUSED" "$KEYS"
e2e_key Print
input_wait_until "no screenshot saved (card)" bash -c "ls '$E2E_TMP'/home/*/quelm-*.png >/dev/null 2>&1"
shot="$(ls "$E2E_TMP"/home/*/quelm-*.png | head -n 1)"
frame_under_band paused-card "$shot"
grep -q "the picture goes through the graphics card" "$E2E_TMP/stderr" ||
    e2e_fail "QUELM_RENDER=gpu did not take the card: $(e2e_stderr)"
e2e_end_process "$E2E_GAME_PID"
E2E_GAME_PID=""

# No audio device: the game says it plays silent. The settings file is there
# now: no hint, from the first picture on.
input_trace_on
SDL_AUDIODRIVER=none-such e2e_start_game -K
e2e_wait_window
e2e_wait_drawn
lacks no-hint bottom "$HINT"
# The first sound looks for the device: a game's.
e2e_focus
e2e_key Return
e2e_shows silent bottom "no audio device: playing silent"
# A notice of two seconds.
goes quiet 3 bottom "no audio device: playing silent"
e2e_pass
