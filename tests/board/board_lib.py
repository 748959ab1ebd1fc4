"""What the board's tests and its benchmark share: replays made with
quelm-sim --record, a throw-away PostgreSQL cluster, a quelm-board serve
process, HTTP with multipart bodies, and the OpenAPI document held against
real answers."""
import json
import os
import pwd
import re
import shutil
import signal
import subprocess
import tempfile
import time
import urllib.error
import urllib.request
import uuid

SKIP = 77  # ctest's SKIP_RETURN_CODE for these tests
FAILED = []


def check(ok, what):
    """Says whether the check held; a failed one is counted in FAILED."""
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    if not ok:
        FAILED.append(what)
    return ok


def on_store(kind, prefix, suites):
    """SUITES(folder, db, pg) against a store of KIND (sqlite, or a
    PostgreSQL cluster of its own) in a folder of its own, gone after; the
    exit status: 0 when every check held, 1 when one failed, SKIP (with the
    reason) when the store cannot be had here."""
    folder = tempfile.mkdtemp(prefix=prefix)
    os.chmod(folder, 0o755)
    pg = Postgres(os.path.join(folder, "pg"))
    try:
        if kind == "postgres":
            why = pg.why_not()
            if why:
                print("SKIP: " + why)
                return SKIP
            pg.start()
        suites(folder, f"sqlite:{folder}/board.sqlite" if kind == "sqlite" else pg.url(), pg)
    finally:
        pg.stop()
        shutil.rmtree(folder, ignore_errors=True)
    if FAILED:
        print(f"{len(FAILED)} checks failed")
        return 1
    return 0


def _hall_of_fame_play():
    """The scripted game the replay tests of the C++ suite record too, read
    from its header so that the two suites cannot drift apart: a game with
    the mouse (each button held past a frame, so its replay has press and
    release lines) and the keys, a pause, a game over whose score enters the
    hall of fame with the initials AB, the title again and Esc."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support",
                           "hall_of_fame_play.h")) as f:
        literals = re.findall(r'"((?:[^"\\]|\\.)*)"', f.read())
    return "".join(literals).replace("\\n", "\n")


PLAY = _hall_of_fame_play()
# The same with Ctrl+N in the pause: the round is given up, a cheat.
CHEAT = PLAY.replace("3400 mouse 5 5\n3600 key a\n", "3300 down lctrl\n3310 key n\n3360 up lctrl\n")


# The board's first schema, as the oldest boards hold it: what a migration
# starts from ({id} and {blob} the dialect's).
SCHEMA_1 = [
    "CREATE TABLE schema_version (version INTEGER NOT NULL)",
    "INSERT INTO schema_version VALUES (1)",
    "CREATE TABLE runs (id {id}, hash TEXT NOT NULL UNIQUE, file_name TEXT NOT NULL, "
    "version TEXT NOT NULL, played TEXT NOT NULL, submitted TEXT NOT NULL, daily TEXT, "
    "replay {blob} NOT NULL)",
    "CREATE TABLE entries (id {id}, run BIGINT NOT NULL REFERENCES runs(id), "
    "game INTEGER NOT NULL, score BIGINT NOT NULL, initials TEXT NOT NULL, "
    "game_key TEXT NOT NULL UNIQUE)",
    "CREATE INDEX entries_rank ON entries (score DESC, id)",
    "CREATE INDEX entries_run ON entries (run)",
    "CREATE INDEX runs_daily ON runs (daily)",
]

class Replays:
    """Replays recorded by quelm-sim in a folder of their own."""

    def __init__(self, sim, folder):
        self.sim, self.folder = sim, folder
        os.makedirs(folder, exist_ok=True)

    def record(self, name, script=PLAY, seed=99, clock="2026-03-14 15:09:26", args=("-M12",),
               daily=False):
        """The replay of the script's run as bytes, saved as NAME too; with
        daily, the day's challenge of the clock's date instead of the seed."""
        program = tempfile.mkdtemp(dir=self.folder)
        with open(os.path.join(program, "play.txt"), "w") as f:
            f.write(script)
        path = os.path.join(self.folder, name)
        seeding = ["--daily"] if daily else ["--seed", str(seed)]
        subprocess.run([self.sim, *seeding, "--clock", clock, "--program",
                        os.path.join(program, "quelm"), "--ticks", "400000", "--input",
                        os.path.join(program, "play.txt"), "--record", path, "--", *args],
                       check=True, stdout=subprocess.DEVNULL)
        shutil.rmtree(program)
        with open(path, "rb") as f:
            return f.read()


def unprivileged():
    """A command prefix that runs as a user who is not root (PostgreSQL will
    not run as root), and that user's uid; nothing when this is not root."""
    if os.geteuid() != 0:
        return [], os.geteuid()
    if not shutil.which("runuser"):
        return None, None
    return ["runuser", "-u", "nobody", "--"], pwd.getpwnam("nobody").pw_uid


