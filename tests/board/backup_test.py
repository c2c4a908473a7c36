#!/usr/bin/env python3
"""Backup and restore as docs/board.md tells a host to do them: SQLite's online backup
(`sqlite3 FILE ".backup COPY"`) taken while the server serves and takes runs, and PostgreSQL's
`pg_dump -Fc` restored with `pg_restore` into a new database. A server on the restored store
serves the same boards, the same runs' neighbours and the same replays, and takes new runs.

Usage: backup_test.py --store sqlite|postgres --board PATH --herd-sim PATH --autopilot PATH
"""
import argparse
import os
import shutil
import subprocess
import sys
import threading

from board_server import (PG_BIN, BoardServer, Runs, another_game, check, get_json, post_run, request,
                          run_on_store, utc_today)

RUNS = 12


def snapshot(url, ids):
    """Everything a reader sees of the boards: the page, each run's neighbours and replay."""
    status, page = get_json(url + "/api/boards/open?limit=100")
    check(status == 200, "board read: %d" % status)
    seen = {"board": page}
    for run in ids:
        seen["around %d" % run] = get_json(url + "/api/boards/open/around/%d?count=3" % run)
        seen["replay %d" % run] = request(url + "/api/runs/%d/replay" % run)[2]
    return seen


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--store", choices=["sqlite", "postgres"], required=True)
    parser.add_argument("--board", required=True)
    parser.add_argument("--herd-sim", required=True)
    parser.add_argument("--autopilot", required=True)
    args = parser.parse_args()
    runs = Runs(args.autopilot, args.herd_sim)
    base = runs.penned(40000)
    today = utc_today()
    daily = runs.penned(runs.daily_start(today))

    def body(store):
        work = os.path.dirname(store.dir if args.store == "postgres" else store.path)
        ids = []
        with BoardServer(args.board, store) as server:
            for n in range(RUNS):
                status, answer = post_run(server.url, "open", "B %d" % n, another_game(base, n + 1),
                                          player="backup-player-%010d" % (n % 5))
                check(status == 201, "submission %d: %d %r" % (n, status, answer))
                ids.append(answer["id"])
            before = snapshot(server.url, ids)
            if args.store == "sqlite":
                # Online: runs keep arriving (on the day's board) while the copy is made.
                stop = threading.Event()

                def more():
                    n = 0
                    while not stop.is_set() and n < 200:
                        post_run(server.url, "daily-" + today, "later %d" % n, another_game(daily, n + 1),
                                 player="later-%010d" % n)
                        n += 1

                extra = threading.Thread(target=more)
                extra.start()
                copy = os.path.join(work, "backup.db")
                r = subprocess.run(["sqlite3", store.path, ".backup '%s'" % copy], capture_output=True, timeout=120)
                stop.set()
                extra.join(timeout=120)
                check(r.returncode == 0, "sqlite3 .backup: %r" % r.stderr)
            else:
                dump = os.path.join(work, "board.dump")
                r = subprocess.run([os.path.join(PG_BIN, "pg_dump"), "-Fc", "-f", dump, store.url],
                                   capture_output=True, timeout=120)
                check(r.returncode == 0, "pg_dump: %r" % r.stderr)
        if args.store == "sqlite":
            # The restore: the copy becomes the store (no -wal or -shm beside it to go with it).
            restored_dir = os.path.join(work, "restored")
            os.mkdir(restored_dir)
            shutil.copy(copy, os.path.join(restored_dir, "board.db"))
            store.path = store.url = os.path.join(restored_dir, "board.db")
            check(store.integrity() == "ok", "the restored copy's integrity check: %s" % store.integrity())
        else:
            r = subprocess.run([os.path.join(PG_BIN, "psql"), "-X", "-d", store.url, "-c",
                                "CREATE DATABASE restored"], capture_output=True, timeout=60)
            check(r.returncode == 0, "CREATE DATABASE: %r" % r.stderr)
            r = subprocess.run([os.path.join(PG_BIN, "pg_restore"), "--no-owner", "-d",
                                store.url.rsplit("/", 1)[0] + "/restored", dump],
                               capture_output=True, timeout=120)
            check(r.returncode == 0, "pg_restore: %r" % r.stderr)
            store.url = store.url.rsplit("/", 1)[0] + "/restored"
        with BoardServer(args.board, store) as server:
            after = snapshot(server.url, ids)
            for key in before:
                check(after[key] == before[key], "%s differs after the restore: %r against %r" % (
                    key, after[key], before[key]) if not key.startswith("replay") else key + " differs")
            status, answer = post_run(server.url, "open", "new", another_game(base, RUNS + 1),
                                      player="backup-player-new")
            check(status == 201, "a new run on the restored store: %d %r" % (status, answer))
            check(answer["id"] not in ids, "the restored store gave a new run an old id: %r" % answer)
        print("%d runs backed up and restored: the same boards, neighbours and replays" % RUNS)

    return run_on_store(args.store, body)


if __name__ == "__main__":
    sys.exit(main())
