#!/usr/bin/env python3
"""The board as a site owner runs it, against one store (sqlite or postgres):
a page of another origin in Chromium sending a run; a proxy in front (a
forwarding server of the test's own on the loopback) with its players told
apart and the board under a sub-path.

  site_test.py --board QUELM-BOARD --sim QUELM-SIM --store sqlite|postgres

Exit status 0 when every check held, 1 when one failed, 77 (skipped, with the
reason) when the store cannot be had here."""
import argparse
import concurrent.futures
import datetime
import functools
import http.client
import http.server
import json
import os
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "web"))
from board_lib import PLAY, Replays, Server, check, on_store, request, submit  # noqa: E402


def serve_folder(folder, host="127.0.0.1"):
    """A static server of FOLDER on a free port; (server, port)."""
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *a):
            pass

    handler = functools.partial(Quiet, directory=folder)
    httpd = http.server.ThreadingHTTPServer((host, 0), handler)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    return httpd, httpd.server_address[1]


# The page of a games site on another origin: it sends the replay beside it
# as the game's page does (a form, fetch), then asks for the board with a
# Content-Type of its own, which a browser asks the board about first (a
# preflight). What it was told goes on the page.
SITE_PAGE = """<!DOCTYPE html>
<html><body><p id="rank">sending</p><p id="total">asking</p>
<script>
const board = new URLSearchParams(location.search).get('board');
fetch('run.replay').then(r => r.blob()).then(b => {
  const form = new FormData();
  form.append('replay', b, 'run.replay');
  return fetch(board + '/api/v1/runs', { method: 'POST', body: form });
}).then(r => r.json()).then(j => {
  document.getElementById('rank').textContent = j.entries ? 'rank ' + j.entries[0].rank : j.error;
}).catch(e => { document.getElementById('rank').textContent = 'cannot reach: ' + e.message; })
.then(() => fetch(board + '/api/v1/boards/all', { headers: { 'Content-Type': 'application/json' } }))
.then(r => r.json()).then(j => {
  document.getElementById('total').textContent = 'total ' + j.total;
}).catch(e => { document.getElementById('total').textContent = 'cannot reach: ' + e.message; });
</script></body></html>
"""


def shown(page, url):
    """What the site's page at URL says once both its answers came."""
    page.goto(url)
    return page.wait_for(f"""(() => {{
        const r = document.getElementById('rank'), t = document.getElementById('total');
        return location.href == {json.dumps(url)} && r && t && t.textContent != 'asking' &&
            [r.textContent, t.textContent];
    }})()""")


def browser_suite(args, folder, db, replays):
    """A page served from another origin sends a run in Chromium and shows
    its rank; a page of an origin not allowed is told nothing."""
    if not os.path.exists(args.chromium):
        print(f"skip  the page of another origin: no {args.chromium} (Debian's chromium)")
        return
    from cdp import Browser  # noqa: E402

    site = os.path.join(folder, "site")
    os.makedirs(site)
    with open(os.path.join(site, "index.html"), "w") as f:
        f.write(SITE_PAGE)
    with open(os.path.join(site, "run.replay"), "wb") as f:
        f.write(replays.record("site.replay", seed=4))
    httpd, port = serve_folder(site)
    # The same pages as two origins: 127.0.0.1 allowed, localhost not.
    server = Server(args.board, db, "--rate", "0", "--allow-origin", f"http://127.0.0.1:{port}")
    browser = Browser(args.chromium)
    try:
        page = browser.new_page()
        said = shown(page, f"http://127.0.0.1:{port}/index.html?board=" + server.url)
        print(f"  the page of an allowed origin shows: {said}")
        check(said[0] == "rank 1", f"a page of another origin sent a run and shows its rank ({said[0]})")
        check(said[1] == "total 1", f"... and read the board after a preflight ({said[1]})")
        said = shown(page, f"http://localhost:{port}/index.html?board=" + server.url)
        print(f"  the page of an origin not allowed shows: {said}")
        check(said[0].startswith("cannot reach") and said[1].startswith("cannot reach"),
              f"a page of an origin not allowed reads no answer ({said})")
        page.close()
    finally:
        browser.close()
        httpd.shutdown()
    server.stop()


def refused(board, db, *args):
    """A serve that should not start: its completed process."""
    return subprocess.run([board, "serve", "--listen", "127.0.0.1:0", "--db", db, *args],
                          capture_output=True, text=True, timeout=30)


