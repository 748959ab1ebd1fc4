#!/usr/bin/env python3
"""The board against one store (sqlite or postgres): every route's answers,
held against the OpenAPI document the board serves; the table of refusals and
of accepted runs with their ranks; the page's escaping; the rate, the pool
and the wall-time bounds; and, with --crash, a server killed during a stream
of submissions, after which every 201 is on the board once.

  board_test.py --board QUELM-BOARD --sim QUELM-SIM --store sqlite|postgres [--crash]

Exit status 0 when every check held, 1 when one failed, 77 (skipped, with the
reason) when the store cannot be had here."""
import argparse
import concurrent.futures
import datetime
import http.client
import os
import random
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from board_lib import (CHEAT, PLAY, SCHEMA_1, OpenApi, Replays, Server, check, on_store,  # noqa: E402
                       request, submit, unprivileged)

HERE = os.path.dirname(os.path.abspath(__file__))


def cut_end(text):
    """The replay without its end line: a run cut short, played to its last line."""
    lines = text.split(b"\n")
    return b"\n".join(line for line in lines if not line.split(b" ")[1:2] == [b"end"])


def api_suite(args, folder, db):
    replays = Replays(args.sim, os.path.join(folder, "replays"))
    real = replays.record("real.replay")
    better = replays.record("better.replay", seed=4)
    cheat = replays.record("cheat.replay", script=CHEAT)
    tagged = replays.record("tagged.replay",
                            script=PLAY.replace("type AB", "type <B>&\"'").replace("80600", "80800"),
                            seed=5)
    with open(os.path.join(HERE, "..", "compare", "game.replay"), "rb") as f:
        window = f.read()  # recorded by the real game in its window

    server = Server(args.board, db, "--rate", "0", "--wall-time", "20000")
    base = server.url
    doc = request(base + "/api/v1/openapi.json")
    api = OpenApi(doc.json())

    def call(method, path, answer):
        try:
            api.check(method, path, answer)
        except AssertionError as e:
            check(False, f"{method} {path}: the document: {e}")
        return answer

    def post(name, content):
        return call("POST", "/api/v1/runs", submit(base, name, content))

    def get(path):
        return call("GET", path, request(base + path))

    call("GET", "/api/v1/openapi.json", doc)

    # Accepted: a real game, a better one, one from the real window; ranks
    # move as better scores come.
    a = post("20260314-150926-405-AB.replay", real)
    check(a.status == 201 and [(e["score"], e["initials"], e["rank"]) for e in a.json()["entries"]]
          == [(405, "AB", 1)], f"a real game: 201, 405 by AB at rank 1 ({a.status} {a.body[:200]})")
    first = a.json()["id"] if a.status == 201 else 0
    check(a.headers.get("Location") == f"/api/v1/runs/{first}", "the 201 says where the run is")
    b = post("better.replay", better)
    check(b.status == 201 and b.json()["entries"][0]["rank"] == 1 and
          b.json()["entries"][0]["score"] > 405, f"a better game ranks first ({b.status} {b.body[:200]})")
    w = post("window.replay", window)
    check(w.status == 201 and w.json()["entries"][0]["rank"] == 3,
          f"a game from the real window: 201 at rank 3 ({w.status} {w.body[:200]})")
    r = get(f"/api/v1/runs/{first}")
    check(r.status == 200 and r.json()["entries"][0]["rank"] == 2, "the first game is second now")
    f = get(f"/api/v1/runs/{first}/replay")
    check(f.status == 200 and f.body == real, "the replay comes back as it was submitted")

    # Refused, each with its status and reason; nothing of them is stored.
    edited_table = real.replace(
        b"scores missing\n",
        b"scores " + (b"3200000041420000000000000000" + b"00" * 146) + b"\n", 1)
    lines = real.split(b"\n")
    other = better.split(b"\n")
    start = lines.index(b"input") + 1
    spliced = b"\n".join(lines[:start + 8] + other[other.index(b"input") + 9:])
    too_long = cut_end(real).rstrip(b"\n") + b"\n90000000 reached\n"
    refusals = [
        ("a claimed score edited in the name", "20260314-150926-5230-AB.replay", real + b"# mine\n", 422,
         "claims 5,230, plays to 405"),
        ("an edited score table in the header", "table.replay", edited_table, 422,
         "another score table than recorded"),
        ("spliced input", "spliced.replay", spliced, 422, "spliced.replay: "),
        ("another version", "old.replay", real.replace(b"version 1.12", b"version 1.11", 1), 422,
         "old.replay:2: recorded by version 1.11 of the game; this is version 1.12"),
        ("a game that used a cheat", "cheat.replay", cheat, 422,
         "no game in it entered the hall of fame"),
        ("a replay running past the machine-time bound", "long.replay", too_long, 422,
         "past the bound of 88,473,600 (24 hours of machine time)"),
        ("a duplicate", "again.replay", real, 409, "on the board already, as run"),
        ("the same game with a comment added", "again.replay", real + b"# mine\n", 409,
         "on the board already"),
        ("the same game cut after its entry", "cut.replay", cut_end(real), 409,
         "on the board already"),
        ("junk", "junk.replay", bytes(random.Random(1).randrange(256) for _ in range(4000)), 422,
         "junk.replay:1: this is not a QUELM replay"),
        ("a replay of 1 MiB + 1 byte", "big.replay", real + b"#" * (1048577 - len(real)), 413,
         "at most 1048576 bytes"),
    ]
    print("refusals, as the board answered:")
    for what, name, content, status, reason in refusals:
        ans = post(name, content)
        said = ans.json().get("error", "") if ans.body.startswith(b"{") else ans.body[:100]
        print(f"  {what}: {ans.status} {said}")
        check(ans.status == status and reason in said,
              f"{what}: {status} with '{reason}' (got {ans.status} '{said}')")
    total = get("/api/v1/boards/all").json()["total"]
    check(total == 3, f"nothing refused was stored (the board holds {total})")

    # A form without the replay, bad parameters: 400 with a reason, never a 500.
    check(call("POST", "/api/v1/runs", submit(base, "x.replay", real, field="file")).status == 400,
          "a form without a replay: 400")
    for path in ["/api/v1/boards/all?limit=-1", "/api/v1/boards/all?limit=0",
                 "/api/v1/boards/all?limit=abc", "/api/v1/boards/all?limit=1001",
                 "/api/v1/boards/all?offset=99999999999999999999", "/api/v1/boards/all?offset=-5",
                 "/api/v1/runs/abc", "/api/v1/runs/0", "/api/v1/runs/-1",
                 "/api/v1/runs/99999999999999999999", "/api/v1/runs/1x/replay",
                 "/api/v1/boards/daily/2026-13-45"]:
        ans = get(path)
        check(ans.status == 400 and "error" in ans.json(), f"{path}: 400 with a reason ({ans.status})")
    for path in ["/api/v1/runs/999999", "/api/v1/runs/999999/replay", "/no/such/path"]:
        ans = request(base + path)
        if not path.startswith("/no/"):
            call("GET", path, ans)
        check(ans.status == 404 and "error" in ans.json(), f"{path}: 404 with a reason")
    page = get("/api/v1/boards/all?limit=2&offset=1").json()
    check([e["rank"] for e in page["entries"]] == [2, 3], "limit and offset page the board")
    daily = get("/api/v1/boards/daily/2026-03-14").json()
    check(daily["board"] == "daily" and daily["entries"] == [], "a day with no daily runs is empty")

    # The day's challenge: taken for its own day, within a day of the board's;
    # a run seeded otherwise, or of a day long past, is no challenge of it.
    today = datetime.datetime.now(datetime.timezone.utc).date().isoformat()
    challenge = replays.record("daily.replay", daily=True, clock=today + " 12:00:00")
    d = post("daily.replay", challenge)
    check(d.status == 201 and d.json()["daily"] == today,
          f"today's challenge: 201 on today's board ({d.status} {d.body[:200]})")
    board_today = get(f"/api/v1/boards/daily/{today}").json()
    check([e["run"] for e in board_today["entries"]] == [d.json().get("id")],
          f"the day's board holds the day's challenge ({board_today})")
    old = replays.record("old-daily.replay", daily=True, clock="2026-03-14 12:00:00")
    for what, content, reason in [
            ("a challenge of a day long past", old, "is taken only within a day of it"),
            ("a challenge with another seed",
             challenge.replace(b"seed " + today.replace("-", "").encode(), b"seed 1", 1), "is seeded")]:
        ans = post("daily.replay", content)
        said = ans.json().get("error", "")
        print(f"  {what}: {ans.status} {said}")
        check(ans.status == 422 and reason in said, f"{what}: 422 with '{reason}' ({ans.status} {said})")

    # What a player typed is escaped on the page.
    t = post("tagged.replay", tagged)
    check(t.status == 201 and t.json()["entries"][0]["initials"] == "<B>&\"'",
          f"initials with markup are taken as typed ({t.status})")
    html = get("/").body.decode()
    check("&lt;B&gt;&amp;&quot;&#39;" in html and "<B>" not in html, "the page escapes initials")
    server.stop()

    # The page with the browser build: a watch link to each replay.
    web = os.path.join(folder, "web")
    os.makedirs(web)
    with open(os.path.join(web, "index.html"), "w") as f:
        f.write("the browser build\n")
    server = Server(args.board, db, "--web", web)
    html = request(server.url + "/").body.decode()
    check(f'href="play/?replay=..%2Fapi%2Fv1%2Fruns%2F{first}%2Freplay"' in html,
          "each entry has its watch link, relative to the page")
    check(request(server.url + "/play/").body == b"the browser build\n", "/play/ serves --web")
    server.stop()

    # Over the rate: 429 with Retry-After; the pool full: 503 with Retry-After;
    # over the wall time: 422.
    server = Server(args.board, db, "--rate", "2")
    answers = [call("POST", "/api/v1/runs", submit(server.url, "junk", b"junk")) for _ in range(3)]
    check([x.status for x in answers] == [422, 422, 429] and int(answers[2].headers["Retry-After"]) > 0,
          f"the third in a minute from one address: 429 ({[x.status for x in answers]})")
    server.stop()
    server = Server(args.board, db, "--rate", "0", "--workers", "1", "--queue", "1",
                    "--wall-time", "500")
    # The run up to its entry, then the title's attract rounds for 80 million
    # interrupts: within the machine-time bound, far past half a second of
    # play (some two seconds).
    slow = b"\n".join(line for line in real.split(b"\n")
                      if not line[:1].isdigit() or int(line.split(b" ")[0]) < 81000)
    slow += b"\n80000000 reached\n"
    # Three at once on one worker and a queue of one (each its own bytes, so
    # that none is a copy found by its hash): two are taken, whichever comes
    # last finds the pool full. None is answered before the first has
    # run for its half second, so no wait is needed for the pool to fill.
    with concurrent.futures.ThreadPoolExecutor(3) as ex:
        busy = [ex.submit(submit, server.url, f"slow{i}.replay", slow + f"# {i}\n".encode())
                for i in range(3)]
        answers = [call("POST", "/api/v1/runs", x.result()) for x in busy]
    full = [x for x in answers if x.status == 503]
    slow_answers = [x for x in answers if x.status != 503]
    check(len(full) == 1 and int(full[0].headers.get("Retry-After", 0)) > 0,
          f"the pool full: one 503 with Retry-After ({[x.status for x in answers]})")
    check(len(slow_answers) == 2 and
          all(x.status == 422 and "took more than 500 ms" in x.json()["error"] for x in slow_answers),
          f"over the wall time: 422 ({[x.body[:80] for x in slow_answers]})")
    server.stop()

    door(args, db, slow, call)
    store_faults(args, folder, db, replays)
    attacks(args, folder, db, replays, real, first, call)
    server = Server(args.board, db)
    health = call("GET", "/api/v1/health", request(server.url + "/api/v1/health"))
    check(health.status == 200 and health.json()["store"] == "ok", f"health: 200 ({health.body[:200]})")
    server.stop()

    # The live routes have a suite of their own (live_test.py).
    missing = [m for m in api.unseen() if not m[1].startswith("/api/v1/live")]
    check(not missing, f"every route of the document was answered ({missing})")
    seen = {s for m, t, s in api.seen if t == "/api/v1/runs" and m == "POST"}
    check(seen >= {201, 400, 409, 413, 422, 429, 503}, f"every refusal of a submission was seen ({sorted(seen)})")


