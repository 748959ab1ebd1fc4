#!/usr/bin/env python3
"""The board at scale: a board of N entries put straight into the store
(statements.py's fill), its capacity measured (submissions of distinct new
games from many clients, each sending the next when answered), then open
loads at fractions of that capacity: submissions sent at a fixed rate
whatever the answers' pace, with reads beside them at a rate of their own
(ranks of runs, the first page, pages down to the offset cap). Then a GET
beside idle connections. For SQLite (one serve process) and PostgreSQL
(two serve processes on one throw-away cluster). A benchmark, not a test:
nothing here fails on a figure.

Every submission is a game the board has not seen: the scripted game of the
suite, under one of a few seeds whose game enters the hall of fame, with a
key pressed on the title at some of 20 ticks (the bits of its number), so
that there are millions of them; each recorded once by quelm-sim into
--cache and taken from there after.

A latency is from when the request was due, not sent: a client that falls
behind adds to it rather than hiding the server's queue.

  tests/bench/board/scale.py BUILD-DIR [--entries N] [--stores sqlite,postgres]
        [--seconds S] [--reads R] [--fractions 0.25,0.5,0.9,1.2] [--workers W]
        [--idle N] [--cache DIR] [--unsettled]
"""
import argparse
import collections
import concurrent.futures
import http.client
import itertools
import multiprocessing
import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "board"))
sys.path.insert(0, HERE)
from board_lib import PLAY, Postgres, Replays, Server, form, request  # noqa: E402
from statements import fill_postgres, fill_sqlite  # noqa: E402

# Seeds under which the scripted game enters the hall of fame (some do not:
# a game that ends lower than the table's last is a 422).
SEEDS = [99, 1002, 1006]
TITLE_KEYS = 20  # ticks on the title (100, 108, ... 252) before the game's first key at 300


class Games:
    """Distinct valid games, recorded on demand and kept in a folder."""

    def __init__(self, sim, folder):
        self.replays = Replays(sim, folder)
        self.folder = folder
        self.next = 0

    def script(self, i):
        bits = i // len(SEEDS)
        return "".join(f"{100 + 8 * j} key x\n" for j in range(TITLE_KEYS) if bits >> j & 1) + PLAY

    def one(self, i):
        name = f"g{i}.replay"
        path = os.path.join(self.folder, name)
        if not os.path.exists(path):
            self.replays.record(name + ".part", script=self.script(i), seed=SEEDS[i % len(SEEDS)])
            os.replace(path + ".part", path)
        with open(path, "rb") as f:
            return name, f.read()

    def take(self, n):
        """The next n games no earlier take() gave."""
        first, self.next = self.next, self.next + n
        with concurrent.futures.ThreadPoolExecutor(6) as ex:
            return list(ex.map(self.one, range(first, first + n)))

    def rewind(self):
        """A new board: every game is new to it again."""
        self.next = 0


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * p))] * 1000 if values else float("nan")


# What a 503 was turned away by, from the words of its answer.
BUSY = [("as many", "door"), ("connections", "connections"), ("proving", "proofs"),
        ("database", "store")]


# A connection a request, as a browser behind no proxy makes them, from
# addresses of the loopback in turn: from one, a few thousand a second use
# up its ports (each closed one waits a minute before it is free again) and
# the client's connects, not the board, set the pace.
SOURCES = [f"127.0.0.{k}" for k in range(2, 34)]
turn = itertools.count()


def send(url, method, body=None, headers=None):
    """The status of the answer to one request and, for a 503, which bound
    turned it away (from its words); 0 for no answer within 30 s."""
    u = urllib.parse.urlsplit(url)
    path = u.path + ("?" + u.query if u.query else "")
    c = http.client.HTTPConnection(u.hostname, u.port, timeout=30,
                                   source_address=(SOURCES[next(turn) % len(SOURCES)], 0))
    try:
        c.request(method, path, body, headers or {})
        r = c.getresponse()
        said = r.read().decode("utf-8", "replace")
    except (OSError, http.client.HTTPException):
        return 0, ""  # no answer within the timeout, or the connection refused or cut
    finally:
        c.close()
    if r.status != 503:
        return r.status, ""
    return r.status, next((name for words, name in BUSY if words in said), "other")