def cors_suite(args, db):
    """The headers themselves: an allowed origin's answers and preflight, on
    refusals too; another origin's preflight refused; `*`."""
    allowed = "https://games.example"
    server = Server(args.board, db, "--allow-origin", allowed, "--allow-origin", "http://b.example:81")
    u = server.url
    cases = [
        # what, method, path, origin, status, Access-Control-Allow-Origin
        ("a read from an allowed origin", "GET", "/api/v1/boards/all", allowed, 200, allowed),
        ("the second origin given", "GET", "/api/v1/boards/all", "http://b.example:81", 200,
         "http://b.example:81"),
        ("a refusal to an allowed origin", "GET", "/api/v1/runs/abc", allowed, 400, allowed),
        ("an unknown path to an allowed origin", "GET", "/api/v1/nothing", allowed, 404, allowed),
        ("a read from another origin", "GET", "/api/v1/boards/all", "https://evil.example", 200, None),
        ("an origin with a path", "GET", "/api/v1/boards/all", allowed + "/x", 200, None),
        ("the page, not the interface", "GET", "/", allowed, 200, None),
    ]
    for what, method, path, origin, status, acao in cases:
        ans = request(u + path, method, headers={"Origin": origin})
        got = ans.headers.get("Access-Control-Allow-Origin")
        check(ans.status == status and got == acao, f"{what}: {status}, allowed {acao} ({ans.status} {got})")
        if path.startswith("/api/"):
            check("Origin" in (ans.headers.get("Vary") or ""), f"{what}: Vary: Origin")
    pre = {"Origin": allowed, "Access-Control-Request-Method": "POST",
           "Access-Control-Request-Headers": "content-type"}
    ans = request(u + "/api/v1/runs", "OPTIONS", headers=pre)
    check(ans.status == 204 and ans.headers.get("Access-Control-Allow-Origin") == allowed and
          "POST" in ans.headers.get("Access-Control-Allow-Methods", "") and
          "Content-Type" in ans.headers.get("Access-Control-Allow-Headers", ""),
          f"a preflight from an allowed origin: 204 with what it may send ({ans.status} {dict(ans.headers)})")
    ans = request(u + "/api/v1/runs", "OPTIONS", headers=dict(pre, Origin="https://evil.example"))
    check(ans.status == 403 and not ans.headers.get("Access-Control-Allow-Origin"),
          f"a preflight from another origin: 403, nothing allowed ({ans.status})")
    ans = request(u + "/api/v1/runs", "OPTIONS")
    check(ans.status == 204 and "OPTIONS" in ans.headers.get("Allow", ""), "OPTIONS without a preflight: 204, Allow")
    server.stop()
    server = Server(args.board, db, "--allow-origin", "*")
    ans = request(server.url + "/api/v1/boards/all", headers={"Origin": "https://any.example"})
    check(ans.headers.get("Access-Control-Allow-Origin") == "*" and
          not ans.headers.get("Access-Control-Allow-Credentials"), "--allow-origin '*': any origin, no credentials")
    server.stop()
    for bad in ["https://games.example/", "games.example", "https://a.example/path"]:
        ans = refused(args.board, db, "--allow-origin", bad)
        check(ans.returncode == 2 and "--allow-origin" in ans.stderr, f"--allow-origin {bad}: refused at start")
    for bad in ["10.0.0.0/33", "fe80::/129", "example.com", "10.0.0.1/"]:
        ans = refused(args.board, db, "--trust-proxy", bad)
        check(ans.returncode == 2 and "--trust-proxy" in ans.stderr, f"--trust-proxy {bad}: refused at start")


class Proxy:
    """A reverse proxy's stand-in: on the loopback, it serves the board under
    PREFIX, adds the client's address to X-Forwarded-For and says the prefix
    in X-Forwarded-Prefix, as nginx is told to in the README."""

    def __init__(self, board_url, prefix="/board"):
        target = urllib.parse.urlsplit(board_url)
        self.prefix = prefix

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *a):
                pass

            def forward(self):
                if not self.path.startswith(prefix + "/"):
                    self.send_response(404)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
                headers = {k: v for k, v in self.headers.items()
                           if k.lower() not in ("host", "connection", "x-forwarded-prefix")}
                seen = self.headers.get("X-Forwarded-For")
                headers["X-Forwarded-For"] = (seen + ", " if seen else "") + self.client_address[0]
                headers["X-Forwarded-Prefix"] = prefix
                c = http.client.HTTPConnection(target.hostname, target.port, timeout=60)
                c.request(self.command, self.path[len(prefix):], body, headers)
                r = c.getresponse()
                data = r.read()
                self.send_response(r.status)
                for k, v in r.getheaders():
                    if k.lower() not in ("connection", "keep-alive", "transfer-encoding", "content-length"):
                        self.send_header(k, v)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)
                c.close()

            do_GET = do_POST = do_HEAD = forward

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}{prefix}"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def get(self, path, source="127.0.0.1", method="GET", body=None, headers=None):
        """PATH under the prefix, from address SOURCE; (status, headers, body)."""
        host, port = self.httpd.server_address
        c = http.client.HTTPConnection(host, port, timeout=60, source_address=(source, 0))
        c.request(method, self.prefix + path, body, headers or {})
        r = c.getresponse()
        out = (r.status, dict(r.getheaders()), r.read())
        c.close()
        return out

    def stop(self):
        self.httpd.shutdown()


