#!/usr/bin/env python3
"""herd-board over loopback HTTP on a real store: the API's contract, its rows, a table of bad
requests, hostile runs, the limits, servers started together, herd-board submit, a store of the
first schema brought up to date, what a host runs it with (proxies, caching, health, logs,
metrics, listening, stopping), a store that stops answering, and a second store for reads.
Every case runs on SQLite and on PostgreSQL.

Usage: board_test.py CASE --store sqlite|postgres --board PATH --herd-sim PATH --autopilot PATH
"""
import argparse
import hashlib
import http.client
import json
import os
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import threading
import time
import unicodedata
import urllib.parse

from board_server import (PG_BIN, PLAYER, BoardServer, Failure, Runs, check, get_json, list_runs,
                          post_run, remove, request, run_on_store, utc_today, work_dir)


def seconds_text(seconds):
    return "%.1f" % seconds


def same_game_copies(text):
    """The same game written otherwise: (what, text)."""
    lines = text.splitlines()
    return [
        ("copy", text),
        ("copy with a comment", "# my best game\n" + text),
        ("copy with CR LF endings", "\r\n".join(lines) + "\r\n"),
        ("copy with blank lines and comments between", "\n\n".join(lines[:2]) + "\n# mine\n\n"
         + "\n".join(lines[2:]) + "\n\n"),
    ]


def with_idle_key(text, key="F1", at="0.3"):
    """Another game with the same time: a key that the game reads and does nothing with, put
    after the script's header."""
    lines = text.splitlines(True)
    first_key = next(i for i, line in enumerate(lines) if line.startswith("at "))
    return "".join(lines[:first_key] + ["at %s %s\n" % (at, key)] + lines[first_key:])


