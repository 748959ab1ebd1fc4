#!/usr/bin/env python3
"""The board's live runs: a recorded game streamed to it in batches, watched
from the start, joined late and resumed; the list while it plays and after;
the refusals of an opening and of a batch; and the faults, each in a table
with what the sender and the viewers see (a forged line, a stream that goes
silent, bounds passed, the board stopped). Every answer is held against
the board's OpenAPI document.

  live_test.py --board QUELM-BOARD --sim QUELM-SIM

Exit status 0 when every check held, 1 when one failed."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from board_lib import (FAILED, PLAY, SKIP, OpenApi, Postgres, Replays, Server, check, request,  # noqa: E402
                       submit)
from live_lib import Proxy, Viewer, batches, open_run, post_lines, split, tick, until  # noqa: E402


class Api:
    """Requests whose answers are held against the document."""

    def __init__(self, base, api):
        self.base, self.api = base, api

    def seen(self, method, path, answer):
        try:
            self.api.check(method, path, answer)
        except AssertionError as e:
            check(False, f"{method} {path} {answer.status} as the document says: {e}")
        return answer

    def open(self, header):
        return self.seen("POST", "/api/v1/live", open_run(self.base, header))

    def post(self, opened, lines, through=None, token=None):
        return self.seen("POST", opened["lines"], post_lines(self.base, opened, lines, through,
                                                             token))

    def list(self):
        return self.seen("GET", "/api/v1/live", request(self.base + "/api/v1/live")).json()["runs"]


def send(api, opened, lines, pace=0.0, part=slice(None)):
    """Streams the lines in a batch a second of the player's clock (`part`
    of those batches), `pace` seconds apart; the last answer and what the
    list said after each."""
    answer, listed = None, []
    for chunk, through in list(batches(lines))[part]:
        answer = api.post(opened, chunk, through)
        if answer.status != 200:
            break
        listed.append([r for r in api.list() if r["id"] == opened["id"]])
        time.sleep(pace)
    return answer, listed


def watched_run(api, base, header, lines, score):
    """A run streamed whole: a viewer from the start, one who joins half way
    and one who resumes after some lines all get the replay; the list shows
    the run while it plays and not after; its end says game over and the score."""
    a = api.open(header)
    check(a.status == 201, f"a live run opens: 201 ({a.body[:200]})")
    opened = a.json()
    first = Viewer(base, opened["id"])
    until(lambda: first.header)
    check(first.header == header, "the viewer from the start gets the header as recorded")
    # Read on a socket of its own, as it streams: its status held to the document.
    check(first.status == 200, f"the stream answers 200 ({first.status})")
    api.api.seen.add(("GET", "/api/v1/live/{id}/stream", first.status))
    half = len(list(batches(lines))) // 2
    answer, listed = send(api, opened, lines, part=slice(0, half))
    late = Viewer(base, opened["id"])
    resumed = Viewer(base, opened["id"], last_event_id=10)
    until(lambda: len(late.lines) > 0 and len(resumed.lines) > 0)
    page = request(base + "/").body.decode()
    live_now = page[page.find("<h2>Live now</h2>"):]
    check(live_now and live_now.count("<tr><td") == 1 and opened["id"] not in page,
          f"the board's page shows the run live now, no watch link without --web ({live_now[:300]})")
    answer, more = send(api, opened, lines, part=slice(half, None))
    listed += more[:-1]  # the last batch ends the run
    in_game = [s[0] for s in listed if s and s[0]["round"] >= 1]
    check(all(len(s) == 1 for s in listed), "the list shows the run after each batch")
    check(in_game and any(s["score"] > 0 for s in in_game),
          f"the list gives its round and score while it plays ({in_game[-1:]})")
    check(any(s[0]["viewers"] == 3 for s in listed), "the list counts its viewers")
    check(answer.status == 200 and answer.json().get("end", {}).get("how") == "game over",
          f"the last batch is answered with its end ({answer.body[:200]})")
    for name, v in (("from the start", first), ("joined late", late), ("resumed", resumed)):
        check(v.wait(), f"the viewer {name}: the answer ends with the run")
        check(v.end == {"how": "game over", "round": v.end and v.end.get("round"), "score": score}
              and v.end["round"] >= 1,
              f"the viewer {name} is told: game over with its score {score} ({v.end})")
    check(first.lines == lines and late.lines == lines,
          "the viewers from the start and joined late get every line as recorded "
          f"({len(first.lines)}, {len(late.lines)} of {len(lines)})")
    check(late.header == header, "the viewer who joined late gets the header too")
    check(resumed.header is None and resumed.lines == lines[10:],
          "a viewer resuming after line 10 gets the lines after it alone")
    check(first.through >= tick(lines[-1]), "the viewer is told how far the clock went")
    check(not api.list(), "the list no longer shows the run once it ended")
    check("Live now" not in request(base + "/").body.decode(),
          "nor the board's page")
    again = api.post(opened, [], 200000)
    check(again.status == 410 and again.json()["end"]["how"] == "game over",
          f"a batch after the end: 410 with how it ended ({again.body[:200]})")


def forged(lines, at, line):
    """The lines with `line` in place of the one at index `at`."""
    return lines[:at] + [line] + lines[at + 1:]


def score_of(lines):
    """The best score of the table the run wrote last: its first entry's,
    the table's first four bytes, little-endian."""
    table = bytes.fromhex(next(line for line in reversed(lines) if line.split()[1] == "wrote")
                          .split()[3])
    return int.from_bytes(table[0:4], "little")


