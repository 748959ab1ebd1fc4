#!/usr/bin/env python3
"""The board's reads on a big board: N entries put straight into the store
(in the first schema's tables, so that a newer board migrates them at
start), then one serve process asked, over HTTP, for what costs most: the
rank of the lowest entry (GET /api/v1/runs/ID), the first page with its
total, a page deep down (by offset, and by cursor where the board has one),
a day's board, and the health. Says the median and the worst of each over a
few tries, and how long the start (with any migration) took. A benchmark,
not a test: nothing here fails on a figure.

With --sim, also distinct real games submitted one after another: the time
of each 201 (its proof, about 8 ms of a 90-second game, and its store).

  tests/bench/board/statements.py QUELM-BOARD [--entries N] [--stores sqlite,postgres]
                                  [--sim QUELM-SIM]
"""
import argparse
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "board"))
from board_lib import PLAY, SCHEMA_1, Postgres, Replays, Server, request, submit  # noqa: E402

# One run in ten a daily challenge, of a hundred days; scores spread over
# 0..199,995 in fives; a replay of 256 bytes (real ones are ~35 KB: the
# figures for the first schema flatter it).
FILL = [
    "INSERT INTO runs (id, hash, file_name, version, played, submitted, daily, replay) "
    "SELECT i, 'h' || i, 'r' || i || '.replay', '1.12', '2026-03-14', '2026-03-14T00:00:00Z', "
    "CASE WHEN i % 10 = 0 THEN '2026-01-' || (10 + i % 20) ELSE NULL END, {pad} FROM {series}",
    "INSERT INTO entries (id, run, game, score, initials, game_key) "
    "SELECT i, i, 1, (i * 7919) % 40000 * 5, 'AB', 'k' || i FROM {series}",
]


def fill_sqlite(path, n):
    db = sqlite3.connect(path)
    series = f"(WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < {n}) SELECT i FROM c)"
    for s in SCHEMA_1:
        db.execute(s.format(id="INTEGER PRIMARY KEY AUTOINCREMENT", blob="BLOB"))
    for s in FILL:
        db.execute(s.format(series=series, pad="randomblob(256)"))
    db.commit()
    db.close()


def fill_postgres(pg, n):
    series = f"generate_series(1::bigint, {n}) AS i"
    sql = [s.format(id="BIGSERIAL PRIMARY KEY", blob="BYTEA") for s in SCHEMA_1]
    sql += [s.format(series=series, pad="decode(repeat('ab', 256), 'hex')") for s in FILL]
    sql += ["SELECT setval('runs_id_seq', %d)" % n, "SELECT setval('entries_id_seq', %d)" % n,
            "ANALYZE"]
    subprocess.run(["psql", "-q", "-v", "ON_ERROR_STOP=1", pg.url().replace("postgresql:///", "postgresql:///", 1)],
                   input="\n".join(s + ";" for s in sql), text=True, check=True,
                   stdout=subprocess.DEVNULL)


def timed(url, tries=7):
    times = []
    for _ in range(tries):
        t = time.perf_counter()
        ans = request(url)
        times.append((time.perf_counter() - t) * 1000)
        if ans.status != 200:
            return f"answered {ans.status}"
    times.sort()
    return f"median {times[len(times) // 2]:7.1f} ms, worst {times[-1]:7.1f} ms"


def measure(board, db, n, low, games):
    t = time.perf_counter()
    server = Server(board, db, "--rate", "0")
    started = time.perf_counter() - t
    base = server.url
    print(f"  start (with any migration): {started:.1f} s")
    first = request(base + "/api/v1/boards/all?limit=100").json()
    cursor = None
    deep = request(base + f"/api/v1/boards/all?limit=100&offset=10000")
    if deep.status == 200 and "next" in deep.json():
        cursor = deep.json()["next"]
    cases = [("rank of the lowest entry (GET /api/v1/runs/ID)", f"/api/v1/runs/{low}"),
             ("the first page and its total", "/api/v1/boards/all?limit=100"),
             ("the page at offset 10,000", "/api/v1/boards/all?limit=100&offset=10000"),
             ("a day's board", "/api/v1/boards/daily/2026-01-15"),
             ("the front page", "/")]
    if cursor:
        cases.append(("the page after a cursor 10,000 down", f"/api/v1/boards/all?limit=100&after={cursor}"))
    print(f"  total {first.get('total')}")
    for what, path in cases:
        print(f"  {what}: {timed(base + path)}")
    if games:
        times = []
        for i, g in enumerate(games):
            t = time.perf_counter()
            ans = submit(base, f"g{i}.replay", g)
            if ans.status == 201:
                times.append((time.perf_counter() - t) * 1000)
        times.sort()
        if times:
            print(f"  {len(times)} of {len(games)} games added: median {times[len(times) // 2]:.1f} ms, "
                  f"worst {times[-1]:.1f} ms a 201")
    server.stop()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("board")
    p.add_argument("--entries", type=int, default=1000000)
    p.add_argument("--stores", default="sqlite,postgres")
    p.add_argument("--sim")
    args = p.parse_args()
    folder = tempfile.mkdtemp(prefix="quelm-board-statements.")
    os.chmod(folder, 0o755)
    games = []
    if args.sim:
        # One game with a key pressed at different ticks on the title: as
        # many different games.
        replays = Replays(args.sim, os.path.join(folder, "games"))
        games = [replays.record(f"g{i}.replay", script=f"{160 + 2 * i} key x\n" + PLAY)
                 for i in range(28)]
    # The lowest score: (i * 7919) % 40000 == 0 first at i = 40000.
    low = 40000 if args.entries >= 40000 else 1
    try:
        for store in args.stores.split(","):
            print(f"{store}, {args.entries:,} entries:", flush=True)
            t = time.perf_counter()
            if store == "sqlite":
                path = os.path.join(folder, "board.sqlite")
                fill_sqlite(path, args.entries)
                db = "sqlite:" + path
                pg = None
            else:
                pg = Postgres(os.path.join(folder, "pg-" + str(os.getpid())))
                why = pg.why_not()
                if why:
                    print("  skipped: " + why)
                    continue
                pg.start()
                fill_postgres(pg, args.entries)
                db = pg.url()
            print(f"  filled in {time.perf_counter() - t:.1f} s", flush=True)
            try:
                measure(args.board, db, args.entries, low, games)
            finally:
                if pg:
                    pg.stop()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
