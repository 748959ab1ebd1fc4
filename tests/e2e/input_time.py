#!/usr/bin/python3
"""Taps of the fire key sent with XTest, and what the game made of them.

    input_time.py taps TRACE STAMPS [--off]
        waits for the game's first round in TRACE (QUELM_TRACE), then taps
        S for 5, 30 and 100 ms, in a shuffled order and at random phases of
        the game's ticks; with --off it first switches the sound off (Ctrl+S)
        and waits 4 s. Each key's press and release are stamped with
        time.monotonic() just before they are sent; STAMPS gets them as JSON.

    input_time.py check STAMPS CLOCK_LOG REPLAY TRACE SIM [--slack MS]
        maps each stamp to machine time with the game's clock log
        (QUELM_CLOCK_LOG) and compares it with the interrupt the replay has
        the key at: every one within one interrupt plus the measurement's own
        delay (the X server's round trip for that key, plus MS for the
        game's waking under load). Then plays the replay on quelm-sim (SIM)
        with the taps moved to their wall-clock interrupts and compares its
        frames with the game's trace. Exit status 1 on a fault.

The X connection is python3-xlib's (Debian package python3-xlib).
"""

import itertools
import json
import random
import subprocess
import sys
import tempfile
import time

HOLDS_MS = (5, 30, 100)
TAPS_EACH = 6
KEY_DOWN, KEY_UP = 0x1F, 0x9F  # S's make and break codes
TICK = 18  # interrupts between two of the game's polls


