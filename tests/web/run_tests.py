#!/usr/bin/env python3
"""The browser build in a real browser: Debian's chromium, headless, driven
through its DevTools protocol (cdp.py).

  run_tests.py --web build/web --sim build/release/quelm-sim [-v]

The page is served from a folder of its own on a free port of localhost; the
runs the page makes from its address are held against quelm-sim's with the
same seed, clock, input and options, picture and trace alike.
"""

import argparse
import base64
import functools
import http.server
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import wave
import zlib

sys.dont_write_bytecode = True  # nothing left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp import Browser, CdpError  # noqa: E402

ARGS = None
BROWSER = None
SERVER = None
SITE = None
BASE = None


def read_png_rgb(path):
    """The pixels of an 8-bit RGB PNG without interlace, as bytes."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        (n,) = struct.unpack(">I", data[pos : pos + 4])
        kind, body = data[pos + 4 : pos + 8], data[pos + 8 : pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (depth, colour, interlace) == (8, 2, 0), "only 8-bit RGB PNGs"
        elif kind == b"IDAT":
            idat += body
    raw, stride, bpp = zlib.decompress(idat), width * 3, 3
    out, prev = bytearray(), bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out += line
        prev = line
    return width, height, bytes(out)


def assertSamePicture(test, page_rgb, rgb):
    """Pixel for pixel; on a difference, how many and where the first is."""
    test.assertEqual(len(page_rgb), len(rgb))
    bad = [i // 3 for i in range(0, len(rgb), 3) if rgb[i : i + 3] != page_rgb[i : i + 3]]
    if bad:
        if os.environ.get("WEB_KEEP"):
            with open(os.path.join(os.environ["WEB_KEEP"], test.id() + ".rgb"), "wb") as f:
                f.write(page_rgb)
        test.fail(f"{len(bad)} pixels differ from quelm-sim's, the first at "
                  f"x={bad[0] % 320} y={bad[0] // 320}")


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def first_tick(trace_file, event):
    """The machine time of the first event of a kind in a trace file."""
    for line in read(trace_file).splitlines():
        e = json.loads(line)
        if e["ev"] == event:
            return e["tick"]
    raise AssertionError(f"no {event} in {trace_file}")


def sim(*args, folder):
    """quelm-sim with these arguments, in its own folder (its score file too)."""
    exe = os.path.join(folder, "quelm-sim")
    if not os.path.exists(exe):
        shutil.copy(ARGS.sim, exe)
    return subprocess.run([exe] + list(args), cwd=folder, capture_output=True, timeout=300)


def page_url(**params):
    q = "&".join(f"{k}={v}" for k, v in params.items() if v is not None)
    return f"{BASE}/index.html" + ("?" + q if q else "")


def put_script(name, text):
    with open(os.path.join(SITE, name), "w") as f:
        f.write(text)
    return name


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def setUpModule():
    global BROWSER, SERVER, SITE, BASE
    SITE = tempfile.mkdtemp(prefix="quelm-site-")
    for name in os.listdir(ARGS.web):
        if os.path.isfile(os.path.join(ARGS.web, name)):
            shutil.copy(os.path.join(ARGS.web, name), SITE)
    handler = functools.partial(QuietHandler, directory=SITE)
    SERVER = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=SERVER.serve_forever, daemon=True).start()
    BASE = f"http://localhost:{SERVER.server_address[1]}"
    BROWSER = Browser(ARGS.chromium)


def tearDownModule():
    BROWSER.close()
    SERVER.shutdown()
    SERVER.server_close()
    shutil.rmtree(SITE, ignore_errors=True)


class PageCase(unittest.TestCase):
    def setUp(self):
        self.page = BROWSER.new_page()
        self.tmp = tempfile.mkdtemp(prefix="quelm-web-")

    def tearDown(self):
        # What a test left in the site's storage (a score table, replays) is
        # not the next one's.
        self.page.goto(f"{BASE}/manifest.webmanifest")
        self.page.wait_for("document.readyState == 'complete'")
        self.page.eval("localStorage.clear(), sessionStorage.clear(), true")
        self.page.close()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def trace_lines(self):
        return [line for line in self.page.console("log") if line.startswith('{"ev":')]

    def wakes(self, n):
        """Waits until the page's machine has woken from n more sleeps."""
        woke = self.page.eval("window.quelm.sleeps || 0")
        self.page.wait_for(f"(window.quelm.sleeps || 0) >= {woke + n}", timeout=10)

    def assertNoFrames(self, why):
        """No frame traced while the machine wakes 60 times (several of the
        game's frames' worth of ticks), once a frame in flight has come."""
        self.wakes(10)
        before = [l for l in self.trace_lines() if l.startswith('{"ev":"frame"')]
        self.wakes(60)
        after = [l for l in self.trace_lines() if l.startswith('{"ev":"frame"')]
        self.assertEqual(len(after), len(before), why)

    def assertNoProblems(self):
        self.assertEqual(self.page.problems(), [])

    def wait_across(self, expression, timeout):
        """wait_for, through a navigation the page makes itself."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                if self.page.eval(expression):
                    return
            except CdpError:
                pass
            self.assertLess(time.monotonic(), deadline, f"never {expression}")
            time.sleep(0.1)


class PageLoads(PageCase):
    def test_the_title_is_drawn_without_console_errors(self):
        t0 = time.monotonic()
        self.page.goto(page_url())
        first = self.page.wait_for("window.quelm && window.quelm.firstPicture", timeout=20)
        self.assertLess(time.monotonic() - t0, 20)
        # A second of the title: the game runs, and nothing complains.
        time.sleep(1.5)
        self.assertEqual(self.page.eval("window.quelm.state"), "running")
        self.assertNoProblems()
        # The canvas is the picture's box, its pixels the page's device pixels.
        size = self.page.eval("[canvas.width, canvas.height, canvas.clientWidth, canvas.clientHeight]")
        self.assertEqual(size[:2], size[2:])
        print(f"\n  page load to first picture: {first:.0f} ms", file=sys.stderr)


class Layout(PageCase):
    """The page laid out for its screen: the picture 4:3 and as large as the
    controls let it be, every control beside it or below it, none over it or
    over another (the world hall of fame's box too, when it is offered),
    every fire pad a finger's size."""

    # (width, height, a touch screen)
    SIZES = (
        (375, 667, True), (667, 375, True), (390, 844, True), (844, 390, True), (700, 390, True),
        (768, 1024, True), (1024, 768, True), (800, 1280, True), (1280, 800, True),
        (1920, 1080, False), (1280, 960, False), (1024, 768, False), (2560, 1080, False),
        (640, 480, False), (1200, 500, False), (500, 900, False),
    )
    # What the player sees to press: [name, left, top, right, bottom].
    CONTROLS = """[...document.querySelectorAll('#screen button:not(#send), #screen label, #board')].map(e => {
        const r = e.getBoundingClientRect(), s = getComputedStyle(e);
        return s.display == 'none' || s.visibility == 'hidden' || !r.width || !r.height ? null :
            [e.id || (e.dataset.hold ? 'pad ' + e.dataset.hold : e.textContent),
             r.left, r.top, r.right, r.bottom];
    }).filter(c => c)"""
    # Where the canvas is not black, in its own pixels.
    LIT = """(() => {
        const d = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        let x0 = 1e9, y0 = 1e9, x1 = -1, y1 = -1;
        for (let y = 0; y < canvas.height; y++)
          for (let x = 0; x < canvas.width; x++) {
            const i = 4 * (y * canvas.width + x);
            if (d[i] || d[i + 1] || d[i + 2]) {
              x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y);
            }
          }
        return [x0, y0, x1, y1, canvas.width, canvas.height];
    })()"""

    @staticmethod
    def overlap(a, b):
        return a[0] < b[2] - 0.5 and b[0] < a[2] - 0.5 and a[1] < b[3] - 0.5 and b[1] < a[3] - 0.5

    def check(self, w, h, touch, state):
        pic = self.page.eval("(r => [r.left, r.top, r.right, r.bottom])(canvas.getBoundingClientRect())")
        pw, ph = pic[2] - pic[0], pic[3] - pic[1]
        self.assertLessEqual(abs(pw * 3 - ph * 4), 4, pic)
        self.assertTrue(pic[0] >= 0 and pic[1] >= 0 and pic[2] <= w and pic[3] <= h, pic)
        # As large as can be: no more given up than the controls' room.
        self.assertGreaterEqual(pw, 0.85 * min(w, h * 4 / 3), pic)
        controls = self.page.eval(self.CONTROLS)
        names = [c[0] for c in controls]
        self.assertIn("menubtn", names)
        self.assertEqual("board" in names, state != "title", names)
        if touch:
            want = {"pad KeyS", "pad KeyD", "pad KeyF"} if state != "paused" else {"abandon", "quit"}
            self.assertTrue(want <= set(names), (state, names))
            self.assertEqual("pausebtn" in names, state == "play", names)
        for i, c in enumerate(controls):
            r = c[1:]
            self.assertTrue(r[0] >= 0 and r[1] >= 0 and r[2] <= w + 0.5 and r[3] <= h + 0.5, c)
            self.assertFalse(self.overlap(r, pic), (c, "over the picture", pic))
            for d in controls[i + 1:]:
                self.assertFalse(self.overlap(r, d[1:]), (c, d))
            if c[0].startswith("pad") or (touch and c[0] in ("pausebtn", "menubtn")):
                self.assertGreaterEqual(min(r[2] - r[0], r[3] - r[1]), 48, c)

    def test_no_control_over_the_picture_or_another_at_any_size(self):
        for w, h, touch in self.SIZES:
            with self.subTest(size=(w, h), touch=touch):
                if touch:
                    self.page.touch_screen(w, h)
                else:
                    self.page.send("Emulation.setTouchEmulationEnabled", {"enabled": False})
                    self.page.send("Emulation.setDeviceMetricsOverride",
                                   {"width": w, "height": h, "deviceScaleFactor": 1, "mobile": False})
                self.page.goto(page_url(seed=1, board="/"))
                self.page.wait_for("(window.quelm || {}).firstPicture")
                self.assertEqual(self.page.eval("document.body.classList.contains('touch')"), touch)
                # The game's next two pictures, drawn at this size.
                drawn = self.page.eval("window.quelm.frames")
                self.page.wait_for(f"window.quelm.frames >= {drawn + 2}", timeout=5)
                # The picture fills the canvas: the title reaches its bottom
                # (the ground) and its top (the score line).
                x0, y0, x1, y1, cw, ch = self.page.eval(self.LIT)
                self.assertTrue(x0 >= 0 and x1 < cw and y1 > ch * 9 // 10 and y0 < ch // 10,
                                (x0, y0, x1, y1, cw, ch))
                self.check(w, h, touch, "title")
                # A run that entered the hall of fame is offered to the
                # board: its box takes a place of its own, and keeps it.
                self.page.eval("window.quelm.offerToBoard('20240505-100000-1200-AB.replay')")
                self.page.wait_for("document.getElementById('board').getBoundingClientRect().height > 0")
                self.check(w, h, touch, "offered")
                if not touch:
                    continue
                self.page.tap("[data-hold=KeyD]")
                self.page.wait_for("document.body.dataset.game == 'play'", timeout=5)
                self.check(w, h, touch, "play")
                self.page.tap("#pausebtn")
                self.page.wait_for("document.body.dataset.game == 'paused'", timeout=5)
                self.check(w, h, touch, "paused")
        self.assertNoProblems()


class Wakes(PageCase):
    """A page with no sound to feed sleeps from one of the game's pictures
    to the next (a round draws every fourth game tick), and wakes at once
    for the player's input; with sound it wakes every game tick, to keep
    the sound's short queue filled."""

    def sleeps_in(self, seconds):
        before = self.page.eval("window.quelm.sleeps")
        time.sleep(seconds)
        return (self.page.eval("window.quelm.sleeps") - before) / seconds

    def test_silent_it_sleeps_till_the_picture_with_sound_every_tick(self):
        self.page.goto(page_url(seed=2, trace=1))
        self.page.wait_for("(window.quelm || {}).firstPicture")
        time.sleep(0.5)
        # The game's ticks come 57 times a second, its pictures 14 times.
        self.assertLess(self.sleeps_in(2), 25, "the silent title wakes at every tick")
        self.page.press("KeyA")  # a game, and the sound with it
        self.page.wait_for("(window.quelm.audio || {}).output", timeout=10)
        time.sleep(0.5)
        self.assertGreater(self.sleeps_in(2), 40, "the sound's queue is not fed every tick")
        self.assertNoProblems()

    def test_input_during_a_sleep_reaches_the_game_as_it_comes(self):
        # Keys pressed at several phases of the silent page's sleeps (a
        # browser without Web Audio: a key would start the sound): each wakes
        # it, and reaches the game between the interrupts due before and
        # after it came.
        self.page.send("Page.addScriptToEvaluateOnNewDocument",
                       {"source": "delete window.AudioContext;"})
        self.page.goto(page_url(seed=2, trace=1))
        self.page.wait_for("(window.quelm || {}).firstPicture")
        time.sleep(0.5)
        for delay in (0.013, 0.031, 0.047, 0.061, 0.005):
            time.sleep(0.5 + delay)
            self.page.press("ArrowLeft", hold=0.12)
        time.sleep(0.3)
        waited, off = self.page.eval("[window.quelm.inputWaitedMs, window.quelm.inputOffMs]")
        self.assertLessEqual(off, 0, "an event reached the game off its place in machine time")
        # Asleep for up to four ticks (70 ms), the machine is woken at once.
        self.assertLess(waited, 30, "an event waited for the machine's next look")
        self.assertEqual(self.page.eval("document.body.dataset.game"), "play")
        self.assertNoProblems()


class ChangedRows(PageCase):
    """The canvas gets only the rows that changed, at the browser's animation
    frames: what they add up to is the whole picture, and a picture that
    stands still costs no drawing."""

    CANVAS = "Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data.filter((_, i) => i % 4 != 3)).join(',')"

    def test_the_changes_add_up_to_the_picture_drawn_whole(self):
        self.page.send("Emulation.setDeviceMetricsOverride",
                       {"width": 1000, "height": 700, "deviceScaleFactor": 1, "mobile": False})
        self.page.goto(page_url(seed=1))
        self.page.wait_for("(window.quelm || {}).firstPicture")
        time.sleep(0.5)
        self.page.press("KeyA")
        time.sleep(3)  # a round: missiles, trails, the palette's flashes
        # In the game's pause the picture stands still.
        self.page.press("Escape")
        time.sleep(0.5)
        frames = self.page.eval("window.quelm.frames")
        time.sleep(0.5)
        self.assertEqual(self.page.eval("window.quelm.frames"), frames,
                         "a picture standing still was drawn again")
        bit_by_bit = self.page.eval(self.CANVAS)
        # Another size and back: the machine draws the whole picture afresh.
        for w in (900, 1000):
            self.page.send("Emulation.setDeviceMetricsOverride",
                           {"width": w, "height": 700, "deviceScaleFactor": 1, "mobile": False})
            # The canvas is the picture's box as the page's layout gives it.
            self.page.wait_for(f"innerWidth == {w} && canvas.width == window.quelm.layout.pic[2]")
            self.page.wait_for(f"window.quelm.frames > {frames}")
            frames = self.page.eval("window.quelm.frames")
        self.assertEqual(self.page.eval(self.CANVAS), bit_by_bit)
        self.assertNoProblems()


HINT = ("any key: play  \u00b7  mouse or arrows: aim  \u00b7  S D F: fire  \u00b7  Esc: pause")
TOUCH_HINT = "tap: play  \u00b7  drag on the sky: aim  \u00b7  S D F: fire  \u00b7  II: pause"
TOUCH_PAUSED = "PAUSED\nbuttons: abandon  \u00b7  quit  \u00b7  sound  \u00b7  play on"
PAUSED = ("PAUSED\nCtrl+R abandon  \u00b7  Ctrl+D quit  \u00b7  Ctrl+S sound  \u00b7  "
          "Esc stay  \u00b7  any other key plays on")


class SaidOverThePicture(PageCase):
    """The bands over the picture, each on a canvas of its own: the title's
    hint at the foot until the first key, the pause and its keys in the
    middle, "sound off" and "sound on" at the foot for two seconds when the
    pause's Ctrl+S switches the sound, "click to play" while frozen; a page
    without the focus still draws its title first."""

    # Where a band is on the page ([x0, y0, x1, y1] in CSS pixels), or null
    # when nothing of it shows.
    BAND = """((w, id) => {
        const cv = w.document.getElementById(id);
        if (w.getComputedStyle(cv).display == 'none' || !cv.width) return null;
        const d = cv.getContext('2d').getImageData(0, 0, cv.width, cv.height).data;
        if (!d.some((v, i) => i % 4 == 3 && v)) return null;
        const r = cv.getBoundingClientRect();
        return [r.left, r.top, r.right, r.bottom];
    })(WINDOW, ID)"""

    def band(self, window, canvas):
        return self.page.eval(self.BAND.replace("WINDOW", window).replace("ID", json.dumps(canvas)))

    def ctrl_s(self):
        self.page.key("ControlLeft", True, modifiers=2)
        self.page.press("KeyS", modifiers=2)
        self.page.key("ControlLeft", False)

    def test_the_hint_then_the_pause_and_its_keys(self):
        self.page.goto(page_url(seed=2, trace=1))
        self.page.wait_for("(window.quelm || {}).firstPicture")
        self.page.wait_for("window.quelm.osd !== undefined")
        h = self.page.eval("innerHeight")
        foot = ("osdfoot", lambda b: b[3] > h * 3 // 4)
        middle = ("osd", lambda b: b[1] < h // 2 < b[3])
        for state, key, said, where in (
            ("the title", "", HINT, foot),
            ("in play", "KeyA", "", None),
            ("the pause", "Escape", PAUSED, middle),
            ("played on", "Space", "", None),
            ("paused again", "Escape", PAUSED, middle),
            ("the sound switched off", "ctrl+s", "sound off", foot),
            ("the notice gone", "", "", None),
            ("paused once more", "Escape", PAUSED, middle),
            ("the sound switched on", "ctrl+s", "sound on", foot),
        ):
            with self.subTest(state):
                if key:
                    time.sleep(0.5)
                    self.ctrl_s() if key == "ctrl+s" else self.page.press(key)
                self.page.wait_for(f"window.quelm.osd == {json.dumps(said)}", timeout=5)
                for canvas in ("osd", "osdfoot"):
                    band = self.band("window", canvas)
                    if where and where[0] == canvas:
                        self.assertIsNotNone(band, canvas)
                        self.assertTrue(where[1](band), band)
                    else:
                        self.assertIsNone(band, canvas)
        # The notice stays its two seconds, not a frame.
        t0 = time.monotonic()
        self.page.wait_for("window.quelm.osd == ''", timeout=5)
        self.assertGreater(time.monotonic() - t0, 1.0)
        self.assertNoProblems()

    def test_a_page_in_another_sites_frame_draws_its_title_frozen(self):
        name = put_script("framed.html",
                          f'<!doctype html><link rel="icon" href="data:,"><iframe src="{page_url(seed=1)}" width="640" '
                          'height="480"></iframe>')
        self.page.goto(f"{BASE}/{name}")
        game = "document.querySelector('iframe').contentWindow"
        # The outer page may not have parsed its frame yet when goto returns.
        self.page.wait_for("((document.querySelector('iframe') || {}).contentWindow || {}).quelm"
                           " && " + game + ".quelm.firstPicture", timeout=20)
        # The title's hint at the foot, as ever until the first key.
        self.page.wait_for(f"{game}.quelm.osd == {json.dumps('click to play' + chr(10) + HINT)}",
                           timeout=5)
        # The title is there under the band, not a black box.
        lit = self.page.eval(f"""(() => {{ const cv = {game}.document.getElementById('canvas');
            const d = cv.getContext('2d').getImageData(0, 0, cv.width, cv.height).data;
            let n = 0; for (let i = 0; i < d.length; i += 4) if (d[i] || d[i + 1] || d[i + 2]) n++;
            return n; }})()""")
        self.assertGreater(lit, 1000)
        self.assertIsNotNone(self.band(game, "osd"))
        # Frozen: machine time stands still.
        frames = self.page.eval(f"{game}.quelm.frames")
        time.sleep(0.5)
        self.assertEqual(self.page.eval(f"{game}.quelm.frames"), frames)
        # A click on it plays.
        self.page.click(320, 240)
        self.page.wait_for(f"!{game}.quelm.osd.startsWith('click to play')", timeout=5)
        self.page.wait_for(f"{game}.quelm.frames > {frames}", timeout=5)
        self.assertNoProblems()


class HeaviestFrame(PageCase):
    """The browser build's side of BM_HeaviestFrame: measured, reported,
    never judged here (the figures are for the notes)."""

    def test_the_page_measures_the_heaviest_frame(self):
        self.page.goto(f"{BASE}/bench.html")
        self.page.wait_for("(window.quelm || {}).state == 'halted'", timeout=120)
        said = [l for l in self.page.console("log") if l.startswith("heaviest frame: ")]
        self.assertEqual(len(said), 1)
        self.assertGreater(float(said[0].split()[2]), 0)
        self.assertNoProblems()
        print(f"\n  {said[0]}", file=sys.stderr)


class SameAsTheSimulator(PageCase):
    """With a seed, a clock, an input script and a tick to stop at, the page
    shows the picture quelm-sim shoots and writes the trace it writes."""

    CASES = [
        # name, seed, clock, input script, stop tick, the game's options
        ("the title's attract rounds", 1, "2024-03-01T12:00:00", None, 2600, None),
        (
            "a game on the FM card: keys, fire, mouse",
            7,
            "2025-11-30T23:59:58",
            "100 key a\n600 down left\n900 up left\n1000 key s\n1200 down lshift\n"
            "1250 down up\n1400 up up\n1400 up lshift\n1500 key d\n1700 mouse 60 -40\n"
            "1800 click left\n2000 key f\n",
            3600,
            "-SA",
        ),
        ("the FM card's first sounds", 7, "2025-11-30T23:59:58", "100 key a\n1000 key s\n", 1300,
         "-SA"),
        (
            "the pause, then quitting from it",
            3,
            "2023-01-02T03:04:05",
            "100 key a\n300 key s\n700 key esc\n900 down lctrl\n940 key d\n1000 up lctrl\n",
            2000,
            None,
        ),
        ("the usage text", 1, "2024-03-01T12:00:00", None, 500, "-H"),
        ("the memorial date", 1, "2024-08-06T12:00:00", None, 500, None),
    ]

    def run_case(self, seed, clock, script, ticks, args):
        folder = tempfile.mkdtemp(dir=self.tmp)
        sim_args = ["--seed", str(seed), "--clock", clock.replace("T", " "), "--ticks", str(ticks)]
        sim_args += ["--shot", f"{ticks}:shot.png", "--trace", "trace.jsonl", "--audio", "sound.wav"]
        name = None
        if script:
            with open(os.path.join(folder, "input.txt"), "w") as f:
                f.write(script)
            sim_args += ["--input", "input.txt"]
            name = put_script(f"input-{seed}.txt", script)
        if args:
            sim_args += ["--"] + args.split()
        r = sim(*sim_args, folder=folder)
        self.page.goto(
            page_url(seed=seed, clock=clock, input=name, ticks=ticks, trace=1, sound=1, args=args)
        )
        state = self.page.wait_for(
            "['halted', 'ended'].includes((window.quelm || {}).state) && window.quelm.state",
            timeout=ticks / 1024 * 4 + 20,
        )
        expected = read(os.path.join(folder, "trace.jsonl")).splitlines()
        got = self.trace_lines()
        self.assertEqual(len(got), len(expected))
        for i, (g, e) in enumerate(zip(got, expected)):
            g, e = json.loads(g), json.loads(e)
            # The one thing that differs: where the score file is. The page
            # keeps it in the browser's storage under its own name.
            if e["ev"] == "start":
                self.assertEqual(g.pop("score_file"), "/quelm.SCR")
                e.pop("score_file")
            self.assertEqual(g, e, f"trace line {i + 1}")
        # The sound the page rendered for its loudspeaker is quelm-sim's, sample
        # for sample: the same renderers, the FM card's compiled from source.
        with wave.open(os.path.join(folder, "sound.wav")) as w:
            self.assertEqual((w.getframerate(), w.getnchannels(), w.getsampwidth()), (48000, 1, 2))
            samples = w.readframes(w.getnframes())
        page_samples = base64.b64decode(self.page.eval("window.quelm.keptSound()"))
        self.assertEqual(len(page_samples), len(samples))
        if page_samples != samples:
            a = struct.unpack(f"<{len(samples) // 2}h", samples)
            b = struct.unpack(f"<{len(samples) // 2}h", page_samples)
            bad = [i for i in range(len(a)) if a[i] != b[i]]
            worst = max(abs(a[i] - b[i]) for i in bad)
            if os.environ.get("WEB_KEEP"):
                with open(os.path.join(os.environ["WEB_KEEP"], "diff.txt"), "w") as f:
                    f.write("\n".join(f"{i} {a[i]} {b[i]}" for i in bad[:2000]))
            self.fail(f"{len(bad)} samples differ from quelm-sim's, the first {bad[0]}, "
                      f"by {worst} at most")
        # What the game wrote to its console is on the page as quelm-sim printed it.
        self.assertEqual(self.page.eval("document.getElementById('console').textContent"),
                         r.stdout.decode("ascii"))
        shot = os.path.join(folder, "shot.png")
        if os.path.exists(shot):
            self.assertEqual(state, "halted")
            w, h, rgb = read_png_rgb(shot)
            page_rgb = base64.b64decode(self.page.eval("window.quelm.shot"))
            self.assertEqual((w, h), (320, 200))
            assertSamePicture(self, page_rgb, rgb)
        else:
            self.assertEqual(state, "ended")
            self.assertEqual(self.page.eval("window.quelm.exitCode"), r.returncode)
            # The game's last words are on show, as on a DOS screen after it.
            shown = "getComputedStyle(document.getElementById('console')).display != 'none'"
            self.assertTrue(self.page.eval(shown), "the console's text is hidden")
        self.assertNoProblems()

    def test_cases(self):
        for name, *case in self.CASES:
            with self.subTest(name):
                self.run_case(*case)


class RefusedClock(PageCase):
    """A clock quelm-sim refuses, the page refuses too: it says so on the
    console and keeps the real time, never a date rolled over into the next
    month."""

    def test_a_date_the_runner_refuses_is_said_on_the_console(self):
        for clock in ("2024-02-31T12:00:00", "2023-02-29T12:00:00", "1979-12-31T23:59:59",
                      "2100-01-01T00:00:00", "2024-03-01T12:00", "now"):
            with self.subTest(clock):
                r = sim("--clock", clock.replace("T", " "), "--ticks", "1", folder=self.tmp)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.page.goto(page_url(seed=1, clock=clock))
                self.page.wait_for("(window.quelm || {}).firstPicture")
                self.assertEqual(self.page.eval("window.quelm.state"), "running")
                self.assertEqual(self.page.problems(), [
                    f"warning: quelm: clock={clock} is not a date and time "
                    "YYYY-MM-DDTHH:MM:SS from 1980 to 2099"
                ])


class RealKeys(PageCase):
    """The browser's own input events, as a player makes them."""

    def frames(self):
        return [json.loads(l) for l in self.trace_lines() if l.startswith('{"ev":"frame"')]

    def wait_until(self, what, why, timeout=10):
        deadline = time.monotonic() + timeout
        while not what():
            self.assertLess(time.monotonic(), deadline, why)
            time.sleep(0.05)

    def start_game(self):
        self.page.goto(page_url(seed=2, trace=1))
        self.page.wait_for("(window.quelm || {}).firstPicture")
        time.sleep(0.5)
        self.page.press("KeyA")
        self.wait_until(lambda: any(f["round"] >= 1 for f in self.frames()), "no game started")

    def assertPaused(self, paused):
        # Paused, the round loop draws no frame while the machine wakes for
        # each of its ticks; playing, it draws one every four ticks.
        if paused:
            self.assertNoFrames("the game is not paused")
        else:
            before = len(self.frames())
            self.wait_until(lambda: len(self.frames()) >= before + 3, "the game is paused", 5)

    def locked(self):
        return self.page.eval("document.pointerLockElement === canvas")

    def test_a_key_starts_a_game_and_s_fires(self):
        self.start_game()
        time.sleep(1.0)
        self.page.press("ArrowUp", hold=0.3)
        self.page.press("KeyS")
        self.wait_until(lambda: any(f["round"] >= 1 and f["abmnum"] > 0 for f in self.frames()),
                        "no ABM was fired")
        # The first key started the sound, fed from the game's renderers.
        self.wait_until(lambda: self.page.eval("window.quelm.audioSamples > 0"), "no sound")
        self.assertNoProblems()

    def test_the_mouse_starts_a_two_base_game_and_fires(self):
        self.page.goto(page_url(seed=2, trace=1))
        self.page.wait_for("(window.quelm || {}).firstPicture")
        time.sleep(0.5)
        # The first click takes the pointer and is not the game's.
        self.page.click(480, 360)
        self.wait_until(self.locked, "the click did not take the pointer")
        time.sleep(0.3)
        self.assertFalse(any(f["round"] >= 1 for f in self.frames()))
        self.page.click(480, 360)
        rounds = lambda: [json.loads(l) for l in self.trace_lines() if '"ev":"round"' in l]
        self.wait_until(lambda: any(r["round"] == 1 for r in rounds()), "no game started")
        self.assertEqual([r for r in rounds() if r["round"] == 1][0]["three_base_mode"], 0)
        time.sleep(1.0)
        for x in range(490, 600, 10):  # the aim goes with the mouse
            self.page.send("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": 300})
        self.page.click(600, 300)
        self.wait_until(lambda: any(f["round"] >= 1 and f["abmnum"] > 0 for f in self.frames()),
                        "no ABM was fired")
        self.assertNoProblems()

    def test_one_esc_pauses_with_the_pointer_free_or_captured(self):
        self.start_game()
        for captured in (False, True):
            with self.subTest(captured=captured):
                if captured:
                    # A click takes the pointer; the click itself fires nothing.
                    self.page.click(480, 360)
                    self.wait_until(self.locked, "the click did not take the pointer")
                self.assertPaused(False)
                if captured:
                    # With the pointer taken a browser keeps Escape to itself
                    # and lets the pointer go (headless chromium has no such
                    # rule of its own: the test does what the browser does).
                    self.page.eval("document.exitPointerLock()")
                    self.wait_until(lambda: not self.locked(), "the pointer is still taken")
                else:
                    self.page.press("Escape")
                self.assertPaused(True)
                self.page.press("Space")  # plays on
                self.assertPaused(False)
        self.assertNoProblems()

    def test_esc_on_the_title_ends_and_the_title_plays_again(self):
        self.page.goto(page_url(seed=2))
        self.page.wait_for("(window.quelm || {}).firstPicture")
        time.sleep(0.5)
        self.page.press("Escape")
        self.page.wait_for("window.quelm.state == 'ended'", timeout=5)
        self.assertEqual(self.page.eval("window.quelm.exitCode"), 0)
        self.wait_across("(window.quelm || {}).firstPicture && window.quelm.state == 'running'", timeout=15)
        self.assertNoProblems()

    def test_ctrl_f10_lets_the_pointer_go_without_a_pause(self):
        self.start_game()
        self.page.click(480, 360)
        self.wait_until(self.locked, "the click did not take the pointer")
        self.page.key("ControlLeft", True, modifiers=2)
        self.page.press("F10", modifiers=2)
        self.page.key("ControlLeft", False)
        self.wait_until(lambda: not self.locked(), "Ctrl+F10 kept the pointer")
        self.assertPaused(False)
        self.assertNoProblems()

    def test_a_hidden_page_stops_the_clock_and_lets_held_keys_go(self):
        self.start_game()
        self.page.key("ArrowLeft", True)
        self.wait_until(lambda: any(f["stick"] != 0 for f in self.frames()), "the aim stays")
        # Another tab in front: this one is hidden and loses the focus.
        self.page.send("Emulation.setFocusEmulationEnabled", {"enabled": False})
        other = BROWSER.new_page()
        other.send("Page.bringToFront")
        self.wait_until(lambda: self.page.eval("document.hidden"), "the page is not hidden")
        self.assertPaused(True)
        self.page.send("Page.bringToFront")
        self.page.send("Emulation.setFocusEmulationEnabled", {"enabled": True})
        other.close()
        self.assertPaused(False)
        # The key came up while the page could not see it: it is not held.
        self.assertEqual(self.frames()[-1]["stick"], 0)
        self.page.key("ArrowLeft", False)
        self.assertNoProblems()

    def test_altgr_types_the_layouts_character_as_the_desktop_does(self):
        # A German layout's AltGr+Q types "@"; a US right Alt with Q is Alt+Q
        # (no character, the code 10h). The game's frames show what it read.
        self.start_game()
        for name, alt_key, modifiers, q_key, want in (
            ("AltGr", "AltGraph", 0, "@", ord("@")),
            ("right Alt", "Alt", 1, "q", 0x10),
        ):
            with self.subTest(name):
                seen = len(self.frames())
                self.page.key("AltRight", True, modifiers, key=alt_key)
                self.page.press("KeyQ", modifiers=modifiers, key=q_key, text=q_key)
                self.page.key("AltRight", False, key=alt_key)
                self.wait_until(lambda: any(f["keydata"] == want for f in self.frames()[seen:]),
                                f"the game did not read {want:#x}")
        self.assertNoProblems()

    def test_alt_enter_or_the_button_go_full_screen_and_back(self):
        self.start_game()
        # The menu's button (while the pointer is free to click it), then
        # Alt+Enter back and forth.
        self.page.click(*self.page.centre("#menubtn"))
        x, y = self.page.eval("""(() => {
            const r = document.getElementById('fullscreen').getBoundingClientRect();
            return [r.x + r.width / 2, r.y + r.height / 2]; })()""")
        for how, full in (("button", True), ("keys", False), ("keys", True), ("keys", False)):
            with self.subTest(how=how, full=full):
                if how == "button":
                    self.page.click(x, y)
                else:
                    self.page.press("Enter", modifiers=1)
                self.wait_until(
                    lambda: self.page.eval("document.fullscreenElement !== null") == full,
                    "full screen did not switch",
                )
                if full:  # full screen always has the mouse
                    self.wait_until(self.locked, "full screen did not take the pointer")
                # The page's own key never reaches the game (nor does leaving
                # full screen, pointer and all, count as an Escape): it plays on.
                self.assertPaused(False)
        self.assertNoProblems()


class Touch(PageCase):
    """Fingers alone, on an emulated phone and tablet: the zones over the bases
    fire (several at once), a finger on the sky brings the aim to it, the
    pause and its buttons, the initials through the system's keyboard. What
    the page fed the game, as an input script, makes quelm-sim's run."""

    SIZES = ((375, 667), (800, 1280))

    def fed(self):
        """The input script of what the page fed the game."""
        return "".join(l[len("fed: "):] + "\n" for l in self.page.console("log") if l.startswith("fed: "))

    def frames(self):
        return [json.loads(l) for l in self.trace_lines() if l.startswith('{"ev":"frame"')]

    def test_a_game_with_fingers_is_quelm_sims_game(self):
        for w, h in self.SIZES:
            with self.subTest(size=(w, h)):
                self.play(w, h)

    def play(self, w, h):
        self.page.touch_screen(w, h)
        ticks = 1024 * 13
        clock = "2024-06-01T09:00:00"
        self.page.goto(page_url(seed=4, clock=clock, trace=1, fed=1, ticks=ticks))
        self.page.wait_for("(window.quelm || {}).firstPicture")
        self.assertTrue(self.page.eval("document.body.classList.contains('touch')"))
        # The controls lie below an upright picture, none over it.
        pic_bottom = w * 3 / 4
        self.assertGreaterEqual(self.page.centre("[data-hold=KeyS]")[1], pic_bottom)
        time.sleep(0.5)
        self.page.tap("[data-hold=KeyD]")  # any key plays
        self.page.wait_for("document.body.dataset.game == 'play'", timeout=5)
        time.sleep(2)
        # A finger on the sky, then dragged: the aim follows it there.
        target = (w * 0.7, w * 0.75 * 0.3)
        self.page.touch("touchStart", (w * 0.3, w * 0.75 * 0.5))
        time.sleep(0.2)
        self.page.touch("touchMove", target)
        time.sleep(0.4)
        self.page.touch("touchEnd")
        # Two fingers at once, on the left and right zones.
        self.page.touch("touchStart", self.page.centre("[data-hold=KeyS]"), self.page.centre("[data-hold=KeyF]"))
        time.sleep(0.3)
        self.page.touch("touchEnd")
        # The pause, its band, and its button to play on.
        time.sleep(0.5)
        self.page.tap("#pausebtn")
        self.page.wait_for(f"window.quelm.osd == {json.dumps(TOUCH_PAUSED)}", timeout=5)
        self.assertTrue(self.page.eval(
            "getComputedStyle(document.querySelector('.keys.paused')).display != 'none'"))
        self.page.tap(".keys.paused [data-tap*=Space]")
        self.page.wait_for("window.quelm.osd == ''", timeout=5)
        self.page.wait_for("window.quelm.state == 'halted'", timeout=30)
        # Never the pointer lock for a finger.
        self.assertFalse(self.page.eval("document.pointerLockElement === canvas"))
        frames = self.frames()
        both = 0x20 | 0x40  # S and F held in the same frame
        self.assertTrue(any(f["stick"] & both == both for f in frames), "no two fingers at once")
        self.assertTrue(any(f["abmnum"] > 0 for f in frames), "nothing fired")
        script = self.fed()
        self.assertAimAt(script, target, w)
        # quelm-sim, given that input, shows the same picture.
        folder = tempfile.mkdtemp(dir=self.tmp)
        with open(os.path.join(folder, "fed.txt"), "w") as f:
            f.write(script)
        r = sim("--seed", "4", "--clock", clock.replace("T", " "), "--ticks", str(ticks),
                "--input", "fed.txt", "--shot", f"{ticks}:shot.png", folder=folder)
        self.assertEqual(r.returncode, 0, r.stderr)
        _, _, rgb = read_png_rgb(os.path.join(folder, "shot.png"))
        assertSamePicture(self, base64.b64decode(self.page.eval("window.quelm.shot")), rgb)
        self.assertNoProblems()

    def assertAimAt(self, script, point, w):
        """The aim where the finger was: the mickeys fed, at the game's speed 8
        (two a pixel), from the middle where a round puts it."""
        moves = [l.split() for l in script.splitlines() if l.split()[1] == "mouse"]
        self.assertTrue(moves)
        aim = (160 + sum(int(m[2]) for m in moves) // 2, 99 + sum(int(m[3]) for m in moves) // 2)
        want = (point[0] * 320 / w, point[1] * 200 / (w * 0.75))
        self.assertLessEqual(abs(aim[0] - want[0]), 1.5, (aim, want))
        self.assertLessEqual(abs(aim[1] - want[1]), 1.5, (aim, want))

    # The 8x8 font's height in CSS pixels on a band's canvas: its lines are
    # the runs of rows with text in them, each ten font pixels apart, the
    # band three font pixels of padding above and below, less the last gap.
    FONT_CSS = """((id) => {
        const cv = document.getElementById(id);
        if (getComputedStyle(cv).display == 'none' || !cv.width) return null;
        const d = cv.getContext('2d').getImageData(0, 0, cv.width, cv.height).data;
        let lines = 0, was = false;
        for (let y = 0; y < cv.height; y++) {
            let lit = false;
            for (let x = 0; x < cv.width && !lit; x++) lit = d[4 * (y * cv.width + x)] == 255;
            if (lit && !was) lines++;
            was = lit;
        }
        const s = cv.height / (10 * lines + 4);
        return 8 * s * cv.getBoundingClientRect().height / cv.height;
    })(ID)"""

    def font_css(self, canvas):
        return self.page.eval(self.FONT_CSS.replace("ID", json.dumps(canvas)))

    def visible(self, selector):
        return self.page.eval(f"""[...document.querySelectorAll({json.dumps(selector)})].some(e =>
            getComputedStyle(e).display != 'none' && e.getBoundingClientRect().width > 0)""")

    def rounds(self):
        return [json.loads(l) for l in self.trace_lines() if '"ev":"round"' in l]

    def test_a_phone_player_taps_to_play_reads_the_fingers_words_and_quits_to_the_title(self):
        w, h = self.SIZES[0]
        self.page.touch_screen(w, h, scale=2)
        self.page.goto(page_url(seed=2, trace=1))
        self.page.wait_for("(window.quelm || {}).firstPicture")
        self.page.wait_for(f"window.quelm.osd == {json.dumps(TOUCH_HINT)}", timeout=5)
        self.assertGreaterEqual(self.font_css("osdfoot"), 12)
        # A tap on the picture plays a game of three bases, as a key does.
        time.sleep(0.5)
        self.page.tap((w / 2, w * 0.75 / 2))
        self.page.wait_for("document.body.dataset.game == 'play'", timeout=5)
        self.assertEqual([r["three_base_mode"] for r in self.rounds() if r["round"] == 1], [1])
        time.sleep(1)
        self.page.tap("#pausebtn")
        self.page.wait_for(f"window.quelm.osd == {json.dumps(TOUCH_PAUSED)}", timeout=5)
        self.assertGreaterEqual(self.font_css("osd"), 12)
        # Quit: what the program printed, nothing of the game's controls
        # over it, then the title again by itself.
        self.page.tap(".keys.paused [data-tap*=KeyD]")
        self.page.wait_for("window.quelm.state == 'ended'", timeout=5)
        self.assertIn("Thanks", self.page.eval("document.getElementById('console').textContent"))
        for selector in ("#touch button", "#pausebtn", "#osd", "#osdfoot"):
            self.assertFalse(self.visible(selector), selector)
        self.wait_across("(window.quelm || {}).firstPicture && document.body.dataset.game == 'title'"
                         " && window.quelm.state == 'running'", timeout=15)
        self.assertFalse(self.visible("#pausebtn"))
        self.assertTrue(self.visible("[data-hold=KeyD]"))

    def test_the_setting_puts_the_aim_above_the_finger(self):
        w, h = self.SIZES[0]
        self.page.touch_screen(w, h)
        self.page.goto(page_url(seed=4, fed=1))
        self.page.wait_for("(window.quelm || {}).firstPicture")
        self.page.tap("#menubtn")  # the setting, in the menu, kept for the next visits
        self.page.tap("#aimlift")
        self.assertEqual(self.page.eval("localStorage.getItem('quelm:aimOffset')"), "48")
        self.page.reload()
        self.page.wait_for("(window.quelm || {}).firstPicture")
        self.assertEqual(self.page.eval("document.getElementById('aimlift').textContent"),
                         "aim: above the finger")
        time.sleep(0.5)
        self.page.tap("[data-hold=KeyD]")
        self.page.wait_for("document.body.dataset.game == 'play'", timeout=5)
        time.sleep(1.5)
        finger = (w * 0.5, w * 0.75 * 0.6)
        self.page.touch("touchStart", finger)
        time.sleep(0.5)
        self.page.touch("touchEnd")
        self.assertAimAt(self.fed(), (finger[0], finger[1] - 48), w)
        self.assertNoProblems()

    def test_the_initials_through_the_systems_keyboard(self):
        w, h = self.SIZES[1]
        self.page.touch_screen(w, h)
        self.page.goto(page_url())
        self.page.wait_for("(window.quelm || {}).firstPicture")
        self.page.eval("localStorage.clear()")
        clock = "2024-05-05T10:00:00"
        self.page.goto(page_url(seed=99, clock=clock, trace=1, fed=1, fast=1))
        self.page.wait_for("(window.quelm || {}).firstPicture")
        self.page.tap("[data-hold=KeyS]")
        # Left alone, the game comes to its end and asks for initials.
        self.page.wait_for("document.body.dataset.game == 'over'", timeout=240)
        time.sleep(0.5)
        self.page.tap("#letters")
        self.assertEqual(self.page.eval("document.activeElement.id"), "typed")
        self.page.send("Input.insertText", {"text": "ab"})
        time.sleep(1)
        self.page.tap(".keys.over [data-tap*=Enter]")
        self.page.wait_for("document.body.dataset.game == 'title'", timeout=30)
        lines = self.trace_lines()
        entry = [json.loads(l) for l in lines if '"ev":"hof_entry"' in l]
        self.assertEqual(len(entry), 1)
        table = bytes.fromhex(self.page.eval("localStorage.getItem('quelm:/quelm.SCR')"))
        self.assertIn(b"AB\0", table)
        # The same run in quelm-sim from what the page fed: the same trace.
        folder = tempfile.mkdtemp(dir=self.tmp)
        with open(os.path.join(folder, "fed.txt"), "w") as f:
            f.write(self.fed())
        stop = entry[0]["tick"] + 1
        r = sim("--seed", "99", "--clock", clock.replace("T", " "), "--ticks", str(stop),
                "--input", "fed.txt", "--trace", "trace.jsonl", folder=folder)
        self.assertEqual(r.returncode, 0, r.stderr)
        expected = [json.loads(l) for l in read(os.path.join(folder, "trace.jsonl")).splitlines()]
        got = [json.loads(l) for l in lines][:len(expected) - 1]
        for g, e in zip(got, expected):
            g.pop("score_file", None)
            e.pop("score_file", None)
            self.assertEqual(g, e)
        self.assertNoProblems()


class Replays(PageCase):
    """The page records every run in the desktop's format and plays replays:
    a page's replay proves itself in quelm-sim --verify, a desktop's plays on
    the page as quelm-sim --replay plays it."""

    def assertVerifies(self, name, text):
        """quelm-sim --verify holds a page's replay, saved as NAME, against its run."""
        path = os.path.join(self.tmp, name)
        with open(path, "w") as f:
            f.write(text)
        r = sim("--replay", path, "--verify", folder=self.tmp)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def test_a_page_replay_verifies_in_quelm_sim(self):
        self.page.goto(page_url())
        self.page.wait_for("(window.quelm || {}).firstPicture")
        self.page.eval("localStorage.clear()")
        # A game to its end, into the hall of fame, as fast as the page goes.
        r = sim("--seed", "99", "--clock", "2024-05-05 10:00:00", "--ticks", str(1024 * 60 * 30),
                "--trace", "t.jsonl", "--input", self.script("s.txt", "300 key s\n"),
                folder=self.tmp)
        over = first_tick(os.path.join(self.tmp, "t.jsonl"), "game_over")
        script = f"300 key s\n{over + 500} type ab\n{over + 600} key enter\n"
        name = put_script("replay-game.txt", script)
        self.page.goto(page_url(seed=99, clock="2024-05-05T10:00:00", input=name,
                                ticks=over + 3000, fast=1))
        self.page.wait_for("(window.quelm || {}).state == 'halted'", timeout=240)
        runs = self.page.eval("window.quelm.replays()")
        self.assertEqual(len(runs), 1)
        self.assertTrue(runs[0]["claimed"], runs)
        # Named as the desktop names it, after its best entry: which
        # quelm-sim --verify holds against the run.
        self.assertRegex(runs[0]["name"], r"^20240505-100000-[1-9]\d*-AB\.replay$")
        text = self.page.eval(f"window.quelm.replay({json.dumps(runs[0]['name'])})")
        self.assertTrue(text.startswith("QUELM replay 1\n"))
        self.assertVerifies(runs[0]["name"], text)
        self.assertNoProblems()

    def test_the_days_challenge_is_seeded_from_its_day(self):
        # &daily=1 as the desktop's --daily: the seed is the date, and the
        # replay says so and proves itself.
        self.page.goto(page_url())
        self.page.wait_for("(window.quelm || {}).firstPicture")
        self.page.eval("localStorage.clear()")
        # A game's first round to its end, when the run is kept.
        name = put_script("daily-game.txt", "300 key s\n")
        self.page.goto(page_url(daily=1, clock="2024-05-05T10:00:00", input=name, ticks=60000,
                                fast=1))
        self.page.wait_for("(window.quelm || {}).state == 'halted'", timeout=120)
        runs = self.page.eval("window.quelm.replays()")
        self.assertEqual(len(runs), 1, runs)
        text = self.page.eval(f"window.quelm.replay({json.dumps(runs[0]['name'])})")
        self.assertIn("\ndaily 2024-05-05\n", text)
        # Named by when it started, as the desktop names its runs; another run
        # started in the same second takes the next number.
        self.assertEqual(runs[0]["name"], "20240505-100000.replay")
        self.page.reload()
        self.page.wait_for("(window.quelm || {}).state == 'halted'", timeout=120)
        self.assertEqual([r["name"] for r in self.page.eval("window.quelm.replays()")],
                         ["20240505-100000.replay", "20240505-100000_2.replay"])
        self.assertIn("\nseed 20240505\n", text)
        self.assertVerifies("daily.replay", text)
        self.assertNoProblems()

    def test_a_desktop_replay_plays_on_the_page(self):
        script = ("100 key a\n600 down left\n900 up left\n1000 key s\n1500 key d\n"
                  "1700 mouse 60 -40\n1800 click left\n2000 key f\n")
        r = sim("--seed", "7", "--clock", "2025-11-30 23:59:58", "--ticks", "4000",
                "--input", self.script("d.txt", script), "--record", "desk.replay",
                folder=self.tmp)
        self.assertEqual(r.returncode, 0, r.stderr)
        # Played back as far as the replay goes.
        r = sim("--replay", "desk.replay", "--trace", "want.jsonl", folder=self.tmp)
        self.assertEqual(r.returncode, 0, r.stderr)
        stop = first_tick(os.path.join(self.tmp, "want.jsonl"), "stop")
        r = sim("--replay", "desk.replay", "--shot", f"{stop}:want.png", folder=self.tmp)
        self.assertEqual(r.returncode, 0, r.stderr)
        shutil.copy(os.path.join(self.tmp, "desk.replay"), os.path.join(SITE, "desk.replay"))
        self.page.goto(page_url(replay="desk.replay", trace=1, ticks=stop, fast=1))
        self.page.wait_for("['halted', 'ended'].includes((window.quelm || {}).state)", timeout=60)
        want = [json.loads(l) for l in read(os.path.join(self.tmp, "want.jsonl")).splitlines()]
        got = [json.loads(l) for l in self.trace_lines()]
        for g, e in zip(got, want):
            g.pop("score_file", None)
            e.pop("score_file", None)
        self.assertEqual(got, want)
        _, _, rgb = read_png_rgb(os.path.join(self.tmp, "want.png"))
        assertSamePicture(self, base64.b64decode(self.page.eval("window.quelm.shot")), rgb)
        self.assertNoProblems()

    def test_the_viewers_pause_and_four_times_as_fast(self):
        r = sim("--seed", "5", "--clock", "2025-01-01 10:00:00", "--ticks", str(1024 * 40),
                "--input", self.script("v.txt", "100 key a\n"), "--record", "v.replay",
                folder=self.tmp)
        self.assertEqual(r.returncode, 0, r.stderr)
        shutil.copy(os.path.join(self.tmp, "v.replay"), os.path.join(SITE, "v.replay"))
        self.page.goto(page_url(replay="v.replay", trace=1))
        self.page.wait_for("(window.quelm || {}).firstPicture")
        last = lambda: json.loads(self.trace_lines()[-1])["tick"]
        # The viewer's line at the foot, as quelm-replay's: the replay's name,
        # where the viewer is and how long the run is, then how it plays.
        length = [l for l in read(os.path.join(self.tmp, "v.replay")).splitlines()
                  if l[:1].isdigit()][-1].split()[0]
        length = int(length) // 1024
        line = f"v\\.replay  (\\d+):(\\d\\d) / {length // 60}:{length % 60:02d}"

        def said(pattern):
            return self.page.wait_for(f"""(m => m ? [Number(m[1]) * 60 + Number(m[2]), m[0]] : null)(
                new RegExp({json.dumps("^" + pattern + "$")}).exec(window.quelm.osd))""", timeout=5)

        at, _ = said(line)
        self.assertLessEqual(at, 2)
        time.sleep(2)
        self.page.press("Space")
        at, _ = said("PAUSED\n" + line + "  \\(paused\\)")
        self.wakes(10)
        held = last()
        self.assertLessEqual(abs(at - held / 1024), 1, (at, held))
        self.wakes(60)
        self.assertEqual(last(), held, "the viewer's pause let machine time go on")

        def pace(span):
            """Interrupts of the viewer's machine time a second of the wall
            clock's, timed from a frame to the first that is `span` on."""
            deadline = time.monotonic() + 20
            k0 = last()
            while last() == k0:
                self.assertLess(time.monotonic(), deadline, "the viewer shows no frame")
                time.sleep(0.005)
            t0, k0 = time.monotonic(), last()
            while last() < k0 + span:
                self.assertLess(time.monotonic(), deadline, "the viewer stands still")
                time.sleep(0.005)
            return (last() - k0) / (time.monotonic() - t0)

        self.page.press("Space")
        said(line)
        normal = pace(2048)
        self.page.key("ArrowRight", True)
        said(line + "  x4")
        fast = pace(4 * 2048)
        self.page.key("ArrowRight", False)
        said(line)
        # Four times the pace it had, give or take a half.
        self.assertTrue(3.5 <= fast / normal <= 4.5, (fast, normal))
        self.assertNoProblems()

    def test_a_damaged_replay_is_refused_with_its_line(self):
        with open(os.path.join(SITE, "bad.replay"), "w") as f:
            f.write("QUELM replay 1\nversion 0.0\ninput\n")
        self.page.goto(page_url(replay="bad.replay"))
        self.page.wait_for("(window.quelm || {}).state == 'ended'", timeout=20)
        self.assertEqual(self.page.eval("window.quelm.exitCode"), 2)
        said = self.page.problems()
        self.assertEqual(len(said), 1, said)
        self.assertRegex(said[0], r"bad\.replay:2: ")

    def script(self, name, text):
        with open(os.path.join(self.tmp, name), "w") as f:
            f.write(text)
        return name


class Installable(PageCase):
    """An app a browser installs, that plays offline after its first visit,
    from whatever folder of a site it is in."""

    def test_no_installability_errors(self):
        self.page.goto(page_url())
        self.page.wait_for("(window.quelm || {}).firstPicture")
        self.page.wait_for("navigator.serviceWorker.ready.then(() => true)", timeout=20)
        errors = self.page.send("Page.getInstallabilityErrors")["installabilityErrors"]
        self.assertEqual(errors, [])
        manifest = self.page.send("Page.getAppManifest")
        self.assertEqual(manifest.get("errors"), [])
        self.assertNoProblems()

    def serve(self, root):
        """A site of its own serving ROOT on the loopback; the caller shuts it."""
        server = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(QuietHandler, directory=root))
        threading.Thread(target=server.serve_forever, daemon=True).start()
        return server

    def visit_until_the_worker_serves(self, url):
        """Two visits: the first installs the service worker, the next is its."""
        self.page.goto(url)
        self.page.wait_for("(window.quelm || {}).firstPicture")
        self.page.wait_for("navigator.serviceWorker.ready.then(() => true)", timeout=20)
        self.page.goto(url)
        self.page.wait_for("(window.quelm || {}).firstPicture")

    def test_it_plays_offline_from_a_folder_of_a_site(self):
        # The build in a folder of a site of its own, which then goes away.
        root = tempfile.mkdtemp(dir=self.tmp)
        shutil.copytree(SITE, os.path.join(root, "games", "quelm"))
        server = self.serve(root)
        url = f"http://localhost:{server.server_address[1]}/games/quelm/index.html?seed=1"
        try:
            self.visit_until_the_worker_serves(url)
            self.assertTrue(self.page.eval("navigator.serviceWorker.controller != null"))
        finally:
            server.shutdown()
            server.server_close()
        # The site is gone: a visit (not a reload that passes the worker by) plays.
        self.page.goto(url + "&again=1")
        self.page.wait_for("(window.quelm || {}).firstPicture", timeout=20)
        time.sleep(1)
        self.assertEqual(self.page.eval("window.quelm.state"), "running")


    def test_a_new_build_over_an_old_one_never_mixes_their_files(self):
        root = tempfile.mkdtemp(dir=self.tmp)

        def put_build(name):
            """The build, its page and its script marked with its name, its
            worker's cache named after it."""
            for f in os.listdir(SITE):
                shutil.copy(os.path.join(SITE, f), root)
            with open(os.path.join(SITE, "index.html")) as f:
                page = f.read().replace("<head>", f'<head><meta name="build" content="{name}">', 1)
            with open(os.path.join(root, "index.html"), "w") as f:
                f.write(page)
            with open(os.path.join(SITE, "index.js")) as f:
                script = f.read()
            with open(os.path.join(root, "index.js"), "w") as f:
                f.write(f"var quelmBuild = '{name}';\n" + script)
            with open(os.path.join(SITE, "sw.js")) as f:
                worker = re.sub(r"var CACHE = '([^']*)'", rf"var CACHE = '\1-{name}'", f.read())
            with open(os.path.join(root, "sw.js"), "w") as f:
                f.write(worker)

        put_build("A")
        server = self.serve(root)
        url = f"http://localhost:{server.server_address[1]}/index.html?seed=1"
        builds = """[document.querySelector('meta[name=build]').content, window.quelmBuild,
                      !!navigator.serviceWorker.controller]"""
        try:
            self.visit_until_the_worker_serves(url)
            self.assertEqual(self.page.eval(builds), ["A", "A", True])
            put_build("B")
            for visit in range(3):
                with self.subTest(visit=visit):
                    self.page.goto(url + f"&visit={visit}")
                    self.page.wait_for("(window.quelm || {}).firstPicture", timeout=20)
                    page, script, _ = self.page.eval(builds)
                    self.assertEqual(page, script)
                    time.sleep(0.5)
        finally:
            server.shutdown()
            server.server_close()


class Sound(PageCase):
    """The sound plays in an AudioWorklet fed by messages, or where there is
    none in a ScriptProcessorNode; its latency is told in window.quelm."""

    def test_the_output_and_its_latency(self):
        for output, extra in (("AudioWorklet", None), ("ScriptProcessor", 1)):
            with self.subTest(output):
                self.page.goto(page_url(seed=2, noworklet=extra))
                self.page.wait_for("(window.quelm || {}).firstPicture")
                time.sleep(0.3)
                self.page.press("KeyA")  # the first key starts the sound
                self.page.wait_for("(window.quelm.audio || {}).output", timeout=10)
                time.sleep(1.5)
                a = self.page.eval("window.quelm.audio")
                self.assertEqual(a["output"], output)
                self.assertGreater(self.page.eval("window.quelm.audioSamples"), 0)
                # The queue is kept near its target, not left to grow.
                self.assertGreater(a["latencyMs"], 0)
                self.assertLess(a["queueMs"], 500)
                self.assertAlmostEqual(a["latencyMs"],
                                       a["queueMs"] + a["baseLatencyMs"] + a["outputLatencyMs"])
                print(f"\n  {output}: latency {a['latencyMs']:.1f} ms (queue {a['queueMs']:.1f}, "
                      f"base {a['baseLatencyMs']:.1f}, output {a['outputLatencyMs']:.1f})",
                      file=sys.stderr)
                self.assertNoProblems()


class Gamepad(PageCase):
    """A pad in the browser's standard mapping works the game as the
    desktop's pad does (the pad here is the page's own stand-in for one)."""

    FAKE = """(() => {
        const pad = { index: 0, mapping: 'standard', connected: true, axes: [0, 0, 0, 0],
                      buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
        window.fakePad = pad;
        navigator.getGamepads = () => [pad];
        window.dispatchEvent(new Event('gamepadconnected'));
        return true; })()"""

    def button(self, i, down):
        self.page.eval(f"window.fakePad.buttons[{i}].pressed = {str(down).lower()}")

    def frames(self):
        return [json.loads(l) for l in self.trace_lines() if l.startswith('{"ev":"frame"')]

    def test_the_pads_buttons_and_stick(self):
        self.page.goto(page_url(seed=2, trace=1))
        self.page.wait_for("(window.quelm || {}).firstPicture")
        # The page listens for pads from the player's first key or click on:
        # before it, a pad is not seen.
        self.page.eval(self.FAKE)
        time.sleep(0.3)
        self.button(3, True)
        time.sleep(0.3)
        self.button(3, False)
        self.assertEqual(self.page.eval("document.body.dataset.game"), "title")
        self.page.press("ControlLeft")
        self.page.eval(self.FAKE)
        for what, press, check in (
            ("Y on the title starts a game", 3, "document.body.dataset.game == 'play'"),
            ("X fires as S", 2, None),
            ("Start pauses", 9, f"window.quelm.osd == {json.dumps(PAUSED)}"),
            ("Start plays on", 9, "window.quelm.osd == ''"),
        ):
            with self.subTest(what):
                time.sleep(0.5)
                self.button(press, True)
                time.sleep(0.2)
                self.button(press, False)
                if check:
                    self.page.wait_for(check, timeout=5)
        self.assertTrue(any(f["stick"] & 0x20 for f in self.frames()), "X is not S")
        self.assertTrue(any(f["abmnum"] > 0 for f in self.frames()), "X fired nothing")
        # The stick pushed all the way: the cursor keys with Shift (fast).
        self.page.eval("window.fakePad.axes[0] = -1")
        time.sleep(0.4)
        self.assertTrue(any(f["stick"] & 0x04 and f["keystat"] & 0x40 for f in self.frames()[-5:]))
        self.page.eval("window.fakePad.axes[0] = 0")
        self.assertNoProblems()

    def test_the_pads_buttons_follow_the_pages_settings(self):
        # The window's settings file's keys, kept among the page's settings:
        # a name in capitals and blanks as the file takes it, and a name that
        # is no button, which keeps that button's default and is said once.
        settings = {"pad_fire1": " RightShoulder", "pad_pause": "y", "pad_fire3": "trigger"}
        self.page.goto(page_url(seed=2, trace=1))
        self.page.wait_for("(window.quelm || {}).firstPicture")
        for k, v in settings.items():
            self.page.eval(f"localStorage.setItem('quelm:{k}', {json.dumps(v)})")
        self.page.press("ControlLeft")
        self.page.eval(self.FAKE)
        for what, press, check in (
            ("the right shoulder on the title starts a game", 5, "document.body.dataset.game == 'play'"),
            ("the right shoulder fires as S", 5, None),
            ("B still fires as F", 1, None),
            ("Y pauses", 3, f"window.quelm.osd == {json.dumps(PAUSED)}"),
            ("Start, the pause no more, leaves the pause as it is", 9, None),
            ("Y plays on", 3, "window.quelm.osd == ''"),
        ):
            with self.subTest(what):
                time.sleep(0.5)
                shown = self.page.eval("window.quelm.osd")
                self.press_button(press)
                if check:
                    self.page.wait_for(check, timeout=5)
                else:
                    self.assertEqual(self.page.eval("window.quelm.osd"), shown)
        frames = self.frames()
        self.assertTrue(any(f["stick"] & 0x20 for f in frames), "the right shoulder is not S")
        self.assertTrue(any(f["stick"] & 0x40 for f in frames), "B is not F")
        problems = self.page.problems()
        self.assertEqual(len(problems), 1, problems)
        self.assertIn("pad_fire3 = trigger", problems[0])

    def press_button(self, i):
        self.button(i, True)
        time.sleep(0.2)
        self.button(i, False)
        time.sleep(0.3)

    def test_the_pad_takes_back_a_letter_of_the_initials(self):
        self.page.goto(page_url())
        self.page.wait_for("(window.quelm || {}).firstPicture")
        self.page.eval("localStorage.clear()")
        self.page.goto(page_url(seed=99, clock="2024-05-05T10:00:00", trace=1, fast=1))
        self.page.wait_for("(window.quelm || {}).firstPicture")
        self.page.press("ControlLeft")
        self.page.eval(self.FAKE)
        time.sleep(0.3)
        self.press_button(3)  # Y on the title plays
        # Left alone, the game comes to its end and asks for initials.
        self.page.wait_for("document.body.dataset.game == 'over'", timeout=240)
        time.sleep(0.5)
        for b in (0, 1, 2, 9):  # A types D, B takes it back, X types S, Start ends it
            self.press_button(b)
        self.page.wait_for("document.body.dataset.game == 'title'", timeout=30)
        self.assertEqual(len([l for l in self.trace_lines() if '"ev":"hof_entry"' in l]), 1)
        table = bytes.fromhex(self.page.eval("localStorage.getItem('quelm:/quelm.SCR')"))
        # Ten places of a score (4 bytes), the initials (8) and a round (2).
        names = [table[i + 4:i + 12].split(b"\0")[0] for i in range(0, 140, 14)]
        self.assertIn(b"S", names)
        self.assertNoProblems()


class ExportImport(PageCase):
    """The score table and the replays out as one zip in the desktop's
    formats, and in again on another browser's profile; a bad file refused
    with its reason and nothing changed."""

    def put_files(self, page, files):
        """window.quelm.importBlobs of files given as (name, bytes)."""
        js = ",".join(f"new File([Uint8Array.from(atob('{base64.b64encode(d).decode()}'), "
                      f"c => c.charCodeAt(0))], {json.dumps(n)})" for n, d in files)
        return page.eval(f"window.quelm.importBlobs([{js}])")

    def state(self, page):
        return page.eval("""JSON.stringify([localStorage.getItem('quelm:/quelm.SCR'),
            window.quelm.replays().map(r => [r.name, window.quelm.replay(r.name)])])""")

    def test_export_then_import_on_a_fresh_profile(self):
        # A table and a replay as the desktop makes them.
        start = "300 key s\n"
        sim("--seed", "99", "--clock", "2024-05-05 10:00:00", "--ticks", str(1024 * 60 * 30),
            "--trace", "t.jsonl", "--input", self.script("s.txt", start), folder=self.tmp)
        over = first_tick(os.path.join(self.tmp, "t.jsonl"), "game_over")
        if os.path.exists(os.path.join(self.tmp, "quelm-sim.SCR")):
            os.remove(os.path.join(self.tmp, "quelm-sim.SCR"))
        r = sim("--seed", "99", "--clock", "2024-05-05 10:00:00", "--ticks", str(over + 3000),
                "--input", self.script("s2.txt", start + f"{over + 500} type ab\n{over + 600} key enter\n"),
                "--record", "run.replay", folder=self.tmp)
        self.assertEqual(r.returncode, 0, r.stderr)
        table = read(os.path.join(self.tmp, "quelm-sim.SCR"), "rb")
        replay = read(os.path.join(self.tmp, "run.replay"), "rb")
        self.page.goto(page_url(record=0))
        self.page.wait_for("(window.quelm || {}).firstPicture")
        said = self.put_files(self.page, [("quelm.SCR", table),
                                          ("quelm-2024-05-05-100000.replay", replay)])
        self.assertEqual(said, "imported: the score table, 1 replays")
        before = self.state(self.page)
        # A bad file among good ones: refused, with why, and nothing changed.
        # A replay is read whole, as the game reads it: refused with the
        # reader's own words, as quelm-sim says them.
        lines = replay.split(b"\n")
        header = lines.index(b"input")
        for files, why in (
            ([("quelm.SCR", table[:139]), ("b.replay", replay)], "quelm.SCR: a score table is 140 bytes, not 139"),
            ([("c.replay", b"QUELM replay 9\n")], self.reader("c.replay", b"QUELM replay 9\n")),
            ([("notes.txt", b"hi")], "notes.txt: neither a score table nor a replay"),
            ([("bad name!.replay", replay)], "bad name!.replay: not a replay's name"),
        ) + tuple(([("b.replay", replay), (name, text)], self.reader(name, text)) for name, text in (
            # a header line the reader does not know
            ("head.replay", b"\n".join(lines[:2] + [b"colour blue"] + lines[2:])),
            # an input line that is wrong
            ("line.replay", b"\n".join(lines[:header + 1] + [b"0 scan zz"] + lines[header + 1:])),
            # cut in the middle of a line, as a kill leaves a file
            ("cut.replay", replay[:-3]),
            # cut before its input begins
            ("short.replay", b"\n".join(lines[:header]) + b"\n"),
        )):
            with self.subTest(why):
                self.assertEqual(self.put_files(self.page, files), "not imported: " + why)
                self.assertEqual(self.state(self.page), before)
        zipped = base64.b64decode(self.page.eval("""window.quelm.exportZip().arrayBuffer().then(b =>
            btoa(Array.from(new Uint8Array(b), c => String.fromCharCode(c)).join('')))"""))
        # The zip holds the desktop's own files.
        import io
        import zipfile
        with zipfile.ZipFile(io.BytesIO(zipped)) as z:
            self.assertEqual(z.read("quelm.SCR"), table)
            self.assertEqual(z.read("replays/quelm-2024-05-05-100000.replay"), replay)
        # Another browser's profile takes it in whole.
        other = Browser(ARGS.chromium)
        try:
            page = other.new_page()
            page.goto(page_url(record=0))
            page.wait_for("(window.quelm || {}).firstPicture")
            self.assertEqual(self.put_files(page, [("quelm-scores.zip", zipped)]),
                             "imported: the score table, 1 replays")
            self.assertEqual(self.state(page), before)
            # A desktop's run of the hall of fame, by its name: kept for good.
            self.assertEqual(self.put_files(page, [("20240505-100000-5230-AB.replay", replay)]),
                             "imported: 1 replays")
            self.assertEqual({r["name"]: r["claimed"] for r in page.eval("window.quelm.replays()")},
                             {"quelm-2024-05-05-100000.replay": False,
                              "20240505-100000-5230-AB.replay": True})
        finally:
            other.close()
        self.assertNoProblems()

    def test_an_upper_case_table_is_exported(self):
        table = bytes(range(140))
        self.page.goto(page_url(record=0))
        self.page.wait_for("(window.quelm || {}).firstPicture")
        self.page.eval(f"localStorage.setItem('quelm:/quelm.SCR', '{table.hex().upper()}')")
        import io
        import zipfile
        with zipfile.ZipFile(io.BytesIO(self.exported(self.page))) as z:
            self.assertEqual(z.read("quelm.SCR"), table)

    def exported(self, page):
        return base64.b64decode(page.eval("""window.quelm.exportZip().arrayBuffer().then(b =>
            btoa(Array.from(new Uint8Array(b), c => String.fromCharCode(c)).join('')))"""))

    @staticmethod
    def zip_of(entries):
        """A zip of (name, deflated bytes, crc, the size it claims) entries."""
        local, central = b"", b""
        for name, data, crc, size in entries:
            n = name.encode()
            head = struct.pack("<HHHHHIIIHH", 20, 0, 8, 0, 0x21, crc, len(data), size, len(n), 0)
            central += struct.pack("<I", 0x02014B50) + struct.pack("<H", 20) + head + \
                struct.pack("<HHHII", 0, 0, 0, 0, len(local)) + n
            local += struct.pack("<I", 0x04034B50) + head + n + data
        end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central),
                          len(local), 0)
        return local + central + end

    def test_hostile_imports_are_refused_or_asked_and_bounded(self):
        r = sim("--seed", "1", "--clock", "2024-05-05 10:00:00", "--ticks", "3000",
                "--record", "r.replay", folder=self.tmp)
        self.assertEqual(r.returncode, 0, r.stderr)
        replay = read(os.path.join(self.tmp, "r.replay"), "rb")
        # A gibibyte of zeros, deflated (about a megabyte), four times over.
        packer = zlib.compressobj(9, zlib.DEFLATED, -15)
        zeros = bytes(1 << 24)
        gib = b"".join(packer.compress(zeros) for _ in range(64)) + packer.flush()
        crc = 0
        for _ in range(64):
            crc = zlib.crc32(zeros, crc)
        bomb = self.zip_of([(f"replays/{i}.replay", gib, crc, 1 << 30) for i in range(4)])
        liar = self.zip_of([("replays/a.replay", gib, crc, 100)])
        mine = bytes(range(140))
        theirs = bytes(reversed(range(140)))
        self.page.goto(page_url(record=0))
        self.page.wait_for("(window.quelm || {}).firstPicture")
        self.page.eval(f"localStorage.setItem('quelm:/quelm.SCR', '{mine.hex()}')")
        self.put_files(self.page, [("20240101-100000.replay", replay)])
        before = self.state(self.page)
        # (what, the import as JavaScript files, what the player answers if
        # asked, what the page says, whether anything was kept)
        many = "Array.from({length: 6000}, (_, i) => new File(['x'], `r${i}.replay`))"
        big = "[new File([new Uint8Array(100 << 20)], 'big.replay')]"
        cases = (
            ("6,000 replays", many, None, "not imported: 6000 replays: an import takes at most 500", False),
            ("a 100 MB replay", big, None,
             "not imported: big.replay: 104857600 bytes, a replay is at most 1048576", False),
            ("a zip bomb", [("bomb.zip", bomb)], None,
             "not imported: replays/0.replay: 1073741824 bytes unpacked, at most 1048576", False),
            ("a zip that claims less than it unpacks", [("liar.zip", liar)], None,
             "not imported: replays/a.replay: unpacks past the 100 bytes it claims", False),
            ("another table, not taken", [("quelm.SCR", theirs)], False,
             "not imported: this browser\u2019s hall of fame was kept", False),
            ("another table with replays, not taken",
             [("quelm.SCR", theirs), ("20240101-110000.replay", replay)], False,
             "imported: 1 replays; the score table not (this browser\u2019s hall of fame kept)", True),
            ("the same table: nothing to ask", [("quelm.SCR", mine)], None,
             "imported: the score table, 0 replays", False),
            ("another table, taken", [("quelm.SCR", theirs)], True,
             "imported: the score table, 0 replays", True),
        )
        for what, files, answer, said, kept in cases:
            with self.subTest(what):
                self.page.eval(f"window.asked = 0, window.confirm = () => (window.asked++, {json.dumps(answer)})")
                js = files if isinstance(files, str) else "[" + ",".join(
                    f"new File([Uint8Array.from(atob('{base64.b64encode(d).decode()}'), "
                    f"c => c.charCodeAt(0))], {json.dumps(n)})" for n, d in files) + "]"
                self.assertEqual(self.page.eval(f"window.quelm.importBlobs({js})"), json.loads(f'"{said}"'))
                self.assertEqual(self.page.eval("window.asked"), 0 if answer is None else 1)
                if kept:
                    self.assertNotEqual(self.state(self.page), before)
                    before = self.state(self.page)
                else:
                    self.assertEqual(self.state(self.page), before)
        self.assertEqual(self.page.eval("localStorage.getItem('quelm:/quelm.SCR')"), theirs.hex())
        # Over the quota: the storage filled to the brim, then given back a
        # little less than the import and the room the game keeps need.
        self.page.eval("""(() => { let n = 0; window.fills = {};
            for (let size = 1 << 20; size >= 1024; size >>= 1)
                for (;;) { try { localStorage.setItem('fill' + n, 'f'.repeat(size)); } catch (e) { break; }
                           window.fills[size] = 'fill' + n++; }
            return n; })()""")
        # Room for the replay, not for it and the game's own saves after it.
        self.page.eval("localStorage.removeItem(window.fills[32768]), true")
        before = self.state(self.page)
        self.assertEqual(self.put_files(self.page, [("20240101-120000.replay", replay)]),
                         "not imported: this browser\u2019s storage has no room for them: nothing was kept")
        self.assertEqual(self.state(self.page), before)
        self.assertNoProblems()

    def reader(self, name, text):
        """What quelm-sim says of the replay file `name` holding `text`."""
        folder = tempfile.mkdtemp(dir=self.tmp)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(text)
        r = sim("--replay", name, "--ticks", "1", folder=folder)
        said = [l for l in r.stderr.decode().splitlines() if l.startswith("quelm-sim: ")]
        self.assertEqual(len(said), 1, r.stderr)
        return said[0][len("quelm-sim: "):]

    def script(self, name, text):
        with open(os.path.join(self.tmp, name), "w") as f:
            f.write(text)
        return name