def case_contract(args, store, runs):
    today = utc_today()
    with BoardServer(args.board, store) as server:
        url = server.url
        status, daily = get_json(url + "/api/daily")
        check(status == 200 and daily["board"] == "daily-" + today, "daily: %r" % daily)
        check("%.6f" % daily["start"] == runs.daily_start(today), "daily start %r" % daily)
        # The page sizes what it sends by the limit the board gives.
        check(daily["maxBody"] == 64 * 1024, "daily's body limit %r" % daily)
        status, empty = get_json(url + "/api/boards/open")
        check(status == 200 and empty == {"runs": [], "next": None}, "empty board: %r" % empty)

        # Three players; the board's time is the one the run proves.
        posted = {}
        for n, start in enumerate((40000, 41000, 42000, 43000)):
            text = runs.penned(start)
            status, body = post_run(url, "open", "Player %d" % n, text, player="player-key-%012d" % n)
            check(status == 201, "run at %d: %d %r" % (start, status, body))
            check(seconds_text(body["seconds"]) == seconds_text(runs.check_time(text)),
                  "the board says %r, herd-sim --check %s" % (body, runs.check_time(text)))
            posted[n] = (body, text)
        order = sorted(posted, key=lambda n: (posted[n][0]["seconds"], posted[n][0]["id"]))
        status, board = get_json(url + "/api/boards/open?limit=100")
        check([r["id"] for r in board["runs"]] == [posted[n][0]["id"] for n in order],
              "ranking %r for %r" % (board, posted))
        check([r["rank"] for r in board["runs"]] == [1, 2, 3, 4], "ranks %r" % board)
        check(board["runs"][0]["name"] == "Player %d" % order[0], "names %r" % board)

        # The same game is one run, its first sender's, whatever its comments, blank lines or
        # line endings: the sender's own copy is that run again; another player's copy is
        # refused with that run's id and takes nothing.
        before = list_runs(args.board, store)
        first, text = posted[order[0]]
        owner = "player-key-%012d" % order[0]
        best_text = text
        copies = same_game_copies(text)
        for what, copy in copies:
            status, again = post_run(url, "open", "Player %d" % order[0], copy, player=owner)
            check(status == 200 and again == first, "the owner's %s: %d %r" % (what, status, again))
        for what, copy in copies:
            status, taken = post_run(url, "open", "Someone", copy, player="another-player-key-1")
            check(status == 409 and taken.get("id") == first["id"]
                  and "another player" in taken.get("error", ""),
                  "another player's %s: %d %r" % (what, status, taken))
        check(list_runs(args.board, store) == before, "a copy was stored")
        status, board = get_json(url + "/api/boards/open?limit=100")
        check([r["id"] for r in board["runs"]] == [posted[n][0]["id"] for n in order],
              "a copy changed the board: %r" % board)

        # A tie goes to the earlier run: another game of the same time (a key the game does
        # nothing with, read once).
        tied = with_idle_key(text)
        status, tie = post_run(url, "open", "Late", tied, player="tie-player-key-0001")
        check(status == 201 and tie["seconds"] == first["seconds"] and tie["rank"] == 2,
              "a tie: %r after %r" % (tie, first))
        slow_player = "player-key-%012d" % order[0]
        slower = with_idle_key(posted[order[-1]][1], key="F2")
        status, worse = post_run(url, "open", "Renamed", slower, player=slow_player)
        check(status == 201, "a slower run: %d %r" % (status, worse))
        status, board = get_json(url + "/api/boards/open?limit=100")
        rows = board["runs"]
        check(len(rows) == 5, "one row a player: %r" % rows)
        check(rows[0]["id"] == first["id"] and rows[0]["name"] == "Renamed",
              "the best row, renamed: %r" % rows[0])
        check(rows[1]["id"] == tie["id"], "the tie below the earlier run: %r" % rows)
        check(str(worse["id"]) in list_runs(args.board, store), "the slower run is kept")

        # Pages follow each other without a gap or a repeat.
        seen, after = [], None
        while True:
            status, page = get_json(url + "/api/boards/open?limit=2" + ("&after=" + after if after else ""))
            check(status == 200 and len(page["runs"]) <= 2, "page %r" % page)
            seen += page["runs"]
            after = page["next"]
            if after is None:
                break
        check(seen == rows, "pages %r, whole %r" % (seen, rows))

        # A run's neighbours.
        status, around = get_json(url + "/api/boards/open/around/%d?count=1" % rows[2]["id"])
        check(status == 200 and around["runs"] == rows[1:4], "around %r" % around)
        status, top = get_json(url + "/api/boards/open/around/%d" % rows[0]["id"])
        check(top["runs"] == rows[:6], "around the first %r" % top)
        status, _ = get_json(url + "/api/boards/open/around/%d" % worse["id"])
        check(status == 404, "a run that is not its player's row has no place")

        # The replay itself, byte for byte, checks again to the same time.
        status, headers, replay = request(url + "/api/runs/%d/replay" % first["id"])
        check(status == 200 and replay.decode() == text, "replay %d bytes" % len(replay))
        check(headers.get("Content-Type", "").startswith("text/plain"), "replay type %r" % headers)

        # JSON sent as a form, as curl -d sends it, is still JSON.
        status, _, body = request(url + "/api/runs", "POST", json.dumps(
            {"board": "open", "name": "Curl", "player": "form-player-key-001", "replay": runs.penned(45000)}),
            {"Content-Type": "application/x-www-form-urlencoded"})
        check(status == 201, "JSON with a form's type: %d %r" % (status, body))

        # Names are kept in NFC.
        decomposed = unicodedata.normalize("NFD", "Zoë Ångström")
        status, body = post_run(url, "open", decomposed, runs.penned(44000), player="nfc-player-key-01")
        check(status == 201, "a decomposed name: %r" % body)
        status, board = get_json(url + "/api/boards/open?limit=100")
        check(any(r["name"] == unicodedata.normalize("NFC", decomposed) for r in board["runs"]),
              "the name in NFC: %r" % board)
        # Names are counted in characters: 20 from outside the Basic Multilingual Plane (80
        # bytes of UTF-8, 40 units of UTF-16, sent as JSON's surrogate pairs) are a name.
        far = "".join(chr(0x20000 + i) for i in range(20))
        status, body = post_run(url, "open", far, runs.penned(46000), player="far-player-key-001")
        check(status == 201, "20 characters of 4 bytes: %d %r" % (status, body))
        status, board = get_json(url + "/api/boards/open?limit=100")
        check(any(r["name"] == far for r in board["runs"]), "the far name: %r" % board)
        status, body = post_run(url, "open", far + chr(0x20014), runs.penned(46000),
                                player="far-player-key-002")
        check(status == 400 and "longer than 20 characters" in body["error"],
              "21 characters of 4 bytes: %d %r" % (status, body))

        # Daily boards: today's and yesterday's take runs from their day's start; the day
        # before yesterday's no more.
        for offset, want in ((0, 201), (-1, 201), (-2, 422)):
            date = utc_today(offset)
            text = runs.penned(runs.daily_start(date))
            status, body = post_run(url, "daily-" + date, "Daily", text)
            check(status == want, "daily-%s: %d %r" % (date, status, body))
            if want == 201:
                status, board = get_json(url + "/api/boards/daily-" + date)
                check([r["id"] for r in board["runs"]] == [body["id"]], "daily board %r" % board)

        # Hiding a run takes it off the board and its replay away; the player's next best
        # takes its place.
        r = subprocess.run([args.board, "hide", str(rows[0]["id"]), "--database", store.url],
                           capture_output=True, timeout=60)
        check(r.returncode == 0, "hide: %r" % r.stderr)
        status, board = get_json(url + "/api/boards/open?limit=100")
        ids = [x["id"] for x in board["runs"]]
        check(rows[0]["id"] not in ids and worse["id"] in ids, "after hiding: %r" % board)
        check(request(url + "/api/runs/%d/replay" % rows[0]["id"])[0] == 404, "a hidden replay")
        # A hidden game sent again, by its player or another, says that it is not on the
        # board, and stays off it.
        for player in (slow_player, "another-player-key-1"):
            for what, copy in same_game_copies(best_text)[:2]:
                status, hidden = post_run(url, "open", "Again", copy, player=player)
                check(status == 410 and hidden.get("id") == rows[0]["id"]
                      and "not on the board" in hidden.get("error", ""),
                      "a hidden run's %s sent again: %d %r" % (what, status, hidden))
        check(get_json(url + "/api/boards/open?limit=100")[1] == board, "a hidden run came back")
        r = subprocess.run([args.board, "hide", "999999", "--database", store.url],
                           capture_output=True, timeout=60)
        check(r.returncode == 1, "hiding no run: %d" % r.returncode)
        listed = list_runs(args.board, store)
        # Copies of a new game sent at once, by two of its player's and by others: one run, its
        # first sender's; that player's other copy is the run again, the others' are refused.
        fresh = runs.penned(47000)
        senders = ["race-player-key-%02d" % n for n in (1, 1, 2, 3, 4, 5)]
        answers = [None] * len(senders)

        def send(i):
            answers[i] = post_run(url, "open", "Racer %d" % i, "# copy %d\n" % i + fresh,
                                  player=senders[i])
        threads = [threading.Thread(target=send, args=(i,)) for i in range(len(senders))]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=120)
        added = [i for i, a in enumerate(answers) if a and a[0] == 201]
        check(len(added) == 1, "copies at once: %r" % answers)
        run_id, winner = answers[added[0]][1]["id"], senders[added[0]]
        for i, (status, body) in enumerate(answers):
            want = 201 if i in added else 200 if senders[i] == winner else 409
            check(status == want and body.get("id") == run_id,
                  "copy %d at once: %d %r (wanted %d, run %d)" % (i, status, body, want, run_id))
        check(len(list_runs(args.board, store).splitlines()) == len(listed.splitlines()) + 1,
              "copies at once stored apart")
        listed = list_runs(args.board, store)
        status, board = get_json(url + "/api/boards/open?limit=100")

    # A restart finds everything, at the same schema version.
    with BoardServer(args.board, store) as server:
        check(list_runs(args.board, store) == listed, "the store changed over a restart")
        status, again = get_json(server.url + "/api/boards/open?limit=100")
        check(again == board, "the board changed over a restart")
    # A store of a newer schema than this build's is refused by every command that opens it,
    # naming both versions, and left as it was.
    version = int(store.sql("SELECT version FROM schema_version")[0][0])
    store.sql("UPDATE schema_version SET version = %d" % (version + 1))
    for command in (["serve", "--listen", "127.0.0.1:0"], ["list"], ["hide", str(worse["id"])],
                    ["migrate"]):
        r = subprocess.run([args.board] + command + ["--database", store.url],
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        error = r.stderr.decode()
        check(r.returncode == 1 and "version %d" % (version + 1) in error
              and "server's %d" % version in error and not r.stdout,
              "%s on a store of version %d: %d %r %r"
              % (command[0], version + 1, r.returncode, r.stdout, error))
    check(store.sql("SELECT version FROM schema_version") == [[str(version + 1)]],
          "the newer store was changed")
    store.sql("UPDATE schema_version SET version = %d" % version)
    check(list_runs(args.board, store) == listed, "the store changed when refused")
    if args.store == "sqlite":
        with sqlite3.connect(store.path) as db:
            check(db.execute("SELECT version FROM schema_version").fetchall() == [(2,)], "schema version")
            check(db.execute("PRAGMA journal_mode").fetchone()[0] == "wal", "not in WAL mode")
            keys = [row[0] for row in db.execute("SELECT player FROM players")]
            check(PLAYER not in keys and all(len(k) == 64 for k in keys), "keys stored: %r" % keys)
    print("contract kept on %s" % args.store)


def case_rows(args, store, runs):
    """A player's row is their best run: the earliest of their fastest, and after a hide the
    next of theirs; the rank a run is told counts the other players' rows alone; pages and a
    run's neighbours end where the rows do."""
    fast, middle, slow, slowest = sorted(
        (runs.penned(s) for s in (40000, 42000, 43000, 44000)), key=runs.check_time)
    ann, bo = "rows-player-key-0001", "rows-player-key-0002"

    def hide(run):
        r = subprocess.run([args.board, "hide", str(run), "--database", store.url],
                           capture_output=True, timeout=60)
        check(r.returncode == 0, "hide %d: %r" % (run, r.stderr))

    with BoardServer(args.board, store) as server:
        url = server.url

        def rows():
            status, board = get_json(url + "/api/boards/open?limit=100")
            check(status == 200, "the board: %d" % status)
            return [(r["id"], r["name"], r["rank"]) for r in board["runs"]]

        status, first = post_run(url, "open", "Ann", middle, player=ann)
        check(status == 201 and first["rank"] == 1, "Ann's first run: %d %r" % (status, first))
        status, theirs = post_run(url, "open", "Bo", slow, player=bo)
        check(status == 201 and theirs["rank"] == 2, "Bo's run: %d %r" % (status, theirs))
        # Ann's slower run stands behind Bo's row, not behind her own as well.
        status, slower = post_run(url, "open", "Ann", slowest, player=ann)
        check(status == 201 and slower["rank"] == 2, "Ann's slower run: %d %r" % (status, slower))
        # Her game sent again is her first run; another game of the same time is a run of its
        # own, told her row's rank, and does not take the row.
        status, again = post_run(url, "open", "Ann", middle, player=ann)
        check(status == 200 and again == first, "Ann's game again: %d %r" % (status, again))
        status, tied = post_run(url, "open", "Ann", with_idle_key(middle), player=ann)
        check(status == 201 and tied["rank"] == 1 and tied["id"] != first["id"],
              "Ann's run of the same time: %d %r" % (status, tied))
        check(rows() == [(first["id"], "Ann", 1), (theirs["id"], "Bo", 2)],
              "equal and slower runs took the row: %r" % rows())
        # A faster one does.
        status, faster = post_run(url, "open", "Ann", fast, player=ann)
        check(status == 201 and faster["rank"] == 1, "Ann's faster run: %d %r" % (status, faster))
        check(rows() == [(faster["id"], "Ann", 1), (theirs["id"], "Bo", 2)],
              "the faster run is not the row: %r" % rows())

        # A page of exactly the rows left has no next; pages of one end on the last row.
        status, whole = get_json(url + "/api/boards/open?limit=2")
        check(status == 200 and len(whole["runs"]) == 2 and whole["next"] is None,
              "a page of exactly its limit: %r" % whole)
        status, page = get_json(url + "/api/boards/open?limit=1")
        check(page["next"] is not None and page["runs"] == whole["runs"][:1], "page 1: %r" % page)
        status, page = get_json(url + "/api/boards/open?limit=1&after=" + page["next"])
        check(status == 200 and page == {"runs": whole["runs"][1:], "next": None},
              "the last page of one: %r" % page)
        # A run's neighbours, none asked for: its own row alone.
        status, alone = get_json(url + "/api/boards/open/around/%d?count=0" % theirs["id"])
        check(status == 200 and alone["runs"] == whole["runs"][1:], "around, count 0: %r" % alone)
        status, bad = get_json(url + "/api/boards/open/around/%d?count=51" % theirs["id"])
        check(status == 400 and "0 to 50" in bad["error"], "around, count 51: %d %r" % (status, bad))

        # Hidden one by one, Ann's row is her next best each time: the earlier of the two of
        # the same time, then the later, then the slowest, behind Bo; then she has none.
        for hidden, row in ((faster, [(first["id"], "Ann", 1), (theirs["id"], "Bo", 2)]),
                            (first, [(tied["id"], "Ann", 1), (theirs["id"], "Bo", 2)]),
                            (tied, [(theirs["id"], "Bo", 1), (slower["id"], "Ann", 2)]),
                            (slower, [(theirs["id"], "Bo", 1)])):
            hide(hidden["id"])
            check(rows() == row, "after hiding run %d: %r, not %r" % (hidden["id"], rows(), row))


def case_start_together(args, store, runs):
    """Several servers started at once on an empty store all start: one makes the schema, the
    others wait for it and find it made. Done on a few empty stores, as a race may be missed."""
    servers, rounds = 6, 3
    for round_ in range(rounds):
        if round_:
            if args.store == "sqlite":
                os.remove(store.path)
                for suffix in ("-wal", "-shm"):
                    if os.path.exists(store.path + suffix):
                        os.remove(store.path + suffix)
            else:
                store.sql("DROP SCHEMA public CASCADE; CREATE SCHEMA public")
        procs = [subprocess.Popen([args.board, "serve", "--listen", "127.0.0.1:0", "--database",
                                   store.url, "--rate-limit", "0"], stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                 for _ in range(servers)]
        try:
            urls, faults = [], []
            for proc in procs:
                line = proc.stdout.readline().decode()
                if line.startswith("herd-board: listening on http://"):
                    urls.append(line.split()[-1])
                else:
                    proc.wait(timeout=60)
                    faults.append("%d %r" % (proc.returncode, proc.stderr.read().decode()))
            check(not faults, "round %d: %d of %d servers did not start: %s"
                  % (round_, len(faults), servers, faults[:2]))
            status, body = post_run(urls[0], "open", "Ann", runs.penned(40000))
            check(status == 201, "round %d: a run: %d %r" % (round_, status, body))
            for url in urls:
                status, board = get_json(url + "/api/boards/open")
                check(status == 200 and [r["id"] for r in board["runs"]] == [body["id"]],
                      "round %d: %s has %d %r" % (round_, url, status, board))
            versions = store.sql("SELECT version FROM schema_version")
            check(len(versions) == 1, "round %d: schema versions %r" % (round_, versions))
        finally:
            for proc in procs:
                if proc.poll() is None:
                    proc.terminate()
                proc.wait(timeout=60)
                proc.stdout.close()
                proc.stderr.close()
        print("round %d: %d servers started at once on an empty store" % (round_, servers))


def case_submit(args, store, runs):
    """herd-board submit, as a player runs it after a game in the window: the board it picks,
    the key it keeps and shares with the page, and what it says of each answer."""
    work = work_dir()
    home = os.path.join(work, "config")
    env = dict(os.environ, XDG_CONFIG_HOME=home, USER="Ann")

    def submit(text, *options):
        path = os.path.join(work, "run.herd")
        with open(path, "w") as f:
            f.write(text)
        r = subprocess.run([args.board, "submit", path, "--server", server.url] + list(options),
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=120, env=env)
        return r.returncode, r.stdout.decode(), r.stderr.decode()

    today, yesterday = utc_today(), utc_today(-1)
    daily = runs.penned(runs.daily_start(today))
    last_daily = runs.penned(runs.daily_start(yesterday))
    open_run = runs.penned(40000)
    try:
        with BoardServer(args.board, store) as server:
            url = server.url

            def ids(board):
                status, page = get_json(url + "/api/boards/" + board + "?limit=100")
                check(status == 200, "%s: %d" % (board, status))
                return [(r["id"], r["name"]) for r in page["runs"]]

            # The board is the run's own: the open one, today's, or yesterday's while it takes runs.
            made = {}
            for what, text, board in (("an open run", open_run, "open"),
                                      ("today's daily run", daily, "daily-" + today),
                                      ("yesterday's daily run", last_daily, "daily-" + yesterday)):
                code, out, err = submit(text)
                check(code == 0 and out.startswith(board + ": rank 1, ") and not err,
                      "%s: %d %r %r" % (what, code, out, err))
                run = int(out.rsplit("(run ", 1)[1].split(")")[0])
                check(ids(board) == [(run, "Ann")],
                      "%s is not on %s: %r" % (what, board, ids(board)))
                made[board] = run
            # --board names another that takes it.
            code, out, err = submit(with_idle_key(daily), "--board", "open", "--name", "Ann Too")
            check(code == 0 and out.startswith("open: rank "),
                  "--board open: %d %r %r" % (code, out, err))

            # The key was made once, kept private, and every run above is one player's: one row
            # on the open board, renamed by the latest run.
            key_file = os.path.join(home, "herd", "player-key")
            with open(key_file) as f:
                key = f.read().strip()
            check(os.stat(key_file).st_mode & 0o077 == 0, "the key file is readable by others")
            check([name for _, name in ids("open")] == ["Ann Too"], "two rows: %r" % ids("open"))
            # Sent again, the run is the player's already; under the page's key it is the same
            # player's when the page was given the window's key, and another player's otherwise.
            code, out, err = submit(open_run)
            check(code == 0 and "already there" in out, "sent again: %d %r %r" % (code, out, err))
            status, body = post_run(url, "open", "Ann", open_run, player=key)
            check(status == 200 and body["id"] == made["open"],
                  "the page with the key: %d %r" % (status, body))
            code, out, err = submit(daily, "--player", "page-player-key-000001")
            check(code == 1 and not out
                  and err == "herd-board: 409: this game is run %d, on the board already under "
                  "another player\n" % made["daily-" + today],
                  "another player's copy: %d %r %r" % (code, out, err))
            r = subprocess.run([args.board, "hide", str(made["daily-" + yesterday]), "--database",
                                store.url], capture_output=True, timeout=60)
            check(r.returncode == 0, "hide: %r" % r.stderr)
            code, out, err = submit(last_daily)
            check(code == 1 and err.startswith("herd-board: 410: ") and "not on the board" in err,
                  "a hidden run sent again: %d %r %r" % (code, out, err))
            # A file that is no replay is refused before anything is sent.
            code, out, err = submit("hello\n")
            check(code == 1 and not out and err.startswith("herd-board: ") and "line 1" in err,
                  "not a replay: %d %r %r" % (code, out, err))
    finally:
        remove(work)


# The first schema, as servers before fingerprints made it: runs were one by their bytes.
SCHEMA_1 = [
    "CREATE TABLE schema_version (version INTEGER NOT NULL)",
    "INSERT INTO schema_version (version) VALUES (1)",
    "CREATE TABLE runs (id %(serial)s PRIMARY KEY, board TEXT NOT NULL, player TEXT NOT NULL, "
    "name TEXT NOT NULL, tenths BIGINT NOT NULL, replay TEXT NOT NULL, "
    "replay_hash TEXT NOT NULL, hidden INTEGER NOT NULL DEFAULT 0, created TEXT NOT NULL, "
    "UNIQUE (board, replay_hash))",
    "CREATE INDEX runs_player ON runs (board, player)",
    "CREATE TABLE players (player TEXT PRIMARY KEY, name TEXT NOT NULL)",
    "CREATE TABLE best (board TEXT NOT NULL, player TEXT NOT NULL, tenths BIGINT NOT NULL, "
    "run_id BIGINT NOT NULL, PRIMARY KEY (board, player))",
    "CREATE INDEX best_place ON best (board, tenths, run_id)",
]


def case_migrate(args, store, runs):
    """A store of the first schema, holding a copy of a game that its server took as a run of
    its own, is brought up to date, by herd-board migrate and by a server starting on it: each
    game's first run is known by its game from then on, the copy stays as it was, and the
    names' skeletons are there for lookalikes to meet."""
    for by in ("migrate", "serve"):
        migrate_first_schema(args, store, runs, by)


def migrate_first_schema(args, store, runs, by):
    def sha(text):
        return hashlib.sha256(text.encode()).hexdigest()

    def quoted(v):
        return str(v) if isinstance(v, int) else "'" + v.replace("'", "''") + "'"

    first, other = runs.penned(40000), runs.penned(42000)
    copy = "# a copy\n" + first
    tenths = {t: round(runs.check_time(t) * 10) for t in (first, other)}
    tenths[copy] = tenths[first]
    ivan, bo, third = "migrate-player-key-01", "migrate-player-key-02", "migrate-player-key-03"
    kept = [(ivan, "Ivan", first), (bo, "Bo", copy), (bo, "Bo", other)]
    statements = [sql % {"serial": "INTEGER" if args.store == "sqlite" else "BIGSERIAL"}
                  for sql in SCHEMA_1]
    for key, name, text in kept:
        statements.append("INSERT INTO runs (board, player, name, tenths, replay, replay_hash, "
                          "created) VALUES (%s)" % ", ".join(quoted(v) for v in (
                              "open", sha(key), name, tenths[text], text, sha(text),
                              "2026-12-24T10:00:00Z")))
    statements += ["INSERT INTO players (player, name) VALUES ('%s', 'Ivan'), ('%s', 'Bo')"
                   % (sha(ivan), sha(bo)),
                   "INSERT INTO best (board, player, tenths, run_id) VALUES ('open', '%s', %d, 1), "
                   "('open', '%s', %d, 2)" % (sha(ivan), tenths[first], sha(bo), tenths[copy])]
    for table in ("best", "players", "runs", "schema_version"):  # the round before, if any
        store.sql("DROP TABLE IF EXISTS %s" % table)
    for sql in statements:
        store.sql(sql)
    if by == "migrate":
        r = board_cmd(args, "migrate", "--database", store.url)
        check(r.returncode == 0 and r.stdout == b"herd-board: the store's schema is at version 2\n",
              "migrate: %d %r %r" % (r.returncode, r.stdout, r.stderr))
    else:
        with BoardServer(args.board, store):
            pass
    before = list_runs(args.board, store)
    check([line.split("\t")[0] for line in before.splitlines()] == ["1", "2", "3"],
          "the runs kept: %r" % before)
    check(int(store.sql("SELECT version FROM schema_version")[0][0]) > 1, "not migrated")
    with BoardServer(args.board, store) as server:
        url = server.url
        status, board = get_json(url + "/api/boards/open")
        check([(r["id"], r["name"]) for r in board["runs"]] == [(1, "Ivan"), (2, "Bo")],
              "the board after the migration: %r" % board)
        for what, text, key, want, run in (
                ("the first run's game by its player", "# again\n" + first, ivan, 200, 1),
                ("the first run's game by another", first, third, 409, 1),
                ("the copy's own bytes by its player", copy, bo, 409, 1),
                ("another run's game by its player", other + "\n", bo, 200, 3)):
            status, body = post_run(url, "open", "Bo" if key == bo else "Ivan", text, player=key)
            check(status == want and body.get("id") == run,
                  "%s: %d %r (wanted %d, run %d)" % (what, status, body, want, run))
        # A lookalike of a name kept before skeletons is refused, and a new pair too.
        status, body = post_run(url, "open", "lvan", runs.penned(43000), player=third)
        check(status == 400 and "looks like 'Ivan'" in body["error"], "lvan: %d %r" % (status, body))
        status, body = post_run(url, "open", "POP", runs.penned(43000), player=third)
        check(status == 201, "POP: %d %r" % (status, body))
        status, body = post_run(url, "open", "\u0420\u041e\u0420", runs.penned(44000),
                                player="migrate-player-key-04")
        check(status == 400 and "looks like 'POP'" in body["error"], "Cyrillic POP: %d %r"
              % (status, body))
        # A player may take a name that looks like their own.
        status, body = post_run(url, "open", "P0P", runs.penned(44000), player=third)
        check(status == 201, "POP as P0P: %d %r" % (status, body))
        after = list_runs(args.board, store)
        check(after.startswith(before) and len(after.splitlines()) == 5, "runs: %r" % after)


def bad_requests():
    good = {"board": "open", "name": "Ann", "player": PLAYER, "replay": "start 1\n"}

    def run(**change):
        body = dict(good)
        body.update(change)
        return json.dumps({k: v for k, v in body.items() if v is not ...})
    tomorrow = utc_today(1)
    return [
        # (what, method, path, body, status)
        ("malformed JSON", "POST", "/api/runs", "{\"board\": ", 400),
        ("not an object", "POST", "/api/runs", "[1, 2]", 400),
        ("a JSON string", "POST", "/api/runs", "\"open\"", 400),
        ("an empty body", "POST", "/api/runs", "", 400),
        ("a board that is a number", "POST", "/api/runs", run(board=1), 400),
        ("a name that is null", "POST", "/api/runs", run(name=None), 400),
        ("a player key that is a list", "POST", "/api/runs", run(player=[PLAYER]), 400),
        ("a replay that is an object", "POST", "/api/runs", run(replay={"start": 1}), 400),
        ("no replay", "POST", "/api/runs", run(replay=...), 400),
        ("a huge name", "POST", "/api/runs", run(name="A" * 5000), 400),
        ("a name of 21 letters", "POST", "/api/runs", run(name="A" * 21), 400),
        ("an empty name", "POST", "/api/runs", run(name=""), 400),
        ("SQL in a name", "POST", "/api/runs", run(name="x'); DROP TABLE runs;--"), 400),
        ("HTML in a name", "POST", "/api/runs", run(name="<img src=x onerror=alert(1)>"), 400),
        ("a short player key", "POST", "/api/runs", run(player="abc"), 400),
        ("a player key with SQL", "POST", "/api/runs", run(player="' OR '1'='1' --------"), 400),
        ("a huge body", "POST", "/api/runs", run(replay="#" * 70000), 413),
        ("an unknown board", "POST", "/api/runs", run(board="weekly"), 404),
        ("a board with control characters", "POST", "/api/runs",
         run(board="x\r\ty\x1b[2J\x7f\x00\x01\x9b2J\n"), 404),
        ("a board read with control characters", "GET", "/api/boards/x%0D%09y%1B%5B2J%7F%C2%9B", None,
         404),
        ("a board with a path", "POST", "/api/runs", run(board="../open"), 404),
        ("a bad date", "POST", "/api/runs", run(board="daily-2026-02-30"), 404),
        ("a future date", "POST", "/api/runs", run(board="daily-" + tomorrow), 404),
        ("an unknown board read", "GET", "/api/boards/weekly", None, 404),
        ("a bad date read", "GET", "/api/boards/daily-2026-13-01", None, 404),
        ("a future board read", "GET", "/api/boards/daily-" + tomorrow, None, 404),
        ("the last day read", "GET", "/api/boards/daily-9999-12-31", None, 404),
        ("limit 0", "GET", "/api/boards/open?limit=0", None, 400),
        ("limit 101", "GET", "/api/boards/open?limit=101", None, 400),
        ("a limit that is no number", "GET", "/api/boards/open?limit=ten", None, 400),
        ("a negative limit", "GET", "/api/boards/open?limit=-1", None, 400),
        ("a bad cursor", "GET", "/api/boards/open?after=1;DROP", None, 400),
        ("a cursor with SQL", "GET", "/api/boards/open?after=0-1%20OR%201=1", None, 400),
        ("a run id with a path", "GET", "/api/runs/..%2F..%2Fetc%2Fpasswd/replay", None, 404),
        ("a run id going up", "GET", "/api/runs/../boards/open/replay", None, 404),
        ("a negative run id", "GET", "/api/runs/-1/replay", None, 404),
        ("a run id with a leading zero", "GET", "/api/runs/01/replay", None, 404),
        ("a run id too long", "GET", "/api/runs/99999999999999999999/replay", None, 404),
        ("a run id with SQL", "GET", "/api/runs/1%20OR%201=1/replay", None, 404),
        ("no such run", "GET", "/api/runs/123456/replay", None, 404),
        ("around no such run", "GET", "/api/boards/open/around/123456", None, 404),
        ("around a bad count", "GET", "/api/boards/open/around/1?count=51", None, 400),
        ("reading the runs", "GET", "/api/runs", None, 405),
        ("posting to a board", "POST", "/api/boards/open", "{}", 405),
        ("deleting a board", "DELETE", "/api/boards/open", None, 405),
        ("OPTIONS on the runs", "OPTIONS", "/api/runs", None, 405),
        ("OPTIONS on a board", "OPTIONS", "/api/boards/open", None, 405),
        ("OPTIONS on the day", "OPTIONS", "/api/daily", None, 405),
        ("putting a replay", "PUT", "/api/runs/1/replay", "x", 405),
        ("patching around a run", "PATCH", "/api/boards/open/around/1", "{}", 405),
        ("posting to the health", "POST", "/api/health", "{}", 405),
        ("OPTIONS on the health", "OPTIONS", "/api/health", None, 405),
        ("an unknown path", "GET", "/api/nothing", None, 404),
        ("the root", "GET", "/", None, 404),
        ("a double slash", "GET", "/api//boards/open", None, 404),
    ]


def control_characters(text):
    return [c for c in text if ord(c) < 0x20 or 0x7f <= ord(c) < 0xa0]


def case_bad_requests(args, store, runs):
    with BoardServer(args.board, store) as server:
        # Something on the board, so that "unchanged" means something.
        status, body = post_run(server.url, "open", "Ann", runs.penned(40000))
        check(status == 201, "the first run: %r" % body)
        before = list_runs(args.board, store)
        status, board_before = get_json(server.url + "/api/boards/open")
        faults = []
        for what, method, path, body, want in bad_requests():
            status, headers, answer = request(server.url + path, method, body,
                                              {"Content-Type": "application/json"})
            try:
                error = json.loads(answer)
                one_line = (list(error) == ["error"] and isinstance(error["error"], str)
                            and error["error"] and not control_characters(error["error"]))
            except ValueError:
                error, one_line = answer, False
            # A method a route does not take is told the ones it does.
            allow = "POST" if path == "/api/runs" else "GET, HEAD"
            if status != want or not one_line:
                faults.append("%s: %d %r (wanted %d and one line)" % (what, status, error, want))
            elif want == 405 and headers.get("Allow") != allow:
                faults.append("%s: Allow %r, not %r" % (what, headers.get("Allow"), allow))
            else:
                print("%s: %d %s" % (what, status, error["error"]))
        check(not faults, "\n  ".join(["bad requests:"] + faults))
        check(list_runs(args.board, store) == before, "the store changed")
        check(get_json(server.url + "/api/boards/open")[1] == board_before, "the board changed")


def case_hostile(args, store, runs):
    today = utc_today()
    daily = runs.penned(runs.daily_start(today))
    other_day = runs.penned(runs.daily_start(utc_today(-1)))
    open_run = runs.penned(40000)
    claimed = "# reported: 1.0 seconds\n" + open_run
    lines = open_run.splitlines(True)
    keys = [i for i, line in enumerate(lines) if line.startswith("at ")]
    dropped = "".join(line for i, line in enumerate(lines) if i != keys[len(keys) // 2])
    swapped = "".join(line.replace(" I\n", " K\n") if i in keys[len(keys) // 3:] else line
                      for i, line in enumerate(lines))
    cases = [
        # (what, board, replay, start of the error)
        ("an edited header", "open", claimed, "the replay's header says 1.0 seconds"),
        ("an edited header where the recorder puts the time", "open",
         "# herd replay\n# played: 2026-12-22 11:02:13 +0000, in the page, herd 1.0.0\n"
         + claimed, "the replay's header says 1.0 seconds"),
        ("a key line taken out", "open", dropped, ""),
        ("key lines changed", "open", swapped, ""),
        ("a run of another start on the daily board", "daily-" + today, open_run, "not daily-"),
        ("yesterday's run on today's board", "daily-" + today, other_day, "not daily-"),
        ("today's run on yesterday's board", "daily-" + utc_today(-1), daily, "not daily-"),
        ("an unfinished run", "open", "start 40000\npoll 0.01\nuntil 30\n", "unfinished"),
        ("a run ended with ~", "open", "start 40000\npoll 0.01\nat 1 ~\nat 2 z\n", "tilde: "),
        ("a replay ended with ~", "daily-" + today,
         "replay 1\nstart %s\npass 30 ~ 5 z\n" % runs.daily_start(today), "tilde: "),
        ("a run ended with Esc", "open", "start 40000\npoll 0.01\nat 1 Esc\n", "esc"),
        ("a run of more than an hour", "open", "start 40000\npoll 1\nuntil 86000\n",
         "undecided: stopped at --max-time 3600"),
        ("a run too dear to play", "open", "start 40000\npoll 0.000001\nuntil 3600\n",
         "the run took more than its CPU budget"),
        ("not a script", "open", "<html>hello</html>", "not a replay: "),
    ]
    with BoardServer(args.board, store) as server:
        before = list_runs(args.board, store)
        faults = []
        for what, board, replay, error in cases:
            status, body = post_run(server.url, board, "Mallory", replay)
            if status != 422 or not body.get("error", "").startswith(error) or "\n" in body["error"]:
                faults.append("%s: %d %r" % (what, status, body))
            else:
                print("%s: 422 %s" % (what, body["error"]))
        check(not faults, "\n  ".join(["hostile runs:"] + faults))
        check(list_runs(args.board, store) == before, "a hostile run was stored")
        # The untouched runs are taken.
        for board, replay in (("open", open_run), ("daily-" + today, daily)):
            status, body = post_run(server.url, board, "Honest", replay)
            check(status == 201, "the honest run on %s: %d %r" % (board, status, body))


def case_limits(args, store, runs):
    with BoardServer(args.board, store, rate_limit=3) as server:
        for n in range(3):
            status, _, _ = request(server.url + "/api/runs", "POST", "{")
            check(status == 400, "submission %d: %d" % (n, status))
        status, headers, body = request(server.url + "/api/runs", "POST", "{")
        wait = headers.get("Retry-After", "")
        check(status == 429 and wait.isdigit() and 1 <= int(wait) <= 60,
              "the fourth in a minute: %d %r %r" % (status, headers, body))
        check(list(json.loads(body)) == ["error"], "429's body %r" % body)
        # Reads are not counted.
        check(request(server.url + "/api/boards/open")[0] == 200, "a read after the limit")

        # A body larger than 64 KB is refused before it is read.
        status, _, body = request(server.url + "/api/runs", "POST", b"{" + b" " * (70 * 1024))
        check(status == 413 and "64 KB" in json.loads(body)["error"], "a large body: %d %r" % (status, body))

        # A client that stops half-way through its request is dropped.
        began = time.monotonic()
        with socket.create_connection(("127.0.0.1", int(server.url.rsplit(":", 1)[1]))) as s:
            s.sendall(b"POST /api/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"bo")
            s.settimeout(60)
            got = s.recv(4096)
            while got and not got.endswith(b"\r\n\r\n") and b"\r\n\r\n" not in got:
                more = s.recv(4096)
                if not more:
                    break
                got += more
        took = time.monotonic() - began
        check(took < 30, "a slow client held on to for %.1f s" % took)
        print("a slow client was dropped after %.1f s" % took)
        check(server.proc.poll() is None, "the server ended")

    # The body limit at its edge: 65,536 bytes are read and parsed, one more is refused; with
    # a Content-Length and without one (chunked).
    with BoardServer(args.board, store) as server:
        def body_of(size, n):
            fields = {"board": "open", "name": "Edge %d" % n, "player": "edge-player-key-%04d" % n,
                      "replay": runs.penned(40000 + n * 1000)}
            pad = size - len(json.dumps(dict(fields, replay=fields["replay"] + "#\n")))
            fields["replay"] += "#" * (pad + 1) + "\n"
            body = json.dumps(fields).encode()
            check(len(body) == size, "a body of %d bytes, not %d" % (len(body), size))
            return body
        for n, chunked in enumerate((False, True)):
            how = "chunked" if chunked else "with its length"
            for size, want in ((65537, 413), (65536, 201)):
                body = body_of(size, n)
                status, _, answer = request(server.url + "/api/runs", "POST",
                                            iter([body[:1000], body[1000:]]) if chunked else body,
                                            {"Content-Type": "application/json"})
                check(status == want, "%d bytes %s: %d %r (wanted %d)"
                      % (size, how, status, answer[:200], want))

def run_body(board, name, replay, player=PLAYER):
    return json.dumps({"board": board, "name": name, "player": player, "replay": replay})


def post_from(url, body, headers):
    status, answer_headers, answer = request(url + "/api/runs", "POST", body,
                                             dict({"Content-Type": "application/json"}, **headers))
    return status, answer_headers


def case_host(args, store, runs):
    r = subprocess.run([args.board, "--version"], capture_output=True, timeout=60)
    check(r.returncode == 0 and re.fullmatch(r"herd-board \d+\.\d+\.\d+\n", r.stdout.decode()),
          "herd-board --version: %r" % r.stdout)
    r = subprocess.run([args.herd_sim, "--version"], capture_output=True, timeout=60)
    check(r.returncode == 0 and re.fullmatch(r"herd-sim \d+\.\d+\.\d+\n", r.stdout.decode()),
          "herd-sim --version: %r" % r.stdout)
    replay = runs.penned(40000)
    options = ["--trust-proxy", "127.0.0.1/32,fd00::/8", "--metrics-listen", "127.0.0.1:0"]
    with BoardServer(args.board, store, rate_limit=2, options=options) as server:
        url = server.url
        status, headers, body = request(url + "/api/health")
        check(status == 200 and json.loads(body) == {"status": "ok"}
              and headers.get("Cache-Control") == "no-store", "health: %d %r %r" % (status, headers, body))

        # The rate limit counts the client the trusted proxy names: its rightmost untrusted
        # hop, whatever the client claimed left of it; an IPv6 client by its /64.
        clients = [
            ("X-Forwarded-For", "6.6.6.6, 198.51.100.1", "X-Forwarded-For", "198.51.100.1"),
            ("X-Forwarded-For", "198.51.100.2", "Forwarded", "for=198.51.100.2"),
            ("Forwarded", 'for="[2001:db8:0:1::1]:4711"', "X-Forwarded-For",
             "2001:db8:0:1:ffff::2, fd00::9"),
        ]
        for n, (first, first_value, then, then_value) in enumerate(clients):
            for value in (first_value, first_value):
                status, _ = post_from(url, "{", {first: value})
                check(status == 400, "client %d: %d" % (n, status))
            status, headers = post_from(url, "{", {then: then_value})
            check(status == 429 and headers.get("Retry-After", "").isdigit(),
                  "client %d's third run, told another way: %d" % (n, status))
        # The trusted proxy's own limit is untouched; its header names nothing when absent.
        status, _ = post_from(url, "{", {})
        check(status == 400, "the proxy's own first run: %d" % status)

        # A run, then caching: boards for a second with a strong tag, 304 on a match, a new
        # tag once the board changes; a replay for long.
        def post_as(client, name, text, player):
            status, _, body = request(url + "/api/runs", "POST", run_body("open", name, text, player),
                                      {"Content-Type": "application/json", "X-Forwarded-For": client})
            return status, json.loads(body)
        status, posted = post_as("203.0.113.1", "Cached", replay, "cache-player-key-01")
        check(status == 201, "a run: %d %r" % (status, posted))
        for path, control in (("/api/boards/open", "public, max-age=1"),
                              ("/api/boards/open/around/%d" % posted["id"], "public, max-age=1"),
                              ("/api/boards/daily-" + utc_today(-3), "public, max-age=300"),
                              ("/api/runs/%d/replay" % posted["id"], "public, max-age=86400")):
            status, headers, body = request(url + path)
            tag = headers.get("ETag", "")
            check(status == 200 and headers.get("Cache-Control") == control
                  and re.fullmatch(r'"[0-9a-f]{16,}"', tag), "%s: %d %r" % (path, status, headers))
            status, again, body304 = request(url + path, headers={"If-None-Match": tag})
            check(status == 304 and body304 == b"" and again.get("ETag") == tag
                  and again.get("Cache-Control") == control, "%s again: %d %r" % (path, status, again))
            check(request(url + path, headers={"If-None-Match": '"other"'})[0] == 200,
                  "%s with another tag" % path)
        _, headers, _ = request(url + "/api/boards/open")
        old_tag = headers["ETag"]
        status, _ = post_as("203.0.113.2", "Second", runs.penned(41000), "cache-player-key-02")
        check(status == 201, "a second run: %d" % status)
        status, headers, _ = request(url + "/api/boards/open", headers={"If-None-Match": old_tag})
        check(status == 200 and headers["ETag"] != old_tag, "the board changed: %d %r" % (status, headers))
        for path in ("/api/daily", "/api/boards/weekly"):
            check(request(url + path)[1].get("Cache-Control") == "no-store", "%s is not cached" % path)
        check(request(url + "/api/runs", "POST", "{")[1].get("Cache-Control") == "no-store",
              "a POST's answer is not cached")

        # The metrics, apart from the API.
        check(server.metrics_url and server.metrics_url.endswith("/metrics"),
              "no metrics address: %r" % server.metrics_url)
        status, headers, body = request(server.metrics_url)
        text = body.decode()
        check(status == 200 and headers.get("Content-Type", "").startswith("text/plain; version=0.0.4"),
              "metrics: %d %r" % (status, headers))
        for want in ('herd_board_requests_total{route="GET /api/boards/:board",status="200"} ',
                     'herd_board_requests_total{route="GET /api/boards/:board",status="304"} ',
                     'herd_board_requests_total{route="POST /api/runs",status="429"} 3',
                     'herd_board_requests_total{route="GET /api/runs/:run/replay",status="304"} 1',
                     "herd_board_verify_seconds_count 2", "herd_board_pool_wait_seconds_count ",
                     "herd_board_store_errors_total 0", "herd_board_connections_waiting ",
                     "herd_board_verifications_waiting 0", "# TYPE herd_board_request_seconds histogram"):
            check(want in text, "the metrics lack %r:\n%s" % (want, text))
        check(request(url + "/metrics")[0] == 404, "the metrics on the public port")

        # The access log: a line a request, with the client the proxy named; never a key.
        log = server.log(until=r' "GET /api/boards/open" 304 ')
        lines = [line for line in log.splitlines() if '"' in line]
        check(any(re.fullmatch(r'\S+Z 198\.51\.100\.1 "POST /api/runs" 429 \d+\.\d+', line)
                  for line in lines), "no line for a proxied client's 429:\n%s" % log)
        check(any(re.fullmatch(r'\S+Z 127\.0\.0\.1 "GET /api/boards/open" 304 \d+\.\d+', line)
                  for line in lines), "no line for a 304:\n%s" % log)
        check("cache-player-key" not in log and PLAYER not in log, "a player key in the log")

        # A second server on the port in use: one line, exit 1; the port is never shared.
        r = subprocess.run([args.board, "serve", "--listen", "127.0.0.1:%d" % server.port,
                            "--database", store.url], capture_output=True, timeout=60)
        check(r.returncode == 1 and r.stderr.decode().count("\n") == 1
              and "address already in use" in r.stderr.decode(),
              "a second server on the port: %d %r" % (r.returncode, r.stderr))
        if shutil.which("ss"):
            # The backlog is as large as the system takes (ss shows it as Send-Q).
            with open("/proc/sys/net/core/somaxconn") as f:
                most = min(int(f.read()), 65535)
            out = subprocess.run(["ss", "-Hltn", "sport = :%d" % server.port],
                                 capture_output=True, timeout=60).stdout.decode().split()
            check(len(out) >= 3 and int(out[2]) == most, "the backlog: %r, not %d" % (out, most))
        check(server.proc.poll() is None, "the server ended")

    # On IPv6 loopback, where the machine has it: the address in brackets, an IPv6 proxy.
    if socket.has_ipv6 and os.path.exists("/proc/net/if_inet6"):
        with BoardServer(args.board, store, rate_limit=1,
                         options=["--listen", "[::1]:0", "--trust-proxy", "::1"]) as server:
            check(server.url.startswith("http://[::1]:"), "the IPv6 address: %r" % server.url)
            check(request(server.url + "/api/health")[0] == 200, "health on IPv6")
            for client, want in (("2001:db8:5:6::1", 400), ("2001:db8:5:6::2", 429),
                                 ("2001:db8:5:7::1", 400)):
                status, _ = post_from(server.url, "{", {"X-Forwarded-For": client})
                check(status == want, "from %s: %d" % (client, status))
            log = server.log(until=r' 2001:db8:5:7::1 "POST /api/runs" 400 ')
            check(' 2001:db8:5:7::1 "POST /api/runs" 400 ' in log, "the log: %s" % log)

    # Connections: a cap for each client address other than the machine's own, and an idle
    # one closed.
    with BoardServer(args.board, store) as server:
        held = []
        try:
            # Connections that send nothing, opened at once: past the cap they are answered
            # 503 and closed, while those within it wait for their request.
            for _ in range(300):
                c = socket.socket()
                c.bind(("127.0.0.2", 0))
                c.settimeout(30)
                c.connect(("127.0.0.1", server.port))
                held.append(c)
            time.sleep(1)
            refused, waiting = 0, 0
            for c in held:
                c.setblocking(False)
                try:
                    got = c.recv(4096)
                except BlockingIOError:
                    waiting += 1
                    continue
                check(got.startswith(b"HTTP/1.1 503") and b"Retry-After: " in got, "refused with %r" % got)
                refused += 1
            check(refused > 0 and waiting > 0, "of 300 connections from one address %d refused, %d "
                  "waiting" % (refused, waiting))
            print("connections from one address: %d held, %d refused" % (waiting, refused))
            check(request(server.url + "/api/daily")[0] == 200, "the machine's own address served")
        finally:
            for c in held:
                c.close()
        c = http.client.HTTPConnection("127.0.0.1", server.port, timeout=60)
        c.request("GET", "/api/daily")
        check(c.getresponse().read() and True, "a kept-alive request")
        began = time.monotonic()
        c.sock.settimeout(60)
        check(c.sock.recv(1) == b"", "an idle connection was answered")
        idle = time.monotonic() - began
        check(idle < 30, "an idle connection held for %.1f s" % idle)
        print("an idle connection was closed after %.1f s" % idle)
        c.close()

        # A stop finishes the request in flight, accepts no more, and exits 0.
        body = run_body("open", "Late", runs.penned(42000), "stop-player-key-001").encode()
        s = socket.create_connection(("127.0.0.1", server.port), timeout=60)
        s.sendall(b"POST /api/runs HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                  b"Content-Length: %d\r\n\r\n" % len(body) + body[:100])
        time.sleep(0.3)
        server.proc.send_signal(signal.SIGTERM)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            try:
                socket.create_connection(("127.0.0.1", server.port), timeout=5).close()
                time.sleep(0.05)
            except OSError:
                break
        else:
            raise Failure("still accepting after SIGTERM")
        s.sendall(body[100:])
        answer = b""
        while b"\r\n\r\n" not in answer or not answer.rstrip().endswith(b"}"):
            more = s.recv(4096)
            if not more:
                break
            answer += more
        s.close()
        check(answer.startswith(b"HTTP/1.1 201"), "the run in flight at the stop: %r" % answer)
        code = server.proc.wait(timeout=60)
        check(code == 0, "the stop's exit status %d: %s" % (code, server.log()[-2000:]))
    check("\tLate" in list_runs(args.board, store), "the run in flight is not stored")

    # list and hide make no store: a file that is not there stays so; a database without the
    # board's tables is left without them.
    if args.store == "sqlite":
        missing = store.path + ".none"
        url = missing
    else:
        store.psql("CREATE DATABASE empty")
        url = store.url.replace("/postgres", "/empty")
    for argv in (["list"], ["hide", "1"]):
        r = subprocess.run([args.board] + argv + ["--database", url], capture_output=True, timeout=60)
        check(r.returncode == 1 and r.stderr.decode().startswith("herd-board: ") and
              r.stderr.decode().count("\n") == 1, "%s on no store: %d %r" % (argv[0], r.returncode, r.stderr))
    if args.store == "sqlite":
        check(not os.path.exists(missing), "list or hide made a store")
    else:
        check(store.psql("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'", "empty") == "0",
              "list or hide made tables")


def timed(fn):
    began = time.monotonic()
    result = fn()
    return result, time.monotonic() - began


class Stall:
    """The store stops answering while inside `with`: PostgreSQL's processes are stopped
    (SIGSTOP); SQLite's file is held by another writer."""

    def __init__(self, store):
        self.store = store

    def __enter__(self):
        if isinstance(self.store.url, str) and self.store.url.startswith("postgresql://"):
            self.stopped = self.store.processes()
            for pid in self.stopped:
                os.kill(pid, signal.SIGSTOP)
        else:
            self.db = sqlite3.connect(self.store.path, isolation_level=None)
            self.db.execute("BEGIN IMMEDIATE")
        return self

    def __exit__(self, *exc):
        if hasattr(self, "stopped"):
            for pid in self.stopped:
                os.kill(pid, signal.SIGCONT)
        else:
            self.db.execute("ROLLBACK")
            self.db.close()


def case_faults(args, store, runs):
    with BoardServer(args.board, store, options=["--metrics-listen", "127.0.0.1:0"]) as server:
        url = server.url
        status, first = post_run(url, "open", "Before", runs.penned(40000))
        check(status == 201, "a run before: %d %r" % (status, first))
        replay = run_body("open", "During", runs.penned(41000), "stall-player-key-01")
        secret = [urllib.parse.unquote(store.url), os.path.basename(getattr(store, "dir", store.url)),
                  "board.db", "herd@", "5432"]
        with Stall(store):
            # Every request that needs the store is answered 503 soon, with Retry-After and no
            # word of where the store is; many at once too, so no thread is held.
            paths = [("GET", "/api/boards/open", None), ("POST", "/api/runs", replay),
                     ("GET", "/api/health", None)]
            if args.store == "postgres":  # SQLite's readers go on beside a writer
                paths += [("GET", "/api/runs/%d/replay" % first["id"], None),
                          ("GET", "/api/boards/open/around/%d" % first["id"], None)]
            answers = {}

            def ask(n, method, path, body):
                answers[n] = timed(lambda: request(url + path, method, body,
                                                   {"Content-Type": "application/json"}, timeout=30))
            threads = [threading.Thread(target=ask, args=(n,) + paths[n % len(paths)])
                       for n in range(10 * len(paths))]
            for t in threads:
                t.start()
            for t in threads:
                t.join(timeout=60)
            worst = 0
            for n, ((status, headers, body), took) in answers.items():
                method, path, _ = paths[n % len(paths)]
                if args.store == "sqlite" and method == "GET":
                    check(status == 200, "%s read beside a writer: %d" % (path, status))
                    continue
                check(status == 503 and headers.get("Retry-After", "").isdigit(),
                      "%s %s with the store stalled: %d %r %r" % (method, path, status, headers, body))
                check(not any(word in body.decode() for word in secret),
                      "a 503 names the store: %r" % body)
                check(list(json.loads(body)) == ["error"], "the 503's body %r" % body)
                worst = max(worst, took)
            check(len(answers) == len(threads), "requests unanswered with the store stalled")
            # Two seconds is the server's bound; a busy machine may add to it.
            check(worst < 4, "an answer with the store stalled took %.1f s" % worst)
            print("with the store stalled, every answer within %.2f s" % worst)
        # It serves again with no restart.
        deadline = time.monotonic() + 30
        while request(url + "/api/health")[0] != 200:
            check(time.monotonic() < deadline, "health not back after the stall")
            time.sleep(0.2)
        status, body = post_run(url, "open", "After", runs.penned(41000), "stall-player-key-01")
        check(status == 201, "a run after the stall: %d %r" % (status, body))
        check(request(url + "/api/boards/open")[0] == 200, "a read after the stall")
        text = request(server.metrics_url)[2].decode()
        errors = re.search(r"^herd_board_store_errors_total (\d+)$", text, re.M)
        check(errors and int(errors.group(1)) > 0, "no store errors counted")
        check(request(server.metrics_url)[0] == 200 and "herd_board_pool_timeouts_total" in text,
              "the metrics")
        log = server.log(until=r"\"GET /api/boards/open\" 200 ")
        check(not any(word in log for word in ("stall-player-key",)), "a key in the log")


def second_store(args, store, name):
    """Another store of the same kind beside the first: its --database."""
    if args.store == "sqlite":
        return os.path.join(os.path.dirname(store.path), name + ".db")
    store.psql("CREATE DATABASE %s" % name)
    return store.url.replace("/postgres", "/" + name)


def board_cmd(args, *argv):
    return subprocess.run([args.board] + list(argv), capture_output=True, timeout=120)


def case_replica(args, store, runs):
    # migrate makes the schema on its own, once; again it changes nothing.
    for _ in range(2):
        r = board_cmd(args, "migrate", "--database", store.url)
        check(r.returncode == 0 and r.stdout.decode() == "herd-board: the store's schema is at "
              "version 2\n", "migrate: %d %r %r" % (r.returncode, r.stdout, r.stderr))
    reads = second_store(args, store, "replica")
    check(board_cmd(args, "migrate", "--database", reads).returncode == 0, "migrate the replica")
    if args.store == "postgres":
        # A standby refuses every write: a server whose schema is current starts on it.
        store.psql("ALTER DATABASE replica SET default_transaction_read_only = on")
        standby = type(store).__new__(type(store))
        standby.__dict__.update(store.__dict__, url=reads)
        with BoardServer(args.board, standby) as server:
            check(get_json(server.url + "/api/boards/open") == (200, {"runs": [], "next": None}),
                  "a board read from a standby")
            status, body = post_run(server.url, "open", "Nowhere", runs.penned(40000))
            check(status == 503 and "read-only" not in json.dumps(body), "a run sent to a standby: "
                  "%d %r" % (status, body))

    # Reads from the replica, writes and the submitter's rank from the primary: the two stores
    # here are apart, so each answer shows where it came from.
    options = ["--read-database", reads, "--pool", "2"]
    with BoardServer(args.board, store, options=options) as server:
        answers = []
        for n, start in enumerate((40000, 41000)):
            status, body = post_run(server.url, "open", "P%d" % n, runs.penned(start),
                                    player="replica-player-key-%02d" % n)
            check(status == 201, "a run: %d %r" % (status, body))
            answers.append(body)
        second = 2 if answers[1]["seconds"] >= answers[0]["seconds"] else 1
        check([a["rank"] for a in answers] == [1, second], "the ranks came from the primary: %r" % answers)
        check(get_json(server.url + "/api/boards/open")[1]["runs"] == [], "a board read from the primary")
        check(request(server.url + "/api/runs/%d/replay" % body["id"])[0] == 404, "a replay from the primary")
        check(request(server.url + "/api/health")[0] == 200, "health with a replica")
        # Two connections serve many at once.
        answers = []
        threads = [threading.Thread(target=lambda: answers.append(request(server.url + "/api/boards/open")[0]))
                   for _ in range(20)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=60)
        check(answers == [200] * 20, "reads over a pool of 2: %r" % answers)
    check(len(list_runs(args.board, store).splitlines()) == 2, "the runs went to the primary")

    if args.store == "postgres":
        # A submission is one statement, one round trip, its rank and its outcome included:
        # what the server sends is counted in PostgreSQL's log of statements, between two marks.
        # A new run, the owner's copy, another player's copy and a lookalike of a name.
        with BoardServer(args.board, store, options=["--pool", "1"]) as server:
            check(post_run(server.url, "open", "Warm", runs.penned(42000), "trips-player-key-1")[0] == 201,
                  "the first run")  # its connection opens and prepares
            store.psql("ALTER SYSTEM SET log_statement = 'all'")
            store.psql("SELECT pg_reload_conf()")
            time.sleep(0.5)
            store.psql("SELECT 'trips-before'")
            sends = (("Ivo", 43000, "trips-player-key-2", 201), ("Ivo", 43000, "trips-player-key-2", 200),
                     ("Other", 43000, "trips-player-key-3", 409), ("lvo", 44000, "trips-player-key-4", 400))
            statuses = [post_run(server.url, "open", name, runs.penned(start), player)[0]
                        for name, start, player, _ in sends]
            store.psql("SELECT 'trips-after'")
            store.psql("ALTER SYSTEM RESET log_statement")
            store.psql("SELECT pg_reload_conf()")
            check(statuses == [want for *_, want in sends], "the runs: %r" % statuses)
            with open(os.path.join(store.dir, "log"), errors="replace") as f:
                log = f.read()
            between = log.split("'trips-before'", 1)[1].split("\n", 1)[1]
            between = between.split("statement: SELECT 'trips-after'", 1)[0].rsplit("\n", 1)[0]
            sent = [line for line in between.splitlines()
                    if re.search(r"LOG:\s+(statement|execute \S+):", line)]
            check(len(sent) == len(sends) and all("INSERT INTO runs" in line for line in sent),
                  "%d submissions sent %d statements:\n%s" % (len(sends), len(sent), "\n".join(sent)))

    # A replica without the schema, or a bad --pool, is refused at the start.
    empty = second_store(args, store, "empty")
    if args.store == "sqlite":
        sqlite3.connect(empty).close()
    for argv, code in ((["--read-database", empty], 1), (["--pool", "0"], 2), (["--pool", "x"], 2),
                       (["--trust-proxy", "10.0.0.0/33"], 2), (["--metrics-listen", "nowhere"], 2)):
        r = board_cmd(args, "serve", "--listen", "127.0.0.1:0", "--database", store.url, *argv)
        check(r.returncode == code and r.stderr.decode().startswith("herd-board: "),
              "serve %s: %d %r" % (" ".join(argv), r.returncode, r.stderr))

    # Servers started at once on an empty store all start, and it is made once.
    fresh = second_store(args, store, "fresh")
    fresh_store = type(store).__new__(type(store))
    fresh_store.__dict__.update(store.__dict__, url=fresh, path=fresh)
    servers = []
    try:
        starting = [threading.Thread(target=lambda: servers.append(BoardServer(args.board, fresh_store)))
                    for _ in range(3)]
        for t in starting:
            t.start()
        for t in starting:
            t.join(timeout=120)
        check(len(servers) == 3, "of three servers at once on an empty store %d started" % len(servers))
        for server in servers:
            check(get_json(server.url + "/api/boards/open")[0] == 200, "a board from each")
    finally:
        for server in servers:
            server.kill(15)


CASES = {"contract": case_contract, "rows": case_rows, "bad_requests": case_bad_requests,
         "hostile": case_hostile, "limits": case_limits, "start_together": case_start_together,
         "submit": case_submit, "migrate": case_migrate, "host": case_host, "faults": case_faults,
         "replica": case_replica}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--store", choices=["sqlite", "postgres"], required=True)
    parser.add_argument("--board", required=True)
    parser.add_argument("--herd-sim", required=True)
    parser.add_argument("--autopilot", required=True)
    args = parser.parse_args()
    return run_on_store(args.store,
                        lambda store: CASES[args.case](args, store, Runs(args.autopilot, args.herd_sim)))


if __name__ == "__main__":
    sys.exit(main())
