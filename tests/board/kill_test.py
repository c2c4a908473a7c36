#!/usr/bin/env python3
"""SIGKILL under a load of submissions: herd-board is killed at random moments, many times, while
clients send it runs. After each restart every run it acknowledged is there, with its whole
replay, nothing else is (no run that was not sent whole, no row without its run), and SQLite's
integrity check passes.

Usage: kill_test.py --store sqlite|postgres --rounds N --board PATH --herd-sim PATH
       --autopilot PATH
"""
import argparse
import json
import random
import subprocess
import sys
import threading
import time

from board_server import BoardServer, Runs, check, get_json, request, run_on_store

CLIENTS = 4


def game_number(base, n):
    """The n-th of many games with the base's time: n written in keys that the game reads and
    does nothing with (F1 for a 0, F2 for a 1), put before its first key. A copy of one game
    would be one run, whoever sent it."""
    lines = base.splitlines(True)
    first_key = next(i for i, line in enumerate(lines) if line.startswith("at "))
    at = lines[first_key].split()[1]
    bits = ["at %s F%d\n" % (at, 1 + (n >> b & 1)) for b in range(20)]
    return "".join(lines[:first_key] + bits + lines[first_key:])


def load(url, base, first, sent, acked, lock, stop):
    """Sends runs until told to stop or the server is gone."""
    n = first
    while not stop.is_set():
        text = "# submission %d\n%s" % (n, game_number(base, n))
        player = "kill-player-%010d" % n
        with lock:
            sent[n] = text
        try:
            status, _, body = request(url + "/api/runs", "POST", json.dumps(
                {"board": "open", "name": "K %d" % n, "player": player, "replay": text}), timeout=30)
        except OSError:
            return
        if status == 201:
            with lock:
                acked[json.loads(body)["id"]] = text
        elif status not in (503,):
            with lock:
                acked[-n] = "unexpected %d %r" % (status, body)
        n += CLIENTS


def all_rows(url):
    rows, after = [], None
    while True:
        status, page = get_json(url + "/api/boards/open?limit=100" + ("&after=" + after if after else ""))
        check(status == 200, "board read: %d" % status)
        rows += page["runs"]
        after = page["next"]
        if after is None:
            return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--store", choices=["sqlite", "postgres"], required=True)
    parser.add_argument("--rounds", type=int, default=8)
    parser.add_argument("--board", required=True)
    parser.add_argument("--herd-sim", required=True)
    parser.add_argument("--autopilot", required=True)
    args = parser.parse_args()
    rng = random.Random()
    seed = rng.randrange(1 << 30)
    rng.seed(seed)
    print("seed %d" % seed)
    def rounds(store):
        base = Runs(args.autopilot, args.herd_sim).penned(40000)
        sent, acked, lock = {}, {}, threading.Lock()
        next_n = 0
        checked = set()  # runs whose replays were read back whole in a round before
        for round_ in range(args.rounds):
            server = BoardServer(args.board, store)
            stop = threading.Event()
            clients = [threading.Thread(target=load, args=(server.url, base, next_n + c, sent, acked,
                                                           lock, stop)) for c in range(CLIENTS)]
            for t in clients:
                t.start()
            time.sleep(rng.uniform(0.2, 1.5))
            server.kill(9)
            stop.set()
            for t in clients:
                t.join(timeout=60)
            with lock:
                next_n = max(sent) + CLIENTS + 1 if sent else 0
                check(not [v for k, v in acked.items() if k < 0],
                      "answers besides 201 and 503: %r" % [v for k, v in acked.items() if k < 0][:3])
                known = dict(acked)
                texts = set(sent.values())

            check(store.integrity() == "ok", "round %d: integrity check: %s" % (round_, store.integrity()))
            with BoardServer(args.board, store) as again:
                listing = subprocess.run([args.board, "list", "--database", store.url],
                                         capture_output=True, timeout=120, check=True).stdout.decode()
                ids = {int(line.split("\t")[0]) for line in listing.splitlines()}
                missing = sorted(set(known) - ids)
                check(not missing, "round %d: acknowledged runs lost: %r" % (round_, missing[:10]))
                for run in sorted(ids - checked):
                    status, _, replay = request(again.url + "/api/runs/%d/replay" % run)
                    check(status == 200, "round %d: run %d has no replay" % (round_, run))
                    replay = replay.decode()
                    check(replay in texts, "round %d: run %d holds a replay never sent whole" % (round_, run))
                    if run in known:
                        check(replay == known[run], "round %d: run %d holds another replay" % (round_, run))
                checked |= ids
                rows = all_rows(again.url)
                check(sorted(r["id"] for r in rows) == sorted(ids),
                      "round %d: the rows are not the runs: %d rows, %d runs" % (round_, len(rows), len(ids)))
            print("round %d: %d runs stored, %d acknowledged, all there" % (round_, len(ids), len(known)))
        check(len(acked) > args.rounds, "too few runs acknowledged to show anything: %d" % len(acked))

    return run_on_store(args.store, rounds)


if __name__ == "__main__":
    sys.exit(main())