def write_index(lines):
    return next(i for i, line in enumerate(lines) if line.split()[1] == "wrote")


def fault_cases(lines):
    """(what, the lines sent, the batch's status expected, what the end says)."""
    w = write_index(lines)
    table = lines[w].split()
    other = " ".join(table[:3] + ["00" + table[3][2:]]) + "\n"
    no_end = [line for line in lines if line.split()[1] != "end"]
    return [
        ("a score table the game did not write", forged(lines, w, other), 422,
         "another score table"),
        ("a line that goes back in time", forged(lines, 12, lines[12].replace(
            lines[12].split()[0], "5", 1)), 422, "goes back in time"),
        ("a line of no verb the game knows", forged(lines, 5, "2000 jump 1\n"), 422,
         "line 6 of the input"),
        ("a run whose game ends where its stream goes on", no_end + ["150000 reached\n"], 422,
         "where the run streamed went on"),
    ]


def refused_streams(api, base, header, lines):
    """Each forged stream is refused where it goes wrong: the batch that
    shows it answered with the reason, the viewer told 'refused', the list
    without it."""
    for what, sent, status, reason in fault_cases(lines):
        opened = api.open(header).json()
        v = Viewer(base, opened["id"])
        answer, _ = send(api, opened, sent)
        body = answer.json() if answer else {}
        check(answer.status == status and reason in body.get("error", ""),
              f"{what}: the batch is answered {status}, '{reason}' ({answer.body[:240]})")
        check(v.wait() and v.end and v.end["how"] == "refused" and reason in v.end["reason"],
              f"{what}: the viewer is told it was refused ({v.end})")
        later = api.post(opened, [], 10**6)
        check(later.status == 410, f"{what}: nothing more is taken (410, {later.status})")
        check(all(r["id"] != opened["id"] for r in api.list()), f"{what}: the list drops it")
        # The lines relayed stop before the one refused: a viewer never plays past it.
        check(all(line in sent for line in v.lines), f"{what}: the viewer got only lines sent")


