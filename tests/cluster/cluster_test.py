#!/usr/bin/env python3
"""The board past one machine, with real HTTP through a real balancer: nginx running
dist/nginx/, three herd-board servers, a PostgreSQL 15 primary and its streaming replica, each
in a network namespace of its own (topology.py). Every load is bounded in count and in time.

Usage: cluster_test.py --board PATH --herd-sim PATH --autopilot PATH [--only CHECK,...]
Exit code 77 (the suite's skip) where network namespaces cannot be made.
"""
import argparse
import json
import math
import os
import random
import re
import signal
import sys
import threading
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "board"))
from board_server import Runs, another_game  # noqa: E402
from topology import (BALANCER, CLIENTS, PORT, PRIMARY, REPLICA, SERVERS, Failure, Network,  # noqa: E402
                      Nginx, Postgres, Server, Skip, check, request, run, work_dir)

SKIP = 77
TRUSTED = BALANCER + "/32"
# The whole run stops its loads and cleans up well before ctest's own timeout would kill it.
DEADLINE = 150
# The server's parts that each check needs: a check whose parts this herd-board lacks is not
# run, and says so (see server_features).
FEATURES = set()
NEEDS = {"cache": {"etag"}, "partition": {"health"}, "replica": {"read_database"}}
FLAGS = {"trust_proxy": r"--trust-proxy\b", "read_database": r"--read-database\b",
         "migrate": r"herd-board migrate\b", "pool": r"--pool\b"}


def server_features(board):
    """The parts the checks need that this herd-board has: its options from its own usage
    text, then, once servers run, what they answer (a health endpoint, ETags)."""
    text = ""
    for argv in ([board, "--help"], [board, "serve", "--help"]):
        r = run(argv, ok=False)
        text += r.stdout.decode(errors="replace") + r.stderr.decode(errors="replace")
    return {name for name, pattern in FLAGS.items() if re.search(pattern, text)}


def probe_features():
    """What a running server answers: /api/health (with it the bounded waits that make a cut
    store a quick 503), and an ETag on a board."""
    found = set()
    if request(SERVERS[0], "/api/health", port=PORT)[0] != 404:
        found.add("health")
    if request(SERVERS[0], "/api/boards/open?limit=1", port=PORT)[1].get("etag"):
        found.add("etag")
    return found


# Every load started, so that however a run ends its loads stop; and the bounds of each, in
# time and in requests, whatever the check does.
LOADS = []
LOAD_SECONDS = 30
LOAD_REQUESTS = 100000


def game_of(base, tag, n):
    """Game n (below 2 ** 20) of the base replay's for `tag`: another game from every other, so
    that a board takes each as a run of its own (one run a game)."""
    return another_game(base, (zlib.crc32(tag.encode()) % (1 << 20)) << 20 | n)