def post(conn_url, name, data):
    body, headers = form(name, data)
    return send(conn_url + "/api/v1/runs", "POST", body, headers)


def get(url):
    return send(url, "GET")


def open_loop(job):
    """In a process of its own: requests due at `rate` a second for
    `seconds` from `start` (a shared monotonic instant); (kind, status,
    latency, lag) of each, the lag how late this client sent it (all its
    threads waiting for answers)."""
    kind, urls, items, rate, seconds, start = job
    answers, lock = [], threading.Lock()

    def one(i, due):
        item = items[i % len(items)]
        url = urls[i % len(urls)]
        sent = time.monotonic()
        status, turned = post(url, *item) if kind == "write" else get(url + item)
        with lock:
            answers.append((kind, status, time.monotonic() - due, sent - due, turned))

    with concurrent.futures.ThreadPoolExecutor(192) as ex:
        for i in range(int(rate * seconds)):
            due = start + i / rate
            time.sleep(max(0.0, due - time.monotonic()))
            ex.submit(one, i, due)
    return answers


def closed_loop(urls, games, clients, seconds):
    """Each client sends the next game when the last is answered: the 201s a second."""
    answers, lock = [], threading.Lock()
    it = iter(enumerate(games))
    stop = time.monotonic() + seconds

    def client(c):
        while time.monotonic() < stop:
            with lock:
                i, g = next(it, (None, None))
            if g is None:
                return
            status = post(urls[i % len(urls)], *g)[0]
            with lock:
                answers.append(status)

    with concurrent.futures.ThreadPoolExecutor(clients) as ex:
        list(ex.map(client, range(clients)))
    return answers


