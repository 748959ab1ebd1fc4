#!/usr/bin/env python3
"""The board under load: many concurrent clients sending a mix of valid,
forged and broken replays of long games, against SQLite (one serve process)
and against PostgreSQL (two serve processes sharing one throw-away cluster).
Says, for each: replays proven a second per core (scaled to five-minute games),
latency p50 and p99 at half that load, the load average, and whether anything
was lost or anything forged accepted. A benchmark, not a test: nothing here
fails on a figure.

  tests/bench/board/run.py BUILD-DIR [--workers N] [--seconds S] [--stores sqlite,postgres]
"""
import argparse
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "board"))
from board_lib import Postgres, Server, request, submit  # noqa: E402

FIVE_MINUTES = 5 * 60 * 1024  # interrupts


def random_play(rnd, start, until):
    """A player who moves the mouse about and fires both buttons."""
    lines, t = [f"{start} key s"], start + 300
    while t < until:
        lines.append(f"{t} mouse {rnd.randint(-60, 60)} {rnd.randint(-40, 40)}")
        lines.append(f"{t + 10} click {rnd.choice(['left', 'right'])}")
        t += rnd.randint(40, 160)
    return lines


def record(sim, folder, name, script, clock, ticks):
    program = tempfile.mkdtemp(dir=folder)
    with open(os.path.join(program, "play.txt"), "w") as f:
        f.write("\n".join(script) + "\n")
    path = os.path.join(folder, name)
    trace = os.path.join(program, "trace.jsonl")
    subprocess.run([sim, "--seed", "7", "--clock", clock, "--program", os.path.join(program, "quelm"),
                    "--ticks", str(ticks), "--input", os.path.join(program, "play.txt"),
                    "--trace", trace, "--record", path], check=True, stdout=subprocess.DEVNULL)
    with open(trace) as f:
        over = [line for line in f if '"ev":"game_over"' in line]
    shutil.rmtree(program)
    with open(path, "rb") as f:
        return f.read(), over


def long_games(sim, folder, count):
    """`count` different recordings of one long run: games played one after
    another, each to its game over and its initials, until five minutes of
    play are done (a random player loses a game in about a minute and a half,
    and proving costs the same a minute whichever game it is in)."""
    rnd = random.Random(1)
    script, start = [], 300
    while True:
        script += random_play(rnd, start, start + FIVE_MINUTES)
        _, over = record(sim, folder, "probe.replay", script, "2026-03-14 12:00:00",
                         start + FIVE_MINUTES)
        end = int(over[-1].split('"tick":')[1].split(",")[0])
        script = [line for line in script if int(line.split()[0]) < end]
        script += [f"{end + 600} type AB", f"{end + 900} key enter"]
        start = end + 4000
        if end >= FIVE_MINUTES:
            break
    script.append(f"{start} key esc")
    runs = []
    for i in range(count):
        clock = f"2026-03-{1 + i // 1440:02d} {i // 60 % 24:02d}:{i % 60:02d}:00"
        data, _ = record(sim, folder, f"g{i}.replay", script, clock, start + 10000)
        runs.append(data)
    return runs, start


def load(url, mix, clients, seconds):
    """Every client sends replays from the mix, one after another, for
    `seconds`; the answers with their latencies."""
    answers, lock = [], threading.Lock()
    stop = time.monotonic() + seconds
    index = iter(range(10**9))

    def client(c):
        while time.monotonic() < stop:
            with lock:
                i = next(index)
            kind, name, data = mix[i % len(mix)]
            t0 = time.monotonic()
            status = submit(url[c % len(url)], name, data, timeout=60).status
            with lock:
                answers.append((kind, i, status, time.monotonic() - t0))

    with concurrent.futures.ThreadPoolExecutor(clients) as ex:
        list(ex.map(client, range(clients)))
    return answers


def paced(url, mix, rate, seconds):
    """Replays sent at `rate` a second, whatever the answers' pace."""
    answers, lock = [], threading.Lock()

    def one(i):
        kind, name, data = mix[i % len(mix)]
        t0 = time.monotonic()
        status = submit(url[i % len(url)], name, data, timeout=60).status
        with lock:
            answers.append((kind, i, status, time.monotonic() - t0))

    with concurrent.futures.ThreadPoolExecutor(256) as ex:
        start = time.monotonic()
        for i in range(int(rate * seconds)):
            time.sleep(max(0.0, start + i / rate - time.monotonic()))
            ex.submit(one, i)
    return answers


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * p))] if values else float("nan")


