#!/usr/bin/env python3
"""What the page costs: the CPU of headless chromium's whole process tree
while it shows the title, and while it plays a scripted game, each silent
(as a page nobody has touched yet) and with its sound started (as a
player's), beside an empty page, beside the floor a browser page of this
kind cannot go under, and beside the desktop window's own figures.

    tests/bench/web/measure.py [--web build/web] [--runs 3] [--seconds 20]
        [--size 1280x960] [--phone] [--settle 10] [--only CASE...]
        [--no-desktop]

The floor is a bare page measured in the same run: a desynchronized 2D
canvas of the page's size that puts one changed 64x64 rectangle 14 times a
second (the game's pictures), and the same with an AudioWorklet playing a
tone posted to it 57 times a second (the game's ticks). Each of the page's
figures is also given as a multiple of its floor's (silent or with sound),
both less the empty page's. --phone: an upright phone's screen (375x667 at
twice the pixels, touch), where the page shows its touch controls.

Figures are min / median / max over the runs, in per cent of one core
(utime + stime of chromium and all its children over the run), with the load
average (1 minute) before and after: the figures mean little on a busy
machine. The desktop's figures come from tests/bench/window/measure.py (its
"title" and "play-device" cases), run with the same seconds and runs when a
native build and Xvfb are there.
"""

import argparse
import functools
import http.server
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
from cdp import Browser  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")


def play_script(seconds):
    """A game started with a key, then every half second a base fired and the
    aim moved, as a player keeps doing."""
    lines = ["100 key a"]
    fire = ["s", "d", "f"]
    t, i = 1100, 0
    while t < (seconds + 10) * 1024:
        lines.append(f"{t} key {fire[i % 3]}")
        lines.append(f"{t + 200} mouse {(-1) ** i * 40} {(-1) ** (i // 2) * 25}")
        t += 512
        i += 1
    return "\n".join(lines) + "\n"


# The floor: what any page that draws the game's changes and plays its sound
# as this one does must cost at least.
FLOOR = """<!doctype html><html><head><meta name="viewport" content="width=device-width, initial-scale=1">
<style>html, body { margin: 0; height: 100%; overflow: hidden; background: #000; }
canvas { display: block; width: 100%; height: 100%; }</style></head><body><canvas id="c"></canvas>
<script>
window.quelm = { state: 'running' };
const cv = document.getElementById('c');
cv.width = Math.round(cv.clientWidth * devicePixelRatio);
cv.height = Math.round(cv.clientHeight * devicePixelRatio);
const ctx = cv.getContext('2d', { alpha: false, desynchronized: true });
const img = ctx.createImageData(64, 64);
let n = 0;
setInterval(() => {
  n++;
  img.data.fill(n & 255);
  ctx.putImageData(img, (n * 64) % (cv.width - 64), (n * 37) % (cv.height - 64));
}, 1000 / 14);
const worklet = `class Floor extends AudioWorkletProcessor {
  constructor() { super(); this.ring = new Float32Array(48000); this.head = 0; this.count = 0;
    this.port.onmessage = (e) => { const s = e.data, size = this.ring.length;
      for (let i = 0; i < s.length && this.count < size; i++, this.count++)
        this.ring[(this.head + this.count) % size] = s[i]; }; }
  process(inputs, outputs) { const out = outputs[0][0];
    for (let i = 0; i < out.length; i++) {
      if (this.count > 0) { out[i] = this.ring[this.head]; this.head = (this.head + 1) % this.ring.length; this.count--; }
      else out[i] = 0; }
    return true; } }
registerProcessor('floor', Floor);`;
// The sound on the first key, as the page's.
addEventListener('keydown', async () => {
  const a = new AudioContext({ sampleRate: 48000, latencyHint: 'interactive' });
  await a.audioWorklet.addModule(URL.createObjectURL(new Blob([worklet], { type: 'text/javascript' })));
  const node = new AudioWorkletNode(a, 'floor', { numberOfInputs: 0, outputChannelCount: [1] });
  node.connect(a.destination);
  let phase = 0;
  setInterval(() => {
    const f = new Float32Array(842);
    for (let i = 0; i < f.length; i++) f[i] = 0.2 * Math.sin(phase += 2 * Math.PI * 440 / 48000);
    node.port.postMessage(f, [f.buffer]);
  }, 1000 / 57);
  window.quelm.audio = { output: 'AudioWorklet' };
}, { once: true });
</script></body></html>
"""


def tree_cpu_ticks(pid):
    """utime + stime of a process and everything under it, in clock ticks."""
    kids = {}
    for d in os.listdir("/proc"):
        if not d.isdigit():
            continue
        try:
            with open(f"/proc/{d}/stat") as f:
                s = f.read()
        except OSError:
            continue
        fields = s[s.rindex(")") + 2 :].split()
        kids.setdefault(int(fields[1]), []).append((int(d), int(fields[11]) + int(fields[12])))
    total, todo = 0, [pid]
    with open(f"/proc/{pid}/stat") as f:
        s = f.read()
    fields = s[s.rindex(")") + 2 :].split()
    total += int(fields[11]) + int(fields[12])
    while todo:
        for child, t in kids.get(todo.pop(), []):
            total += t
            todo.append(child)
    return total


