"""A small client of the Chrome DevTools protocol, for the browser tests.

Debian's chromium runs headless and speaks the protocol over two pipes
(--remote-debugging-pipe: commands in on its fd 3, answers and events out on
its fd 4, each message JSON ended by a NUL byte), so the tests need neither a
WebSocket library nor a browser of their own.
"""

import json
import os
import subprocess
import tempfile
import threading
import time


class CdpError(Exception):
    pass


class Browser:
    FLAGS = [
        "--headless",
        "--disable-gpu",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--remote-debugging-pipe",
        "--window-size=960,720",
    ]

    def __init__(self, chromium="/usr/bin/chromium"):
        self.profile = tempfile.TemporaryDirectory(prefix="quelm-chromium-")
        flags = list(self.FLAGS) + ["--user-data-dir=" + self.profile.name]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # chromium's sandbox refuses to run as root
        to_child_r, self._to_child = os.pipe()
        self._from_child, from_child_w = os.pipe()

        def fds():
            os.dup2(to_child_r, 3)
            os.dup2(from_child_w, 4)

        self.proc = subprocess.Popen(
            [chromium] + flags + ["about:blank"],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            pass_fds=(to_child_r, from_child_w, 3, 4),
            preexec_fn=fds,
        )
        os.close(to_child_r)
        os.close(from_child_w)
        self._next_id = 0
        self._answers = {}
        self._events = []
        self._cv = threading.Condition()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        buf = b""
        while True:
            chunk = os.read(self._from_child, 1 << 16)
            if not chunk:
                break
            buf += chunk
            while b"\0" in buf:
                raw, buf = buf.split(b"\0", 1)
                msg = json.loads(raw)
                with self._cv:
                    if "id" in msg:
                        self._answers[msg["id"]] = msg
                    else:
                        self._events.append(msg)
                    self._cv.notify_all()
        with self._cv:
            self._closed = True
            self._cv.notify_all()

    def send(self, method, params=None, session=None, timeout=30):
        with self._cv:
            self._next_id += 1
            mid = self._next_id
        msg = {"id": mid, "method": method, "params": params or {}}
        if session:
            msg["sessionId"] = session
        os.write(self._to_child, json.dumps(msg).encode() + b"\0")
        deadline = time.monotonic() + timeout
        with self._cv:
            while mid not in self._answers:
                left = deadline - time.monotonic()
                if left <= 0 or getattr(self, "_closed", False):
                    raise CdpError(f"no answer to {method}")
                self._cv.wait(left)
            answer = self._answers.pop(mid)
        if "error" in answer:
            raise CdpError(f"{method}: {answer['error']}")
        return answer.get("result", {})

    def events(self, session, start=0):
        """The events of one page so far (from index `start` of all events)."""
        with self._cv:
            return [e for e in self._events[start:] if e.get("sessionId") == session]

    def new_page(self):
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})[
            "sessionId"
        ]
        return Page(self, target, session)

    def close(self):
        try:
            self.send("Browser.close", timeout=5)
        except CdpError:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self._to_child)
        self.profile.cleanup()