def in_hand(url, count):
    """Waits until COUNT proofs are running or waiting (health says), 20 s at most."""
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        if request(url + "/api/v1/health").json()["proofs"]["running_or_waiting"] >= count:
            return True
        time.sleep(0.02)
    return False


def head_only(url, head, timeout=10):
    """A request's head sent without the body it announces: the answer's
    status and headers, and whether the board then closed the connection
    (rather than waiting for the body, or reading it as the next request)."""
    host, port = url.split("//")[1].split(":")
    with socket.create_connection((host, int(port)), timeout=timeout) as c:
        c.sendall(head)
        got = b""
        try:
            while True:
                more = c.recv(4096)
                if not more:
                    break
                got += more
            closed = True
        except socket.timeout:
            closed = False
    lines = got.split(b"\r\n\r\n", 1)[0].decode("latin-1").split("\r\n")
    status = int(lines[0].split(" ")[1]) if got else 0
    headers = {k.strip().lower(): v.strip() for k, _, v in (x.partition(":") for x in lines[1:])}
    return status, headers, closed


def door(args, db, slow, call):
    """The bounds at the door: past the submissions in hand (--writes), a
    submission is answered 503 at once, before its body is read, and its
    connection closed; a read beside them is served; a place is given back
    with its answer."""
    server = Server(args.board, db, "--rate", "0", "--workers", "1", "--writes", "1",
                    "--wall-time", "500")
    post = (b"POST /api/v1/runs HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; "
            b"boundary=b\r\nContent-Length: 100000\r\n\r\n")
    with concurrent.futures.ThreadPoolExecutor(1) as ex:
        held = ex.submit(submit, server.url, "door.replay", slow + b"# door\n")
        check(in_hand(server.url, 1), "a slow submission is in hand")
        status, headers, closed = head_only(server.url, post)
        print(f"  a submission past --writes 1, its body not sent: {status}, closed: {closed}")
        check(status == 503 and int(headers.get("retry-after", 0)) > 0 and closed,
              f"past the submissions in hand: 503 with Retry-After before the body, the "
              f"connection closed ({status} {headers} closed: {closed})")
        beside = call("GET", "/api/v1/boards/all", request(server.url + "/api/v1/boards/all"))
        check(beside.status == 200, f"a read beside a full door for submissions: 200 ({beside.status})")
        check(held.result().status == 422, "the slow submission: answered")
    after = call("POST", "/api/v1/runs", submit(server.url, "junk", b"junk"))
    check(after.status == 422, f"once it is answered, its place is given back ({after.status})")
    server.stop()


