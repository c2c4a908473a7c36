#!/usr/bin/env python3
"""herd-board over loopback HTTP on a real store: the API's contract, its rows, a table of bad
requests, hostile runs, the limits, servers started together, herd-board submit and a store
of the first schema brought up to date. Every case runs on SQLite and
on PostgreSQL.

Usage: board_test.py CASE --store sqlite|postgres --board PATH --herd-sim PATH --autopilot PATH
"""
import argparse
import hashlib
import json
import os
import socket
import sqlite3
import subprocess
import sys
import time
import unicodedata

from board_server import (PLAYER, BoardServer, Runs, check, get_json, list_runs, post_run,
                          remove, request, run_on_store, utc_today, work_dir)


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

    # A restart finds everything, at the same schema version.
    with BoardServer(args.board, store) as server:
        check(list_runs(args.board, store) == listed, "the store changed over a restart")
        status, again = get_json(server.url + "/api/boards/open?limit=100")
        check(again == board, "the board changed over a restart")
    # A store of a newer schema than this build's is refused by every command that opens it,
    # naming both versions, and left as it was.
    version = int(store.sql("SELECT version FROM schema_version")[0][0])
    store.sql("UPDATE schema_version SET version = %d" % (version + 1))
    for command in (["serve", "--listen", "127.0.0.1:0"], ["list"], ["hide", str(worse["id"])]):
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
    its own, is brought up to date: each game's first run is known by its game from then on,
    the copy stays as it was, and the names' skeletons are there for lookalikes to meet."""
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
    for sql in statements:
        store.sql(sql)
    before = list_runs(args.board, store)  # migrates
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

    # An IPv6 address is printed as a URL has it, and the URL answers.
    if ipv6_loopback():
        with BoardServer(args.board, store, listen="[::1]:0") as server:
            check(server.url.startswith("http://[::1]:"), "the IPv6 URL: %r" % server.url)
            check(request(server.url + "/api/daily")[0] == 200, "no answer at %s" % server.url)
    else:
        print("no IPv6 loopback here: its listening address not tried")


def ipv6_loopback():
    try:
        with socket.socket(socket.AF_INET6) as s:
            s.bind(("::1", 0))
        return True
    except OSError:
        return False


CASES = {"contract": case_contract, "rows": case_rows, "bad_requests": case_bad_requests,
         "hostile": case_hostile, "limits": case_limits, "start_together": case_start_together,
         "submit": case_submit, "migrate": case_migrate}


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