def openings(api, base, header, lines):
    """An opening's refusals, and a batch's that are not about the game."""
    cases = [
        ("a body that is no replay", "hello\ninput\n", 422),
        ("a header with input after it", header + lines[0], 400),
        ("a header cut before its input line", header[:-len("input\n")], 400),
        ("a header of another version", header.replace("version 1.12", "version 0.9"), 422),
        ("a header past its bound", header[:-len("input\n")] + "#" * 70000 + "\ninput\n", 413),
    ]
    for what, body, status in cases:
        a = api.open(body)
        check(a.status == status, f"opening with {what}: {status} ({a.status} {a.body[:160]})")
    opened = api.open(header).json()
    for what, token, status in (("no token", "", 401), ("another run's token", "0" * 64, 403)):
        a = post_lines(base, opened, lines[:3], 1024, token=token or None) if token else \
            request(base + opened["lines"], "POST", lines[0].encode())
        api.seen("POST", opened["lines"], a)
        check(a.status == status, f"lines with {what}: {status} ({a.status} {a.body[:160]})")
    missing = {"lines": opened["lines"][:-1] + ("0" if opened["lines"][-1] != "0" else "1")}
    a = api.post({**missing, "token": opened["token"]}, lines[:1], 1024)
    check(a.status == 404, f"lines to no such run: 404 ({a.status})")
    s = Viewer(base, "0000000000000000")
    s.wait()
    check(s.status == 404, f"watching no such run: 404 ({s.status})")
    a = api.post(opened, [lines[0].rstrip("\n")], 1024)
    check(a.status == 400, f"a batch that ends inside a line: 400 ({a.status} {a.body[:160]})")
    opened = api.open(header).json()
    a = api.post(opened, ["#" + "x" * (1 << 20) + "\n"])
    check(a.status == 413 and a.json()["end"]["how"] == "refused",
          f"a stream past a replay's bound of 1 MiB: 413, the run refused ({a.status})")
    opened = api.open(header).json()
    a = api.post(opened, [], 88473600 + 1)
    check(a.status == 422 and "bound" in a.json()["error"],
          f"a clock past the replay's bound of 24 hours: 422 ({a.status} {a.body[:200]})")


def bounded(args, folder, header, lines, api_doc):
    """The bounds of serve's options: runs from one address, lines a second,
    and a run that goes silent is lost."""
    server = Server(args.board, f"sqlite:{folder}/bounds.sqlite", "--live-per-address", "2",
                    "--live-lines", "3", "--live-silence", "1500")
    try:
        api = Api(server.url, api_doc)
        first, second, third = api.open(header), api.open(header), api.open(header)
        check(first.status == 201 and second.status == 201 and third.status == 429
              and third.headers.get("Retry-After"),
              f"a third live run at once from one address is 429 ({third.status})")
        opened = first.json()
        v = Viewer(server.url, opened["id"])
        a = api.post(opened, lines[:1], 1024)
        check(a.status == 200, f"a line within the lines a second is taken ({a.status})")
        started = time.monotonic()
        check(v.wait(10) and v.end and v.end["how"] == "lost",
              f"a run that sends nothing for 1.5 s is lost; the viewer is told ({v.end})")
        check(time.monotonic() - started >= 1.2, "not before its silence")
        after = api.post(opened, lines[1:2], 2048)
        check(after.status == 410 and after.json()["end"]["how"] == "lost",
              f"its sender is told it was lost (410, {after.status})")
        until(lambda: not api.list(), 5)  # the second is lost too, never fed
        fourth = api.open(header)
        check(fourth.status == 201, "a run lost frees its place")
        flood = api.post(api.open(header).json(), [f"{i} reached\n" for i in range(40)], 2048)
        check(flood.status == 429 and flood.json()["end"]["how"] == "refused",
              f"40 lines at once past 3 a second (30 in a burst): 429, the run refused ({flood.status})")
    finally:
        server.stop()


def board_stopped(args, folder, header, lines):
    """The board stopped while a run plays: its viewer's answer ends (told
    lost when the end got out first), the sender finds no board."""
    server = Server(args.board, f"sqlite:{folder}/stop.sqlite")
    opened = open_run(server.url, header).json()
    v = Viewer(server.url, opened["id"])
    post_lines(server.url, opened, lines[:5], 2048)
    until(lambda: len(v.lines) == 5)
    started = time.monotonic()
    server.stop()
    check(v.wait(10) and time.monotonic() - started < 10,
          f"the board stopped: its viewer's answer ends at once ({v.end})")
    check(v.end is None or v.end["how"] == "lost", "and says lost when it says anything")
    try:
        post_lines(server.url, opened, lines[5:6], 4096)
        check(False, "the sender finds no board")
    except OSError:
        check(True, "the sender finds no board")


