"""The board server under test: herd-board started on a real store (an SQLite file, or a
PostgreSQL server of the test's own, run as an unprivileged user in a temporary folder), spoken
to over loopback HTTP."""
import datetime
import functools
import json
import os
import pwd
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import temp_folder  # noqa: E402

temp_folder.run_folder()  # this run's own TMPDIR

PG_BIN = "/usr/lib/postgresql/15/bin"
PLAYER = "test-player-key-0000000001"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class SqliteStore:
    def __init__(self, work):
        self.path = os.path.join(work, "board.db")
        self.url = self.path

    def integrity(self):
        with sqlite3.connect(self.path) as db:
            return db.execute("PRAGMA integrity_check").fetchone()[0]

    def sql(self, statement):
        """The rows of one statement, as lists of text."""
        with sqlite3.connect(self.path) as db:
            return [[str(v) for v in row] for row in db.execute(statement).fetchall()]

    def stop(self):
        pass


class PostgresStore:
    """A PostgreSQL cluster in a temporary folder, run by an unprivileged user: `nobody` when
    the tests run as root, as CI does, else the user running them. It listens only on a Unix
    socket in its own folder: a TCP port picked beforehand could be taken, before the server
    binds it, by one of the many connections that the other tests make at the same time."""

    def __init__(self, work):
        self.dir = tempfile.mkdtemp(prefix="pg-", dir=work)
        self.data = os.path.join(self.dir, "data")
        self.prefix = []
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            os.chown(self.dir, nobody.pw_uid, nobody.pw_gid)
            os.chmod(work, 0o755)
            self.prefix = ["runuser", "-u", "nobody", "--"]
        check(len(os.path.join(self.dir, ".s.PGSQL.5432.lock")) < 108,
              "the folder %s is too long a name for a Unix socket: set TMPDIR" % self.dir)
        self._run(["initdb", "-D", self.data, "-U", "herd", "-A", "trust", "--no-sync",
                   "-E", "UTF8", "--locale=C"])
        log = os.path.join(self.dir, "log")
        try:
            self._run(["pg_ctl", "-D", self.data, "-l", log, "-w", "-t", "120",
                       "-o", "-k %s -c listen_addresses='' -c max_connections=200" % self.dir,
                       "start"])
        except Failure as e:
            with open(log, errors="replace") as f:
                raise Failure("%s\nthe server's log:\n%s" % (e, f.read()[-4000:]))
        self.url = "postgresql://herd@%s/postgres" % urllib.parse.quote(self.dir, safe="")

    def _run(self, argv):
        r = subprocess.run(self.prefix + [os.path.join(PG_BIN, argv[0])] + argv[1:],
                           capture_output=True, timeout=180, cwd=self.dir)
        check(r.returncode == 0, "%s: %s %s" % (argv[0], r.stdout.decode(), r.stderr.decode()))

    def integrity(self):
        return "ok"

    def psql(self, sql, database="postgres"):
        """The one value a statement gives, as text."""
        r = subprocess.run(self.prefix + [os.path.join(PG_BIN, "psql"), "-h", self.dir, "-U", "herd",
                                          "-d", database, "-XAtq", "-v", "ON_ERROR_STOP=1", "-c", sql],
                           capture_output=True, timeout=120, cwd=self.dir)
        check(r.returncode == 0, "psql %r: %s" % (sql, r.stderr.decode()))
        return r.stdout.decode().strip()

    def processes(self):
        """The server's processes: the postmaster and its children."""
        with open(os.path.join(self.data, "postmaster.pid")) as f:
            main = int(f.readline())
        found = [main]
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open("/proc/%s/stat" % entry) as f:
                        if int(f.read().rsplit(")", 1)[1].split()[1]) == main:
                            found.append(int(entry))
                except (OSError, ValueError, IndexError):
                    pass
        return found

    def sql(self, statement):
        """The rows of one statement, as lists of text."""
        r = subprocess.run(self.prefix + [os.path.join(PG_BIN, "psql"), "-h", self.dir, "-U", "herd",
                                          "-d", "postgres", "-X", "-q", "-A", "-t", "-F", "\t",
                                          "-v", "ON_ERROR_STOP=1", "-c", statement],
                           capture_output=True, timeout=120, cwd=self.dir)
        check(r.returncode == 0, "psql: %s" % r.stderr.decode())
        return [line.split("\t") for line in r.stdout.decode().splitlines()]

    def stop(self):
        subprocess.run(self.prefix + [os.path.join(PG_BIN, "pg_ctl"), "-D", self.data, "-m", "fast",
                                      "-w", "stop"], capture_output=True, timeout=120)


def make_store(kind, work):
    return SqliteStore(work) if kind == "sqlite" else PostgresStore(work)