class Page:
    def __init__(self, browser, target, session):
        self.browser, self.target, self.session = browser, target, session
        self.send("Page.enable")
        self.send("Runtime.enable")
        self.send("Log.enable")
        # A headless page has no window to be focused in: it is told it has.
        self.send("Emulation.setFocusEmulationEnabled", {"enabled": True})

    def send(self, method, params=None, timeout=30):
        return self.browser.send(method, params, self.session, timeout)

    def goto(self, url):
        self._mark = len(self.browser._events)
        self.send("Page.navigate", {"url": url})

    def reload(self):
        self._mark = len(self.browser._events)
        self.send("Page.reload", {"ignoreCache": True})

    def eval(self, expression):
        r = self.send(
            "Runtime.evaluate",
            {"expression": expression, "returnByValue": True, "awaitPromise": True},
        )
        if "exceptionDetails" in r:
            raise CdpError(f"{expression}: {r['exceptionDetails']}")
        return r["result"].get("value")

    def wait_for(self, expression, timeout=30, every=0.05):
        deadline = time.monotonic() + timeout
        while True:
            v = self.eval(expression)
            if v:
                return v
            if time.monotonic() > deadline:
                raise CdpError(f"timed out waiting for {expression}")
            time.sleep(every)

    def _events(self):
        return self.browser.events(self.session, getattr(self, "_mark", 0))

    def console(self, kind="log"):
        """The texts of console calls of one kind since the last navigation."""
        out = []
        for e in self._events():
            if e["method"] == "Runtime.consoleAPICalled" and e["params"]["type"] == kind:
                out.append(" ".join(str(a.get("value", "")) for a in e["params"]["args"]))
        return out

    def problems(self):
        """Console errors and warnings, uncaught exceptions, failed loads."""
        out = []
        for e in self._events():
            m, p = e["method"], e["params"]
            if m == "Runtime.consoleAPICalled" and p["type"] in ("error", "warning", "assert"):
                out.append(p["type"] + ": " + " ".join(str(a.get("value", "")) for a in p["args"]))
            elif m == "Runtime.exceptionThrown":
                out.append("exception: " + json.dumps(p["exceptionDetails"])[:500])
            elif m == "Log.entryAdded" and p["entry"]["level"] == "error":
                out.append("log: " + p["entry"]["text"])
        return out

    # Real key presses through the browser's own input pipeline.
    KEYS = {
        "Escape": ("Escape", 27, None),
        "Enter": ("Enter", 13, "\r"),
        "F10": ("F10", 121, None),
        "ControlLeft": ("Control", 17, None),
        "AltRight": ("Alt", 18, None),
        "Space": (" ", 32, " "),
        "ArrowLeft": ("ArrowLeft", 37, None),
        "ArrowUp": ("ArrowUp", 38, None),
        "ArrowRight": ("ArrowRight", 39, None),
        "ArrowDown": ("ArrowDown", 40, None),
    }

    def key(self, code, down, modifiers=0, key=None, text=None):
        """A key by its place; `key` and `text` as a layout other than the
        US one names it and types with it."""
        if code.startswith("Key"):
            ch = code[3:].lower()
            us_key, vk, us_text = ch, ord(ch.upper()), ch
        else:
            us_key, vk, us_text = self.KEYS[code]
        key = us_key if key is None else key
        text = us_text if text is None else text
        params = {
            "type": ("keyDown" if text else "rawKeyDown") if down else "keyUp",
            "code": code,
            "key": key,
            "windowsVirtualKeyCode": vk,
            "modifiers": modifiers,  # 1 Alt, 2 Ctrl, 4 Meta, 8 Shift
        }
        if down and text:
            params["text"] = text
        self.send("Input.dispatchKeyEvent", params)

    def press(self, code, hold=0.1, modifiers=0, key=None, text=None):
        self.key(code, True, modifiers, key, text)
        time.sleep(hold)
        self.key(code, False, modifiers, key, text)

    def click(self, x, y, button="left", hold=0.15):
        # Held as a hand holds it: the game looks at the buttons once a frame.
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent",
                      {"type": kind, "x": x, "y": y, "button": button, "clickCount": 1})
            if kind == "mousePressed":
                time.sleep(hold)

    # Fingers, on a page made a touch screen of that size.
    def touch_screen(self, w, h, scale=1):
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": w, "height": h, "deviceScaleFactor": scale, "mobile": True})
        self.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})

    def centre(self, selector):
        return self.eval(f"""(() => {{ const r = document.querySelector({json.dumps(selector)})
            .getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; }})()""")

    def touch(self, kind, *points):
        self.send("Input.dispatchTouchEvent", {
            "type": kind, "touchPoints": [{"x": x, "y": y, "id": i} for i, (x, y) in enumerate(points)]})

    def tap(self, where, hold=0.15):
        """A finger on an element's centre (a selector) or on a point."""
        self.touch("touchStart", self.centre(where) if isinstance(where, str) else where)
        time.sleep(hold)
        self.touch("touchEnd")

    def close(self):
        self.browser.send("Target.closeTarget", {"targetId": self.target})
