"""What the live tests and the benchmark share: a replay split into its header
and its input lines, a sender that streams them to a board in batches, and a
viewer that reads a live run's Server-Sent Events."""
import json
import socket
import threading
import time
import urllib.parse

from board_lib import request


def split(replay):
    """A replay's text as (header up to its input line, [input lines])."""
    text = replay.decode() if isinstance(replay, bytes) else replay
    head, sep, body = text.partition("input\n")
    assert sep, "a replay has an input line"
    return head + sep, body.splitlines(True)


def tick(line):
    return int(line.split()[0])


def open_run(base, header):
    return request(base + "/api/v1/live", "POST", header.encode(),
                   {"Content-Type": "text/plain"})


def post_lines(base, opened, lines, through=None, token=None):
    query = "" if through is None else f"?through={through}"
    return request(base + opened["lines"] + query, "POST", "".join(lines).encode(),
                   {"Authorization": "Bearer " + (token or opened["token"]),
                    "Content-Type": "text/plain"})


def batches(lines, every=1024):
    """The lines as the sender sends them: a batch each `every` interrupts of
    the player's clock, with the time before which every line has gone."""
    by = {}
    for line in lines:
        by.setdefault(tick(line) // every, []).append(line)
    for k in range(max(by) + 1 if by else 0):
        yield by.get(k, []), (k + 1) * every


class Viewer:
    """A live run's events, read on a thread of their own as they come:
    header, lines, through and end, each with the time it arrived."""

    def __init__(self, base, run_id, last_event_id=None):
        self.header, self.lines, self.end, self.through = None, [], None, 0
        self.arrivals = []  # (time, count of lines after the event)
        self.closed = threading.Event()
        self.status = None
        url = urllib.parse.urlsplit(base)
        self.sock = socket.create_connection((url.hostname, url.port), timeout=120)
        extra = f"Last-Event-ID: {last_event_id}\r\n" if last_event_id is not None else ""
        self.sock.sendall(f"GET /api/v1/live/{run_id}/stream HTTP/1.1\r\nHost: x\r\n"
                          f"Accept: text/event-stream\r\n{extra}\r\n".encode())
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _chunks(self, f):
        # The answer is chunked: each chunk's size, then its bytes.
        while True:
            size = f.readline()
            if not size:
                return
            n = int(size.strip() or b"0", 16)
            if n == 0:
                return
            yield f.read(n)
            f.readline()

    def _read(self):
        try:
            f = self.sock.makefile("rb")
            status = f.readline().split()
            self.status = int(status[1]) if len(status) > 1 else None
            while f.readline() not in (b"\r\n", b""):
                pass
            if self.status != 200:
                return
            pending = b""
            for chunk in self._chunks(f):
                pending += chunk
                while b"\n\n" in pending:
                    event, pending = pending.split(b"\n\n", 1)
                    self._event(event.decode())
        except OSError:
            pass
        finally:
            self.closed.set()

    def _event(self, text):
        kind, data = "message", []
        for line in text.split("\n"):
            if line.startswith("event: "):
                kind = line[7:]
            elif line.startswith("data: "):
                data.append(line[6:])
        if kind == "header":
            self.header = "\n".join(data) + "\n"
        elif kind == "lines":
            self.lines += [d + "\n" for d in data]
        elif kind == "through":
            self.through = int(data[0])
        elif kind == "end":
            self.end = json.loads(data[0])
        self.arrivals.append((time.monotonic(), len(self.lines)))

    def wait(self, timeout=30):
        """True when the answer ended within the time."""
        return self.closed.wait(timeout)

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()


def until(what, timeout=10, step=0.05):
    """Waits for what() to be true; its last value."""
    end = time.monotonic() + timeout
    while True:
        v = what()
        if v or time.monotonic() > end:
            return v
        time.sleep(step)


class Proxy:
    """A TCP relay to the board that can be cut: every connection through it
    closed and no more taken, as a player's network going away."""

    def __init__(self, target_port):
        self.target = target_port
        self.server = socket.socket()
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(64)
        self.port = self.server.getsockname()[1]
        self.url = f"http://127.0.0.1:{self.port}"
        self.socks, self.lock, self.is_cut = [], threading.Lock(), False
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self.server.accept()
            except OSError:
                return
            if self.is_cut:
                client.close()
                continue
            upstream = socket.create_connection(("127.0.0.1", self.target))
            with self.lock:
                self.socks += [client, upstream]
            for a, b in ((client, upstream), (upstream, client)):
                threading.Thread(target=self._pipe, args=(a, b), daemon=True).start()

    @staticmethod
    def _pipe(a, b):
        try:
            while True:
                data = a.recv(65536)
                if not data:
                    break
                b.sendall(data)
        except OSError:
            pass
        for s in (a, b):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def cut(self):
        self.is_cut = True
        self.server.close()
        with self.lock:
            for s in self.socks:
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                s.close()
