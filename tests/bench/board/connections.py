#!/usr/bin/env python3
"""What idle and slow connections cost the others: N connections opened
and left idle (or sending a byte a second), then a GET timed beside them,
and the server's memory after one request of 2,700 ranges. The connections
come from SOURCES loopback addresses (127.0.1.x), and once more all from
one, the timed GET from 127.0.0.1: the board caps what one address holds.
A benchmark, not a test: nothing here fails on a figure.

  tests/bench/board/connections.py QUELM-BOARD [--connections N] [--sources N]
"""
import argparse
import os
import shutil
import socket
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "board"))
from board_lib import Server, request  # noqa: E402


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0


def timed_get(url):
    t = time.perf_counter()
    try:
        ans = request(url, timeout=60)
        status = ans.status
    except OSError as e:
        status = str(e)
    return (time.perf_counter() - t) * 1000, status


def hold(host, port, n, sources):
    """N connections, spread over SOURCES addresses."""
    held = []
    for i in range(n):
        try:
            held.append(socket.create_connection((host, port), timeout=5,
                                                 source_address=(f"127.0.1.{1 + i % sources}", 0)))
        except OSError:
            break
    return held


def turned_away(held):
    """How many of the connections the board answered 503 and closed."""
    n = 0
    for c in held:
        c.setblocking(False)
        try:
            n += c.recv(16).startswith(b"HTTP/1.1 503")
        except OSError:
            pass
        c.setblocking(True)
    return n


def closed(c):
    """Whether the board has closed the connection, after any answer."""
    c.setblocking(False)
    try:
        while c.recv(4096):
            pass
        return True
    except BlockingIOError:
        return False
    except OSError:
        return True
    finally:
        c.setblocking(True)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("board")
    p.add_argument("--connections", type=int, default=1000)
    p.add_argument("--sources", type=int, default=10)
    args = p.parse_args()
    folder = tempfile.mkdtemp(prefix="quelm-board-connections.")
    try:
        server = Server(args.board, f"sqlite:{folder}/board.sqlite")
        host, port = "127.0.0.1", int(server.url.rsplit(":", 1)[1])
        url = server.url + "/api/v1/boards/all"
        print(f"a GET alone: {timed_get(url)[0]:.1f} ms")

        for sources in (args.sources, 1):
            idle = hold(host, port, args.connections, sources)
            time.sleep(1)
            took, status = timed_get(url)
            print(f"a GET beside {len(idle)} idle connections from {sources} address(es): {took:.1f} ms "
                  f"({status}); {turned_away(idle)} of them turned away")
            for s in idle:
                s.close()
            time.sleep(6)

        # A byte a second each: a request head that never ends.
        stop = threading.Event()
        slow = hold(host, port, args.connections, args.sources)
        for c in slow:
            c.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n")

        def drip():
            while not stop.is_set():
                for c in slow:
                    try:
                        c.send(b"X")
                    except OSError:
                        pass
                time.sleep(1)

        dripper = threading.Thread(target=drip)
        dripper.start()
        time.sleep(3)
        took, status = timed_get(url)
        print(f"a GET beside {len(slow)} connections sending a byte a second: {took:.1f} ms ({status}); "
              f"the server's memory {rss_mb(server.proc.pid):.0f} MB")
        # Past the deadline (30 s) each is closed, however it drips.
        time.sleep(30)
        took, status = timed_get(url)
        print(f"the same 30 s on: a GET {took:.1f} ms ({status}); "
              f"{sum(1 for c in slow if closed(c))} of them closed by the board")
        stop.set()
        dripper.join()
        for c in slow:
            c.close()
        time.sleep(6)

        before = rss_mb(server.proc.pid)
        ranges = "bytes=" + ",".join(["0-"] * 2700)
        took, _ = timed_get(server.url + "/api/v1/openapi.json")
        ans = request(server.url + "/api/v1/openapi.json", headers={"Range": ranges})
        print(f"2,700 ranges: answered {ans.status}, {len(ans.body):,} bytes; the server's memory "
              f"{before:.0f} MB before, {rss_mb(server.proc.pid):.0f} MB after")
        server.stop()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
