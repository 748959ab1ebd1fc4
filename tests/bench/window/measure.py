#!/usr/bin/env python3
"""What the real game costs in its window: CPU, wake-ups, threads, memory and
the time to its first picture, measured on a virtual X display.

    tests/bench/window/measure.py [--build build/release] [--runs 3]
        [--seconds 25] [--starts 20] [--quelm PATH] [--only NAME ...]

Each case runs the real quelm under Xvfb with a window manager (jwm), from a
copy in a temporary folder (its own score file and HOME). "device" cases give
SDL's disk audio driver writing to /dev/null as the sound card; the others
leave the environment's own audio drivers, which on a machine without a sound
card find no device. "play" cases start a game with a key and keep firing
and moving the aim; "4k" cases run in full screen on a 3840x2160 display.

Figures are min / median / max over the runs: CPU in per cent of one core
(utime + stime over the run), wake-ups a second (context switches of every
thread), threads, VmRSS and VmHWM at the end of the run. "first picture"
starts the game N times and times exec to the first non-black picture in its
window. Beside each figure the load average (1 minute) before and after: the
figures mean little on a busy machine.
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
TICK = os.sysconf("SC_CLK_TCK")

# name: (game arguments, audio device, play, 4K full screen)
CASES = {
    "title": ([], False, False, False),
    "title-device": (["-SP"], True, False, False),
    "play-device": (["-SP"], True, True, False),
    "play-SA-device": (["-SA"], True, True, False),
    "play-SN-device": (["-SN"], True, True, False),
    "play-4k-device": (["-SP"], True, True, True),
}
STARTS = {"first-picture": False, "first-picture-device": True}


def loadavg():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def spread(values, fmt="{:.2f}"):
    if not values:
        return "-"
    v = sorted(values)
    return " / ".join(fmt.format(x) for x in (v[0], statistics.median(v), v[-1]))


class Display:
    """An Xvfb of the given size with jwm on it, for the life of the object."""

    def __init__(self, tmp, width, height):
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                raise SystemExit("measure: Xvfb did not start")
            number += chunk
        os.close(r)
        self.env = dict(os.environ, DISPLAY=":" + number.decode().strip())
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.pop("XAUTHORITY", None)
        rc = os.path.join(tmp, "jwmrc")
        with open(rc, "w") as f:
            f.write('<?xml version="1.0"?>\n<JWM>\n</JWM>\n')
        self.wm = subprocess.Popen(["jwm", "-f", rc], env=dict(self.env, HOME=tmp),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if subprocess.run(["xdotool", "get_num_desktops"], env=self.env,
                              capture_output=True).returncode == 0:
                break
            time.sleep(0.05)

    def close(self):
        for p in (self.wm, self.xvfb):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


def game_env(display, tmp, device):
    env = dict(display.env, HOME=os.path.join(tmp, "home"), XDG_DATA_HOME=os.path.join(tmp, "data"))
    for key in ("SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE"):
        env.pop(key, None)
    if device:
        env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE="/dev/null")
    return env


def xdotool(display, *args):
    return subprocess.run(["xdotool", *args], env=display.env, capture_output=True,
                          text=True).stdout.strip()


def tasks(pid):
    """Per thread: voluntary + involuntary context switches."""
    out = {}
    try:
        names = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return out
    for t in names:
        try:
            with open(f"/proc/{pid}/task/{t}/status") as f:
                n = 0
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        n += int(line.split()[1])
                out[t] = n
        except FileNotFoundError:
            pass
    return out


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def memory(pid):
    mem = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key = line.split(":")[0]
            if key in ("VmRSS", "VmHWM"):
                mem[key] = int(line.split()[1]) / 1024
    return mem


def run_case(args, name, tmp, display, binary):
    game_args, device, play, full = CASES[name]
    proc = subprocess.Popen([binary, *game_args], cwd=tmp, env=game_env(display, tmp, device),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        window = ""
        for _ in range(200):
            window = xdotool(display, "search", "--onlyvisible", "--name", "^QUELM$")
            if window:
                break
            time.sleep(0.05)
        if not window:
            raise SystemExit(f"measure: {name}: no window")
        window = window.split()[0]
        xdotool(display, "windowfocus", "--sync", window)
        if full:
            xdotool(display, "key", "F11")
        if play:
            xdotool(display, "key", "a")
        time.sleep(2)
        load0 = loadavg()
        t0 = time.monotonic()
        c0, w0 = cpu_ticks(proc.pid), tasks(proc.pid)
        threads = len(w0)
        keys = ["s", "d", "f"]
        moves = ["Left", "Right", "Up", "Down"]
        i = 0
        while time.monotonic() - t0 < args.seconds:
            time.sleep(0.5)
            threads = max(threads, len(tasks(proc.pid)))
            if play:
                # A player: the aim moves and a base fires, twice a second.
                xdotool(display, "keydown", moves[i % 4], "sleep", "0.15", "keyup", moves[i % 4],
                        "key", keys[i % 3])
                i += 1
        c1, w1 = cpu_ticks(proc.pid), tasks(proc.pid)
        elapsed = time.monotonic() - t0
        mem = memory(proc.pid)
        wakes = sum(n - w0.get(t, 0) for t, n in w1.items())
        return {
            "cpu": 100.0 * (c1 - c0) / TICK / elapsed,
            "wakes": wakes / elapsed,
            "threads": threads,
            "rss": mem.get("VmRSS", 0),
            "hwm": mem.get("VmHWM", 0),
            "load": (load0, loadavg()),
        }
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def first_pictures(args, name, tmp, display, binary):
    helper = os.path.join(args.build, "tests", "quelm_first_picture")
    env = game_env(display, tmp, STARTS[name])
    times = []
    load0 = loadavg()
    for _ in range(args.starts):
        out = subprocess.run([helper, binary], cwd=tmp, env=env, capture_output=True, text=True)
        if out.returncode == 0:
            times.append(float(out.stdout.split()[-1]))
        time.sleep(0.3)
    return times, (load0, loadavg())


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    ap.add_argument("--quelm", help="the game to measure (default: the build's)")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--seconds", type=float, default=25)
    ap.add_argument("--starts", type=int, default=20)
    ap.add_argument("--only", nargs="*", help="cases: " + ", ".join([*CASES, *STARTS]))
    args = ap.parse_args()
    names = args.only or [*CASES, *STARTS]
    for n in names:
        if n not in CASES and n not in STARTS:
            raise SystemExit(f"measure: no case {n}")

    tmp = tempfile.mkdtemp(prefix="quelm-measure.")
    displays = {}
    try:
        os.makedirs(os.path.join(tmp, "home"))
        os.makedirs(os.path.join(tmp, "data"))
        binary = os.path.join(tmp, "quelm")
        shutil.copy(args.quelm or os.path.join(args.build, "quelm"), binary)

        def display(full):
            size = (3840, 2160) if full else (1280, 1024)
            if size not in displays:
                displays[size] = Display(tmp, *size)
            return displays[size]

        print(f"{'case':22} {'CPU %':>20} {'wake-ups/s':>20} {'threads':>8} "
              f"{'VmRSS MB':>18} {'VmHWM MB':>18}  load before-after")
        for n in names:
            if n in STARTS:
                times, load = first_pictures(args, n, tmp, display(False), binary)
                slow = sum(1 for t in times if t > 100)
                print(f"{n:22} exec to picture ms {spread(times, '{:.0f}')}, "
                      f"{slow} of {len(times)} over 100 ms  load {load[0]:.2f}-{load[1]:.2f}",
                      flush=True)
                continue
            runs = [run_case(args, n, tmp, display(CASES[n][3]), binary) for _ in range(args.runs)]
            loads = " ".join(f"{r['load'][0]:.2f}-{r['load'][1]:.2f}" for r in runs)
            print(f"{n:22} {spread([r['cpu'] for r in runs]):>20} "
                  f"{spread([r['wakes'] for r in runs], '{:.0f}'):>20} "
                  f"{max(r['threads'] for r in runs):>8} "
                  f"{spread([r['rss'] for r in runs], '{:.1f}'):>18} "
                  f"{spread([r['hwm'] for r in runs], '{:.1f}'):>18}  {loads}", flush=True)
    finally:
        for d in displays.values():
            d.close()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