class Postgres:
    """A cluster of its own in a temporary folder, listening only on a socket
    there, gone with stop()."""

    def __init__(self, folder):
        found = sorted(d for d in (os.listdir("/usr/lib/postgresql")
                                   if os.path.isdir("/usr/lib/postgresql") else []))
        self.bin = os.path.join("/usr/lib/postgresql", found[-1], "bin") if found else None
        self.folder = folder
        self.started = False

    def why_not(self):
        """Why no cluster can be made here, or None."""
        if not self.bin or not os.path.exists(os.path.join(self.bin, "initdb")):
            return "PostgreSQL's initdb is not installed (Debian's postgresql package)"
        if unprivileged()[0] is None:
            return "running as root without runuser, and PostgreSQL does not run as root"
        return None

    def start(self):
        prefix, uid = unprivileged()
        os.makedirs(self.folder, exist_ok=True)
        os.chown(self.folder, uid, -1)
        data = os.path.join(self.folder, "data")
        subprocess.run(prefix + [os.path.join(self.bin, "initdb"), "-D", data, "-A", "trust",
                                 "-U", "board", "--no-sync"],
                       check=True, stdout=subprocess.DEVNULL)
        self.port = 20000 + os.getpid() % 20000
        options = f"-k {self.folder} -c listen_addresses='' -p {self.port} -F"
        subprocess.run(prefix + [os.path.join(self.bin, "pg_ctl"), "-D", data, "-o", options, "-w",
                                 "-l", os.path.join(self.folder, "log"), "start"],
                       check=True, stdout=subprocess.DEVNULL)
        self.started = True
        self.prefix, self.data = prefix, data

    def url(self):
        return f"postgresql:///postgres?host={self.folder}&port={self.port}&user=board"

    def processes(self):
        """The server's process and its children (this cluster's only)."""
        with open(os.path.join(self.data, "postmaster.pid")) as f:
            main = int(f.readline())
        found = [main]
        for d in os.listdir("/proc"):
            if d.isdigit():
                try:
                    with open(f"/proc/{d}/stat") as f:
                        if int(f.read().rsplit(")", 1)[1].split()[1]) == main:
                            found.append(int(d))
                except OSError:
                    pass
        return found

    def restart(self):
        subprocess.run(self.prefix + [os.path.join(self.bin, "pg_ctl"), "-D", self.data, "-m", "fast",
                                      "-w", "restart"], check=True, stdout=subprocess.DEVNULL)

    def stop(self):
        if self.started:
            subprocess.run(self.prefix + [os.path.join(self.bin, "pg_ctl"), "-D", self.data, "-m",
                                          "immediate", "stop"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.started = False


class Server:
    """A quelm-board serve process on a port of its own."""

    def __init__(self, board, db, *args, cwd=None):
        # Its messages go to a file: a pipe nobody reads would stop it when full.
        self.log = tempfile.TemporaryFile("w+")
        self.proc = subprocess.Popen([board, "serve", "--listen", "127.0.0.1:0", "--db", db, *args],
                                     stdout=subprocess.PIPE, stderr=self.log, text=True, cwd=cwd)
        line = self.proc.stdout.readline()
        m = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
        if not m:
            self.proc.kill()
            raise RuntimeError("quelm-board did not start: " + line + self.messages())
        self.url = f"http://127.0.0.1:{m.group(1)}"

    def messages(self):
        self.log.seek(0)
        return self.log.read()

    def stop(self):
        """Stops it; what it said on standard error when it did not end well."""
        self.proc.send_signal(signal.SIGTERM)
        status = self.proc.wait(timeout=30)
        if status != 0:
            raise RuntimeError(f"quelm-board ended with status {status}: {self.messages()}")

    def kill(self):
        self.proc.kill()
        self.proc.wait()


class Answer:
    def __init__(self, status, headers, body):
        self.status, self.headers, self.body = status, headers, body

    def json(self):
        return json.loads(self.body)


def request(url, method="GET", body=None, headers=None, timeout=60):
    req = urllib.request.Request(url, data=body, method=method, headers=headers or {})
    try:
        with urllib.request.urlopen(req, timeout=timeout) as r:
            return Answer(r.status, r.headers, r.read())
    except urllib.error.HTTPError as e:
        return Answer(e.code, e.headers, e.read())


def form(name, content, field="replay"):
    """The file as a multipart form's part: the body and its Content-Type."""
    boundary = uuid.uuid4().hex
    body = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"{field}\"; "
            f"filename=\"{name}\"\r\nContent-Type: application/octet-stream\r\n\r\n").encode()
    body += content + f"\r\n--{boundary}--\r\n".encode()
    return body, {"Content-Type": "multipart/form-data; boundary=" + boundary}


def submit(base, name, content, field="replay", timeout=60):
    """POST /api/v1/runs with the file as a multipart form's part."""
    body, headers = form(name, content, field)
    return request(base + "/api/v1/runs", "POST", body, headers, timeout)


class OpenApi:
    """The document the board serves, and every answer held against it."""

    def __init__(self, doc):
        self.doc = doc
        self.seen = set()
        self.paths = [(re.compile("^" + re.sub(r"\{[^}]+\}", "[^/]+", p) + "$"), p)
                      for p in doc["paths"]]

    def deref(self, node):
        while isinstance(node, dict) and "$ref" in node:
            target = self.doc
            for part in node["$ref"].lstrip("#/").split("/"):
                target = target[part]
            node = target
        return node

    def check(self, method, url_path, answer):
        """Raises AssertionError when the answer is not one the document gives."""
        path = url_path.split("?")[0]
        template = next((p for r, p in self.paths if r.match(path)), None)
        assert template, f"{path} is not in the document"
        op = self.doc["paths"][template].get(method.lower())
        assert op, f"{method} {template} is not in the document"
        response = op["responses"].get(str(answer.status))
        assert response, f"{method} {template} answered {answer.status}, not in the document"
        response = self.deref(response)
        self.seen.add((method, template, answer.status))
        for name, h in response.get("headers", {}).items():
            if h.get("required"):
                assert answer.headers.get(name), f"{method} {template} {answer.status}: no {name}"
        kind = (answer.headers.get("Content-Type") or "").split(";")[0]
        content = response.get("content", {})
        assert kind in content, f"{method} {template} {answer.status}: {kind}, not {list(content)}"
        if kind == "application/json":
            self.validate(json.loads(answer.body), content[kind]["schema"], f"{template} {answer.status}")

    def validate(self, value, schema, where):
        schema = self.deref(schema)
        if value is None:
            assert schema.get("nullable"), f"{where}: null where {schema} is not nullable"
            return
        kind = schema.get("type")
        types = {"object": dict, "array": list, "string": str, "boolean": bool}
        if kind == "integer":
            assert isinstance(value, int) and not isinstance(value, bool), f"{where}: {value!r} is not an integer"
            assert value >= schema.get("minimum", value), f"{where}: {value} under the minimum"
            assert value <= schema.get("maximum", value), f"{where}: {value} over the maximum"
        elif kind in types:
            assert isinstance(value, types[kind]), f"{where}: {value!r} is not {kind}"
        if "enum" in schema:
            assert value in schema["enum"], f"{where}: {value!r} not in {schema['enum']}"
        if "pattern" in schema:
            assert re.search(schema["pattern"], value), f"{where}: {value!r} does not match"
        if kind == "object":
            for key in schema.get("required", []):
                assert key in value, f"{where}: no {key}"
            props = schema.get("properties", {})
            if schema.get("additionalProperties") is False:
                extra = set(value) - set(props)
                assert not extra, f"{where}: {extra} not in the document"
            for key, v in value.items():
                if key in props:
                    self.validate(v, props[key], f"{where}.{key}")
        if kind == "array":
            for i, v in enumerate(value):
                self.validate(v, schema["items"], f"{where}[{i}]")

    def unseen(self):
        """The paths and methods of the document no answer came from."""
        done = {(m, t) for m, t, _ in self.seen}
        return [(m.upper(), t) for t, ops in self.doc["paths"].items() for m in ops
                if (m.upper(), t) not in done]