class Load:
    """Threads sending through the balancer for a bounded time: submissions of distinct runs
    (each a game of its own, game_of) and reads of a board. A client that resends does
    what docs/board.md tells players' clients to do on a 503 or a timeout: the same replay
    again, which is the same run."""

    def __init__(self, base, tag, submitters=4, readers=0, resend=False, read_path=None,
                 host=BALANCER, port=80):
        self.base, self.tag, self.resend = base, tag, resend
        self.host, self.port = host, port
        self.read_path = read_path or (lambda i: "/api/boards/open?limit=10")
        self.lock = threading.Lock()
        self.answers = {}  # run number -> [(time, status, body)]
        self.texts = {}
        self.reads = []  # (time, status, seconds)
        self.stop = threading.Event()
        self.sent = 0
        self.threads = [threading.Thread(target=self._submit, args=(i, submitters), daemon=True)
                        for i in range(submitters)]
        self.threads += [threading.Thread(target=self._read, args=(i,), daemon=True)
                         for i in range(readers)]
        self.started = time.monotonic()
        self.deadline = self.started + LOAD_SECONDS
        LOADS.append(self)
        for t in self.threads:
            t.start()

    def running(self):
        with self.lock:
            self.sent += 1
            over = self.sent > LOAD_REQUESTS
        if over or time.monotonic() > self.deadline:
            self.stop.set()
        return not self.stop.is_set()

    def _post(self, n, source):
        body = {"board": "open", "name": "C %d" % n, "player": "cluster-player-%s-%08d" % (self.tag, n),
                "replay": self.texts[n]}
        try:
            status, headers, payload, _ = request(self.host, "/api/runs", "POST", body,
                                                  source=source, port=self.port, timeout=12)
        except OSError as e:
            status, headers, payload = 0, {}, str(e).encode()
        with self.lock:
            self.answers.setdefault(n, []).append((time.monotonic(), status, payload))
        return status, headers

    def _submit(self, i, count):
        n = i
        source = CLIENTS[i % len(CLIENTS)]
        while self.running():
            with self.lock:
                self.texts[n] = game_of(self.base, self.tag, n)
            status, headers = self._post(n, source)
            while self.resend and status not in (200, 201) and self.running():
                wait = min(float(headers.get("retry-after", "0.2") or 0.2), 0.5)
                self.stop.wait(wait)
                status, headers = self._post(n, source)
            n += count

    def _read(self, i):
        source = CLIENTS[i % len(CLIENTS)]
        k = 0
        while self.running():
            start = time.monotonic()
            try:
                status = request(self.host, self.read_path(k), source=source, port=self.port, timeout=12)[0]
            except OSError:
                status = 0
            with self.lock:
                self.reads.append((start, status, time.monotonic() - start))
            k += 1

    def finish(self):
        self.stop.set()
        for t in self.threads:
            t.join(timeout=60)
            check(not t.is_alive(), "a load thread did not stop")
        self.ended = time.monotonic()
        return self

    def acked(self):
        """run number -> the id of its first 200 or 201."""
        out = {}
        with self.lock:  # the load may still be running
            answered = [(n, list(answers)) for n, answers in self.answers.items()]
        for n, answers in answered:
            for _, status, payload in answers:
                if status in (200, 201):
                    out[n] = json.loads(payload)["id"]
                    break
        return out

    def submissions(self):
        return [a for answers in self.answers.values() for a in answers]


def stored_runs(pg):
    """id -> replay of every run in the primary."""
    return {int(row[0]): row[1].replace("\\n", "\n") for row in
            pg.query("SELECT id, replace(replay, E'\\n', '\\n') FROM runs")}


def check_acked_stored(load, pg, what):
    runs = stored_runs(pg)
    acked = load.acked()
    check(acked, "%s: no run was acknowledged" % what)
    for n, run_id in acked.items():
        check(run_id in runs, "%s: run %d acknowledged as id %d is not stored" % (what, n, run_id))
        check(runs[run_id] == load.texts[n], "%s: id %d holds another replay" % (what, n))
    return acked, runs


class Cluster:
    def __init__(self, args, db_delay=None):
        self.args = args
        self.work = work_dir()
        self.net = Network(args.board, db_delay, self.work)
        self.servers = []
        self.base = None
        self.started = time.monotonic()

    def left(self):
        return DEADLINE - (time.monotonic() - self.started)

    def make(self):
        self.net.make()
        self.primary = Postgres(self.net, "pg1", PRIMARY, self.work)
        self.replica = Postgres(self.net, "pg2", REPLICA, self.work, primary=self.primary)
        self.site = make_site(self.work)
        self.nginx = Nginx(self.net, self.work, self.site)
        self.base = Runs(self.args.autopilot, self.args.herd_sim).penned(40000)

    def server_args(self, rate_limit=0, replica=True):
        a = ["--database", self.primary.url, "--rate-limit", str(rate_limit)]
        if "trust_proxy" in FEATURES:
            a += ["--trust-proxy", TRUSTED]
        if replica and "read_database" in FEATURES:
            a += ["--read-database", self.replica.url]
        return a

    def start_servers(self, args):
        """The three servers, started at the same moment."""
        for s in self.servers:
            s.kill(signal.SIGTERM)
        self.servers = [Server(self.net, i, args, self.work) for i in range(3)]
        for s in self.servers:
            s.start()
        for s in self.servers:
            s.wait_ready()

    def wait_for_replica(self, seconds=10):
        """Until the replica has replayed all that the primary has written so far."""
        lsn = self.primary.query("SELECT pg_current_wal_lsn()")[0][0]
        deadline = time.monotonic() + seconds
        while self.replica.query("SELECT pg_last_wal_replay_lsn() >= '%s'" % lsn)[0][0] != "t":
            check(time.monotonic() < deadline, "the replica is short of %s after %d s" % (lsn, seconds))
            time.sleep(0.05)

    def remove(self):
        self.net.remove()
        import shutil
        shutil.rmtree(self.work, ignore_errors=True)