class BoardCase(PageCase):
    """A quelm-board of the test's own, serving the page under /play/."""

    def board(self):
        """Its address, once it answers."""
        board_exe = os.path.join(os.path.dirname(ARGS.sim), "quelm-board")
        if not os.path.exists(board_exe):
            self.skipTest("no quelm-board beside quelm-sim")
        import socket
        import urllib.request
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        server = subprocess.Popen(
            [board_exe, "serve", "--listen", f"127.0.0.1:{port}", "--db",
             "sqlite:" + os.path.join(self.tmp, "board.sqlite"), "--web", SITE],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (server.terminate(), server.wait(timeout=10)))
        board = f"http://127.0.0.1:{port}"
        deadline = time.monotonic() + 10
        while True:
            try:
                with urllib.request.urlopen(board + "/api/v1/health"):
                    return board
            except OSError:
                self.assertLess(time.monotonic(), deadline, "the board did not start")
                time.sleep(0.1)

    def runs(self, board):
        import urllib.request
        try:
            with urllib.request.urlopen(board + "/api/v1/live") as r:
                return json.load(r)["runs"]
        except OSError:
            return None


class WorldBoard(BoardCase):
    """With a board (?board=URL), a game that entered the hall of fame is
    offered to it, sent only by the player's click, and its rank shown; the
    board is quelm-board itself, serving the page under /play/."""

    def test_a_hall_of_fame_game_goes_only_at_the_click(self):
        import urllib.request
        board = self.board()

        def entries():
            with urllib.request.urlopen(board + "/api/v1/boards/all") as r:
                return json.load(r)["entries"]

        sim("--seed", "99", "--clock", "2024-05-05 10:00:00", "--ticks",
            str(1024 * 60 * 30), "--trace", "t.jsonl", "--input",
            self.script("s.txt", "300 key s\n"), folder=self.tmp)
        over = first_tick(os.path.join(self.tmp, "t.jsonl"), "game_over")
        name = put_script("board-game.txt",
                          f"300 key s\n{over + 500} type ab\n{over + 600} key enter\n")
        self.page.goto(f"{board}/play/index.html?seed=99&clock=2024-05-05T10:00:00"
                       f"&input={name}&ticks={over + 3000}&fast=1&board=/")
        self.page.wait_for("(window.quelm || {}).state == 'halted'", timeout=240)
        self.assertTrue(self.page.eval(
            "document.getElementById('board').classList.contains('offered')"))
        time.sleep(0.5)
        self.assertEqual(entries(), [], "sent without the click")
        x, y = self.page.eval("""(() => { const r = document.getElementById('send')
            .getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()""")
        self.page.click(x, y)
        said = self.page.wait_for("""(t => t.startsWith('rank') || t.startsWith('not') ? t : '')(
            document.getElementById('boardsaid').textContent)""", timeout=30)
        self.assertEqual(said, "rank 1")
        got = entries()
        self.assertEqual([(e["initials"], e["rank"]) for e in got], [("AB", 1)])

    def script(self, name, text):
        with open(os.path.join(self.tmp, name), "w") as f:
            f.write(text)
        return name