def cpu_seconds(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            pass  # a process that ended
    return total / os.sysconf("SC_CLK_TCK")


def database_cpu_seconds(pg):
    """The cluster's processes' CPU: those alive now, and through the
    postmaster's reaped children's times those that ended (a backend, an
    autovacuum worker that came and went within a case)."""
    main, *children = pg.processes()
    with open(f"/proc/{main}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    own = sum(int(fields[k]) for k in (11, 12, 13, 14)) / os.sysconf("SC_CLK_TCK")
    return own + cpu_seconds(children)


def memory_mb(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    return 0


def reads_of(url, entries):
    """The reads a visitor makes: a run's rank, the first page with its
    total, a page down to the offset cap, a day's board."""
    rnd = random.Random(2)
    paths = []
    for _ in range(2000):
        r = rnd.random()
        if r < 0.4:
            paths.append(f"/api/v1/runs/{rnd.randint(1, entries)}")
        elif r < 0.7:
            paths.append("/api/v1/boards/all?limit=100")
        elif r < 0.9:
            paths.append(f"/api/v1/boards/all?limit=100&offset={rnd.randint(0, 100) * 100}")
        else:
            paths.append(f"/api/v1/boards/daily/2026-01-{rnd.choice([10, 20])}")  # the filled days
    return paths


def case(name, servers, pg, games, write_rate, reads, read_rate, seconds):
    urls = [s.url for s in servers]
    pids = [s.proc.pid for s in servers]
    # Python's HTTP client costs about a millisecond a request: the reads
    # spread over processes so that the client is not what is measured.
    read_procs = max(1, int(read_rate // 200))
    jobs = []
    # The games read (or recorded) first: due times set before a second of
    # reading them would all be late already, and sent at once.
    batch = games.take(int(write_rate * seconds) + 1) if write_rate > 0 else []
    start = time.monotonic() + 1.0
    if write_rate > 0:
        write_procs = max(1, int(write_rate // 200) + 1)
        for k in range(write_procs):
            jobs.append(("write", urls, batch[k::write_procs], write_rate / write_procs, seconds,
                         start + k / write_rate))
    for k in range(read_procs if read_rate > 0 else 0):
        jobs.append(("read", urls, reads[k::read_procs], read_rate / read_procs, seconds,
                     start + k / read_rate))
    cpu, db_cpu = cpu_seconds(pids), database_cpu_seconds(pg) if pg else 0
    measured = time.monotonic()
    with multiprocessing.get_context("fork").Pool(len(jobs)) as procs:
        results = procs.map(open_loop, jobs)
    # Cores over the whole case, its last answers' wait included, over the
    # time the CPU was counted in (from before the first request was due).
    took = time.monotonic() - measured
    used = (cpu_seconds(pids) - cpu) / took
    db_used = (database_cpu_seconds(pg) - db_cpu) / took if pg else used
    answers = [a for r in results for a in r]
    writes = [a for a in answers if a[0] == "write"]
    read = [a for a in answers if a[0] == "read"]
    accepted = [a[2] for a in writes if a[1] == 201]
    busy = [a[2] for a in writes if a[1] == 503]
    other = collections.Counter(a[1] for a in writes if a[1] not in (201, 503))  # 0: no answer
    bad_reads = sum(1 for a in read if a[1] != 200)
    # Which bound turned each 503 away: the door's, the connections', the proofs', the store's.
    turned = collections.Counter(f"{a[0]}s by the {a[4]}" for a in answers if a[1] == 503)
    rss = sum(memory_mb(p, "VmRSS") for p in pids)
    return {
        "case": name, "offered": len(writes) / seconds, "accepted": len(accepted) / seconds,
        "503": len(busy), "503 p99": percentile(busy, 0.99), "other": other,
        "w50": percentile(accepted, 0.5), "w99": percentile(accepted, 0.99),
        "turned": turned, "reads": len(read) / seconds, "r50": percentile([a[2] for a in read], 0.5),
        "r99": percentile([a[2] for a in read], 0.99), "bad reads": bad_reads,
        "db": db_used, "server": used, "rss": rss, "lag": percentile([a[3] for a in answers], 0.99),
    }


def idle_case(server, count):
    host, port = "127.0.0.1", int(server.url.rsplit(":", 1)[1])
    idle = []
    for i in range(count):
        try:
            idle.append(socket.create_connection((host, port), timeout=5,
                                                 source_address=(SOURCES[i % len(SOURCES)], 0)))
        except OSError:
            break
    time.sleep(1)
    times = []
    for _ in range(5):
        t = time.perf_counter()
        status = get(server.url + "/api/v1/boards/all?limit=100")[0]
        times.append((time.perf_counter() - t) * 1000)
    for s in idle:
        s.close()
    return len(idle), status, sorted(times)[2], max(times)


def show(r):
    """A case's row, or the heading when None."""
    if r is None:
        print(f"{'case':<16} {'offered/s':>9} {'201/s':>7} {'503':>6} {'503 p99':>8} {'w p50':>7} "
              f"{'w p99':>7} {'reads/s':>7} {'r p50':>7} {'r p99':>7} {'db cores':>8} "
              f"{'serve cores':>11} {'RSS MB':>7} {'lag p99':>7}")
    else:
        extra = ""
        if r["other"]:
            extra += "  other answers: " + ", ".join(f"{n} {k}" for k, n in sorted(r["other"].items()))
        if r["bad reads"]:
            extra += f"  reads not 200: {r['bad reads']}"
        if r["turned"]:
            extra += "  503: " + ", ".join(f"{n} {k}" for k, n in sorted(r["turned"].items()))
        print(f"{r['case']:<16} {r['offered']:9.1f} {r['accepted']:7.1f} {r['503']:6d} "
              f"{r['503 p99']:8.1f} {r['w50']:7.1f} {r['w99']:7.1f} {r['reads']:7.0f} "
              f"{r['r50']:7.1f} {r['r99']:7.1f} {r['db']:8.2f} {r['server']:11.2f} "
              f"{r['rss']:7.0f} {r['lag']:7.1f}{extra}", flush=True)


def settle(pg):
    """The migrated tables vacuumed and analysed before anything is
    measured. The migration rewrites every entry (and the fill left no
    visibility map): until autovacuum's first pass over them, throttled over
    many minutes, a page down the board reads each skipped entry's row and
    its dead copy rather than the index alone, and the plans have no
    statistics of the tally or the entries' new columns. A board pays that
    once after its migration; measured, it was half the database's cores of
    the first cases at a million entries."""
    t = time.perf_counter()
    subprocess.run(["psql", "-q", "-v", "ON_ERROR_STOP=1", pg.url(), "-c", "VACUUM (ANALYZE)"],
                   check=True, stdout=subprocess.DEVNULL)
    print(f"  settled before measuring: VACUUM (ANALYZE) of the migrated board, "
          f"{time.perf_counter() - t:.0f} s (--unsettled to measure without)", flush=True)


def bench(args, store, games, folder):
    pg = None
    t = time.perf_counter()
    if store == "sqlite":
        path = os.path.join(folder, "board.sqlite")
        fill_sqlite(path, args.entries)
        db, count = "sqlite:" + path, 1
    else:
        pg = Postgres(os.path.join(folder, "pg"))
        if pg.why_not():
            print(f"postgres: skipped: {pg.why_not()}")
            return
        pg.start()
        fill_postgres(pg, args.entries)
        db, count = pg.url(), 2
    filled = time.perf_counter() - t
    board = os.path.join(args.build, "quelm-board")
    servers = []
    try:
        t = time.perf_counter()
        for _ in range(count):
            servers.append(Server(board, db, "--rate", "0", "--workers", str(args.workers),
                                  "--queue", str(4 * args.workers)))
        print(f"{store}, {args.entries:,} entries (filled in {filled:.0f} s, started in "
              f"{time.perf_counter() - t:.1f} s), {count} serve process(es) of {args.workers} "
              f"workers", flush=True)
        if pg and not args.unsettled:
            settle(pg)
        urls = [s.url for s in servers]
        games.rewind()
        batch = games.take(int(2000 * args.seconds))
        answers = closed_loop(urls, batch, 4 * args.workers * count, args.seconds)
        games.next = len(answers)  # the games it did not reach are still new
        capacity = answers.count(201) / args.seconds
        print(f"  capacity (closed loop, {4 * args.workers * count} clients): {capacity:.1f} "
              f"submissions a second accepted, {answers.count(503)} 503, "
              f"other answers {sorted(set(answers) - {201, 503})}", flush=True)
        reads = reads_of(urls[0], args.entries)
        loads = [("reads alone", 0)] + ([("40/s + reads", 40)] if store == "postgres" else [])
        loads += [(f"{f:.0%} of capacity", f * capacity) for f in args.fractions]
        show(None)
        for name, rate in loads:
            show(case(name, servers, pg, games, rate, reads, args.reads, args.seconds))
        n, status, median, worst = idle_case(servers[0], args.idle)
        print(f"  a GET beside {n} idle connections: median {median:.1f} ms, worst {worst:.1f} ms "
              f"({status})")
        on_board = request(urls[0] + "/api/v1/boards/all?limit=1").json()["total"]
        print(f"  entries on the board at the end: {on_board:,}", flush=True)
    finally:
        for s in servers:
            s.stop()
        if pg:
            pg.stop()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("--entries", type=int, default=1000000)
    p.add_argument("--stores", default="sqlite,postgres")
    p.add_argument("--seconds", type=float, default=20)
    p.add_argument("--reads", type=float, default=1000, help="reads a second beside the writes")
    p.add_argument("--fractions", default="0.25,0.5,0.9,1.2")
    p.add_argument("--workers", type=int, default=2, help="proving threads a serve process")
    p.add_argument("--idle", type=int, default=1000)
    p.add_argument("--unsettled", action="store_true",
                   help="PostgreSQL measured straight after the migration, not vacuumed first")
    p.add_argument("--cache", default=os.path.join(tempfile.gettempdir(), "quelm-board-games"))
    args = p.parse_args()
    args.fractions = [float(f) for f in args.fractions.split(",")]
    games = Games(os.path.join(args.build, "quelm-sim"), args.cache)
    folder = tempfile.mkdtemp(prefix="quelm-board-scale.")
    os.chmod(folder, 0o755)
    try:
        for store in args.stores.split(","):
            bench(args, store, games, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