def make_site(work):
    """A site folder of the build's shape: the page, a hashed file with its .br beside it, a
    script without one, and the manifest."""
    site = os.path.join(work, "site")
    os.mkdir(site)
    os.chmod(site, 0o755)
    page = "<!doctype html><title>herd</title>" + "<p>the field</p>" * 64
    files = {"index.html": page, "herd.0123456789.js": "console.log('herd');\n" * 64,
             "sw.js": "self.addEventListener('fetch', () => {});\n" * 32,
             "manifest.webmanifest": json.dumps({"name": "herd", "icons": [], "pad": "x" * 400})}
    for name, text in files.items():
        path = os.path.join(site, name)
        with open(path, "w") as f:
            f.write(text)
        if name != "sw.js":
            run(["brotli", "-q", "11", "-f", "-k", "-o", path + ".br", path])
    return site


# ---- the checks ----------------------------------------------------------------------------

def check_migration(c):
    """Three servers started at once on an empty database: one migration."""
    creates = c.primary.log_text().count("CREATE TABLE runs")
    check(creates == 1, "the runs table was created %d times by three servers starting at once" % creates)
    rows = c.primary.query("SELECT version FROM schema_version")
    check(len(rows) == 1, "schema_version holds %r" % rows)
    print("migration: one, by one of three servers started at once (schema version %s)" % rows[0][0])
    if "migrate" not in FEATURES:
        print("not run: herd-board migrate, and a server on the read-only replica (the server lacks "
              "migrate)")
        return
    # `migrate` on its own, twice: the second finds the schema current and changes nothing.
    c.primary.query("CREATE DATABASE migrated")
    url = "postgresql://herd@%s:5432/migrated" % PRIMARY
    for attempt in range(2):
        before = c.primary.log_text().count("CREATE TABLE")
        run(["ip", "netns", "exec", c.net.ns("s1"), c.args.board, "migrate", "--database", url])
        made = c.primary.log_text().count("CREATE TABLE") - before
        check(made >= 3 if attempt == 0 else made == 0, "herd-board migrate run %d made %d tables" % (
            attempt + 1, made))
    # A current schema runs no DDL, so a server starts on the standby, which refuses any.
    c.wait_for_replica()
    on_replica = "postgresql://herd@%s:5432/migrated" % REPLICA
    r = run(["ip", "netns", "exec", c.net.ns("s1"), c.args.board, "list", "--database", on_replica],
            ok=False)
    check(r.returncode == 0, "herd-board list on the read-only replica: %r" % r.stderr[-300:])
    c.servers[0].kill(signal.SIGTERM)
    c.servers[0] = Server(c.net, 0, ["--database", on_replica], c.work).start()
    c.servers[0].wait_ready()
    status = request(SERVERS[0], "/api/boards/open?limit=5", port=PORT)[0]
    check(status == 200, "a board from a server on the read-only replica: %d" % status)
    c.servers[0].kill(signal.SIGTERM)
    c.servers[0] = Server(c.net, 0, c.server_args(), c.work).start()
    c.servers[0].wait_ready()
    print("migrate: made the schema once, then found it current; list and serve on the replica")