def cpu_seconds(server):
    """The CPU time a serve process has used, user and system."""
    with open(f"/proc/{server.proc.pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def runs_on_board(url):
    runs, offset = set(), 0
    while True:
        page = request(f"{url}/api/v1/boards/all?limit=1000&offset={offset}").json()
        runs |= {e["run"] for e in page["entries"]}
        offset += 1000
        if offset >= page["total"]:
            return runs


def bench(store, servers, mix, workers, seconds, game_ticks):
    url = [s.url for s in servers]
    cpu = [cpu_seconds(s) for s in servers]
    full = load(url, mix, clients=2 * workers * len(servers), seconds=seconds)
    used = sum(cpu_seconds(s) - c for s, c in zip(servers, cpu))
    proven = [a for a in full if a[2] in (201, 409, 422)]
    rate = len(proven) / seconds
    per_core = len(proven) / used * game_ticks / FIVE_MINUTES
    half = paced(url, mix, rate / 2, seconds)
    lat = [a[3] for a in half]
    everything = full + half
    forged = [a for a in everything if a[0] != "valid" and a[2] == 201]
    busy = sum(1 for a in everything if a[2] == 503)
    accepted = {i % len(mix) for k, i, s, _ in everything if k == "valid" and s == 201}
    on_board = runs_on_board(url[0])
    print(f"{store}: {len(servers)} serve process(es), {workers} workers each")
    print(f"  proven at full load: {rate:.1f} replays/s on {used / seconds:.2f} cores of the "
          f"board's processes: {per_core:.1f} five-minute runs a second a core")
    print(f"  at half that load: p50 {percentile(lat, 0.5) * 1000:.0f} ms, "
          f"p99 {percentile(lat, 0.99) * 1000:.0f} ms over {len(lat)} submissions")
    print(f"  503 (pool full): {busy}; forged or broken accepted: {len(forged)}; "
          f"accepted {len(accepted)}, on the board {len(on_board)}")
    for kind, i, _, _ in forged:
        print(f"  accepted and should not be: {kind} {mix[i % len(mix)][1]}")
    print(f"  load average: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("--workers", type=int, default=2)
    p.add_argument("--seconds", type=float, default=20)
    p.add_argument("--stores", default="sqlite,postgres")
    args = p.parse_args()
    board, sim = (os.path.join(args.build, n) for n in ("quelm-board", "quelm-sim"))
    folder = tempfile.mkdtemp(prefix="quelm-board-bench.")
    os.chmod(folder, 0o755)
    try:
        os.makedirs(os.path.join(folder, "replays"))
        games, ticks = long_games(sim, os.path.join(folder, "replays"), 200)
        print(f"the game: {ticks} interrupts ({ticks / 1024:.0f} s of play), {len(games[0])} bytes")
        mix = []
        for i, g in enumerate(games):
            mix.append(("valid", f"g{i}.replay", g))
            if i % 4 == 0:  # a forged claim in the name: proven, then refused
                mix.append(("forged", f"20260314-120000-999999-AB_{i}.replay", g))
            if i % 4 == 1:  # a spliced input line
                # The input of another aim spliced in: every motion's DX turned.
                lines = [b" ".join(w[:2] + [str(-int(w[2])).encode()] + w[3:])
                         if len(w) == 4 and w[1] == b"mouse" else b" ".join(w)
                         for w in (line.split(b" ") for line in g.split(b"\n"))]
                mix.append(("forged", f"s{i}.replay", b"\n".join(lines)))
            if i % 8 == 2:
                mix.append(("broken", f"b{i}.replay", g[: len(g) // 3] + b"\n?? junk\n"))
        for store in args.stores.split(","):
            pg = None
            if store == "sqlite":
                db = f"sqlite:{folder}/bench.sqlite"
                count = 1
            else:
                pg = Postgres(os.path.join(folder, "pg"))
                if pg.why_not():
                    print(f"postgres: skipped: {pg.why_not()}")
                    continue
                pg.start()
                db, count = pg.url(), 2
            servers = [Server(board, db, "--rate", "0", "--workers", str(args.workers), "--queue",
                              str(4 * args.workers))
                       for _ in range(count)]
            try:
                bench(store, servers, mix, args.workers, args.seconds, ticks)
            finally:
                for s in servers:
                    s.stop()
                if pg:
                    pg.stop()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
