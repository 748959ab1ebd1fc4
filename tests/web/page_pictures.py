#!/usr/bin/env python3
"""The page in play on emulated phones and tablets, as PNG pictures.

  page_pictures.py --web build/web --out docs

One picture a size, docs/page-WxH.png: a game started from a fire zone, a few
shots from the zones at three aims a finger on the sky gave, and the picture
taken while they fly. The seed and the clock are fixed, so that the same attack
comes each time; the fingers keep the wall clock's time, as a hand's do.
"""

import argparse
import base64
import functools
import http.server
import os
import sys
import threading
import time

sys.dont_write_bytecode = True  # nothing left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp import Browser  # noqa: E402

SIZES = ((375, 667), (844, 390), (800, 1280), (1280, 800), (1024, 768))
SEED, CLOCK = 3, "2024-06-01T09:00:00"


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def sky(page, fx, fy):
    """A point of the picture, as fractions of its width and height."""
    x, y, w, h = page.eval("""(() => { const r = canvas.getBoundingClientRect(),
        w = Math.min(r.width, r.height * 4 / 3), h = w * 3 / 4;
        return [r.x + (r.width - w) / 2, r.y + (r.height - h) / 2, w, h]; })()""")
    return (x + w * fx, y + h * fy)


def picture(browser, base, w, h, out):
    page = browser.new_page()
    page.touch_screen(w, h)
    page.goto(f"{base}/index.html?seed={SEED}&clock={CLOCK}")
    page.wait_for("(window.quelm || {}).firstPicture")
    time.sleep(0.5)
    page.tap("[data-hold=KeyD]")  # a zone plays, as a tap on the picture does
    page.wait_for("document.body.dataset.game == 'play'", timeout=5)
    time.sleep(2.5)  # the first attack comes down
    for zone, aim in (("S", (0.25, 0.3)), ("D", (0.55, 0.25)), ("F", (0.8, 0.35))):
        page.tap(sky(page, *aim))
        page.tap(f"[data-hold=Key{zone}]")
    time.sleep(0.3)  # the shots on their way
    shot = page.send("Page.captureScreenshot", {"format": "png"})["data"]
    with open(out, "wb") as f:
        f.write(base64.b64decode(shot))
    page.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--web", required=True, help="the built page (build/web)")
    ap.add_argument("--out", required=True, help="the folder the pictures go to")
    ap.add_argument("--chromium", default="/usr/bin/chromium")
    args = ap.parse_args()
    handler = functools.partial(QuietHandler, directory=os.path.abspath(args.web))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    browser = Browser(args.chromium)
    try:
        for w, h in SIZES:
            out = os.path.join(args.out, f"page-{w}x{h}.png")
            picture(browser, f"http://localhost:{server.server_address[1]}", w, h, out)
            print(f"{out} ({os.path.getsize(out)} bytes)")
    finally:
        browser.close()
        server.shutdown()
        server.server_close()


if __name__ == "__main__":
    main()
