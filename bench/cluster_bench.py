#!/usr/bin/env python3
"""The board on several hosts, measured on the cluster tests' topology (tests/cluster): nginx
running dist/nginx/, three herd-board servers, a PostgreSQL 15 primary and its streaming
replica, with 20 ms ± 5 ms between the servers and the databases (10 ms ± 2.5 ms each way,
through wirefilter). Prints, each with the load average beside it: the commits a second the
primary itself takes, submissions a second on one server and on three with the same --pool,
reads a second through the balancer with its cache and with every read a miss, p50 and p99 at a
steady 1,000 reads a second from an open-loop generator, and a server's memory over a flood.
Figures only: nothing here passes or fails on speed.

Usage (as root): bench/cluster_bench.py BUILD [--seconds S] [--soak SECONDS] [--pool N]
"""
import argparse
import asyncio
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "cluster"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "board"))
from board_bench import ms, post_lua, rss_kb, wrk  # noqa: E402
from cluster_test import FEATURES, Cluster, probe_features, server_features  # noqa: E402
from topology import BALANCER, CLIENTS, PG_BIN, PORT, SERVERS, Skip, run  # noqa: E402


def load():
    return "load %.1f" % os.getloadavg()[0]


def show(what, figure):
    print("%-58s %s  (%s)" % (what, figure, load()), flush=True)


def post_script(work, tag, replay):
    # Every wrk run of it sends games of its own (board_bench.py's salt).
    path = os.path.join(work, "post-%s.lua" % tag)
    with open(path, "w") as f:
        f.write(post_lua(replay))
    return path


def primary_commits(c, seconds):
    """pgbench on the primary's own host: one-row INSERT transactions from 32 clients."""
    c.primary.query("CREATE TABLE IF NOT EXISTS bench_commit (id BIGSERIAL PRIMARY KEY, v INT)")
    script = os.path.join(c.primary.dir, "commit.sql")
    with open(script, "w") as f:
        f.write("INSERT INTO bench_commit (v) VALUES (1);\n")
    os.chmod(script, 0o644)
    r = c.primary._as_nobody(["pgbench", "-n", "-h", c.primary.dir, "-U", "herd", "-c", "32", "-j",
                              "4", "-T", str(seconds), "-f", script, "postgres"], timeout=seconds + 120)
    return float(re.search(r"tps = ([\d.]+)", r.stdout.decode()).group(1))


def cpu_seconds(pid_file):
    """The CPU time a process has used so far, by its pid file."""
    with open(pid_file) as f:
        pid = int(f.read().split()[0])
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


PROBE = """import socket, sys, time
took = []
end = time.monotonic() + float(sys.argv[2])
while time.monotonic() < end:
    s = socket.create_connection((sys.argv[1], 5432), timeout=5)
    t = time.monotonic()
    s.send(b"\\0\\0\\0\\x08\\x04\\xd2\\x16\\x2f")
    s.recv(1)
    took.append((time.monotonic() - t) * 1000)
    s.close()
    time.sleep(0.05)
took.sort()
print(took[len(took) // 2], took[len(took) * 9 // 10])
"""


def round_trips(c, seconds):
    """A server's round trips to the primary (PostgreSQL's one-byte answer to an SSLRequest),
    every 50 ms for the time: (median, 90th percentile) in ms, as a running process."""
    return subprocess.Popen(["ip", "netns", "exec", c.net.ns("s1"), sys.executable, "-c", PROBE,
                             c.primary.address, str(seconds)], stdout=subprocess.PIPE)