def store_faults(args, folder, db, replays):
    """SQLite's faults: its write lock held by another connection (503
    within the 5 s it is waited for, the reads served, and a submission
    taken once it is let go), and a full disk (507 with the reason, then
    taken once there is room again, nothing half-written)."""
    if not db.startswith("sqlite:"):
        return
    path = db[len("sqlite:"):]
    game = replays.record("locked.replay", script="160 key x\n" + PLAY)
    server = Server(args.board, db, "--rate", "0")
    base = server.url
    holder = sqlite3.connect(path, isolation_level=None)
    holder.execute("BEGIN IMMEDIATE")
    try:
        t = time.monotonic()
        ans = submit(base, "locked.replay", game, timeout=30)
        took = time.monotonic() - t
        print(f"  a submission while another connection holds the write lock: {ans.status} "
              f"in {took:.1f} s {ans.body[:100]}")
        check(ans.status == 503 and int(ans.headers.get("Retry-After", 0)) > 0 and took < 12,
              f"the write lock held elsewhere: 503 with Retry-After within its bound "
              f"({ans.status} in {took:.1f} s)")
        check(request(base + "/api/v1/boards/all").status == 200, "a read beside the held lock: 200")
    finally:
        holder.rollback()
        holder.close()
    again = submit(base, "locked.replay", game)
    check(again.status == 201, f"the lock let go: the submission taken ({again.status})")
    server.stop()

    disk = os.path.join(folder, "small-disk")
    os.makedirs(disk)
    mount = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2m", "tmpfs", disk],
                           capture_output=True, text=True)
    if mount.returncode != 0:
        print(f"skip  a full disk: no small disk can be mounted here ({mount.stderr.strip()})")
        return
    server = None
    try:
        server = Server(args.board, f"sqlite:{disk}/board.sqlite", "--rate", "0")
        base = server.url
        filler = os.open(os.path.join(disk, "filler"), os.O_WRONLY | os.O_CREAT)
        try:
            while os.write(filler, b"\0" * 4096):
                pass
        except OSError:
            pass  # the disk is full
        os.close(filler)
        full = submit(base, "full.replay", game)
        print(f"  a submission on a full disk: {full.status} {full.body[:100]}")
        check(full.status == 507 and "disk is full" in full.json().get("error", "") and
              "Retry-After" not in full.headers,
              f"a full disk: 507 with the reason, no Retry-After ({full.status} {full.body[:100]})")
        check(request(base + "/api/v1/boards/all").status == 200, "a read on a full disk: 200")
        os.remove(os.path.join(disk, "filler"))
        room = submit(base, "full.replay", game)
        check(room.status == 201, f"room again: the submission taken ({room.status})")
        board = request(base + "/api/v1/boards/all").json()
        check(board["total"] == 1 and request(base + f"/api/v1/runs/{room.json().get('id')}/replay").body
              == game, f"after the full disk: the run once, its replay whole ({board['total']})")
    finally:
        if server:
            server.stop()
        subprocess.run(["umount", disk])