def taps(trace, out, off):
    from Xlib import XK, X, display
    from Xlib.ext import xtest

    d = display.Display()
    code = d.keysym_to_keycode(XK.string_to_keysym("s"))
    ctrl = d.keysym_to_keycode(XK.string_to_keysym("Control_L"))
    space = d.keysym_to_keycode(XK.string_to_keysym("space"))

    def send(kind, keycode):
        at = time.monotonic()
        xtest.fake_input(d, kind, keycode)
        d.sync()
        return at, time.monotonic() - at

    def wait_for(text, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            with open(trace) as f:
                if text in f.read():
                    return
            time.sleep(0.05)
        raise SystemExit(f"input_time: no {text} in the trace within {seconds} s")

    # Space ends the title's round and starts a game.
    send(X.KeyPress, space)
    time.sleep(0.1)
    send(X.KeyRelease, space)
    wait_for('"ev":"round","tick"', 20)
    time.sleep(1.5)
    if off:
        send(X.KeyPress, ctrl)
        send(X.KeyPress, code)
        time.sleep(0.05)
        send(X.KeyRelease, code)
        send(X.KeyRelease, ctrl)
        time.sleep(4)
    holds = [h for h in HOLDS_MS for _ in range(TAPS_EACH)]
    rng = random.Random()
    rng.shuffle(holds)
    stamps = []
    for hold in holds:
        time.sleep(rng.uniform(0.04, 0.16))  # any phase of the 70 ms frame
        down, down_rt = send(X.KeyPress, code)
        time.sleep(max(0.0, down + hold / 1000 - time.monotonic()))
        up, up_rt = send(X.KeyRelease, code)
        stamps.append({"hold_ms": hold, "down": down, "up": up,
                       "down_rt": down_rt, "up_rt": up_rt})
    time.sleep(0.5)
    with open(out, "w") as f:
        json.dump(stamps, f)


def machine_time(clock, t):
    """The interrupt an event that came at monotonic time t counts at: the
    first due after it, which it comes before (a replay's stamp), by the
    clock setting in force."""
    n = 0
    for t0, first in clock:
        if t0 + first / 1024 <= t:
            n = int((t - t0) * 1024) + 1
    return n


def polls_before(tick, phase):
    """How many of the game's polls come before an event stamped `tick`
    (one stamped at a poll's interrupt comes before that poll)."""
    return -((phase - tick) // TICK)


def frames(path):
    with open(path) as f:
        return [line for line in f if '"ev":"frame"' in line]


def check(stamps_file, clock_log, replay, trace, sim, slack_ms):
    with open(stamps_file) as f:
        stamps = json.load(f)
    with open(clock_log) as f:
        clock = [(int(a) / 1e9, int(b)) for a, b in (line.split() for line in f if line.strip())]
    with open(replay) as f:
        lines = f.read().splitlines()
    start = lines.index("input") + 1
    edges = []  # (line index, tick) of each S make or break, in order
    for i in range(start, len(lines)):
        w = lines[i].split()
        if len(w) == 3 and w[1] == "scan" and int(w[2], 16) in (KEY_DOWN, KEY_UP):
            edges.append((i, int(w[0])))
    # The taps are the replay's last S presses (Ctrl+S comes before them).
    want = 2 * len(stamps)
    if len(edges) < want:
        print(f"input_time: the replay has {len(edges)} edges of S, {want} were sent")
        return 1
    edges = edges[-want:]
    faults = 0
    offsets, seen = [], {h: [] for h in HOLDS_MS}
    moved = list(lines)
    straddles = 0
    first_straddle = float("inf")
    phase = None
    for line in frames(trace):
        phase = json.loads(line)["tick"] % TICK
        break
    for k, s in enumerate(stamps):
        ticks = []
        for j, (stamp, rt) in enumerate(((s["down"], s["down_rt"]), (s["up"], s["up_rt"]))):
            index, got = edges[2 * k + j]
            wall = machine_time(clock, stamp)
            late = got - wall
            offsets.append(late)
            bound = 1 + (rt * 1000 + slack_ms) * 1.024
            if late < -1 or late > bound:
                print(f"input_time: tap {k} ({s['hold_ms']} ms) {'down' if j == 0 else 'up'}: "
                      f"seen at {got}, came at {wall}: {late:+d} interrupts (bound -1..{bound:.1f})")
                faults += 1
            if phase is not None and polls_before(got, phase) != polls_before(wall, phase):
                # A poll lies between the two: from there on the frames may differ.
                straddles += 1
                first_straddle = min(first_straddle, wall)
            moved[index] = f"{wall} scan {KEY_DOWN if j == 0 else KEY_UP:02X}"
            ticks.append(got)
        seen[s["hold_ms"]].append((ticks[1] - ticks[0]) * 1000 / 1024)
    rts = [1000 * x for s in stamps for x in (s["down_rt"], s["up_rt"])]
    print(f"input_time: {len(offsets)} edges seen {min(offsets):+d}..{max(offsets):+d} interrupts "
          f"from their wall-clock interrupt (" +
          ", ".join(f"{d:+d}: {offsets.count(d)}" for d in sorted(set(offsets))) +
          f"); X round trip {min(rts):.2f}..{max(rts):.2f} ms")
    for h in HOLDS_MS:
        print(f"input_time: {h} ms holds seen as {min(seen[h]):.1f}..{max(seen[h]):.1f} ms")

    # quelm-sim given the taps at their wall-clock interrupts.
    body = sorted(moved[start:], key=lambda line: int(line.split()[0]))
    with tempfile.TemporaryDirectory() as tmp:
        path = f"{tmp}/wall.replay"
        with open(path, "w") as f:
            f.write("\n".join(moved[:start] + body) + "\n")
        played = f"{tmp}/played.json"
        run = subprocess.run([sim, "--replay", path, "--trace", played], stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, text=True, check=False)
        if run.returncode != 0:
            print(f"input_time: quelm-sim refused the replay with the taps moved (status "
                  f"{run.returncode}): {run.stderr.strip()}")
            return 1
        game, again = frames(trace), frames(played)
    if not game:
        print("input_time: the game's trace has no frames to compare")
        return 1
    # Every frame, the game's and quelm-sim's side by side: one that only one
    # of them has differs as much as one that both have otherwise.
    differ = [json.loads(a or b)["tick"] for a, b in itertools.zip_longest(game, again)
              if a != b]
    print(f"input_time: quelm-sim fed the taps by the wall clock: {len(differ)} of "
          f"{max(len(game), len(again))} frames differ (the game's {len(game)}, quelm-sim's "
          f"{len(again)}; {straddles} edges have a poll between the wall clock's interrupt and "
          f"the game's, the first at {first_straddle})")
    if differ and differ[0] <= first_straddle:
        print(f"input_time: the frames differ from {differ[0]} on, before any edge was polled "
              "elsewhere than where it came")
        faults += 1
    return 1 if faults else 0


def main():
    a = sys.argv[1:]
    if a[:1] == ["taps"] and len(a) in (3, 4):
        taps(a[1], a[2], a[3:] == ["--off"])
        return 0
    if a[:1] == ["check"] and len(a) in (6, 8):
        slack = float(a[7]) if len(a) == 8 and a[6] == "--slack" else 4.0
        return check(*a[1:6], slack)
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