def multipart(name, content):
    boundary = "quelmboundary"
    body = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"replay\"; "
            f"filename=\"{name}\"\r\n\r\n").encode() + content + f"\r\n--{boundary}--\r\n".encode()
    return body, {"Content-Type": "multipart/form-data; boundary=" + boundary}


def proxy_suite(args, folder, db, replays):
    """Behind the proxy: two players two addresses to the rate; what a
    client writes in X-Forwarded-For itself never believed; the board under a
    sub-path answering every link on its page."""
    web = os.path.join(folder, "proxy-web")
    os.makedirs(web)
    with open(os.path.join(web, "index.html"), "w") as f:
        f.write("the browser build\n")
    server = Server(args.board, db, "--rate", "1", "--trust-proxy", "127.0.0.1", "--web", web)
    proxy = Proxy(server.url)
    junk = multipart("junk.replay", b"junk")
    sent = [(who, proxy.get("/api/v1/runs", source, "POST", *junk)[0])
            for who, source in [("A", "127.0.0.2"), ("B", "127.0.0.3"), ("A", "127.0.0.2")]]
    print(f"  two players behind the proxy, one a minute each: {sent}")
    check([s for _, s in sent] == [422, 422, 429],
          f"behind the proxy two players are two addresses to the rate ({sent})")
    forged = proxy.get("/api/v1/runs", "127.0.0.3", "POST", junk[0],
                       dict(junk[1], **{"X-Forwarded-For": "198.51.100.7"}))[0]
    check(forged == 429, f"an X-Forwarded-For a player wrote is not believed: still 429 ({forged})")
    server.stop()
    proxy.stop()

    # Another board, whose peer is no trusted proxy: the header means nothing.
    server = Server(args.board, db, "--rate", "1", "--trust-proxy", "192.0.2.0/24")
    firsts = [request(server.url + "/api/v1/runs", "POST", junk[0],
                      dict(junk[1], **{"X-Forwarded-For": f"198.51.100.{i}"})).status for i in (1, 2)]
    check(firsts == [422, 429], f"X-Forwarded-For from a peer not trusted: one address ({firsts})")
    server.stop()

    # The board under /board/: every link on its page, and the replay each
    # watch link hands the player, answer through the proxy.
    server = Server(args.board, db, "--rate", "0", "--trust-proxy", "127.0.0.0/8", "--web", web)
    proxy = Proxy(server.url)
    real = replays.record("sub.replay", seed=37)
    status, headers, body = proxy.get("/api/v1/runs", "127.0.0.4", "POST", *multipart("sub.replay", real))
    run = json.loads(body)
    check(status == 201 and headers.get("Location") == f"/board/api/v1/runs/{run.get('id')}" and
          run["replay"] == f"/board/api/v1/runs/{run['id']}/replay",
          f"under the proxy's prefix: the Location and the links ({status} {headers.get('Location')})")
    today = datetime.datetime.now(datetime.timezone.utc).date()
    daily = replays.record("sub-daily.replay", daily=True, clock=today.isoformat() + " 12:00:00")
    daily_run = json.loads(proxy.get("/api/v1/runs", "127.0.0.4", "POST", *multipart("d.replay", daily))[2])
    status, _, html = proxy.get("/")
    html = html.decode()
    section = html[html.find("Today's challenge"):]
    check(status == 200 and f"Today's challenge, {today}" in html and
          f"%2Fruns%2F{daily_run.get('id')}%2Freplay" in section and
          f'href="daily/{today - datetime.timedelta(days=1)}"' in section,
          "the front page: today's challenge with its runs, the days before linked")
    # Every link of the pages under /board/, and of the pages they lead
    # to, answers through the proxy; the replay a watch link hands the
    # player too.
    base = proxy.url + "/"
    pages, seen, answered = [(base, 0)], set(), []
    while pages:
        url, depth = pages.pop(0)
        _, headers, body = proxy.get(url[len(proxy.url):])
        for link in re.findall(r'href="([^"]+)"', body.decode()):
            target = urllib.parse.urljoin(url, link)
            if target in seen:
                continue
            seen.add(target)
            parts = urllib.parse.urlsplit(target)
            inside = parts.path[len("/board"):] + ("?" + parts.query if parts.query else "")
            got, kind, _ = proxy.get(inside) if parts.path.startswith("/board/") else (None, {}, b"")
            answered.append((link, got))
            if got == 200 and kind.get("Content-Type", "").startswith("text/html") and depth < 2 and \
                    not parts.path.startswith("/board/play/"):
                pages.append((target, depth + 1))
            replay = urllib.parse.parse_qs(parts.query).get("replay")
            if replay:
                fetched = urllib.parse.urljoin(target, replay[0])
                path = urllib.parse.urlsplit(fetched).path[len("/board"):]
                s, _, bytes_ = proxy.get(path)
                answered.append((fetched, s if fetched.startswith(proxy.url + "/api/") and
                                 bytes_.startswith(b"QUELM replay") and
                                 bytes_ == request(server.url + path).body else None))
    wrong = [(link, got) for link, got in answered if got != 200]
    print(f"  links followed under /board/: {len(answered)}")
    check(len(answered) > 10 and not wrong, f"every link of the pages under /board/ answers ({wrong})")
    page = proxy.get("/api/v1/boards/all")[2]
    check(all(e["replay"].startswith("/board/api/v1/runs/") for e in json.loads(page)["entries"]),
          "a board's entries link their replays under the prefix")
    proxy.stop()
    server.stop()