def raw(url, data, timeout=10, source=None):
    """The bytes as sent, on a connection of their own (from address SOURCE);
    the status of the answer."""
    host, port = url.split("//")[1].split(":")
    with socket.create_connection((host, int(port)), timeout=timeout,
                                  source_address=(source, 0) if source else None) as c:
        c.sendall(data)
        head = b""
        while b"\r\n" not in head:
            more = c.recv(4096)
            if not more:
                break
            head += more
    return int(head.split(b" ")[1]) if head else 0


def dripped(port, source, start, seconds):
    """A request begun with START and then sent a byte every quarter second
    from address SOURCE for up to SECONDS: the seconds until the board closed
    it, or None if it never did."""
    c = socket.create_connection(("127.0.0.1", port), timeout=5, source_address=(source, 0))
    c.sendall(start)
    began = time.monotonic()
    c.settimeout(0.25)
    try:
        while time.monotonic() - began < seconds:
            try:
                if not c.recv(4096):
                    return time.monotonic() - began
            except socket.timeout:
                pass
            try:
                c.send(b"X")
            except OSError:
                return time.monotonic() - began
        return None
    finally:
        c.close()


def connection_attacks(args, db):
    """Connections that hold the board without asking it anything: more than
    an address may open, and requests that trickle in a byte at a time."""
    server = Server(args.board, db, "--per-address", "4", "--deadline", "2000")
    port = int(server.url.rsplit(":", 1)[1])
    get = server.url + "/api/v1/boards/all"
    # Each attacker from an address of its own on the loopback, the board's
    # other clients from 127.0.0.1.
    held = [socket.create_connection(("127.0.0.1", port), timeout=5, source_address=("127.0.0.2", 0))
            for _ in range(4)]
    time.sleep(0.3)
    past = raw(server.url, b"GET /api/v1/boards/all HTTP/1.1\r\nHost: x\r\n\r\n", source="127.0.0.2")
    print(f"  a fifth connection from an address holding four: {past}")
    check(past == 503, f"a connection past its address's cap: 503 ({past})")
    check(request(get).status == 200, "another address beside the capped one: served")
    for c in held:
        c.close()
    time.sleep(0.3)
    check(raw(server.url, b"GET /api/v1/boards/all HTTP/1.1\r\nHost: x\r\n\r\n", source="127.0.0.2") == 200,
          "the capped address once its connections closed: served")

    # Each byte within the per-read timeout, the whole past the deadline:
    # closed at the deadline, while a GET beside it is served.
    body = (b"POST /api/v1/runs HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\n"
            b"Content-Length: 100000\r\n\r\n")
    for what, start in [("a head", b"GET / HTTP/1.1\r\nHost: x\r\n"), ("a body", body)]:
        with concurrent.futures.ThreadPoolExecutor(1) as ex:
            closed = ex.submit(dripped, port, "127.0.0.3", start, 12)
            time.sleep(1)
            beside = request(get, timeout=10).status
            closed = closed.result()
        print(f"  {what} sent a byte at a time: closed after {closed and round(closed, 1)} s")
        # Not read on as a second request after the first ran out (4 s).
        check(closed is not None and closed < 3.5,
              f"{what} sent a byte at a time: closed at the deadline of 2 s ({closed})")
        check(beside == 200, f"a GET beside {what} sent a byte at a time: 200 ({beside})")
    server.stop()