class LiveRun(BoardCase):
    """A live run watched from ?live=: quelm-sim --live streams a run to
    quelm-board (which serves the page under /play/), and the page, opened
    after the run began, catches up, watches at the player's pace, makes
    quelm-sim's very pictures at the same ticks, and says how the run ended."""

    def test_a_late_viewer_sees_the_players_pictures_and_the_end(self):
        board = self.board()
        # The title's attack at the player's pace, then Esc quits on it.
        with open(os.path.join(self.tmp, "l.txt"), "w") as f:
            f.write("20000 key esc\n")
        exe = os.path.join(self.tmp, "quelm-sim")
        shutil.copy(ARGS.sim, exe)
        player = subprocess.Popen(
            [exe, "--seed", "3", "--clock", "2025-06-01 12:00:00", "--input", "l.txt",
             "--ticks", "40000", "--record", "live.replay", "--live", board],
            cwd=self.tmp, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: player.poll() is None and player.kill())
        deadline = time.monotonic() + 30
        while True:
            runs = self.runs(board) or []
            if runs and runs[0]["through"] >= 4096:
                break
            self.assertLess(time.monotonic(), deadline, "the run is not listed")
            time.sleep(0.1)
        stream = "/api/v1/live/" + runs[0]["id"] + "/stream"
        joined = runs[0]["through"]
        import urllib.request
        with urllib.request.urlopen(board + "/") as r:
            front = r.read().decode()
        self.assertIn("Live now", front)
        # Relative, as every link of the board's pages, and followed as it
        # stands: the page takes the stream's address relative to itself.
        link = f'play/?live=..%2Fapi%2Fv1%2Flive%2F{runs[0]["id"]}%2Fstream'
        self.assertIn(f'href="{link}"', front, "the board's page links to watch it")
        at = 12000
        self.page.goto(f"{board}/{link}&ticks={at}&trace=1")
        self.page.wait_for("(window.quelm || {}).firstPicture", timeout=20)
        # Caught up within a moment of the stream, then at the player's pace:
        # a second of the wall clock is a second of machine time.
        def shown():
            frames = [json.loads(l) for l in self.trace_lines() if l.startswith('{"ev":"frame"')]
            return frames[-1]["tick"] if frames else 0
        self.page.wait_for(f"(window.quelm.live || {{}}).through > {joined + 2048}", timeout=10)
        time.sleep(0.5)
        t0, k0 = time.monotonic(), shown()
        time.sleep(2)
        t1, k1 = time.monotonic(), shown()
        pace = (k1 - k0) / (t1 - t0)
        self.assertGreater(k0, joined, "the late viewer caught up past where it joined")
        self.assertTrue(700 < pace < 1400, f"{pace:.0f} interrupts a second after catching up")
        self.page.wait_for("(window.quelm || {}).state == 'halted'", timeout=30)
        code, err = player.wait(timeout=60), player.stderr.read()
        self.assertEqual(code, 0, err)
        self.assertEqual(err, "")
        r = sim("--replay", "live.replay", "--shot", f"{at}:want.png", "--trace", "want.jsonl",
                folder=self.tmp)
        self.assertEqual(r.returncode, 0, r.stderr)
        _, _, rgb = read_png_rgb(os.path.join(self.tmp, "want.png"))
        assertSamePicture(self, base64.b64decode(self.page.eval("window.quelm.shot")), rgb)
        want = [json.loads(l) for l in read(os.path.join(self.tmp, "want.jsonl")).splitlines()]
        got = [json.loads(l) for l in self.trace_lines()]
        frames = lambda es: [e for e in es if e["ev"] == "frame" and e["tick"] <= at]
        self.assertEqual(frames(got), frames(want), "the frames up to the halt, as quelm-sim's")

        # A viewer of the ended run, still on the board for a minute, plays it
        # to its end and says how it ended.
        self.page.goto(f"{board}/play/index.html?live={stream}")
        said = self.page.wait_for(
            "(t => t.includes('the run ended') ? t : '')((window.quelm || {}).osd || '')", timeout=60)
        self.assertIn("the run ended: the player quit", said)
        self.assertNoProblems()