def submissions(c, servers, seconds, replay, tag):
    """wrk straight at each of the servers at once (64 connections each), from the balancer's
    host, whose connections the servers do not cap as they cap one client's: (runs stored a
    second, p50 ms, p99 ms, answers not 2xx) for each."""
    out = [None] * len(servers)

    def one(i):
        script = post_script(c.work, "%s%d" % (tag, i), replay)
        argv = ["ip", "netns", "exec", c.net.ns("lb"), "wrk", "-t2", "-c64", "-d%ds" % seconds,
                "--latency", "--timeout", "10s", "-s", script,
                "http://%s:%d/api/runs" % (SERVERS[servers[i]], PORT)]
        text = subprocess.run(argv, capture_output=True, timeout=seconds + 120).stdout.decode()
        done = int(re.search(r"(\d+) requests in", text).group(1))
        bad = re.search(r"Non-2xx or 3xx responses: (\d+)", text)
        bad = int(bad.group(1)) if bad else 0
        lat = dict((p, ms(v)) for p, v in re.findall(r"^\s+(50|99)%\s+(\S+)\s*$", text, re.M))
        out[i] = ((done - bad) / seconds, lat.get("50", 0), lat.get("99", 0), bad)

    threads = [threading.Thread(target=one, args=(i,)) for i in range(len(servers))]
    probe = round_trips(c, max(1, seconds - 2))
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    rtt = [float(x) for x in probe.communicate(timeout=60)[0].split()]
    return out, rtt


async def open_loop(path_of, rate, seconds, connections=128):
    """Requests at a steady rate whatever the answers' pace: each one's time counts from when it
    was meant to be sent, so a slow answer that holds up the next ones counts for them too."""
    loop = asyncio.get_running_loop()
    free = asyncio.Queue()
    latencies, errors = [], [0]

    async def connect():
        return await asyncio.open_connection(BALANCER, 80, local_addr=(CLIENTS[1], 0))

    for _ in range(connections):
        free.put_nowait(await connect())

    async def one(n, due):
        reader, writer = await free.get()
        try:
            writer.write(("GET %s HTTP/1.1\r\nHost: herd\r\n\r\n" % path_of(n)).encode())
            head = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), 10)
            length = int(re.search(rb"(?i)content-length:\s*(\d+)", head).group(1))
            await asyncio.wait_for(reader.readexactly(length), 10)
            if not head.startswith(b"HTTP/1.1 200"):
                errors[0] += 1
            latencies.append(loop.time() - due)
            if re.search(rb"(?i)connection:\s*close", head):
                writer.close()
                reader, writer = await connect()
        except (OSError, asyncio.TimeoutError, asyncio.IncompleteReadError, AttributeError):
            errors[0] += 1
            writer.close()
            reader, writer = await connect()
        free.put_nowait((reader, writer))

    start = loop.time() + 0.2
    tasks = []
    for n in range(int(rate * seconds)):
        due = start + n / rate
        if due > loop.time():
            await asyncio.sleep(due - loop.time())
        tasks.append(asyncio.ensure_future(one(n, due)))
    await asyncio.wait(tasks, timeout=30)
    latencies.sort()
    q = lambda p: latencies[min(len(latencies) - 1, int(p * len(latencies)))] * 1000  # noqa: E731
    return q(0.5), q(0.99), len(latencies), errors[0]


