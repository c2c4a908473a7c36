#!/usr/bin/env python3
"""The daily challenge in the window, under Xvfb: `herd --daily DATE --record FILE` starts from
that day's launch time (its replay's start line is the one herd-sim prints for the day, and the
replay plays again to the window's last frame); with a board server given, the server takes the
window's replay as a run of the day's board and judges it by its verdict, and takes a penned
run from the same start onto the board.

Usage: daily_test.py --herd PATH --probe PATH --herd-sim PATH [--board PATH --autopilot PATH]
"""
import argparse
import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "board"))
from x_game import Game, dog_box, expect_exit, run_case, show_report, until  # noqa: E402
from web_support import read_png_indexes  # noqa: E402
from x_server import check  # noqa: E402

W, H = 640, 480


def sim(args, *options):
    return subprocess.run([args.herd_sim] + list(options), capture_output=True, timeout=120)


def play_daily(x, args, work, date):
    path = os.path.join(work, "daily.herd")
    options = ["--daily"] + ([date] if date else []) + ["--record", path]
    game = Game(x, args.herd, args.probe, options)
    try:
        until("a dog", lambda: dog_box(game.shot()))
        game.key("L", "L", "K")
        time.sleep(0.5)
        game.key("space")
        show_report(game, args.probe)
        last = game.shot()
        game.key("z")
        expect_exit(game, 0)
    finally:
        game.stop()
    return path, last


def check_replay(args, path, last, date):
    with open(path) as f:
        text = f.read()
    start = re.search(r"^start (\S+)$", text, re.M)
    check(start, "no start line: %r" % text[:300])
    want = sim(args, "--daily", date).stdout.decode().strip()
    check(start.group(1) == want, "start %s, the day's is %s" % (start.group(1), want))
    out = path + ".png"
    r = sim(args, path, "--check", "--screen", out)
    line = r.stdout.decode().strip()
    check(r.returncode == 0 and line.startswith("tilde: "), "herd-sim --check: %r" % line)
    pixels, _ = read_png_indexes(out)
    for y in range(H):
        for x_ in range(W):
            check(pixels[y * W + x_] == last.at(x_, y), "pixel %d,%d differs" % (x_, y))
    return text, line


def case_window(x, args, work):
    # Today's challenge without a date, and a given day's.
    today = datetime.datetime.now(datetime.timezone.utc).date().isoformat()
    for date in (None, "2026-12-24"):
        path, last = play_daily(x, args, work, date)
        day = date or today
        if date is None and datetime.datetime.now(datetime.timezone.utc).date().isoformat() != day:
            print("midnight passed in the game: today's start not compared")
            continue
        _, line = check_replay(args, path, last, day)
        print("%s: the day's start, %s" % (day, line))
    return path


def case_board(x, args, work):
    from board_server import BoardServer, SqliteStore, post_run  # noqa: E402
    today = datetime.datetime.now(datetime.timezone.utc).date().isoformat()
    path, last = play_daily(x, args, work, None)
    if datetime.datetime.now(datetime.timezone.utc).date().isoformat() != today:
        path, last = play_daily(x, args, work, None)
        today = datetime.datetime.now(datetime.timezone.utc).date().isoformat()
    text, line = check_replay(args, path, last, today)
    start = re.search(r"^start (\S+)$", text, re.M).group(1)
    with BoardServer(args.board, SqliteStore(work)) as server:
        board = "daily-" + today
        # The window's run is judged as the day's: its verdict, not a refused start.
        status, body = post_run(server.url, board, "Window", text)
        check(status == 422 and body["error"].startswith("tilde: "),
              "the window's daily run: %d %r" % (status, body))
        # The same game with another start is not the day's.
        other = text.replace("start " + start, "start 1000.000000")
        status, body = post_run(server.url, board, "Window", other)
        check(status == 422 and "start" in body["error"], "another start: %d %r" % (status, body))
        # A penned game from the day's start, as the window would record it, ranks.
        r = subprocess.run([args.autopilot, start], capture_output=True, timeout=300)
        check(r.returncode == 0, "the autopilot: %r" % r.stderr)
        status, body = post_run(server.url, board, "Pilot", r.stdout.decode())
        check(status == 201 and body["rank"] == 1, "a penned daily run: %d %r" % (status, body))
        print("the board takes the window's daily run as the day's (%s), and ranks a penned "
              "one at %s seconds" % (line, body["seconds"]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=["window", "board"])
    parser.add_argument("--herd", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--herd-sim", required=True)
    parser.add_argument("--board")
    parser.add_argument("--autopilot")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="herd-daily-")
    try:
        return run_case(lambda x: (case_window if args.case == "window" else case_board)(x, args, work))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
