#!/usr/bin/env python3
"""The board server's figures, on SQLite and on PostgreSQL, over loopback: board reads with 100
concurrent clients (wrk: requests a second, p50 and p99), submissions a second with reads going
on, memory over a soak, and 1, 2 and 4 herd-board processes on one PostgreSQL. Figures only:
nothing here passes or fails on speed.

Usage: bench/board_bench.py BUILD REPLAY [--soak SECONDS] [--seconds S] [--stores sqlite,postgres]
  BUILD   a build folder with herd-board, herd-sim and the autopilot (scripts/board_bench.sh
          makes a Release one)
  REPLAY  the penned replay to submit (herd_board_verify_bench writes one)
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "board"))
from board_server import (BoardServer, another_game, game_parts, make_store, remove,  # noqa: E402
                          request, work_dir)

# A board takes one run a game, and one name of a look: every submission here is another game
# of the same time, with a name of its own. The replay is cut in GAME_BITS places; a key the
# game reads and does nothing with, put at some of the cuts and not others, makes a game for
# every number below 2 ** GAME_BITS. A number is (salt, thread, count): each wrk run has a salt
# of its own, so that runs at once or one after another never send the same game.
SEED_SALT = 1023

POST_LUA = r"""
local parts = {PARTS}
local idles = {IDLES}
local threads = 0
function setup(thread)
  threads = threads + 1
  thread:set("tid", threads)
end
local salt = 0
function init(args)
  salt = tonumber(args[1]) or 0