def single_front_end(args, folder, header, lines):
    server = Server(args.board, f"sqlite:{folder}/board.sqlite")
    try:
        doc = request(server.url + "/api/v1/openapi.json").json()
        api_doc = OpenApi(doc)
        api = Api(server.url, api_doc)
        # The scripted game's score, as its replay's table holds it.
        score = score_of(lines)
        watched_run(api, server.url, header, lines, score)
        board = request(server.url + "/api/v1/boards/all").json()
        check(board["total"] == 0, "a live run's end is no submission: the board holds none")
        proven = submit(server.url, "run.replay", (header + "".join(lines)).encode())
        check(proven.status == 201 and proven.json()["entries"][0]["score"] == score,
              f"the run submitted is proven to the score its live end said ({proven.body[:200]})")
        refused_streams(api, server.url, header, lines)
        openings(api, server.url, header, lines)
    finally:
        server.stop()
    bounded(args, folder, header, lines, api_doc)
    board_stopped(args, folder, header, lines)
    sim_streams(args, folder)
    missing = [m for m in api_doc.unseen() if m[1].startswith("/api/v1/live")]
    check(not missing, f"every live route of the document was answered ({missing})")


class Sim:
    """quelm-sim playing the scripted game, as the board's suite records it,
    streamed live to URL at SPEED times the player's pace."""

    def __init__(self, args, folder, name, url=None, speed=24):
        self.program = os.path.join(folder, name)
        os.makedirs(self.program, exist_ok=True)
        with open(os.path.join(self.program, "play.txt"), "w") as f:
            f.write(PLAY)
        self.replay = os.path.join(self.program, "run.replay")
        live = ["--live", url, "--live-speed", str(speed)] if url else []
        self.proc = subprocess.Popen(
            [args.sim, "--seed", "99", "--clock", "2026-03-14 15:09:26", "--program",
             os.path.join(self.program, "quelm"), "--ticks", "400000", "--input",
             os.path.join(self.program, "play.txt"), "--record", self.replay, *live, "--",
             "-M12"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)

    def wait(self):
        """The exit status and what it said on standard error."""
        err = self.proc.communicate(timeout=120)[1]
        return self.proc.returncode, err

    def text(self):
        with open(self.replay) as f:
            return f.read()


def sim_streams(args, folder):
    """quelm-sim --live streams its run as it plays: the list shows it with
    its round and score while it plays and not after, a viewer gets its
    replay file's every line, and a run that cannot stream plays on and
    keeps the same replay file. The faults, with what the player and the
    viewers see:

      fault                         player (quelm-sim)            viewer
      the board stopped mid-run     says it once, plays on        its answer ends
      the connection cut            says it once, plays on        lost, after the silence
      a batch past the board's      says it once, plays on        refused
      bound (lines a second)
    """
    alone = Sim(args, folder, "alone")
    code, _ = alone.wait()
    reference = alone.text()
    check(code == 0, "the scripted game without --live ends well")

    server = Server(args.board, f"sqlite:{folder}/sim.sqlite", "--live-silence", "1500")
    try:
        sim = Sim(args, folder, "watched", server.url)
        runs = until(lambda: request(server.url + "/api/v1/live").json()["runs"])
        viewer = Viewer(server.url, runs[0]["id"]) if runs else None
        listed = []
        while sim.proc.poll() is None:
            listed += request(server.url + "/api/v1/live").json()["runs"]
            time.sleep(0.2)
        code, err = sim.wait()
        check(code == 0 and not err, f"quelm-sim --live plays its game as without ({code}, {err})")
        check(any(r["round"] >= 1 and r["score"] > 0 for r in listed),
              f"the list shows the run with its round and score while it plays ({listed[-1:]})")
        check(not request(server.url + "/api/v1/live").json()["runs"],
              "the list no longer shows it once the game ended")
        check(viewer and viewer.wait(10) and viewer.header + "".join(viewer.lines) == sim.text(),
              "the viewer gets every line of the replay file the run kept")
        check(sim.text() == reference, "the replay file is the one the run makes without --live")
        check(viewer and viewer.end and viewer.end["how"] == "game over"
              and viewer.end["score"] == score_of(split(reference)[1]),
              f"the viewer is told: game over with its score ({viewer and viewer.end})")
        # Arrived as it played: the lines came over more than a second.
        spread = viewer.arrivals[-1][0] - viewer.arrivals[0][0] if viewer else 0
        check(spread > 1.5, f"the lines came as the game played them (over {spread:.1f} s)")

        proxy = Proxy(int(server.url.rsplit(":", 1)[1]))
        sim = Sim(args, folder, "cut", proxy.url)
        runs = until(lambda: request(server.url + "/api/v1/live").json()["runs"])
        viewer = Viewer(server.url, runs[0]["id"]) if runs else None
        until(lambda: viewer and viewer.through > 8192)
        proxy.cut()
        cut_at = time.monotonic()
        code, err = sim.wait()
        check(code == 0 and err.count("--live: the stream stopped") == 1
              and "connection to the board broke" in err,
              f"the connection cut: the player is told once and plays on ({code}, {err.strip()})")
        check(sim.text() == reference, "the connection cut: the replay file is kept whole")
        check(viewer and viewer.wait(10) and viewer.end and viewer.end["how"] == "lost"
              and time.monotonic() - cut_at >= 1.2,
              f"the connection cut: the viewer is told lost after the silence ({viewer and viewer.end})")
    finally:
        server.stop()

    server = Server(args.board, f"sqlite:{folder}/sim2.sqlite", "--live-lines", "1")
    try:
        sim = Sim(args, folder, "flood", server.url, speed=0)
        code, err = sim.wait()
        check(code == 0 and err.count("--live: the stream stopped") == 1 and "refused" in err,
              f"a batch past the lines a second: the player is told once, plays on ({err.strip()})")
        check(sim.text() == reference, "refused: the replay file is kept whole")
    finally:
        server.stop()

    server = Server(args.board, f"sqlite:{folder}/sim3.sqlite")
    sim = Sim(args, folder, "stopped", server.url)
    runs = until(lambda: request(server.url + "/api/v1/live").json()["runs"])
    viewer = Viewer(server.url, runs[0]["id"]) if runs else None
    until(lambda: viewer and viewer.through > 8192)
    server.stop()
    code, err = sim.wait()
    check(code == 0 and err.count("--live: the stream stopped") == 1,
          f"the board stopped mid-run: the player is told once and plays on ({code}, {err.strip()})")
    check(sim.text() == reference, "the board stopped: the replay file is kept whole")
    check(viewer and viewer.wait(5), "the board stopped: the viewer's answer ends")


def two_front_ends(args, folder, header, lines, api_doc):
    """Two serve processes on one PostgreSQL: the player streams to one, the
    viewers watch from the other, whose list shows the run while it plays;
    a forged line refused on the first is told on the second; the first
    killed mid-run is lost to the second's viewers after the silence."""
    pg = Postgres(os.path.join(folder, "pg"))
    why = pg.why_not()
    if why:
        print("SKIP: two front ends: " + why)
        return SKIP
    try:
        pg.start()
        options = ("--live-silence", "1500")
        a, b = Server(args.board, pg.url(), *options), Server(args.board, pg.url(), *options)
        try:
            on_a, on_b = Api(a.url, api_doc), Api(b.url, api_doc)
            opened = on_a.open(header).json()
            first = Viewer(b.url, opened["id"])
            until(lambda: first.header)
            check(first.header == header, "a viewer on the other front end gets the header")
            every = list(batches(lines))
            half = len(every) // 2
            listed = []
            for chunk, through in every[:half]:
                on_a.post(opened, chunk, through)
                listed.append([r for r in on_b.list() if r["id"] == opened["id"]])
            late = Viewer(b.url, opened["id"])
            until(lambda: late.lines)
            there = on_b.post({**opened}, [], 10**5)
            check(there.status == 421, f"lines sent to the other front end: 421 ({there.status})")
            check(all(len(s) == 1 for s in listed) and any(s[0]["round"] >= 1 for s in listed),
                  f"the other front end's list shows it with its round ({listed[-1:]})")
            check(until(lambda: [r["viewers"] for r in on_a.list()] == [2]),
                  f"the player's front end counts the other's viewers ({on_a.list()})")
            last = None
            for chunk, through in every[half:]:
                last = on_a.post(opened, chunk, through)
            check(last.status == 200 and last.json()["end"]["how"] == "game over",
                  "the run ends on the player's front end")
            for name, v in (("from the start", first), ("joined late", late)):
                check(v.wait(10) and v.lines == lines and v.end and v.end["how"] == "game over"
                      and v.end["score"] == score_of(lines),
                      f"the viewer {name} on the other front end gets every line and the end "
                      f"({len(v.lines)} of {len(lines)}, {v.end})")
            check(until(lambda: not on_b.list()), "the other front end's list drops it at its end")

            w = write_index(lines)
            _, sent, _, _ = fault_cases(lines)[0]
            opened = on_a.open(header).json()
            v = Viewer(b.url, opened["id"])
            send(on_a, opened, sent)
            check(v.wait(10) and v.end and v.end["how"] == "refused"
                  and "another score table" in v.end["reason"] and v.end["score"] > 0
                  and all(tick(line) < tick(lines[w]) // 1024 * 1024 + 1024 for line in v.lines),
                  f"a forged line refused on one front end is told on the other ({v.end})")

            sim = Sim(args, folder, "two", a.url)
            runs = until(on_b.list)
            v = Viewer(b.url, runs[0]["id"]) if runs else None
            code, err = sim.wait()
            check(code == 0 and v and v.wait(10) and v.header + "".join(v.lines) == sim.text()
                  and v.end["how"] == "game over",
                  f"quelm-sim streaming to one front end, watched from the other: its replay "
                  f"file's lines ({err.strip()}, {v and v.end})")

            opened = on_a.open(header).json()
            v = Viewer(b.url, opened["id"])
            on_a.post(opened, lines[:5], 2048)
            until(lambda: len(v.lines) == 5)
            a.kill()
            check(v.wait(20) and v.end and v.end["how"] == "lost",
                  f"the player's front end killed: the other's viewer is told lost ({v.end})")
            check(not on_b.list(), "and its list drops the run")
        finally:
            for s in (a, b):
                if s.proc.poll() is None:
                    s.stop()
    finally:
        pg.stop()
    return 0


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--board", required=True)
    p.add_argument("--sim", required=True)
    p.add_argument("--store", choices=("sqlite", "postgres"), default="sqlite",
                   help="postgres: two front ends on one throw-away cluster")
    args = p.parse_args()
    folder = tempfile.mkdtemp(prefix="quelm-live-")
    os.chmod(folder, 0o755)  # for the cluster's user
    try:
        replays = Replays(args.sim, os.path.join(folder, "replays"))
        header, lines = split(replays.record("run.replay"))
        if args.store == "postgres":
            server = Server(args.board, f"sqlite:{folder}/doc.sqlite")
            api_doc = OpenApi(request(server.url + "/api/v1/openapi.json").json())
            server.stop()
            if two_front_ends(args, folder, header, lines, api_doc) == SKIP:
                return SKIP
        else:
            single_front_end(args, folder, header, lines)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print(f"{len(FAILED)} failed" if FAILED else "every check held")
    return 1 if FAILED else 0


if __name__ == "__main__":
    sys.exit(main())