def attacks(args, folder, db, replays, real, first, call):
    """What an attacker tries, each refused as it should be, and copies of a
    game on the board under another date, spelling or initials."""
    web = os.path.join(folder, "attack-web")
    os.makedirs(os.path.join(web, "sub"))
    with open(os.path.join(web, "index.html"), "w") as f:
        f.write("the browser build\n")
    outside = os.path.join(folder, "secret.txt")
    with open(outside, "w") as f:
        f.write("not for the web\n")
    os.symlink(folder, os.path.join(web, "up"))
    os.symlink(outside, os.path.join(web, "sub", "secret.txt"))
    server = Server(args.board, db, "--web", web, "--rate", "0")
    base = server.url
    replay = f"/api/v1/runs/{first}/replay"
    many = "bytes=" + ",".join(["0-"] * 2700)
    cases = [
        ("2,700 ranges of a replay", "GET", replay, {"Range": many}, None, 416),
        ("two ranges", "GET", replay, {"Range": "bytes=0-1,4-5"}, None, 416),
        ("one range", "GET", replay, {"Range": "bytes=0-6"}, None, 206),
        ("PUT", "PUT", "/api/v1/runs", {}, b"x", 405),
        ("PATCH", "PATCH", "/api/v1/runs/1", {}, b"x", 405),
        ("DELETE", "DELETE", "/api/v1/runs/1", {}, None, 405),
        ("a link out of --web", "GET", "/play/up/secret.txt", {}, None, 404),
        ("a link in --web to a file outside", "GET", "/play/sub/secret.txt", {}, None, 404),
        ("a name cut by a NUL in --web", "GET", "/play/index.html%00.png", {}, None, 404),
        ("a folder of --web without its index", "GET", "/play/sub/", {}, None, 404),
        ("a page past the offset's cap", "GET", "/api/v1/boards/all?offset=10001", {}, None, 400),
        ("a cursor that is none", "GET", "/api/v1/boards/all?after=abc", {}, None, 400),
        ("a cursor with an offset", "GET", "/api/v1/boards/all?after=270.1&offset=1", {}, None, 400),
    ]
    print("attacks, as the board answered:")
    for what, method, path, headers, body, status in cases:
        ans = request(base + path, method, body, headers)
        if path.startswith("/api/") and method in ("GET", "POST"):
            call(method, path, ans)
        print(f"  {what}: {ans.status}")
        check(ans.status == status, f"{what}: {status} ({ans.status} {ans.body[:120]})")
        if status == 206:
            check(ans.body == real[:7], "one range: those bytes")
        if status == 405:
            check("GET" in (ans.headers.get("Allow") or ""), f"{what}: the 405 says what is allowed")
    smuggled = (b"POST /api/v1/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n"
                b"Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
    check(raw(base, smuggled) == 400, "Transfer-Encoding with Content-Length: 400")
    connection_attacks(args, db)

    # A page after a cursor goes on where the last ended.
    one = request(base + "/api/v1/boards/all?limit=1").json()
    two = request(base + "/api/v1/boards/all?limit=1&after=" + one["next"]).json()
    both = request(base + "/api/v1/boards/all?limit=2").json()
    check([e["id"] for e in one["entries"] + two["entries"]] == [e["id"] for e in both["entries"]]
          and [e["rank"] for e in two["entries"]] == [2], f"after a cursor: the next entry, rank 2 ({two})")

    # The same game again: other initials typed after it, another date (a
    # second later), an argument given twice. Each a 409 naming its entry.
    copies = [
        ("other initials", replays.record("cd.replay", script=PLAY.replace("type AB", "type CD"))),
        ("a date a second later", replays.record("later.replay", clock="2026-03-14 15:09:27")),
        ("an argument given twice", replays.record("twice.replay", args=("-M12", "-M12"))),
    ]
    for what, content in copies:
        ans = call("POST", "/api/v1/runs", submit(base, "copy.replay", content))
        said = ans.json().get("error", "")
        print(f"  the same game under {what}: {ans.status} {said}")
        check(ans.status == 409 and ans.json().get("run") == first and f"as run {first}" in said,
              f"the same game under {what}: 409 naming run {first} ({ans.status} {said})")
    server.stop()

    # A second board on the same address, and a store it cannot write: said
    # at start, not served.
    server = Server(args.board, db)
    port = server.url.rsplit(":", 1)[1]
    second = subprocess.run([args.board, "serve", "--listen", "127.0.0.1:" + port, "--db", db],
                            capture_output=True, text=True, timeout=30)
    check(second.returncode == 1 and f"127.0.0.1:{port} is in use" in second.stderr,
          f"a second board on the port: 'is in use' ({second.returncode} {second.stderr})")
    server.stop()
    if db.startswith("sqlite:"):
        prefix, uid = unprivileged()
        if prefix is not None:
            locked = os.path.join(folder, "locked.sqlite")
            shutil.copy(db[len("sqlite:"):], locked)
            os.chmod(locked, 0o444)
            ro = subprocess.run(prefix + [args.board, "serve", "--listen", "127.0.0.1:0", "--db",
                                          "sqlite:" + locked],
                                capture_output=True, text=True, timeout=30)
            check(ro.returncode == 1 and locked + " cannot be written" in ro.stderr,
                  f"a store it cannot write: said at start ({ro.returncode} {ro.stderr})")


def migration_suite(args, folder):
    """A board of the first schema, holding one game twice (under two
    initials, keyed apart by the old rule): brought up to date at start, its
    replays kept, the game once, in its first entry's place."""
    replays = Replays(args.sim, os.path.join(folder, "replays"))
    real = replays.record("ab.replay")
    copy = replays.record("cd.replay", script=PLAY.replace("type AB", "type CD"))
    other = replays.record("better.replay", seed=2)
    path = os.path.join(folder, "old.sqlite")
    old = sqlite3.connect(path)
    for s in SCHEMA_1:
        old.execute(s.format(id="INTEGER PRIMARY KEY AUTOINCREMENT", blob="BLOB"))
    for i, (content, initials, score) in enumerate([(real, "AB", 270), (copy, "CD", 270),
                                                   (other, "AB", 0)], 1):
        old.execute("INSERT INTO runs VALUES (?, ?, ?, '1.12', '2026-03-14', '2026-03-14T00:00:00Z', "
                    "NULL, ?)", (i, f"h{i}", f"r{i}.replay", content))
        old.execute("INSERT INTO entries VALUES (?, ?, 1, ?, ?, ?)", (i, i, score, initials, f"old{i}"))
    old.commit()
    old.close()
    server = Server(args.board, "sqlite:" + path)
    board = request(server.url + "/api/v1/boards/all").json()
    check([(e["run"], e["initials"]) for e in board["entries"] if e["score"] == 270] == [(1, "AB")]
          and board["total"] == 2, f"migrated: the game once, its first entry kept ({board})")
    check(request(server.url + "/api/v1/runs/2/replay").body == copy, "migrated: every replay kept")
    again = submit(server.url, "again.replay", copy + b"# again\n")
    check(again.status == 409 and again.json().get("run") == 1,
          f"migrated: the game sent again is a copy of run 1 ({again.status})")
    server.stop()


def stopped_database_suite(args, folder, db, pg):
    """PostgreSQL stopped (SIGSTOP: it takes connections and answers
    nothing), then restarted: the board answers 503 within its statement
    bound, the routes that need no database at once, and after the restart
    the first request is served on a fresh connection."""
    server = Server(args.board, db, "--rate", "0", "--reads", "1")
    base = server.url
    check(request(base + "/api/v1/boards/all").status == 200, "the board answers")
    stopped = pg.processes()
    for p in stopped:
        os.kill(p, signal.SIGSTOP)
    try:
        t = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(1) as ex:
            waiting = ex.submit(request, base + "/api/v1/boards/all", timeout=30)
            # One read in hand (--reads 1), waiting for the database: the
            # next is turned away at once, not queued behind it.
            time.sleep(0.5)
            past = request(base + "/api/v1/runs/1", timeout=30)
            check(past.status == 503 and "as many reads" in past.json().get("error", "") and
                  int(past.headers.get("Retry-After", 0)) > 0,
                  f"a read past --reads 1 while one waits: 503 at the door ({past.status} {past.body[:100]})")
            ans = waiting.result()
        took = time.monotonic() - t
        check(ans.status == 503 and took < 12, f"the database stopped: 503 in {took:.1f} s ({ans.status})")
        t = time.monotonic()
        doc = request(base + "/api/v1/openapi.json", timeout=30)
        check(doc.status == 200 and time.monotonic() - t < 2, "a route that needs no database: served")
        check(request(base + "/api/v1/health", timeout=30).status == 503, "health: 503")
    finally:
        for p in stopped:
            os.kill(p, signal.SIGCONT)
    pg.restart()
    ans = request(base + "/api/v1/boards/all")
    check(ans.status == 200, f"after a restart of the database, the first read: 200 ({ans.status})")
    server.stop()


def crash_suite(args, folder, db):
    """A stream of submissions from eight clients; the server is killed with
    SIGKILL during it and started again on the same store."""
    replays = Replays(args.sim, os.path.join(folder, "replays"))
    # One game with a key pressed at different ticks on the title before it
    # (where the title still takes one): different inputs, different games
    # of the same score.
    count = 28
    runs = [replays.record(f"r{i}.replay", script=f"{160 + 2 * i} key x\n" + PLAY) for i in range(count)]
    server = Server(args.board, db, "--rate", "0")
    accepted, lock = {}, threading.Lock()

    def send(i):
        try:
            ans = submit(server.url, f"r{i}.replay", runs[i], timeout=20)
        except (OSError, http.client.HTTPException):
            # The server went away with it, perhaps in the middle of its
            # answer: either answer is right.
            return
        if ans.status == 201:
            with lock:
                accepted[i] = ans.json()["id"]

    with concurrent.futures.ThreadPoolExecutor(8) as ex:
        futures = [ex.submit(send, i) for i in range(count)]
        # The kill comes once a quarter of the stream is in; a board that takes
        # none, or takes them too slowly, fails here rather than hang.
        deadline = time.monotonic() + 60
        while len(accepted) < 15 and time.monotonic() < deadline and \
                not all(fu.done() for fu in futures):
            time.sleep(0.005)
        in_flight = sum(not fu.done() for fu in futures)
        server.kill()
        for fu in futures:
            fu.result(timeout=60)
    if not check(len(accepted) >= 15,
                 f"15 of the {count} accepted before the kill, within 60 s ({len(accepted)} were, "
                 f"{in_flight} still sent)"):
        return
    check(in_flight > 0 and len(accepted) < count,
          f"killed during the stream: {len(accepted)} of {count} accepted, {in_flight} still sent")
    server = Server(args.board, db, "--rate", "0")
    board = request(server.url + "/api/v1/boards/all?limit=1000").json()["entries"]
    runs_on_board = [e["run"] for e in board]
    check(all(runs_on_board.count(r) == 1 for r in accepted.values()),
          "every 201 is on the board after the restart, once")
    check(len(set(runs_on_board)) == len(runs_on_board), "no run is on the board twice")
    # The rest, sent again, are taken; those taken before are refused as copies.
    statuses = [submit(server.url, f"r{i}.replay", runs[i]).status for i in range(count)]
    check(all(statuses[i] == 409 for i in accepted), "a 201 sent again is a 409")
    check(all(s in (201, 409) for s in statuses), f"every other one is taken once ({statuses})")
    total = request(server.url + "/api/v1/boards/all").json()["total"]
    check(total == count, f"{count} runs on the board at the end ({total})")
    server.stop()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--board", required=True)
    p.add_argument("--sim", required=True)
    p.add_argument("--store", choices=["sqlite", "postgres"], required=True)
    p.add_argument("--crash", action="store_true")
    args = p.parse_args()

    def suites(folder, db, pg):
        (crash_suite if args.crash else api_suite)(args, folder, db)
        if args.store == "sqlite" and not args.crash:
            migration_suite(args, folder)
        if args.store == "postgres" and not args.crash:
            stopped_database_suite(args, folder, db, pg)

    return on_store(args.store, "quelm-board-test.", suites)


if __name__ == "__main__":
    sys.exit(main())