class ShownLive(BoardCase):
    """The page's own run shown live on its board, when the player turned
    that on in the menu: the board lists it while it plays, the picture says
    it is live, and the board's stream of it is the replay the page kept."""

    def test_the_menus_switch_streams_the_next_run(self):
        board = self.board()
        self.page.goto(f"{board}/play/index.html?board=/")
        self.page.wait_for("(window.quelm || {}).firstPicture", timeout=20)
        self.assertEqual(self.page.eval("document.getElementById('livebtn').hidden"), False)
        self.assertEqual(self.runs(board), [], "nothing streams before the switch")
        self.page.eval("document.getElementById('livebtn').click(), true")
        self.assertEqual(self.page.eval("localStorage.getItem('quelm:live')"), "on")
        self.assertIn(": on", self.page.eval("document.getElementById('livebtn').textContent"))
        name = put_script("live-page.txt", "6000 key esc\n")
        self.page.goto(f"{board}/play/index.html?board=/&seed=3&clock=2025-06-01T12:00:00"
                       f"&input={name}")
        self.page.wait_for("(window.quelm || {}).firstPicture", timeout=20)
        said = self.page.wait_for(
            "(t => t.includes('LIVE') ? t : '')((window.quelm || {}).osd || '')", timeout=5)
        self.assertIn("LIVE: this run streams to the board", said)
        deadline = time.monotonic() + 30
        while not self.runs(board):
            self.assertLess(time.monotonic(), deadline, "the board lists no live run")
            time.sleep(0.1)
        self.page.wait_for("(window.quelm || {}).state == 'ended'", timeout=30)
        sent = self.page.wait_for("(window.quelm.liveSent || {}).id", timeout=5)
        runs = self.page.eval("window.quelm.replays()")
        kept = self.page.eval(f"window.quelm.replay({json.dumps(runs[0]['name'])})")
        import urllib.request
        with urllib.request.urlopen(f"{board}/api/v1/live/{sent}/stream", timeout=10) as r:
            events = r.read().decode()
        streamed, end = "", None
        for event in events.split("\n\n"):
            fields = [l.split(": ", 1) for l in event.split("\n") if ": " in l]
            kind = next((v for k, v in fields if k == "event"), "")
            data = [v for k, v in fields if k == "data"]
            if kind in ("header", "lines"):
                streamed += "".join(d + "\n" for d in data)
            elif kind == "end":
                end = json.loads(data[0])
        self.assertEqual(streamed, kept, "the board's stream is the page's replay")
        self.assertEqual(end["how"], "quit")
        self.assertEqual(self.runs(board), [], "no longer listed once it ended")
        self.assertIsNone(self.page.eval("window.quelm.liveSent.stopped"))
        self.assertNoProblems()


