#!/usr/bin/env python3
"""Compares two folders of FM effects (quelm_fm_effects, one folder per core):
per effect, the level (RMS, dB) and the energy in each octave band, as the
difference B - A in dB, after matching the two overall levels.

    tests/bench/fm/compare.py FOLDER_A FOLDER_B

Bands more than 30 dB below the effect's loudest band are left out: nobody
hears them beside it.
"""

import cmath
import math
import os
import struct
import sys
import wave

N = 4096
BANDS = [63 * 2**i for i in range(9)]  # octave centres, 63 Hz .. 16 kHz


def samples(path):
    with wave.open(path) as w:
        data = w.readframes(w.getnframes())
        return list(struct.unpack(f"<{len(data) // 2}h", data)), w.getframerate()


def fft(x):
    n = len(x)
    if n == 1:
        return x
    even, odd = fft(x[0::2]), fft(x[1::2])
    t = [cmath.exp(-2j * math.pi * k / n) * odd[k] for k in range(n // 2)]
    return [even[k] + t[k] for k in range(n // 2)] + [even[k] - t[k] for k in range(n // 2)]


def bands(s, rate):
    hann = [0.5 - 0.5 * math.cos(2 * math.pi * i / N) for i in range(N)]
    power = [0.0] * (N // 2)
    for at in range(0, len(s) - N, N // 2):
        spectrum = fft([s[at + i] * hann[i] for i in range(N)])
        for k in range(N // 2):
            power[k] += abs(spectrum[k]) ** 2
    out = []
    for c in BANDS:
        lo, hi = c / math.sqrt(2), c * math.sqrt(2)
        e = sum(power[k] for k in range(N // 2) if lo <= k * rate / N < hi)
        out.append(10 * math.log10(e + 1e-9))
    return out


def rms_db(s):
    return 10 * math.log10(sum(v * v for v in s) / max(1, len(s)) + 1e-9)


def main():
    a_dir, b_dir = sys.argv[1:3]
    print(f"{'effect':8} {'level B-A':>9}  band differences B-A in dB at " +
          " ".join(f"{c}" for c in BANDS) + " Hz   max")
    for name in sorted(os.listdir(a_dir)):
        if not name.endswith(".wav"):
            continue
        a, rate = samples(os.path.join(a_dir, name))
        b, _ = samples(os.path.join(b_dir, name))
        level = rms_db(b) - rms_db(a)
        ba, bb = bands(a, rate), bands(b, rate)
        top = max(ba)
        diffs = [(y - x - level) if x > top - 30 else None for x, y in zip(ba, bb)]
        shown = " ".join(f"{d:+5.1f}" if d is not None else "    -" for d in diffs)
        worst = max(abs(d) for d in diffs if d is not None)
        print(f"{name[:-4]:8} {level:+9.2f}  {shown}  {worst:4.1f}")


if __name__ == "__main__":
    main()
