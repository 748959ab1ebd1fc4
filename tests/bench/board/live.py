#!/usr/bin/env python3
"""Live runs at scale: one serve process carrying --runs live runs, each
streamed at the player's pace (a batch a second, as the game sends them) by
a sender of its own, and watched by --viewers viewers spread evenly over
them. Says the serve process's cores and its peak memory, the delay from a
batch's arrival at the board to its arrival at each viewer (p50, p99), and
the bytes a second each viewer gets. A benchmark, not a test: nothing here
fails on a figure.

  tests/bench/board/live.py BUILD-DIR [--runs 100] [--viewers 1000] [--seconds 60]

The game streamed is a random player's five minutes (run.py's), recorded
once; every run streams it from its start, the runs' seconds staggered over
the first second so that their batches do not all come at once.
"""
import argparse
import http.client
import json
import os
import selectors
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "board"))
sys.path.insert(0, HERE)
from board_lib import Server, request  # noqa: E402
from live_lib import batches, split  # noqa: E402
from run import FIVE_MINUTES, random_play, record  # noqa: E402
import random  # noqa: E402


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * p / 100))] if values else float("nan")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def memory_kib(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def viewers_main(port, ids_file, per_run, out_file, seconds):
    """The viewers' process: every run's stream read by `per_run` viewers on
    one selector; each `lines` event's arrival written down by its run and
    the count of lines it brings the viewer to."""
    with open(ids_file) as f:
        ids = json.load(f)
    sel = selectors.DefaultSelector()
    got = {}
    nbytes = 0
    for run in ids:
        for _ in range(per_run):
            s = socket.create_connection(("127.0.0.1", port))
            s.sendall(f"GET /api/v1/live/{run}/stream HTTP/1.1\r\nHost: x\r\n\r\n".encode())
            s.setblocking(False)
            sel.register(s, selectors.EVENT_READ, [run, b""])
    print("watching", flush=True)
    arrivals = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for key, _ in sel.select(timeout=0.5):
            try:
                data = key.fileobj.recv(65536)
            except BlockingIOError:
                continue
            now = time.monotonic()
            if not data:
                sel.unregister(key.fileobj)
                continue
            nbytes += len(data)
            run, buf = key.data
            buf += data
            # Event ids, whatever the chunking around them: "id: N\nevent: lines".
            while True:
                at = buf.find(b"\nevent: lines")
                if at < 0:
                    break
                start = buf.rfind(b"id: ", 0, at)
                if start >= 0:
                    arrivals.append((run, int(buf[start + 4:at]), now))
                buf = buf[at + 13:]
            key.data[1] = buf[-256:]
    with open(out_file, "w") as f:
        json.dump({"arrivals": arrivals, "bytes": nbytes, "viewers": len(ids) * per_run}, f)
    print("done", flush=True)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("build")
    p.add_argument("--runs", type=int, default=100)
    p.add_argument("--viewers", type=int, default=1000)
    p.add_argument("--seconds", type=int, default=60)
    p.add_argument("--viewers-process", nargs=5, help=argparse.SUPPRESS)
    args = p.parse_args()
    if args.viewers_process:
        port, ids_file, per_run, out_file, seconds = args.viewers_process
        return viewers_main(int(port), ids_file, int(per_run), out_file, float(seconds))

    build = os.path.abspath(args.build)
    folder = tempfile.mkdtemp(prefix="quelm-live-bench-")
    rnd = random.Random(1)
    script = random_play(rnd, 300, FIVE_MINUTES) + [f"{FIVE_MINUTES + 100} key esc"]
    text, _ = record(os.path.join(build, "quelm-sim"), folder, "five.replay", script,
                     "2026-03-14 12:00:00", FIVE_MINUTES + 20000)
    header, lines = split(text)
    every = list(batches(lines))
    print(f"the game: {len(lines)} lines over {len(every)} s, "
          f"{sum(len(l) for l in lines) / len(every):.0f} bytes a second", flush=True)

    server = Server(os.path.join(build, "quelm-board"), f"sqlite:{folder}/b.sqlite",
                    "--live-per-address", "0", "--per-address", "0",
                    "--live-runs", str(args.runs + 10))
    port = int(server.url.rsplit(":", 1)[1])
    ids, opened = [], []
    for _ in range(args.runs):
        o = request(server.url + "/api/v1/live", "POST", header.encode(),
                    {"Content-Type": "text/plain"}).json()
        ids.append(o["id"])
        opened.append(o)
    ids_file, out_file = os.path.join(folder, "ids.json"), os.path.join(folder, "seen.json")
    with open(ids_file, "w") as f:
        json.dump(ids, f)
    per_run = max(1, args.viewers // args.runs)
    watch = subprocess.Popen([sys.executable, __file__, build, "--viewers-process", str(port),
                              ids_file, str(per_run), out_file, str(args.seconds + 5)],
                             stdout=subprocess.PIPE, text=True)
    assert watch.stdout.readline().strip() == "watching"

    sent = {}  # (run, count of lines after the batch) -> when it went
    failures = []
    start = time.monotonic() + 1
    lock = threading.Lock()

    def sender(i):
        o = opened[i]
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        count = 0
        due = start + i / args.runs
        for chunk, through in every[:args.seconds]:
            time.sleep(max(0, due - time.monotonic()))
            count += len(chunk)
            at = time.monotonic()
            if chunk:
                with lock:
                    sent[(o["id"], count)] = at
            c.request("POST", f"/api/v1/live/{o['id']}?through={through}", "".join(chunk),
                      {"Authorization": "Bearer " + o["token"], "Content-Type": "text/plain"})
            r = c.getresponse()
            r.read()
            if r.status != 200:
                failures.append(r.status)
                return
            due += 1.0

    threads = [threading.Thread(target=sender, args=(i,)) for i in range(args.runs)]
    time.sleep(max(0, start - time.monotonic()))
    cpu0, t0 = cpu_seconds(server.proc.pid), time.monotonic()
    for t in threads:
        t.start()
    rss = []
    while any(t.is_alive() for t in threads):
        rss.append(memory_kib(server.proc.pid, "VmRSS"))
        time.sleep(1)
    cpu1, t1 = cpu_seconds(server.proc.pid), time.monotonic()
    peak = memory_kib(server.proc.pid, "VmHWM")
    threads_now = int(open(f"/proc/{server.proc.pid}/status").read().split("Threads:")[1].split()[0])
    watch.wait(timeout=args.seconds + 60)
    server.stop()
    with open(out_file) as f:
        seen = json.load(f)
    delays = [now - sent[(run, n)] for run, n, now in seen["arrivals"] if (run, n) in sent]
    print(f"{args.runs} live runs, {seen['viewers']} viewers, {t1 - t0:.0f} s: "
          f"{(cpu1 - cpu0) / (t1 - t0):.2f} cores, RSS {max(rss) / 1024:.0f} MiB "
          f"(peak {peak / 1024:.0f} MiB), {threads_now} threads", flush=True)
    print(f"delay board to viewer: p50 {percentile(delays, 50) * 1000:.1f} ms, "
          f"p99 {percentile(delays, 99) * 1000:.1f} ms over {len(delays)} arrivals "
          f"({len(sent)} batches sent)", flush=True)
    print(f"each viewer gets {seen['bytes'] / seen['viewers'] / (t1 - t0):.0f} bytes a second"
          + (f"; {len(failures)} senders refused: {sorted(set(failures))}" if failures else ""),
          flush=True)


if __name__ == "__main__":
    main()