def post_from(url, source, name, content, headers=None):
    """A run sent from address SOURCE; (status, body as JSON)."""
    parts = urllib.parse.urlsplit(url)
    body, kind = multipart(name, content)
    c = http.client.HTTPConnection(parts.hostname, parts.port, timeout=60, source_address=(source, 0))
    c.request("POST", "/api/v1/runs", body, dict(kind, **(headers or {})))
    r = c.getresponse()
    data = r.read()
    c.close()
    return r.status, json.loads(data) if data.startswith(b"{") else {}


class Store:
    """Statements on the test's store behind the board's back."""

    def __init__(self, db, pg):
        self.db, self.pg = db, pg

    def run(self, statement):
        if self.db.startswith("sqlite:"):
            c = sqlite3.connect(self.db[len("sqlite:"):])
            rows = c.execute(statement).fetchall()
            c.commit()
            c.close()
            return [tuple(str(v) for v in row) for row in rows]
        out = subprocess.run(self.pg.prefix + [os.path.join(self.pg.bin, "psql"), "-X", "-q", "-A", "-t",
                                               "-F", "\t", "-d", self.db, "-c", statement],
                             capture_output=True, text=True, check=True).stdout
        return [tuple(line.split("\t")) for line in out.splitlines() if line]


def fresh_store(folder, pg, name):
    """A store of its own: a file, or a database of the cluster."""
    if not pg.started:
        return f"sqlite:{folder}/{name}.sqlite"
    Store(pg.url(), pg).run(f"CREATE DATABASE {name}")
    return pg.url().replace("/postgres?", f"/{name}?")