class ScoresKept(PageCase):
    def test_the_score_table_survives_a_reload(self):
        # A game left alone to its end, initials typed, in quelm-sim first:
        # when it ends, and what the score file then holds.
        start = "300 key s\n"
        r = sim("--seed", "99", "--clock", "2024-05-05 10:00:00", "--ticks", str(1024 * 60 * 30),
                "--trace", "t1.jsonl",
                "--input", self.script("s1.txt", start), folder=self.tmp)
        over = first_tick(os.path.join(self.tmp, "t1.jsonl"), "game_over")
        if os.path.exists(os.path.join(self.tmp, "quelm-sim.SCR")):
            os.remove(os.path.join(self.tmp, "quelm-sim.SCR"))
        script = start + f"{over + 500} type ab\n{over + 600} key enter\n"
        stop = over + 3000
        r = sim("--seed", "99", "--clock", "2024-05-05 10:00:00", "--ticks", str(stop),
                "--input", self.script("s2.txt", script), folder=self.tmp)
        self.assertEqual(r.returncode, 0)
        table = read(os.path.join(self.tmp, "quelm-sim.SCR"), "rb")
        self.assertEqual(len(table), 140)

        # The same game in the page, as fast as it goes.
        self.page.goto(page_url())
        self.page.wait_for("(window.quelm || {}).firstPicture")
        self.page.eval("localStorage.clear()")
        name = put_script("score-game.txt", script)
        self.page.goto(page_url(seed=99, clock="2024-05-05T10:00:00", input=name, ticks=stop,
                                fast=1))
        self.page.wait_for("(window.quelm || {}).state == 'halted'", timeout=240)
        stored = self.page.eval("localStorage.getItem('quelm:/quelm.SCR')")
        self.assertEqual(bytes.fromhex(stored), table)

        # On the next load of the page, and again after a reload of it, the
        # title's hall of fame shows it, as quelm-sim's next run does with
        # that file beside it.
        r = sim("--seed", "5", "--clock", "2024-05-05 11:00:00", "--ticks", str(1024 * 60),
                "--trace", "t3.jsonl", folder=self.tmp)
        shown = 2000 + first_tick(os.path.join(self.tmp, "t3.jsonl"), "round_end")
        r = sim("--seed", "5", "--clock", "2024-05-05 11:00:00", "--ticks", str(shown),
                "--shot", f"{shown}:hof.png", folder=self.tmp)
        _, _, rgb = read_png_rgb(os.path.join(self.tmp, "hof.png"))
        self.page.goto(page_url(seed=5, clock="2024-05-05T11:00:00", ticks=shown, fast=1))
        for load in ("next load", "reload"):
            with self.subTest(load):
                if load == "reload":
                    self.page.reload()
                self.page.wait_for("(window.quelm || {}).state == 'halted'", timeout=120)
                page_rgb = base64.b64decode(self.page.eval("window.quelm.shot"))
                assertSamePicture(self, page_rgb, rgb)
        self.assertNoProblems()

    def script(self, name, text):
        with open(os.path.join(self.tmp, name), "w") as f:
            f.write(text)
        return name


