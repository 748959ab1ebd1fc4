#!/usr/bin/env bash
# Makes docs/osd-*.png: what the window says over its picture, one state a
# picture, in a 640x480 window on a virtual display.
#
#   scripts/osd_pictures.sh [BUILD]     (default build/release)
#
# Needs what the end-to-end tests need (Xvfb, xdotool, faketime, python3).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build/release}" && pwd)"
DOCS="$ROOT/docs"
source "$ROOT/tests/e2e/lib.sh" "$BUILD/quelm" "$BUILD/tests/quelm_xwin"
source "$ROOT/tests/e2e/input_lib.sh"

# png NAME: the window as it is now, to docs/osd-NAME.png.
png() {
    e2e_shot "$E2E_TMP/$1.ppm" >/dev/null
    python3 - "$E2E_TMP/$1.ppm" "$DOCS/osd-$1.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
magic, size, depth, pixels = data.split(b"\n", 3)
w, h = map(int, size.split())
rows = b"".join(b"\0" + pixels[y * w * 3:(y + 1) * w * 3] for y in range(h))
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
with open(sys.argv[2], "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
PY
    e2e_log "docs/osd-$1.png"
}
# settle: what was said is drawn by the next picture.
settle() { sleep 0.6; }

export E2E_CONFIG_HOME="$E2E_TMP/config"
fresh_settings() {
    rm -rf "$E2E_CONFIG_HOME"
    mkdir -p "$E2E_CONFIG_HOME/quelm"
}
small_window() {
    mkdir -p "$E2E_CONFIG_HOME/quelm"
    printf 'window_width = 640\nwindow_height = 480\nhints = %s\n' "$1" \
        >"$E2E_CONFIG_HOME/quelm/quelm.conf"
}
stop_game() {
    e2e_end_process "$E2E_GAME_PID"
    E2E_GAME_PID=""
}

e2e_start_x
input_trace_on

# The first start's hint wants no settings file: the window is sized from the
# display, so the display is made 640x480 for it.
e2e_end_process "$E2E_XVFB_PID"
fdfile="$E2E_TMP/display2"
: >"$fdfile"
Xvfb -displayfd 3 -screen 0 660x500x24 -nolisten tcp -noreset 3>"$fdfile" >/dev/null 2>&1 &
E2E_XVFB_PID=$!
for ((i = 0; i < 100; i++)); do (($(wc -l <"$fdfile") > 0)) && break; sleep 0.1; done
export DISPLAY=":$(tr -dc 0-9 <"$fdfile")"
fresh_settings
rm -rf "$E2E_CONFIG_HOME"
e2e_start_game -SN -K
e2e_wait_window
e2e_wait_drawn
sleep 1.5
png hint
stop_game

e2e_end_process "$E2E_XVFB_PID"
e2e_start_x
small_window off
e2e_start_game -SN -K
e2e_wait_window
e2e_wait_drawn
e2e_focus
e2e_key Return
sleep 2
e2e_key Escape
input_wait_until "no pause" input_paused
settle
png pause
e2e_key Print
settle
png notice
root="$(xdotool search --maxdepth 0 --name '' | head -n 1)"
e2e_key Return
sleep 1
xdotool windowfocus "$root"
settle
png frozen
stop_game

# A replay, recorded by the headless runner, in the viewer, paused.
printf '200 key enter\n29000 key a\n' >"$E2E_TMP/start.input"
"$BUILD/quelm-sim" --seed 7 --ticks 30000 --input "$E2E_TMP/start.input" \
    --record "$E2E_TMP/20261225-120000.replay" -- -SN -K >/dev/null
XDG_CONFIG_HOME="$E2E_CONFIG_HOME" "$BUILD/quelm-replay" "$E2E_TMP/20261225-120000.replay" \
    >/dev/null 2>&1 &
E2E_GAME_PID=$!
E2E_WINDOW="$(timeout 20 xdotool search --sync --onlyvisible --name '^QUELM replay ' | head -n 1)"
sleep 8
e2e_focus
e2e_key space
settle
png replay
stop_game

# The memorial lines, with no terminal to read them.
E2E_RUN_UNDER=(faketime '2026-08-06 12:00:00')
QUELM_CONSOLE_WINDOW=on e2e_start_game
e2e_wait_window
settle
png console
stop_game