def check_site(c):
    """The site through the balancer: brotli, gzip, Vary, the manifest's type, the board's
    header wherever the page may look for it, and the cache headers."""
    cases = [
        # path, Accept-Encoding, coding expected, Cache-Control expected, type expected
        ("/", "br, gzip", "br", "no-cache", "text/html"),
        ("/", "gzip", "gzip", "no-cache", "text/html"),
        ("/", "", None, "no-cache", "text/html"),
        ("/herd.0123456789.js", "gzip, deflate, br", "br", "public, max-age=31536000, immutable",
         "javascript"),
        ("/sw.js", "br", "br", "no-cache", "javascript"),  # no .br beside it: made here
        ("/manifest.webmanifest", "br", "br", "no-cache", "application/manifest+json"),
        ("/manifest.webmanifest", "gzip", "gzip", "no-cache", "application/manifest+json"),
    ]
    for path, accept, coding, cache, kind in cases:
        status, h, _, _ = request(BALANCER, path, headers={"Accept-Encoding": accept} if accept else {})
        what = "%s with Accept-Encoding %r" % (path, accept)
        check(status == 200, "%s: %d" % (what, status))
        check(h.get("content-encoding") == coding, "%s: Content-Encoding %r" % (what, h.get("content-encoding")))
        check(kind in h.get("content-type", ""), "%s: Content-Type %r" % (what, h.get("content-type")))
        check(h.get("herd-board") == "/api/", "%s: no Herd-Board header: %r" % (what, h))
        check(h.get("cache-control") == cache, "%s: Cache-Control %r" % (what, h.get("cache-control")))
        if coding:
            check("accept-encoding" in h.get("vary", "").lower(), "%s: no Vary: %r" % (what, h))
    status, h, _, _ = request(BALANCER, "/no-such-file")
    check(status == 404, "a missing file: %d" % status)
    print("site: brotli, gzip, Vary, the manifest's type and Herd-Board on every file")


def check_cache(c):
    """304 on If-None-Match from a server, and the balancer's cache serving a board."""
    path = "/api/boards/open?limit=7"
    status, h, body, _ = request(SERVERS[0], path, port=PORT)
    check(status == 200, "board from a server: %d" % status)
    etag = h.get("etag")
    check(etag, "a board has no ETag: %r" % h)
    check("max-age" in h.get("cache-control", ""), "a board's Cache-Control: %r" % h.get("cache-control"))
    status, h2, body2, _ = request(SERVERS[0], path, port=PORT, headers={"If-None-Match": etag})
    check(status == 304 and not body2, "If-None-Match of the board's own ETag: %d %r" % (status, body2[:80]))
    status, _, _, _ = request(SERVERS[0], path, port=PORT, headers={"If-None-Match": '"other"'})
    check(status == 200, "If-None-Match of another ETag: %d" % status)
    # Through the balancer: a burst of reads of one board within its second, served by the cache.
    path = "/api/boards/open?limit=9"
    # The cache keeps a board for a second, so the servers see at most one read for each second
    # the burst spans, and one more for the second it began in: a bound that a busy machine,
    # which only stretches the burst, cannot break.
    statuses = []
    began = time.monotonic()
    for _ in range(40):
        status, h, _, _ = request(BALANCER, path)
        check(status == 200, "board through the balancer: %d" % status)
        statuses.append(h.get("x-cache-status"))
    spanned = time.monotonic() - began
    hits = statuses.count("HIT") + statuses.count("UPDATING") + statuses.count("REVALIDATED")
    fetched = len(statuses) - hits
    check(hits >= 1 and fetched <= math.ceil(spanned) + 1,
          "the balancer's cache served %d of 40 reads of one board over %.1f s: %r"
          % (hits, spanned, statuses))
    # A new run shows within a couple of seconds: the cache holds a board for a second.
    load = Load(c.base, "cache", submitters=1)
    time.sleep(0.3)
    waited = time.monotonic() + 10
    while not load.acked() and time.monotonic() < waited:
        time.sleep(0.1)
    load.finish()
    acked = load.acked()
    check(acked, "no run acknowledged for the cache's check")
    deadline = time.monotonic() + 5
    want = set(acked.values())
    while True:
        status, _, body, _ = request(BALANCER, "/api/boards/open?limit=100")
        ids = {r["id"] for r in json.loads(body)["runs"]}
        if want <= ids or time.monotonic() > deadline:
            break
        time.sleep(0.2)
    check(want <= ids, "new runs not on the cached board within 5 s")
    print("cache: 304 on the ETag, %d of 40 reads served by the balancer, new runs shown" % hits)


