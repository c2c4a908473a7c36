#!/usr/bin/env python3
"""Closing herd's window many times, on several X servers side by side: every close ends it
with exit code 0 and nothing on standard error, in play, at the report and while it is
already shutting down.

Usage: close_stress_test.py --herd PATH --probe PATH [--servers N] [--rounds N]
Prints one line per way of closing with how many of its closes failed, then "ok" or
"FAIL: ..." with the first failures' exit codes and standard error.
"""
import argparse
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x_game import SCREEN, Game  # noqa: E402
from x_server import Failure, Xvfb  # noqa: E402


def close_in_play(game):
    time.sleep(0.05)
    game.close_button()


def report_up(game):
    """True once the report's first line shows: grey in the field's top-left text cells, where
    nothing grey is during play."""
    x, y, w, h = game.geometry
    s = max(1, min(w // 640, h // 480))
    left, top = x + (w - 640 * s) // 2, y + (h - 480 * s) // 2
    rgb = game.x.run("import", "-window", "root", "-crop", "%dx%d+%d+%d" %
                     (32 * s, 16 * s, left, top), "-depth", "8", "rgb:-")
    return b"\xaa\xaa\xaa" in rgb


def close_at_report(game):
    game.key("asciitilde")
    deadline = time.monotonic() + 5
    while not report_up(game):
        if time.monotonic() > deadline:
            raise Failure("no report 5 s after ~")
        time.sleep(0.05)
    game.close_button()


def close_while_ending(game):
    # Esc ends the game; the close arrives while the window is going away, or after.
    game.x.run("xdotool", "key", "Escape")
    try:
        game.close_button()
    except subprocess.CalledProcessError:
        pass  # the window was gone before the close was sent: nothing to ask of herd


WAYS = [close_in_play, close_at_report, close_while_ending]


def serve(args, failures, counts, lock):
    x = Xvfb(SCREEN)
    try:
        for n in range(args.rounds):
            way = WAYS[n % len(WAYS)]
            game = Game(x, args.herd, args.probe)
            try:
                way(game)
                code = game.wait(10)
                err = game.stderr()
                with lock:
                    counts[way.__name__][0] += 1
                    if code != 0 or err:
                        counts[way.__name__][1] += 1
                        failures.append("%s on %s: exit %s, stderr %r" %
                                        (way.__name__, x.display, code, err))
            except (Failure, subprocess.SubprocessError) as e:
                with lock:
                    counts[way.__name__][0] += 1
                    counts[way.__name__][1] += 1
                    failures.append("%s on %s: %s" % (way.__name__, x.display, e))
            finally:
                game.stop()
    finally:
        x.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--herd", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--servers", type=int, default=4)
    parser.add_argument("--rounds", type=int, default=12)
    args = parser.parse_args()

    failures, lock = [], threading.Lock()
    counts = {w.__name__: [0, 0] for w in WAYS}
    start = time.monotonic()
    threads = [threading.Thread(target=serve, args=(args, failures, counts, lock))
               for _ in range(args.servers)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for name, (tries, failed) in counts.items():
        print("%s: %d of %d closes failed" % (name, failed, tries))
    print("%d servers side by side, %.1f s" % (args.servers, time.monotonic() - start))
    if failures:
        print("FAIL: %d closes failed; first: %s" % (len(failures), "; ".join(failures[:3])))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
