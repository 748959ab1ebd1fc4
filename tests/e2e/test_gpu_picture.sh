#!/usr/bin/env bash
# The picture through the graphics card (QUELM_RENDER=gpu; here OpenGL on the
# virtual display's software rasteriser) shows what the software path shows:
# the same 4:3 layout, the static ground and caption within a blend's rounding.
# Left to choose, the game takes the software path on a software rasteriser.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/input_lib.sh"

e2e_ordinary_day
command -v python3 >/dev/null || { e2e_log "skipped: needs python3"; exit 77; }

e2e_start_x
input_trace_on
# The first start's hint would lie over the first picture alone.
mkdir -p "$E2E_TMP/config/quelm"
echo "hints = off" >"$E2E_TMP/config/quelm/quelm.conf"

# shot RENDER FILE: the window's picture two seconds in, drawn the given way.
shot() {
    QUELM_RENDER="$1" e2e_start_game -SN
    e2e_wait_window
    e2e_wait_drawn
    sleep 2
    e2e_shot "$E2E_TMP/$2" >/dev/null
    grep -q "^quelm: QUELM_RENDER=$1: $3\$" "$E2E_TMP/stderr" ||
        e2e_fail "QUELM_RENDER=$1 did not say \"$3\": $(e2e_stderr)"
    e2e_end_process "$E2E_GAME_PID"
    E2E_GAME_PID=""
}
card="the picture goes through the graphics card"
processor="the processor draws the picture"
shot software soft.ppm "$processor"
shot gpu gpu.ppm "$card"
shot auto auto.ppm "$processor"

# The bottom sixth of the window: ground, cities and the caption.
python3 - "$E2E_TMP/soft.ppm" "$E2E_TMP/gpu.ppm" <<'PY' || e2e_fail "the pictures differ"
import sys
def ppm(path):
    data = open(path, "rb").read()
    magic, size, depth, pixels = data.split(b"\n", 3)
    w, h = map(int, size.split())
    return w, h, pixels
(w, h, a), (w2, h2, b) = ppm(sys.argv[1]), ppm(sys.argv[2])
if (w, h) != (w2, h2):
    sys.exit(f"sizes {w}x{h} and {w2}x{h2}")
y0 = h * 5 // 6
far = sum(1 for i in range(y0 * w * 3, h * w * 3) if abs(a[i] - b[i]) > 16)
print(f"{far} channel values of {(h - y0) * w * 3} differ by more than 16")
if far > (h - y0) * w * 3 // 100:
    sys.exit(1)
PY
e2e_pass