def check_kill(c):
    """A server SIGKILLed under load: the balancer goes round it, every acknowledged run is
    stored, and the clients hardly notice."""
    load = Load(c.base, "kill", submitters=4, readers=2,
                read_path=lambda k: "/api/boards/open?limit=%d" % (1 + k % 100))
    time.sleep(1.5)
    victim = c.servers[1]
    victim.kill(signal.SIGKILL)
    killed = time.monotonic()
    time.sleep(2.5)
    load.finish()
    acked, _ = check_acked_stored(load, c.primary, "kill")
    subs = load.submissions()
    bad = [s for s in subs if s[1] not in (200, 201)]
    bad_reads = [r for r in load.reads if r[1] != 200]
    after = [s for s in subs if s[0] > killed]
    check(len(after) >= 10, "too few submissions after the kill to show anything: %d" % len(after))
    check(len(bad) <= max(1, len(subs) // 100), "%d of %d submissions failed around the kill: %r" % (
        len(bad), len(subs), [(s[1], s[2][:80]) for s in bad[:5]]))
    check(len(bad_reads) <= max(1, len(load.reads) // 100), "%d of %d reads failed around the kill" % (
        len(bad_reads), len(load.reads)))
    victim.start().wait_ready()
    print("kill: %d runs acknowledged (%d after the SIGKILL), all stored; %d of %d submissions and "
          "%d of %d reads failed" % (len(acked), len(after), len(bad), len(subs), len(bad_reads), len(load.reads)))


def balancer_log_since(c, since_wall):
    rows = []
    for line in c.nginx.log_lines():
        parts = line.split()
        try:
            if float(parts[0]) >= since_wall:
                rows.append(line)
        except (ValueError, IndexError):
            pass
    return rows


def check_partition(c):
    """A server cut off from the database: 503 within 2 s, the balancer stops sending to it
    within a few seconds, the other servers' clients see under 1% errors, and it serves again
    once healed, without a restart."""
    s3 = c.servers[2]
    load = Load(c.base, "part", submitters=4, readers=2,
                read_path=lambda k: "/api/boards/open?limit=%d" % (1 + k % 100))
    time.sleep(1)
    cut_wall = time.time()
    c.net.partition("s3", [PRIMARY, REPLICA])
    cut = time.monotonic()
    # Its own clients: quick 503s that say when to come back, and name no host. The server
    # bounds its waits at 2 s; the half second more is for a busy machine.
    slowest = 0.0
    for method, path, body in [("GET", "/api/boards/open?limit=3", None),
                               ("POST", "/api/runs", {"board": "open", "name": "P", "player": "cluster-part-direct-1",
                                                      "replay": game_of(c.base, "direct", 0)}),
                               ("GET", "/api/health", None)]:
        status, h, payload, took = request(s3.address, path, method, body, port=PORT, source=CLIENTS[3],
                                           timeout=10)
        check(status == 503, "%s %s on the cut-off server: %d %r" % (method, path, status, payload[:100]))
        check(took < 2.5, "%s %s on the cut-off server took %.2f s" % (method, path, took))
        slowest = max(slowest, took)
        check("retry-after" in h, "%s %s: 503 without Retry-After" % (method, path))
        check(PRIMARY.encode() not in payload and b"5432" not in payload,
              "the 503 names the database: %r" % payload[:200])
    time.sleep(max(0.0, 7 - (time.monotonic() - cut)))
    load.finish()
    acked, _ = check_acked_stored(load, c.primary, "partition")
    subs = load.submissions()
    bad = [s for s in subs if s[1] not in (200, 201)] + [r for r in load.reads if r[1] != 200]
    total = len(subs) + len(load.reads)
    check(len(bad) * 100 < total, "%d of %d requests failed while a server was cut off" % (len(bad), total))
    # Passive checks: after the first failures, the cut-off server gets one request in each
    # fail_timeout (4 s) to try it again.
    settled = [line for line in balancer_log_since(c, cut_wall + 3) if "/api/" in line and "up=" in line]
    to_s3 = [line for line in settled if SERVERS[2] in line.split("up=")[1].split()[0]]
    check(len(settled) >= 20, "too few requests after the cut to show anything: %d" % len(settled))
    check(len(to_s3) <= 4, "the balancer still sent %d of %d requests to the cut-off server 3 s on: %r" % (
        len(to_s3), len(settled), to_s3[:3]))
    c.net.heal("s3")
    healed = time.monotonic()
    while True:
        status = request(s3.address, "/api/boards/open?limit=4", port=PORT, source=CLIENTS[3], timeout=10)[0]
        if status == 200:
            break
        check(time.monotonic() - healed < 15, "the healed server still answers %d after 15 s" % status)
        time.sleep(0.25)
    check(s3.proc.poll() is None, "the cut-off server exited")
    print("partition: 503 in %.2f s at most, with Retry-After; %d of %d requests failed meanwhile; %d of "
          "%d sent to it from 3 s on; served again %.1f s after healing, same process" % (
              slowest, len(bad), total, len(to_s3), len(settled), time.monotonic() - healed))