class StorageKept(PageCase):
    """The page's storage as the desktop's score file: a table it cannot read
    is kept, never written over, and a save that fails says so on the page,
    once."""

    def stored(self):
        return self.page.eval("localStorage.getItem('quelm:/quelm.SCR')")

    def note(self):
        return self.page.eval("document.getElementById('note').textContent")

    def load(self, item, **params):
        """A page whose storage holds `item` (None: nothing), run to its halt."""
        self.page.goto(page_url())
        self.page.wait_for("(window.quelm || {}).firstPicture")
        self.page.eval("localStorage.clear()")
        if item is not None:
            self.page.eval(f"localStorage.setItem('quelm:/quelm.SCR', {json.dumps(item)})")
        self.page.goto(page_url(**params))
        self.page.wait_for("(window.quelm || {}).state == 'halted'", timeout=240)

    def hof_load(self):
        return next(json.loads(line) for line in self.trace_lines() if '"hof_load"' in line)

    def test_a_table_is_read_in_either_case_and_one_that_is_no_hex_is_unreadable(self):
        table = bytes(range(140))
        for item, found in ((table.hex().upper(), 1), (table.hex(), 1), ("abc", 0),
                            ("zz" * 140, 0)):
            with self.subTest(item=item[:8]):
                self.load(item, seed=1, ticks=100, trace=1)
                e = self.hof_load()
                self.assertEqual(e["found"], found)
                if not found:
                    self.assertEqual(e["unreadable"], 1)
                self.assertEqual(self.stored(), item)
        self.assertNoProblems()

    def test_an_entry_keeps_an_unreadable_table_and_a_full_storage_says_so_once(self):
        # A game left alone to its end and its entry made, as in quelm-sim.
        start = "300 key s\n"
        with open(os.path.join(self.tmp, "s.txt"), "w") as f:
            f.write(start)
        sim("--seed", "99", "--clock", "2024-05-05 10:00:00", "--ticks", str(1024 * 60 * 30),
            "--trace", "t.jsonl", "--input", "s.txt", folder=self.tmp)
        over = first_tick(os.path.join(self.tmp, "t.jsonl"), "game_over")
        name = put_script("entry-game.txt", start + f"{over + 500} type ab\n{over + 600} key enter\n")
        params = dict(seed=99, clock="2024-05-05T10:00:00", input=name, ticks=over + 3000, fast=1)
        cases = [
            ("a table that is no hex", "abc", False, "cannot be read"),
            ("a full storage", None, True, "storage refused it"),
        ]
        for what, item, fill, said in cases:
            with self.subTest(what):
                self.page.goto(page_url())
                self.page.wait_for("(window.quelm || {}).firstPicture")
                self.page.eval("localStorage.clear()")
                if item is not None:
                    self.page.eval(f"localStorage.setItem('quelm:/quelm.SCR', {json.dumps(item)})")
                if fill:
                    # As much as the storage takes, and then no more.
                    self.page.eval("""(() => { let s = 'x'.repeat(1 << 22), n = 0;
                        while (s.length > 16) {
                          try { localStorage.setItem('filler' + n++, s); }
                          catch (e) { s = s.slice(s.length / 2); } } })()""")
                self.page.goto(page_url(**params))
                self.page.wait_for("(window.quelm || {}).state == 'halted'", timeout=240)
                self.assertEqual(self.stored(), item, "the item is as it was")
                self.assertIn(said, self.note())
                warned = [p for p in self.page.problems() if "hall of fame is not saved" in p]
                self.assertEqual(len(warned), 1, warned)
                self.page.eval("localStorage.clear()")


def main():
    global ARGS
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--web", required=True, help="the folder scripts/web.sh built")
    p.add_argument("--sim", required=True, help="quelm-sim")
    p.add_argument("--chromium", default="/usr/bin/chromium")
    p.add_argument("-v", action="store_true")
    ARGS, rest = p.parse_known_args()
    ARGS.web, ARGS.sim = os.path.abspath(ARGS.web), os.path.abspath(ARGS.sim)
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