class BoardServer:
    """herd-board serve on a free loopback port, with more options if given; `with` stops it.
    Its standard error (the access log) goes to a file, read by log()."""

    def __init__(self, board, store, rate_limit=0, options=()):
        self.board = board
        self.store = store
        self.rate_limit = rate_limit
        self.options = list(options)
        self.proc = None
        self.metrics_url = None
        self.start()

    def start(self):
        self.errors = tempfile.TemporaryFile()
        listen = [] if "--listen" in self.options else ["--listen", "127.0.0.1:0"]
        self.proc = subprocess.Popen(
            [self.board, "serve"] + listen + ["--database", self.store.url,
                                              "--rate-limit", str(self.rate_limit)] + self.options,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self.errors)
        line = self.proc.stdout.readline().decode()
        if line.startswith("herd-board: metrics on http://"):
            self.metrics_url = line.split()[-1]
            line = self.proc.stdout.readline().decode()
        if not line.startswith("herd-board: listening on http://"):
            if self.proc.poll() is None:
                self.proc.kill()
            self.proc.wait(timeout=60)
            raise Failure("herd-board did not start: %r %r" % (line, self.log()))
        self.url = line.split()[-1]
        self.port = int(self.url.rsplit(":", 1)[1])

    def log(self, until=None):
        """What the server wrote on standard error so far; with `until`, a regular expression,
        once a line matches it (the log is written a moment after each request), or after ten
        seconds."""
        deadline = time.monotonic() + 10
        while True:
            self.errors.seek(0)
            text = self.errors.read().decode(errors="replace")
            if until is None or re.search(until, text, re.M) or time.monotonic() > deadline:
                return text
            time.sleep(0.05)

    def kill(self, sig=9):
        self.proc.send_signal(sig)
        self.proc.wait(timeout=60)
        self.proc.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.kill(15)


def request(url, method="GET", body=None, headers=None, timeout=60):
    """(status, headers, body bytes) of one HTTP request."""
    data = body.encode() if isinstance(body, str) else body  # bytes, an iterable (chunked) or None
    req = urllib.request.Request(url, data=data, method=method, headers=headers or {})
    try:
        with urllib.request.urlopen(req, timeout=timeout) as r:
            return r.status, dict(r.headers), r.read()
    except urllib.error.HTTPError as e:
        return e.code, dict(e.headers), e.read()


def get_json(url):
    status, _, body = request(url)
    return status, json.loads(body)


def post_run(url, board, name, replay, player=PLAYER):
    status, _, body = request(url + "/api/runs", "POST", json.dumps(
        {"board": board, "name": name, "player": player, "replay": replay}),
        {"Content-Type": "application/json"})
    return status, json.loads(body)


def list_runs(board, store):
    r = subprocess.run([board, "list", "--database", store.url], capture_output=True, timeout=120)
    check(r.returncode == 0, "herd-board list: %r" % r.stderr)
    return r.stdout.decode()


def utc_today(offset=0):
    return (datetime.datetime.now(datetime.timezone.utc).date()
            + datetime.timedelta(days=offset)).isoformat()


class Runs:
    """Penned runs from the autopilot's games, made once for each start."""

    def __init__(self, autopilot, herd_sim):
        self.autopilot = autopilot
        self.herd_sim = herd_sim
        self.made = {}

    def penned(self, start):
        start = str(start)
        if start not in self.made:
            r = subprocess.run([self.autopilot, start], capture_output=True, timeout=300)
            check(r.returncode == 0, "autopilot at %s: %r" % (start, r.stderr))
            self.made[start] = r.stdout.decode()
        return self.made[start]

    def daily_start(self, date):
        r = subprocess.run([self.herd_sim, "--daily", date], capture_output=True, timeout=60)
        check(r.returncode == 0, "herd-sim --daily %s: %r" % (date, r.stderr))
        return r.stdout.decode().strip()

    def check_time(self, text):
        """herd-sim --check's time for a run."""
        with tempfile.NamedTemporaryFile("w", suffix=".herd") as f:
            f.write(text)
            f.flush()
            r = subprocess.run([self.herd_sim, f.name, "--check"], capture_output=True, timeout=120)
        line = r.stdout.decode().strip()
        check(line.startswith("penned: "), "herd-sim --check: %r" % line)
        return float(line.split()[1])


IDLE_KEY = "F1"  # a key that the game reads and does nothing with
GAME_BITS = 40


@functools.lru_cache(maxsize=8)
def game_parts(replay):
    """A penned replay cut after GAME_BITS of its key lines, spread over it, and for each cut the
    idle key's line at the time of the line before it: (parts, idles)."""
    lines = replay.splitlines(True)
    keys = [i for i, line in enumerate(lines) if line.startswith("at ")]
    check(len(keys) >= GAME_BITS, "a replay of %d key lines, fewer than %d" % (len(keys), GAME_BITS))
    step = len(keys) // GAME_BITS
    parts, idles, done = [], [], 0
    for k in range(GAME_BITS):
        cut = keys[k * step]
        parts.append("".join(lines[done:cut + 1]))
        idles.append("at %s %s\n" % (lines[cut].split()[1], IDLE_KEY))
        done = cut + 1
    parts.append("".join(lines[done:]))
    return tuple(parts), tuple(idles)


def another_game(replay, n):
    """Game number n (below 2 ** GAME_BITS) of a penned replay's: the same time, but another game
    to a board, which takes one run a game; 0 is the replay itself. The idle key is put at the
    cuts of n's bits that are set."""
    parts, idles = game_parts(replay)
    out = []
    for k, idle in enumerate(idles):
        out.append(parts[k])
        if n >> k & 1:
            out.append(idle)
    return "".join(out + [parts[-1]])


def work_dir():
    return tempfile.mkdtemp(prefix="herd-board-test-")


def remove(work):
    shutil.rmtree(work, ignore_errors=True)


def run_on_store(kind, body):
    """Runs body(store) on a new store of the kind, in a folder of its own that goes with it;
    prints "ok" or the failure, and gives the exit code."""
    work = work_dir()
    store = None
    try:
        store = make_store(kind, work)
        body(store)
    except (Failure, subprocess.SubprocessError, OSError) as e:
        print("FAIL: %s" % e)
        return 1
    finally:
        if store:
            store.stop()
        remove(work)
    print("ok")
    return 0