def check_primary_restart(c):
    """The primary restarted under load: no acknowledged run lost, and no run that committed
    answered as a failure (a resent run answered 200, "already there", after a failure)."""
    load = Load(c.base, "restart", submitters=4, resend=True)
    time.sleep(1.5)
    c.primary.stop("fast")
    time.sleep(1)
    c.primary.start()
    restarted = time.monotonic()
    time.sleep(2.5)
    load.finish()
    acked, runs = check_acked_stored(load, c.primary, "primary restart")
    by_text = {text: run_id for run_id, text in runs.items()}
    lied = []
    for n, answers in load.answers.items():
        statuses = [a[1] for a in answers]
        failed = [s for s in statuses if s not in (200, 201)]
        if not failed:
            continue
        committed = load.texts[n] in by_text
        if committed and 201 not in statuses:
            lied.append((n, statuses))
    after = [s for s in load.submissions() if s[0] > restarted and s[1] in (200, 201)]
    check(after, "no run acknowledged after the primary came back: %r" % sorted(
        {(round(s[0] - restarted, 1), s[1]) for s in load.submissions()})[-40:])
    failed = sum(1 for s in load.submissions() if s[1] not in (200, 201))
    if "health" in FEATURES:
        check(not lied, "runs stored but answered as failures: %r" % lied[:5])
        truth = "none for a run that had committed"
    else:
        truth = "%d runs that had committed answered as failures (not checked: this server has no "
        truth = truth % len(lied) + "bounded store waits yet)"
    print("primary restart: %d runs acknowledged, all stored; %d answers were failures, %s" % (
        len(acked), failed, truth))


def check_replica(c):
    """Reads come from the replica, and the submitter's rank from the primary; the replica's
    lag while the primary takes writes."""
    c.replica.query("SELECT pg_wal_replay_pause()")
    try:
        status, _, body, _ = request(BALANCER, "/api/runs", "POST", {
            "board": "open", "name": "R", "player": "cluster-replica-1", "replay": game_of(c.base, "paused", 0)})
        check(status == 201, "a submission while the replica is paused: %d %r" % (status, body[:100]))
        answer = json.loads(body)
        check(answer.get("rank"), "no rank in the answer: %r" % answer)
        seen = []
        for s in SERVERS:
            _, _, page, _ = request(s, "/api/boards/open?limit=100", port=PORT)
            seen.append(answer["id"] in {r["id"] for r in json.loads(page)["runs"]})
        check(not any(seen), "a server read the new run while the replica was paused: %r" % seen)
    finally:
        c.replica.query("SELECT pg_wal_replay_resume()")
    deadline = time.monotonic() + 5
    while True:
        _, _, page, _ = request(SERVERS[0], "/api/boards/open?limit=100", port=PORT)
        if answer["id"] in {r["id"] for r in json.loads(page)["runs"]}:
            break
        check(time.monotonic() < deadline, "the run is not on the replica 5 s after replay resumed")
        time.sleep(0.1)
    load = Load(c.base, "replica", submitters=4, readers=2,
                read_path=lambda k: "/api/boards/open?limit=%d" % (1 + k % 100))
    lags = []
    end = time.monotonic() + 3
    while time.monotonic() < end:
        row = c.primary.query("SELECT pg_wal_lsn_diff(pg_current_wal_lsn(), replay_lsn), "
                              "COALESCE(EXTRACT(epoch FROM replay_lag), 0) FROM pg_stat_replication")
        check(row, "the replica is not streaming from the primary")
        lags.append((float(row[0][0]), float(row[0][1])))
        time.sleep(0.2)
    load.finish()
    check_acked_stored(load, c.primary, "replica")
    bad = [r for r in load.reads if r[1] != 200]
    check(not bad, "%d of %d reads from the replica failed" % (len(bad), len(load.reads)))
    print("replica: reads from it, rank from the primary; %d reads and %d runs in 3 s, lag at most "
          "%d bytes and %.3f s" % (len(load.reads), len(load.acked()), max(l[0] for l in lags),
                                  max(l[1] for l in lags)))