def moderation_suite(args, folder, db, pg, replays):
    """The address kept with each run; a hidden run off every list, rank and
    total (the day's board too), its replay kept, its game not to be sent
    again, back where it was when shown again; who did it, when and why."""
    store = Store(db, pg)
    server = Server(args.board, db, "--rate", "0")
    u = server.url
    today = datetime.datetime.now(datetime.timezone.utc).date().isoformat()
    sent = {
        "low": post_from(u, "127.0.0.2", "low.replay", replays.record("m-low.replay", seed=99)),
        "best": post_from(u, "127.0.0.3", "best.replay", replays.record("m-best.replay", seed=4)),
        "daily": post_from(u, "127.0.0.2", "daily.replay",
                           replays.record("m-daily.replay", daily=True, clock=today + " 12:00:00")),
    }
    if not check(all(status == 201 for status, _ in sent.values()),
                 f"three runs from two addresses ({[s for s, _ in sent.values()]})"):
        server.stop()
        return
    ids = {k: body["id"] for k, (_, body) in sent.items()}
    before = request(u + "/api/v1/boards/all").json()
    day_before = request(u + f"/api/v1/boards/daily/{today}").json()

    def board_cli(*words):
        return subprocess.run([args.board, *words, "--db", db], capture_output=True, text=True,
                              timeout=60)

    listed = board_cli("runs", "--address", "127.0.0.2")
    runs = [int(line.split("\t")[0].split()[1]) for line in listed.stdout.splitlines()]
    check(listed.returncode == 0 and runs == sorted([ids["low"], ids["daily"]]),
          f"runs --address: the runs from that address ({listed.stdout!r})")
    check(board_cli("runs", "--address", "::ffff:127.0.0.3").stdout.startswith(f"run {ids['best']}\t"),
          "runs --address: an IPv4-mapped address is the same address")

    hid = board_cli("hide", str(ids["best"]), "--reason", "a spliced replay", "--by", "mod")
    check(hid.returncode == 0 and "hidden" in hid.stdout, f"hide: done ({hid.returncode} {hid.stdout.strip()}{hid.stderr.strip()})")
    after = request(u + "/api/v1/boards/all").json()
    check(after["total"] == before["total"] - 1 and ids["best"] not in [e["run"] for e in after["entries"]],
          f"a hidden run leaves the board and its total ({before['total']} -> {after['total']})")
    ranks = {e["run"]: e["rank"] for e in after["entries"]}
    old = {e["run"]: e["rank"] for e in before["entries"]}
    check(all(ranks[r] == old[r] - (old[r] > old[ids["best"]]) for r in ranks),
          f"the entries below it move up a rank ({old} -> {ranks})")
    low = request(u + f"/api/v1/runs/{ids['low']}").json()
    check(low["entries"][0]["rank"] == ranks[ids["low"]], "a run's own rank follows")
    check(request(u + f"/api/v1/runs/{ids['best']}").status == 404, "the hidden run is not shown (404)")
    check(request(u + f"/api/v1/runs/{ids['best']}/replay").body.startswith(b"QUELM replay"),
          "its replay is kept, for review")
    again = post_from(u, "127.0.0.4", "again.replay",
                      replays.record("m-best-cd.replay", seed=4, script=PLAY.replace("type AB", "type CD")))
    check(again[0] == 409 and again[1].get("run") == ids["best"],
          f"its game sent again under other initials: 409 ({again[0]})")
    board_cli("hide", str(ids["daily"]), "--reason", "a test")
    day = request(u + f"/api/v1/boards/daily/{today}").json()
    check(day_before["total"] == 1 and day["total"] == 0 and day["entries"] == [],
          f"a hidden daily run leaves its day's board ({day_before['total']} -> {day['total']})")
    check(request(u + "/api/v1/boards/all").json()["total"] == before["total"] - 2, "... and the board of all time")
    shown = board_cli("runs", "--address", "127.0.0.3").stdout
    check("hidden: a spliced replay" in shown, f"runs --address says a run is hidden and why ({shown!r})")

    for what, words, status, said in [
            ("hiding a hidden run", ["hide", str(ids["best"]), "--reason", "x"], 1, "hidden already"),
            ("hiding no run", ["hide", "99999", "--reason", "x"], 1, "no run 99999"),
            ("hiding without a reason", ["hide", str(ids["low"])], 2, "--reason"),
            ("a run ID that is none", ["hide", "x1", "--reason", "x"], 2, "whole number"),
            ("showing a run shown", ["unhide", str(ids["low"])], 1, "shown already"),
            ("runs without --address", ["runs"], 2, "--address")]:
        r = board_cli(*words)
        told = " ".join(r.stderr.split())
        check(r.returncode == status and said in r.stderr, f"{what}: {status}, '{said}' ({r.returncode} {told})")

    back = board_cli("unhide", str(ids["best"]), "--reason", "proven by hand", "--by", "mod")
    board_cli("unhide", str(ids["daily"]))
    again = request(u + "/api/v1/boards/all").json()
    check(back.returncode == 0 and again == before, "shown again: the board as it was, ranks and total")
    check(request(u + f"/api/v1/boards/daily/{today}").json() == day_before, "... and the day's board")
    said = store.run(f"SELECT action, reason, by_whom, at FROM moderation WHERE run = {ids['best']} ORDER BY id")
    check([r[:3] for r in said] == [("hide", "a spliced replay", "mod"), ("unhide", "proven by hand", "mod")]
          and all(re.match(r"\d{4}-\d\d-\d\dT", r[3]) for r in said),
          f"who hid it, when and why, in a table ({said})")
    server.stop()

    # Addresses forgotten after --keep-addresses days (at start, then hourly);
    # with 0 never kept.
    store.run(f"UPDATE runs SET submitted = '2020-01-01T00:00:00Z' WHERE id = {ids['low']}")
    server = Server(args.board, db, "--rate", "0", "--keep-addresses", "30")
    listed = board_cli("runs", "--address", "127.0.0.2").stdout
    check(f"run {ids['low']}\t" not in listed and f"run {ids['daily']}\t" in listed,
          f"an address older than --keep-addresses is forgotten at start ({listed!r})")
    server.stop()
    server = Server(args.board, db, "--rate", "0", "--keep-addresses", "0")
    status, body = post_from(server.url, "127.0.0.5", "none.replay", replays.record("m-none.replay", seed=5))
    kept = store.run(f"SELECT COALESCE(address, 'none') FROM runs WHERE id = {body.get('id', 0)}")
    check(status == 201 and kept == [("none",)], f"--keep-addresses 0: no address kept ({kept})")
    server.stop()