def loadavg():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def spread(values):
    v = sorted(values)
    return " / ".join(f"{x:.1f}" for x in (v[0], statistics.median(v), v[-1]))


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def measure(url, seconds, size, settle, sound=False, phone=False):
    """One fresh browser on one page: the CPU per cent over `seconds`. With
    `sound`, a key the game never sees (Ctrl+F10, the page's own) starts the
    page's sound first, as
    a player's first key or tap does: the page then wakes every game tick to
    feed it, where a silent one sleeps from picture to picture."""
    browser = Browser()
    try:
        page = browser.new_page()
        w, h = size
        if phone:
            page.touch_screen(w, h, scale=2)
        else:
            page.send("Emulation.setDeviceMetricsOverride",
                      {"width": w, "height": h, "deviceScaleFactor": 1, "mobile": False})
        page.goto(url)
        if "index.html" in url:
            page.wait_for("(window.quelm || {}).firstPicture", timeout=30)
        elif url.startswith("http"):
            page.wait_for("(window.quelm || {}).state == 'running'", timeout=30)
        if sound:
            time.sleep(0.5)
            page.press("F10", modifiers=2)
            page.wait_for("(window.quelm.audio || {}).output", timeout=10)
        time.sleep(settle)
        t0, c0 = time.monotonic(), tree_cpu_ticks(browser.proc.pid)
        time.sleep(seconds)
        t1, c1 = time.monotonic(), tree_cpu_ticks(browser.proc.pid)
        state = page.eval("(window.quelm || {}).state") if url.startswith("http") else None
        if state not in (None, "running"):
            print(f"  (the page was {state} at the end)", file=sys.stderr)
        return 100.0 * (c1 - c0) / TICK / (t1 - t0)
    finally:
        browser.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--web", default=os.path.join(ROOT, "build", "web"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--seconds", type=float, default=20)
    ap.add_argument("--size", default="1280x960")
    ap.add_argument("--phone", action="store_true", help="an upright phone's screen, touched")
    # Chromium compiles the WebAssembly again in its top tier in the background
    # for some seconds after the load: a run that starts before it is done
    # counts that compile as the page's.
    ap.add_argument("--settle", type=float, default=10,
                    help="seconds between the page's first picture and the measure")
    ap.add_argument("--only", nargs="+", metavar="CASE",
                    help="these of the page's cases alone (title, play, 'title, sound', "
                    "'play, sound'), beside the empty page and the floors")
    ap.add_argument("--no-desktop", action="store_true")
    args = ap.parse_args()
    size = (375, 667) if args.phone else tuple(int(v) for v in args.size.split("x"))

    site = tempfile.mkdtemp(prefix="quelm-bench-site-")
    for name in os.listdir(args.web):
        src = os.path.join(args.web, name)
        if os.path.isfile(src):
            shutil.copy(src, site)
    with open(os.path.join(site, "play.txt"), "w") as f:
        f.write(play_script(args.seconds + 10))
    with open(os.path.join(site, "floor.html"), "w") as f:
        f.write(FLOOR)
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(Quiet, directory=site))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://localhost:{server.server_address[1]}"
    cases = {
        "empty page": ("about:blank", False),
        "floor": (f"{base}/floor.html", False),
        "floor, sound": (f"{base}/floor.html", True),
        "title": (f"{base}/index.html?seed=1", False),
        "play": (f"{base}/index.html?seed=1&input=play.txt", False),
        "title, sound": (f"{base}/index.html?seed=1", True),
        "play, sound": (f"{base}/index.html?seed=1&input=play.txt", True),
    }
    if args.only:
        unknown = set(args.only) - set(cases)
        if unknown:
            ap.error("no such case: " + ", ".join(sorted(unknown)))
        cases = {k: v for k, v in cases.items()
                 if not k.startswith(("title", "play")) or k in args.only}
    where = "an upright phone (375x667, 2x, touch)" if args.phone else args.size
    print(f"the page at {where}, {args.runs} runs of {args.seconds:.0f} s, "
          "CPU % of one core (min / median / max), the whole browser; "
          "x floor: less the empty page's, over the floor's")
    medians = {}
    try:
        for name, (url, sound) in cases.items():
            before = loadavg()
            runs = [measure(url, args.seconds, size, args.settle, sound=sound,
                            phone=args.phone)
                    for _ in range(args.runs)]
            medians[name] = statistics.median(runs)
            times = ""
            floor = medians.get("floor, sound" if sound else "floor")
            if name.startswith(("title", "play")) and floor is not None:
                over = floor - medians["empty page"]
                if over > 0:
                    times = f"   {(medians[name] - medians['empty page']) / over:.2f} x floor"
            print(f"  {name:12} {spread(runs):>20}   load {before:.2f} -> {loadavg():.2f}{times}",
                  flush=True)
    finally:
        server.shutdown()
        shutil.rmtree(site, ignore_errors=True)

    desktop = os.path.join(ROOT, "build", "release", "quelm")
    if args.no_desktop:
        return
    if not (os.path.exists(desktop) and shutil.which("Xvfb")):
        print("the desktop window: no build/release/quelm or no Xvfb, not measured")
        return
    print("the desktop window (tests/bench/window/measure.py):", flush=True)
    subprocess.run([sys.executable, os.path.join(ROOT, "tests", "bench", "window", "measure.py"),
                    "--runs", str(args.runs), "--seconds", str(args.seconds),
                    "--only", "title", "play-device"], check=False)


if __name__ == "__main__":
    main()
