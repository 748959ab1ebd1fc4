#!/usr/bin/python3
"""How late the real game's pictures reach the screen while the mouse moves.

    tests/bench/window/frame_lateness.py [--build build/release] [--quelm PATH]
        [--seconds 10] [--every-ms 2] [--runs 3] [--sound on|off|both]

Runs the game under Xvfb with jwm (SDL's disk audio driver as the sound card),
starts a game and moves the mouse with XTest every 2 ms for 10 s (with
--every-ms 0, not at all). Each frame
the game traces (QUELM_TRACE) is due when its interrupt is due on the wall
clock (QUELM_CLOCK_LOG says when interrupt 0 was; for a build without it, the
earliest trace line bounds it); it is on the screen when
the X server reports the window's contents changed (XDamage, stamped with
time.monotonic() as the report is read). Prints per run: frames, the median,
99th percentile and worst lateness of the picture, and the same for the
moment the trace line was written (read as it is appended), beside the
load average. A frame that changed nothing on the screen, or whose change came
only after the next frame was due, is counted apart.

Needs python3-xlib (Debian package python3-xlib).
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import tempfile
import threading
import time

import measure

from Xlib import X, display
from Xlib.ext import damage, xtest


def find_window(d, name):
    def walk(w):
        try:
            if w.get_wm_name() == name:
                return w
            for c in w.query_tree().children:
                found = walk(c)
                if found:
                    return found
        except Exception:
            return None
        return None
    return walk(d.screen().root)


def percentile(v, p):
    v = sorted(v)
    return v[min(len(v) - 1, int(round(p / 100 * (len(v) - 1))))]


def one_run(args, sound):
    tmp = tempfile.mkdtemp(prefix="quelm-lateness.")
    disp = measure.Display(tmp, 1280, 1024)
    try:
        env = measure.game_env(disp, tmp, True)
        trace = os.path.join(tmp, "trace.json")
        clock = os.path.join(tmp, "clock.log")
        env.update(QUELM_TRACE=trace, QUELM_CLOCK_LOG=clock)
        os.makedirs(env["HOME"], exist_ok=True)
        binary = os.path.join(tmp, "quelm")
        shutil.copy(args.quelm or os.path.join(args.build, "quelm"), binary)
        game = subprocess.Popen([binary, "-SP" if sound else "-SN"], env=env, cwd=tmp,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        d = display.Display(env["DISPLAY"])
        win = None
        for _ in range(200):
            win = find_window(d, "QUELM")
            if win:
                break
            time.sleep(0.05)
        if not win:
            raise SystemExit("frame_lateness: no window")
        time.sleep(1)
        measure.xdotool(disp, "windowfocus", "--sync", str(win.id))
        time.sleep(0.5)
        measure.xdotool(disp, "key", "space")  # a game
        time.sleep(2)

        # The screen's side: a report each time the window's contents change.
        watcher = display.Display(env["DISPLAY"])
        watcher.damage_query_version()  # before any other request of the extension
        wwin = watcher.create_resource_object("window", win.id)
        dmg = wwin.damage_create(damage.DamageReportNonEmpty)
        watcher.sync()
        shown = []
        lines = []
        stop = threading.Event()

        def watch():
            while not stop.is_set():
                if watcher.pending_events() == 0:
                    time.sleep(0.0002)
                    continue
                e = watcher.next_event()
                shown.append(time.monotonic())
                watcher.damage_subtract(dmg)
                watcher.flush()
                del e

        def tail():
            with open(trace) as f:
                f.seek(0, 2)
                while not stop.is_set():
                    line = f.readline()
                    if not line:
                        time.sleep(0.001)
                        continue
                    if '"ev":"frame"' in line:
                        lines.append((time.monotonic(), json.loads(line)["tick"]))

        threads = [threading.Thread(target=watch), threading.Thread(target=tail)]
        for t in threads:
            t.start()
        load = measure.loadavg()
        end = time.monotonic() + args.seconds
        step, k = args.every_ms / 1000, 0
        nxt = time.monotonic()
        while time.monotonic() < end:
            if args.every_ms <= 0:  # no input at all
                time.sleep(end - time.monotonic())
                break
            k += 1
            xtest.fake_input(d, X.MotionNotify, detail=1, x=(3 if (k // 50) % 2 else -3), y=0)
            d.flush()
            nxt += step
            time.sleep(max(0.0, nxt - time.monotonic()))
        stop.set()
        for t in threads:
            t.join()
        game.terminate()
        game.wait(10)
        # The motion reached the game: its replay has what it read of it.
        moves = 0
        replays = os.path.join(tmp, "data", "quelm", "replays")
        for name in os.listdir(replays) if os.path.isdir(replays) else []:
            with open(os.path.join(replays, name)) as f:
                moves += sum(1 for l in f if " mouse " in l)
        if moves == 0 and args.every_ms > 0:
            raise SystemExit("frame_lateness: the game read no mouse motion")
        t0 = []
        if os.path.exists(clock):
            with open(clock) as f:
                t0 = [(int(a) / 1e9, int(b)) for a, b in (l.split() for l in f if l.strip())]
        if not t0:
            # A build without the clock's log: interrupt 0 was due no later
            # than the earliest any trace line was written, less its time.
            t0 = [(min(w - tick / 1024 for w, tick in lines), 0)]
            print("frame_lateness: no clock log; its start estimated from the trace")
        due = lambda tick: max(a + tick / 1024 for a, first in t0 if first <= tick)
        # A frame is on the screen at the first change after it was due and
        # before the next was; one that changed nothing (or came after the
        # next was due) is counted apart.
        pictures, written, unseen = [], [], 0
        for (wrote, tick), following in zip(lines, lines[1:]):
            at, next_at = due(tick), due(following[1])
            written.append(1000 * (wrote - at))
            after = [s for s in shown if at <= s < next_at]
            if after:
                pictures.append(1000 * (after[0] - at))
            else:
                unseen += 1
        return load, measure.loadavg(), pictures, written, unseen
    finally:
        disp.close()
        shutil.rmtree(tmp, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(measure.ROOT, "build", "release"))
    ap.add_argument("--quelm")
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--every-ms", type=float, default=2)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--sound", choices=("on", "off", "both"), default="both")
    args = ap.parse_args()
    for sound in {"on": [True], "off": [False], "both": [True, False]}[args.sound]:
        for _ in range(args.runs):
            before, after, pic, wrote, unseen = one_run(args, sound)
            fmt = lambda v: (f"median {statistics.median(v):.2f} p99 {percentile(v, 99):.2f} "
                             f"worst {max(v):.2f}") if v else "-"
            print(f"{'-SP' if sound else '-SN'} frames {len(pic)} (+{unseen} unchanged or "
                  f"later than the next): on screen {fmt(pic)} ms; "
                  f"trace written {fmt(wrote)} ms; load {before:.2f}-{after:.2f}", flush=True)


if __name__ == "__main__":
    main()