def check_rate_limit(c):
    """Each real client behind the balancer has its own limit, and no peer but the balancer
    chooses the address it counts as."""
    c.start_servers(c.server_args(rate_limit=2))
    runs = iter(range(10000))

    def post(host, source, port=80, headers=None):
        n = next(runs)
        return request(host, "/api/runs", "POST", {
            "board": "open", "name": "L %d" % n, "player": "cluster-limit-%06d" % n,
            "replay": game_of(c.base, "limit", n)}, source=source, port=port, headers=headers)[0]

    # A peer that is not the balancer: its headers are ignored.
    direct = [post(SERVERS[0], CLIENTS[3], port=PORT, headers={"X-Forwarded-For": "192.0.2.%d" % i})
              for i in range(4)]
    check(direct[2:] == [429, 429], "an untrusted peer naming new addresses: %r" % direct)
    if "trust_proxy" not in FEATURES:
        print("rate limit: headers of an untrusted peer ignored (%r); not run: the limit per client "
              "behind the balancer (the server lacks --trust-proxy)" % direct)
        return
    # Two per minute per process, three processes: a seventh run from one client is over.
    a = [post(BALANCER, CLIENTS[0]) for _ in range(9)]
    check(a.count(429) >= 3, "one client sent 9 runs through the balancer: %r" % a)
    b = post(BALANCER, CLIENTS[1])
    check(b in (200, 201), "another client, after the first used its limit: %d" % b)
    # A client naming another address in X-Forwarded-For is still itself.
    spoof = [post(BALANCER, CLIENTS[2], headers={"X-Forwarded-For": "192.0.2.%d" % i}) for i in range(9)]
    check(spoof.count(429) >= 3, "a client that names new addresses in X-Forwarded-For: %r" % spoof)
    print("rate limit: per client behind the balancer (%r, then %d for another), headers of "
          "others ignored (%r)" % (a, b, direct))


CHECKS = [("site", check_site), ("migration", check_migration), ("cache", check_cache),
          ("kill", check_kill), ("partition", check_partition), ("replica", check_replica),
          ("primary_restart", check_primary_restart), ("rate_limit", check_rate_limit)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--board", required=True)
    parser.add_argument("--herd-sim", required=True)
    parser.add_argument("--autopilot", required=True)
    parser.add_argument("--only", default="")
    args = parser.parse_args()
    only = [x for x in args.only.split(",") if x]
    c = Cluster(args)
    random.seed()

    def on_signal(sig, frame):
        raise Failure("stopped by signal %d" % sig)

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    signal.signal(signal.SIGALRM, on_signal)
    signal.alarm(DEADLINE + 30)
    skipped = []
    try:
        FEATURES.update(server_features(args.board))
        c.make()
        # Three servers at once on the empty database; a server reading from the replica
        # needs the schema there already, so those start once it has come across.
        c.start_servers(c.server_args(replica=False))
        if "read_database" in FEATURES:
            c.wait_for_replica()
            c.start_servers(c.server_args())
        FEATURES.update(probe_features())
        print("the server's parts found: %s" % (", ".join(sorted(FEATURES)) or "none of the new ones"))
        for name, body in CHECKS:
            if only and name not in only:
                continue
            if not NEEDS.get(name, set()) <= FEATURES:
                print("not run: %s (the server lacks %s)" % (name, ", ".join(NEEDS[name] - FEATURES)))
                skipped.append(name)
                continue
            check(c.left() > 20, "out of time before %s" % name)
            start = time.monotonic()
            body(c)
            print("  (%s: %.1f s)" % (name, time.monotonic() - start), flush=True)
    except Skip as e:
        print("SKIP: %s" % e)
        return SKIP
    except Failure as e:
        print("FAIL: %s" % e)
        for s in c.servers:
            try:
                print("server %d (exit %r)'s log ends: %s" % (s.index + 1, s.proc.poll(), s.log_text()[-1500:]))
            except OSError:
                pass
        try:
            print("the balancer's errors end: %s" % open(c.nginx.error_log).read()[-1500:])
        except (OSError, AttributeError):
            pass
        return 1
    finally:
        signal.alarm(0)
        for load in LOADS:
            load.stop.set()
        c.remove()
    if only and set(only) <= set(skipped):
        print("SKIP: the server lacks what %s needs" % ", ".join(only))
        return SKIP
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