def scrape(url):
    """GET /metrics read back with prometheus_client's own parser: the
    samples as {(name, labels as sorted tuples): value}, and the families'
    types."""
    try:
        from prometheus_client.parser import text_string_to_metric_families
    except ImportError:
        # Debian's python3-prometheus-client, for a python3 that is not Debian's.
        sys.path.append("/usr/lib/python3/dist-packages")
        from prometheus_client.parser import text_string_to_metric_families
    ans = request(url + "/metrics")
    assert ans.status == 200 and ans.headers.get("Content-Type", "").startswith("text/plain; version=0.0.4")
    samples, types = {}, {}
    for family in text_string_to_metric_families(ans.body.decode()):
        types[family.name] = family.type
        for sample in family.samples:
            samples[(sample.name, tuple(sorted(sample.labels.items())))] = sample.value
    return samples, types


def requests_seen(samples, method, route, status):
    return samples.get(("quelm_board_requests_total",
                        (("method", method), ("route", route), ("status", str(status)))), 0)


def operations_suite(args, folder, db, replays):
    """One log line a request and a verdict, as JSON and as text; /metrics
    as Prometheus text whose counters follow the requests made."""
    server = Server(args.board, db, "--rate", "3", "--log", "json")
    u = server.url
    first, _ = scrape(u)
    real = replays.record("ops.replay", seed=5)
    made = [("GET", "/api/v1/boards/all", 200)] * 3 + [
        ("GET", "/api/v1/runs/abc", 400), ("GET", "/no/such/path", 404), ("OPTIONS", "/api/v1/runs", 204)]
    for method, path, status in made:
        request(u + path, method)
    posts = [("junk.replay", b"junk", 422), ("ops.replay", real, 201), ("again.replay", real, 409),
             ("late.replay", b"junk", 429)]
    got = [submit(u, name, content).status for name, content, _ in posts]
    check(got == [s for _, _, s in posts], f"the submissions answered as meant ({got})")
    made += [("POST", "/api/v1/runs", s) for _, _, s in posts]
    second, types = scrape(u)
    check(types.get("quelm_board_requests") == "counter" and types.get("quelm_board_proof_seconds") == "histogram"
          and types.get("quelm_board_proof_queue") == "gauge" and types.get("quelm_board_store_errors") == "counter",
          f"/metrics parses as Prometheus text, each family its type ({types})")
    routes = {"/api/v1/boards/all": "/api/v1/boards/all", "/api/v1/runs/abc": "/api/v1/runs/{id}",
              "/no/such/path": "other", "/api/v1/runs": "/api/v1/runs"}
    expected = {}
    for method, path, status in made:
        key = (method, routes[path], status)
        expected[key] = expected.get(key, 0) + 1
    expected[("GET", "/metrics", 200)] = 1  # the first scrape
    followed = {k: requests_seen(second, *k) - requests_seen(first, *k) for k in expected}
    check(followed == expected, f"the requests' counters follow the requests made ({followed})")
    proven = second.get(("quelm_board_proof_seconds_count", (("verdict", "proven"),)), 0)
    refused = second.get(("quelm_board_proof_seconds_count", (("verdict", "refused"),)), 0)
    buckets = sorted((float(dict(k[1])["le"]), v) for k, v in second.items()
                     if k[0] == "quelm_board_proof_seconds_bucket" and dict(k[1])["verdict"] == "proven")
    check(proven == 1 and refused == 1 and buckets[-1] == (float("inf"), 1) and
          all(a[1] <= b[1] for a, b in zip(buckets, buckets[1:])) and
          second.get(("quelm_board_proof_seconds_sum", (("verdict", "proven"),)), 0) > 0,
          f"one proof held and one failed, in the histogram ({proven} {refused} {buckets})")
    check(second.get(("quelm_board_proof_queue", ())) == 0 and
          second.get(("quelm_board_proof_queue_capacity", ()), 0) > 0, "the proof queue's depth and capacity")
    server.stop()

    lines = server.messages().splitlines()
    try:
        records = [json.loads(line) for line in lines]
    except ValueError as e:
        check(False, f"--log json: every line a JSON object ({e}: {lines})")
        return
    check(records[0]["event"] == "start" and records[-1]["event"] == "stop",
          f"--log json: a line at start and at stop ({records[0]['event']} {records[-1]['event']})")
    seen = sorted((r["method"], r["path"], r["status"]) for r in records if r["event"] == "request")
    sent = sorted(made + [("GET", "/metrics", 200)] * 2)
    check(seen == sent, f"--log json: one line a request, each its method, path and status ({len(seen)} of {len(sent)})")
    verdicts = [(r["event"], r["status"]) for r in records if r["event"] in ("accepted", "refused")]
    check(verdicts == [("refused", 422), ("accepted", 201), ("refused", 409), ("refused", 429)],
          f"--log json: one line a verdict ({verdicts})")
    accepted = next(r for r in records if r["event"] == "accepted")
    check(accepted.get("client") == "127.0.0.1" and accepted.get("run") and "proof_ms" in accepted,
          f"a verdict says who sent what and what became of it ({accepted})")

    # As text: a line each, whatever a player put in a file's name; a
    # connection turned away at the door too.
    server = Server(args.board, db, "--rate", "0", "--per-address", "1")
    request(server.url + "/api/v1/boards/all")
    submit(server.url, "my best=run.replay", b"junk")
    port = int(server.url.rsplit(":", 1)[1])
    with socket.create_connection(("127.0.0.1", port)):
        time.sleep(0.2)
        door = request(server.url + "/api/v1/boards/all").status
    server.stop()
    lines = server.messages().splitlines()
    check(door == 503 and len(lines) == 6 and
          all(re.match(r"\d{4}-\d\d-\d\dT[\d:.]+Z (start|request|refused|turned_away|stop) ", line)
              for line in lines) and " turned_away peer=127.0.0.1 status=503 " in lines[4],
          f"the log as text: a line each, starting with its time ({lines})")
    check(any(' file="my best=run.replay" ' in line for line in lines),
          "a name with a space is quoted, on its line")