end
local counter = 0
request = function()
  counter = counter + 1
  local n = (salt * 64 + tid) * 16777216 + counter
  local body, m = {}, n
  for k = 1, #idles do
    body[#body + 1] = parts[k]
    if m % 2 == 1 then body[#body + 1] = idles[k] end
    m = math.floor(m / 2)
  end
  body[#body + 1] = parts[#parts]
  local id = string.format("%.0f", n)
  local json = '{"board":"open","name":"B' .. id .. '","player":"bench-' .. id ..
    '-key","replay":"' .. table.concat(body) .. '"}'
  return wrk.format("POST", "/api/runs", {["Content-Type"] = "application/json"}, json)
end
"""


def lua_strings(texts):
    return ", ".join("[==[%s]==]" % json.dumps(t)[1:-1] for t in texts)


def post_lua(replay):
    """The wrk script that submits the replay's games."""
    parts, idles = game_parts(replay)
    return (POST_LUA.replace("{PARTS}", "{%s}" % lua_strings(parts))
            .replace("{IDLES}", "{%s}" % lua_strings(idles)))


salts = iter(range(1, SEED_SALT))


def ms(text):
    value, unit = re.fullmatch(r"([\d.]+)(us|ms|s)", text).groups()
    return float(value) * {"us": 0.001, "ms": 1, "s": 1000}[unit]


def wrk(url, seconds, connections=100, threads=4, script=None):
    argv = ["wrk", "-t%d" % threads, "-c%d" % connections, "-d%ds" % seconds, "--latency", "--timeout", "10s"]
    if script:
        argv += ["-s", script]
    argv.append(url)
    if script:
        argv += ["--", str(next(salts))]
    out = subprocess.run(argv, capture_output=True, timeout=seconds + 120).stdout.decode()
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    lat = dict((p, ms(v)) for p, v in re.findall(r"^\s+(50|99)%\s+(\S+)\s*$", out, re.M))
    bad = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    nan = float("nan")
    return rate, lat.get("50", nan), lat.get("99", nan), int(bad.group(1)) if bad else 0


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))


def seed(url, replay, players):
    def send(lo, hi):
        for n in range(lo, hi):
            text = another_game(replay, SEED_SALT * 64 * 2 ** 24 + n)
            request(url + "/api/runs", "POST", json.dumps(
                {"board": "open", "name": "Seed %d" % n, "player": "seed-player-%010d" % n,
                 "replay": text}), {"Content-Type": "application/json"})
    began = time.monotonic()
    step = players // 8
    threads = [threading.Thread(target=send, args=(i * step, (i + 1) * step)) for i in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return players / (time.monotonic() - began)


def bench_store(kind, args, replay, lua):
    work = work_dir()
    store = make_store(kind, work)
    try:
        server = BoardServer(os.path.join(args.build, "herd-board"), store)
        url = server.url
        print("== %s" % kind)
        rate = seed(url, replay, 1000)
        print("seeding 1000 players from 8 clients:   %7.0f submissions/s" % rate)
        r, p50, p99, bad = wrk(url + "/api/boards/open?limit=10", args.seconds)
        print("reads, 100 clients:                   %7.0f req/s  p50 %.2f ms  p99 %.2f ms  (%d not 2xx)"
              % (r, p50, p99, bad))
        r, p50, p99, bad = wrk(url + "/api/boards/open/around/500", args.seconds)
        print("reads around a run, 100 clients:      %7.0f req/s  p50 %.2f ms  p99 %.2f ms" % (r, p50, p99))

        results = {}

        def reads():
            results["reads"] = wrk(url + "/api/boards/open?limit=10", args.seconds)

        t = threading.Thread(target=reads)
        t.start()
        results["posts"] = wrk(url, args.seconds, connections=16, threads=4, script=lua)
        t.join()
        r, p50, p99, _ = results["reads"]
        s, s50, s99, bad = results["posts"]
        print("submissions with reads going on:      %7.0f runs/s  p50 %.1f ms  p99 %.1f ms  (%d not 2xx)"
              % (s, s50, s99, bad))
        print("  the reads meanwhile:                %7.0f req/s  p50 %.2f ms  p99 %.2f ms" % (r, p50, p99))

        # The soak: reads and submissions together, memory sampled.
        samples = []
        stop = threading.Event()

        def sample():
            while not stop.is_set():
                samples.append(rss_kb(server.proc.pid))
                stop.wait(5)

        sampler = threading.Thread(target=sample)
        sampler.start()
        soak = threading.Thread(target=lambda: wrk(url + "/api/boards/open?limit=10", args.soak,
                                                   connections=50))
        soak.start()
        wrk(url, args.soak, connections=8, threads=2, script=lua)
        soak.join()
        stop.set()
        sampler.join()
        third = max(1, len(samples) // 3)
        print("memory over a %d s soak: first %d MB, after a third %d MB, last %d MB, most %d MB"
              % (args.soak, samples[0] // 1024, samples[third] // 1024, samples[-1] // 1024,
                 max(samples) // 1024))
        print("  every 5 s, MB: %s" % " ".join(str(k // 1024) for k in samples))
        server.kill(15)

        if kind == "postgres":
            for count in (1, 2, 4):
                servers = [BoardServer(os.path.join(args.build, "herd-board"), store) for _ in range(count)]
                out = [None] * count

                def load(i):
                    out[i] = wrk(servers[i].url, args.seconds, connections=16 // count or 1,
                                 threads=max(1, 4 // count), script=lua)

                threads = [threading.Thread(target=load, args=(i,)) for i in range(count)]
                for t in threads:
                    t.start()
                for t in threads:
                    t.join()
                print("%d herd-board on one PostgreSQL:       %7.0f runs/s in all (%s; %d not 2xx)"
                      % (count, sum(o[0] for o in out), ", ".join("%.0f" % o[0] for o in out),
                         sum(o[3] for o in out)))
                for s in servers:
                    s.kill(15)
    finally:
        store.stop()
        remove(work)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("replay")
    parser.add_argument("--soak", type=int, default=600)
    parser.add_argument("--seconds", type=int, default=10)
    parser.add_argument("--stores", default="sqlite,postgres")
    args = parser.parse_args()
    with open(args.replay) as f:
        replay = f.read()
    with tempfile.NamedTemporaryFile("w", suffix=".lua", delete=False) as f:
        f.write(post_lua(replay))
        lua = f.name
    print("cores: %d" % os.cpu_count())
    try:
        for kind in args.stores.split(","):
            bench_store(kind, args, replay, lua)
    finally:
        os.unlink(lua)


if __name__ == "__main__":
    main()