def soak(c, seconds, replay):
    """Reads and submissions through the balancer for the whole time; server 1's memory every
    five seconds."""
    samples = []
    stop = threading.Event()

    def sample():
        began = time.monotonic()
        while not stop.wait(5):
            samples.append((time.monotonic() - began, rss_kb(c.servers[0].proc.pid) / 1024))

    sampler = threading.Thread(target=sample)
    sampler.start()
    rates = {}

    def reads():
        rates["reads"] = wrk("http://%s/api/boards/open?limit=10" % BALANCER, seconds,
                             connections=64, threads=2)

    reader = threading.Thread(target=reads)
    reader.start()
    rates["runs"] = wrk("http://%s/api/runs" % BALANCER, seconds, connections=32, threads=2,
                        script=post_script(c.work, "soak", replay))
    reader.join()
    stop.set()
    sampler.join()
    return samples, rates


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--seconds", type=int, default=10)
    parser.add_argument("--soak", type=int, default=600)
    parser.add_argument("--pool", type=int, default=16)
    args = parser.parse_args()
    args.board = os.path.join(args.build, "herd-board")
    args.herd_sim = os.path.join(args.build, "herd-sim")
    args.autopilot = os.path.join(args.build, "tests", "autopilot", "herd-autopilot-script")
    c = Cluster(args, db_delay=(10, 2.5))
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        FEATURES.update(server_features(args.board))
        c.make()
        a = c.server_args()
        if "pool" in FEATURES:
            a += ["--pool", str(args.pool)]
        c.start_servers(a)
        FEATURES.update(probe_features())
        print("cores %d; server parts: %s; servers: %s" % (os.cpu_count(), ", ".join(sorted(FEATURES)),
                                                          " ".join(a)))
        rtt = run(["ip", "netns", "exec", c.net.ns("s1"), sys.executable, "-c",
                   "import socket,time\ns=socket.create_connection(('%s',5432))\nt=time.monotonic()\n"
                   "s.send(b'\\0\\0\\0\\x08\\x04\\xd2\\x16\\x2f')\ns.recv(1)\n"
                   "print((time.monotonic()-t)*1000)" % c.primary.address]).stdout.decode().strip()
        show("a round trip, server to primary", "%.1f ms" % float(rtt))
        show("commits a second, the primary itself (pgbench, 32 clients)",
             "%.0f" % primary_commits(c, args.seconds))
        replay = c.base
        line = os.path.join(c.work, "vde-a.wirefilter.pid")
        used = cpu_seconds(line)
        ones, rtt = submissions(c, [0], args.seconds, replay, "one")
        one = ones[0]
        busy, used = (cpu_seconds(line) - used) / args.seconds, cpu_seconds(line)
        show("runs stored a second, 1 server", "%.0f (p50 %.0f ms, p99 %.0f ms, %d not 2xx; delay line "
             "%.0f%% of a core, round trip meanwhile %.1f ms, p90 %.1f)" % (one + (100 * busy,) + tuple(rtt)))
        three, rtt = submissions(c, [0, 1, 2], args.seconds, replay, "three")
        busy = (cpu_seconds(line) - used) / args.seconds
        total = sum(r[0] for r in three)
        show("runs stored a second, 3 servers", "%.0f (%s; %.2f times one; p99 %s ms; delay line %.0f%% "
             "of a core, round trip meanwhile %.1f ms, p90 %.1f)" % (
                 total, " + ".join("%.0f" % r[0] for r in three), total / one[0],
                 "/".join("%.0f" % r[2] for r in three), 100 * busy, rtt[0], rtt[1]))
        cached = wrk("http://%s/api/boards/open?limit=10" % BALANCER, args.seconds, connections=64)
        show("reads a second through the balancer, cached", "%.0f (p50 %.1f ms, p99 %.1f ms, %d bad)" % cached)
        miss_lua = os.path.join(c.work, "miss.lua")
        with open(miss_lua, "w") as f:
            f.write("local n = 0\nrequest = function()\n  n = n + 1\n"
                    "  return wrk.format('GET', '/api/boards/open?limit=10&miss=' .. n .. math.random(1e9))\nend\n")
        missed = wrk("http://%s/api/boards/open?limit=10" % BALANCER, args.seconds, connections=64,
                     script=miss_lua)
        show("reads a second through the balancer, every one a miss", "%.0f (p50 %.1f ms, p99 %.1f ms, %d bad)" % missed)
        for name, path_of in [("cached", lambda n: "/api/boards/open?limit=10"),
                              ("every one a miss", lambda n: "/api/boards/open?limit=10&miss=%d" % n)]:
            p50, p99, done, bad = asyncio.run(open_loop(path_of, 1000, args.seconds))
            show("1,000 reads a second, open loop, %s" % name, "p50 %.1f ms, p99 %.1f ms (%d answered, %d bad)" % (
                p50, p99, done, bad))
        if not args.soak:
            return 0
        samples, rates = soak(c, args.soak, replay)
        show("the flood: reads a second, submissions a second", "%.0f (%d not 2xx), %.0f (%d not 2xx)" % (
            rates["reads"][0], rates["reads"][3], rates["runs"][0], rates["runs"][3]))
        later = [mb for t, mb in samples if t >= 60] or [mb for _, mb in samples]
        show("server 1's memory over %d s of flood" % args.soak, "%.0f MB at %.0f s, then %.0f to %.0f MB "
             "(spread %.0f%% of the least)" % (samples[0][1], samples[0][0], min(later), max(later),
                                               100 * (max(later) - min(later)) / min(later)))
        print("memory samples (s, MB): " + " ".join("%.0f:%.0f" % s for s in samples))
    except Skip as e:
        print("cannot run here: %s" % e)
        return 1
    finally:
        c.remove()
    return 0


if __name__ == "__main__":
    sys.exit(main())