def health_suite(args, db, pg):
    """The health check 503 while PostgreSQL is stopped, 200 once it is
    back; the store's failures counted."""
    server = Server(args.board, db)
    check(request(server.url + "/api/v1/health").status == 200, "health: 200")
    stopped = pg.processes()
    for p in stopped:
        os.kill(p, signal.SIGSTOP)
    try:
        ans = request(server.url + "/api/v1/health", timeout=30)
        read = request(server.url + "/api/v1/boards/all", timeout=30).status
        check(ans.status == 503 and ans.json()["store"] != "ok" and read == 503,
              f"the store stopped: health 503, saying why ({ans.status} {ans.body[:120]})")
    finally:
        for p in stopped:
            os.kill(p, signal.SIGCONT)
    ans = request(server.url + "/api/v1/health", timeout=30)
    check(ans.status == 200 and ans.json()["store"] == "ok", f"the store back: health 200 ({ans.status})")
    samples, _ = scrape(server.url)
    check(samples.get(("quelm_board_store_errors_total", (("kind", "unavailable"),)), 0) >= 1,
          "the store's failure is counted in /metrics")
    server.stop()


def backup_suite(args, folder, db, pg, replays):
    """A backup taken while submissions stream in restores to a board whole
    in itself; one taken after them to a board that answers the same lists.
    SQLite by quelm-board backup, PostgreSQL by pg_dump and pg_restore as
    the README gives them."""
    count = 24
    runs = [replays.record(f"b{i}.replay", script=f"{160 + 2 * i} key x\n" + PLAY) for i in range(count)]
    server = Server(args.board, db, "--rate", "0")
    accepted, lock = {}, threading.Lock()

    # The second half waits for the first backup: however fast the board,
    # runs are still being sent when it is taken.
    backed_up = threading.Event()

    def send(i):
        if i >= count // 2:
            backed_up.wait(120)
        ans = submit(server.url, f"b{i}.replay", runs[i])
        if ans.status == 201:
            with lock:
                accepted[ans.json()["id"]] = runs[i]

    def take(name):
        """A backup of the store, as the README says to take one."""
        if db.startswith("sqlite:"):
            path = os.path.join(folder, name + ".sqlite")
            r = subprocess.run([args.board, "backup", path, "--db", db], capture_output=True, text=True)
            check(r.returncode == 0 and not os.path.exists(path + "-wal"),
                  f"quelm-board backup {name}: one file ({r.returncode} {' '.join(r.stderr.split())})")
            return path
        dump = os.path.join(pg.folder, name + ".dump")
        subprocess.run(pg.prefix + [os.path.join(pg.bin, "pg_dump"), "-Fc", "-f", dump, db], check=True)
        return dump

    def restore(backup, name):
        """A store restored from the backup: the file put in place, or the
        dump into a database of its own."""
        if db.startswith("sqlite:"):
            restored = os.path.join(folder, name + ".sqlite")
            shutil.copy(backup, restored)
            return "sqlite:" + restored
        target = fresh_store(folder, pg, name)
        subprocess.run(pg.prefix + [os.path.join(pg.bin, "pg_restore"), "--no-owner", "-d", target, backup],
                       check=True)
        return target

    with concurrent.futures.ThreadPoolExecutor(4) as ex:
        futures = [ex.submit(send, i) for i in range(count)]
        deadline = time.monotonic() + 60
        while len(accepted) < 4 and time.monotonic() < deadline:
            time.sleep(0.01)
        began = len(accepted)
        mid = take("mid")
        backed_up.set()
        mid = restore(mid, "mid_restored")
        for f in futures:
            f.result(timeout=120)
    check(began < count // 2, f"the first backup was taken while runs were being sent ({began} of {count} taken)")
    after = restore(take("after"), "after_restored")

    restored = Server(args.board, mid, "--rate", "0")
    board = request(restored.url + "/api/v1/boards/all?limit=1000").json()
    ids = [e["run"] for e in board["entries"]]
    check(began <= len(ids) <= count and board["total"] == len(ids) and set(ids) <= set(accepted),
          f"the backup taken during the stream: a board whole in itself ({len(ids)} runs, total {board['total']})")
    check(all(request(restored.url + f"/api/v1/runs/{i}/replay").body == accepted[i] for i in ids),
          "... each of its runs with its replay")
    restored.stop()
    restored = Server(args.board, after, "--rate", "0")
    paths = ["/api/v1/boards/all?limit=1000", "/api/v1/boards/all?limit=3&offset=2",
             "/api/v1/boards/daily/2026-03-14"] + [f"/api/v1/runs/{i}" for i in sorted(accepted)]
    differ = [p for p in paths if request(server.url + p).body != request(restored.url + p).body]
    check(len(accepted) == count and not differ,
          f"the backup after the stream answers every list and run as the board does ({differ})")
    restored.stop()
    server.stop()
    if not db.startswith("sqlite:"):
        r = subprocess.run([args.board, "backup", "x", "--db", db], capture_output=True, text=True)
        check(r.returncode == 2 and "pg_dump" in r.stderr, f"backup of PostgreSQL: pg_dump, said ({r.stderr.strip()})")


def messages_suite(args, db):
    """What an owner reads when something is not there: each a whole line."""
    with socket.socket() as free:
        free.bind(("127.0.0.1", 0))
        port = free.getsockname()[1]
    with open(os.path.join(HERE, "..", "compare", "game.replay"), "rb") as f:
        game = f.read()
    with tempfile.NamedTemporaryFile(suffix=".replay") as f:
        f.write(game)
        f.flush()
        r = subprocess.run([args.board, "submit", f"http://127.0.0.1:{port}", f.name],
                           capture_output=True, text=True, timeout=60)
    check(r.returncode == 2 and r.stderr.count("\n") == 1 and "no connection could be made" in r.stderr,
          f"submit to a port nothing listens on: said whole ({r.returncode} {' '.join(r.stderr.split())})")
    r = refused(args.board, f"postgresql://127.0.0.1:{port}/board")
    check(r.returncode == 1 and r.stderr.count("\n") == 1 and "\\x0a" not in r.stderr and
          "Connection refused; Is the server running" in r.stderr,
          f"libpq's message of many lines, as one ({r.stderr.strip()})")
    server = Server(args.board, db)
    check(request(server.url + "/daily/2026-13-45").status == 400, "a day's page of no day: 400")
    server.stop()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--board", required=True)
    p.add_argument("--sim", required=True)
    p.add_argument("--store", choices=["sqlite", "postgres"], required=True)
    p.add_argument("--chromium", default="/usr/bin/chromium")
    args = p.parse_args()

    def suites(folder, db, pg):
        replays = Replays(args.sim, os.path.join(folder, "replays"))
        browser_suite(args, folder, db, replays)
        cors_suite(args, db)
        messages_suite(args, db)
        proxy_suite(args, folder, db, replays)
        moderation_suite(args, folder, fresh_store(folder, pg, "moderation"), pg, replays)
        operations_suite(args, folder, fresh_store(folder, pg, "operations"), replays)
        backup_suite(args, folder, fresh_store(folder, pg, "streamed"), pg, replays)
        if pg.started:
            health_suite(args, db, pg)

    return on_store(args.store, "quelm-site-test.", suites)


if __name__ == "__main__":
    sys.exit(main())
