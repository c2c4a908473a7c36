#!/usr/bin/env python3
"""herd in a real X server: Xvfb, keys typed with xdotool, the screen read back and checked.

Usage: e2e_test.py CASE --herd PATH --probe PATH
Each case starts its own Xvfb on a free display and leaves nothing running behind it.
"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

from x_game import (ALL_WHITE, DOG_RIGHT, FULL_SCREEN_CASES, GREY, SCREEN, SHEEP, WHITE, YELLOW,
                    H, Game, LayoutUnfit, W, cases_in, dog_box, expect_exit, run_case, show_report, until,
                    with_games)
from x_server import Failure, check

# The cases.

def case_field(x, args):
    def attempt(game):
        first = game.first_frame()
        caught = dog_box(first)
        if caught:
            # On a busy machine the probe may look only after the first tick has drawn the dog
            # (the start-up frame leaves it out, as the start-up's own tests check in-process):
            # the field is the same, and the yellow must be one dog.
            check(caught[2] - caught[0] <= 5 and caught[3] - caught[1] <= 5,
                  "the yellow of the first frame is not one dog: %s" % (caught,))
        pen = ([(x_, 100) for x_ in range(190, 251)] + [(190, y) for y in range(100, 141)] +
               [(x_, 140) for x_ in range(190, 251)])
        for p in pen:
            check(first.at(*p) == GREY, "pen wall pixel %s is %d, not grey" % (p, first.at(*p)))
        for y in range(101, 140):
            check(first.at(250, y) != GREY, "the pen's right side is not open at y %d" % y)
        sheep = first.count(SHEEP, WHITE)
        if sheep != 7:
            # Two pictures overlapping, or one under a wall, happens in a few games in a hundred.
            raise LayoutUnfit("%d whole sheep pictures" % sheep)
        whites = len(first.find(WHITE))
        check(whites == ALL_WHITE,
              "%d white pixels besides the seven pictures" % (whites - ALL_WHITE))

        box = until("a dog after the first tick", lambda: dog_box(game.shot()))
        check(box[2] - box[0] <= 5 and box[3] - box[1] <= 5, "the yellow is not one dog: %s" % (box,))
        game.key("Escape")
        expect_exit(game, 0)
        check(game.stderr() == "", "stderr: %r" % game.stderr())
        print("first frame %.0f ms after launch%s, scale %d" % (
            game.first_frame_ms, ", after the first tick" if caught else "", first.scale))
    with_games(x, args, attempt)


def case_steer(x, args):
    def attempt(game):
        start = until("a dog", lambda: dog_box(game.shot()))
        dx, dy = start[0], start[1]
        # The run must not reach the field's edge or the pen's left wall.
        if dx > 560 or (dx < 190 and 90 < dy < 150):
            raise LayoutUnfit("dog at %d,%d has no room to run right" % (dx, dy))
        # One step of speed: the slower the run, the more room a slow look at it leaves.
        game.key("L")

        def ran():
            shot = game.shot()
            box = dog_box(shot)
            check(box, "the dog went missing")
            check(box[1] == start[1], "the dog moved up or down: %s then %s" % (start, box))
            check(box[0] >= start[0], "the dog ran left: %s then %s" % (start, box))
            if box[0] - start[0] < 8:
                return None
            check(shot.matches(DOG_RIGHT, YELLOW, box[0], box[1] - 2),
                  "the dog does not face right")
            return box
        until("the dog running right", ran)

        game.key("space")

        def stood():
            # Two looks in a row at one place: the stop has been handled.
            a = dog_box(game.shot())
            time.sleep(0.3)
            b = dog_box(game.shot())
            return a if a == b else None
        c = until("the dog stopping", stood)
        if c[2] >= 630:
            # Held at the field's edge it stands still whether or not it was stopped.
            raise LayoutUnfit("the dog reached the field's edge at %s" % (c,))
        time.sleep(0.8)
        d = dog_box(game.shot())
        check(c == d, "the dog did not stop: %s then %s" % (c, d))
        game.key("Escape")
        expect_exit(game, 0)
    with_games(x, args, attempt)


def case_report(x, args):
    game = Game(x, args.herd, args.probe)
    try:
        time.sleep(0.5)
        show_report(game, args.probe)
        game.key("Z", "Escape", "space")
        time.sleep(0.6)
        check(game.running(), "the report ended on a key other than z")
        game.key("z")
        expect_exit(game, 0)
    finally:
        game.stop()


def case_esc(x, args):
    game = Game(x, args.herd, args.probe)
    try:
        time.sleep(0.3)
        game.key("Escape")
        # A report would wait for "z": ending at all means none was shown.
        expect_exit(game, 0)
        check(game.stderr() == "", "stderr: %r" % game.stderr())
    finally:
        game.stop()


def case_close_in_play(x, args):
    game = Game(x, args.herd, args.probe)
    try:
        time.sleep(0.3)
        game.close_button()
        expect_exit(game, 0)
    finally:
        game.stop()


def case_close_at_report(x, args):
    game = Game(x, args.herd, args.probe)
    try:
        time.sleep(0.3)
        show_report(game, args.probe)
        game.close_button()
        expect_exit(game, 0)
    finally:
        game.stop()


def case_signals(x, args):
    # As a runner started as a background job has it: the game must still get SIGINT.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    for sig in (signal.SIGTERM, signal.SIGINT):
        game = Game(x, args.herd, args.probe)
        try:
            time.sleep(0.3)
            game.signal(sig)
            expect_exit(game, 0)
        finally:
            game.stop()


def case_no_display(x, args):
    # Without XDG_RUNTIME_DIR no Wayland compositor can be found at its default socket either.
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER")}
    r = subprocess.run([args.herd], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                       timeout=20)
    lines = r.stderr.decode(errors="replace").splitlines()
    check(r.returncode == 1, "exit code %d, wanted 1" % r.returncode)
    check(len(lines) == 1 and lines[0].startswith("herd: "), "stderr: %r" % r.stderr)
    check("display" in lines[0], "the line does not say what failed: %r" % lines[0])
    check(r.stdout == b"", "stdout: %r" % r.stdout)


CLOCK_STEPS = 18.2  # a second


def wakes_and_cpu(pid):
    """The voluntary context switches of the game's main thread (each is a wait that slept) and
    the CPU time of all its threads, in seconds."""
    wakes = cpu = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/stat" % (pid, task)) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        cpu += (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        if task == str(pid):
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        wakes = int(line.split()[1])
    return wakes, cpu


def check_idle(game, what, seconds=2.0, most_wakes=4 * CLOCK_STEPS):
    wakes0, cpu0 = wakes_and_cpu(game.pid)
    start = time.monotonic()
    time.sleep(seconds)
    wakes1, cpu1 = wakes_and_cpu(game.pid)
    elapsed = time.monotonic() - start
    rate = (wakes1 - wakes0) / elapsed
    share = (cpu1 - cpu0) / elapsed
    print("%s: %.1f wake-ups a second (the clock steps %.1f), %.1f%% of a core" %
          (what, rate, CLOCK_STEPS, 100 * share))
    # Generous bounds: waiting right wakes once a step and costs next to nothing; a wait of
    # a millisecond wakes a thousand times a second, a spin takes the whole core.
    check(rate < most_wakes, "%s: %.0f wake-ups a second while waiting" % (what, rate))
    check(share < 0.10, "%s: %.0f%% of a core while waiting" % (what, 100 * share))


def window_title(game):
    return game.x.run("xdotool", "getwindowname", game.window).decode().strip()


def case_idle(x, args):
    game = Game(x, args.herd, args.probe)
    try:
        until("a dog after the first tick", lambda: dog_box(game.shot()))
        time.sleep(0.3)
        check_idle(game, "in play")
        # Paused, the clock stands still: nothing is due at its steps, so the window looks in
        # only now and then, far less often than the clock would step.
        game.key("p")
        until("the pause", lambda: window_title(game) == "herd (paused)" or None)
        time.sleep(0.3)
        check_idle(game, "paused", most_wakes=CLOCK_STEPS / 2)
        game.key("p")
        until("the end of the pause", lambda: window_title(game) == "herd" or None)
        show_report(game, args.probe)
        time.sleep(0.3)
        check_idle(game, "at the report")
        game.key("z")
        expect_exit(game, 0)
    finally:
        game.stop()


def window_geometry(game):
    out = game.x.run(game.probe, "geometry", game.window).decode()
    fields = dict(item.split("=") for item in out.split())
    return tuple(int(fields[k]) for k in ("x", "y", "width", "height"))


PEN_BOX = (190, 100, 250, 140)


def field_shown(game, geometry):
    """The field in the window as it is now: crisp, centred, the pen in its place; returns the
    number of white pixels and the scale."""
    game.geometry = geometry
    shot = game.shot()
    # A sheep put down on a wall at start-up blanks a bit of it when it first moves, so the
    # pen is found by the box around its grey.
    grey = shot.find(GREY)
    check(grey, "no pen in the window")
    box = (min(p[0] for p in grey), min(p[1] for p in grey),
           max(p[0] for p in grey), max(p[1] for p in grey))
    check(box == PEN_BOX, "the pen is at %s, not %s: the field moved" % (box, PEN_BOX))
    return len(shot.find(WHITE)), shot.scale


def full_screen_there_and_back(x, args, managed):
    screen = tuple(int(v) for v in x.screen.split("x"))

    def attempt(game):
        def settled_geometry():
            # A window manager may still place the window just after it is shown.
            a = window_geometry(game)
            time.sleep(0.2)
            return a if window_geometry(game) == a else None
        windowed = until("the window in place", settled_geometry)
        whites, _ = until("the field shown", lambda: field_shown(game, windowed))
        if whites != ALL_WHITE:
            # Two pictures overlapping, or one under a wall: a lost part would not show.
            raise LayoutUnfit("%d white pixels, not seven whole pictures" % whites)

        def whole(geometry):
            got, _ = field_shown(game, geometry)
            check(got == ALL_WHITE, "%d white pixels, not seven whole pictures" % got)
            return got

        for keys in (("alt+Return",), ("F11",)):
            for going in ("on", "off"):
                # The sheep walk: what the toggle must keep is what was shown just before it.
                # Two pictures that overlap lose a part until the one under moves and is drawn
                # again, which may come just after the toggle; so the toggle waits a little for
                # all seven whole, and keeps what is shown if they do not come.
                before = window_geometry(game)
                try:
                    whites = until("seven whole pictures", lambda: whole(before), timeout=5)
                except Failure:
                    whites, _ = until("the field shown", lambda: field_shown(game, before))
                game.key(*keys)
                want = (0, 0) + screen if managed and going == "on" else None

                def placed():
                    # The window manager answers in its own time, maybe in several steps;
                    # without one the window stays as it is.
                    now = window_geometry(game)
                    if want:
                        done = now == want
                    elif managed:
                        done = now[2:] == windowed[2:]
                    else:
                        done = now == windowed
                    check(done, "%s %s: window at %s, wanted %s%s" %
                          (keys[0], going, now, want or windowed,
                           "" if managed else " with no window manager"))
                    return now
                if managed:
                    until("the window placed", placed)
                else:
                    # Nothing shows that the game has handled the key: give it the time it
                    # takes on an idle machine before the field is checked.
                    time.sleep(0.5)

                def shown():
                    # The game repaints in its own time after the last change of size: until
                    # it has, the old picture is still there, or a part of it.
                    now = placed()
                    got, scale = field_shown(game, now)
                    check(scale == max(1, min(now[2] // W, now[3] // H)),
                          "%s %s: scale %d in a %dx%d window" % (keys[0], going, scale, *now[2:]))
                    # Two sheep can overlap for a moment as one walks; a lost part stays lost.
                    check(got == whites, "%s %s: %d white pixels shown, %d before" %
                          (keys[0], going, got, whites))
                    return now, got, scale
                now, got, scale = until("the field shown again", shown)
                print("%s %s: window %s, scale %d, all %d white pixels shown" %
                      (keys[0], going, now, scale, got))
        game.key("Escape")
        expect_exit(game, 0)
    with_games(x, args, attempt)


def case_full_screen_bare(x, args):
    full_screen_there_and_back(x, args, managed=False)


def case_full_screen_wm(x, args):
    log = tempfile.TemporaryFile()
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=x.env, stdin=subprocess.DEVNULL,
                          stdout=log, stderr=log)
    try:
        x.run(args.probe, "wm", "10")
        full_screen_there_and_back(x, args, managed=True)
    except Failure as e:
        log.seek(0)
        raise Failure("%s; openbox %s: %r" % (
            e, "running" if wm.poll() is None else "ended with %s" % wm.returncode,
            log.read().decode(errors="replace")[-2000:]))
    finally:
        wm.terminate()
        wm.wait(10)


CASES = cases_in(globals())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--herd", required=True)
    parser.add_argument("--probe", required=True)
    args = parser.parse_args()
    screen = None if args.case == "no_display" else FULL_SCREEN_CASES.get(args.case, SCREEN)
    return run_case(lambda x: CASES[args.case](x, args), screen)


if __name__ == "__main__":
    sys.exit(main())
