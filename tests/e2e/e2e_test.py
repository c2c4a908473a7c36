#!/usr/bin/env python3
"""herd in a real X server: Xvfb, keys typed with xdotool, the screen read back and checked.

Usage: e2e_test.py CASE --herd PATH --probe PATH
Each case starts its own Xvfb on a free display and leaves nothing running behind it.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

from x_server import Failure, Xvfb, check

PALETTE = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
           0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]
COLOUR = {c: i for i, c in enumerate(PALETTE)}
BLACK, GREY, YELLOW, WHITE = 0, 7, 14, 15
W, H = 640, 480
SCREEN = "1600x1200"  # the window opens at scale 2 on it
# The window opens at scale 2 here too; full screen is 3.
FULL_SCREEN_CASES = {"full_screen_bare": "1920x1440", "full_screen_wm": "1920x1440"}

SHEEP = ["......",
         "XX....",
         "XXXXXX",
         ".XXXXX",
         ".X...X",
         "......"]
DOG_RIGHT = ["......",
             "......",
             "....XX",
             "XXXXX.",
             "X...X.",
             "......"]
# The white pixels of the seven sheep pictures, whole: five sheep and two still pictures.
ALL_WHITE = 7 * sum(row.count("X") for row in SHEEP)

# Layouts drawn at random by the game that a check cannot use (a picture under the pen's wall,
# the dog's way blocked) are drawn again, at most this many times.
ATTEMPTS = 4


# How long a case waits for the game or the window manager to show what it checks. The game does
# it in a tick or two; a machine busy with other tests, or a sanitizer build, can take seconds.
SETTLE = 15
LAUNCH = 30


def until(what, attempt, timeout=SETTLE, pause=0.05):
    """Returns attempt()'s first value that is not None, trying again while it is None or fails a
    check; past the deadline the last failed check is the failure."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            got = attempt()
            last = "%s never held" % what
            if got is not None:
                return got
        except Failure as e:
            last = str(e)
        if time.monotonic() > deadline:
            raise Failure("%s (waited %ss)" % (last, timeout))
        time.sleep(pause)


class LayoutUnfit(Exception):
    """This game's random layout cannot show what the case checks; another game is started."""


def read_ppm(data):
    parts = data.split(maxsplit=4)
    check(parts[0] == b"P6" and parts[3] == b"255", "not a PPM: %r" % data[:16])
    return int(parts[1]), int(parts[2]), parts[4]


class Picture:
    """A grab of the window area as 640 x 480 colour indexes, checked to be a crisp whole-factor
    enlargement on black bars on the way in."""

    def __init__(self, width, height, rgb, left, top, win_w, win_h):
        self.scale = max(1, min(win_w // W, win_h // H))
        ox = left + (win_w - W * self.scale) // 2
        oy = top + (win_h - H * self.scale) // 2
        s = self.scale
        self.pixels = []
        stride = width * 3
        for y in range(H):
            base = (oy + y * s) * stride + ox * 3
            row = rgb[base:base + W * s * 3]
            indexes = []
            for x in range(W):
                p = row[x * s * 3:x * s * 3 + 3]
                c = COLOUR.get((p[0] << 16) | (p[1] << 8) | p[2])
                check(c is not None, "pixel %d,%d is %s, not a palette colour" % (x, y, p.hex()))
                indexes.append(c)
            self.pixels.append(indexes)
            expected = b"".join(row[x * s * 3:x * s * 3 + 3] * s for x in range(W))
            for dy in range(s):
                b = (oy + y * s + dy) * stride + ox * 3
                check(rgb[b:b + W * s * 3] == expected,
                      "screen row %d is not %d window rows of %d x %d blocks" % (y, s, s, s))
        # The bars around the screen are black.
        for y in (top, top + win_h - 1, oy + H * s // 2):
            for x in (left, left + win_w - 1):
                if x < ox or x >= ox + W * s or y < oy or y >= oy + H * s:
                    i = (y * width + x) * 3
                    check(rgb[i:i + 3] == b"\0\0\0", "bar pixel %d,%d not black" % (x, y))

    def at(self, x, y):
        return self.pixels[y][x]

    def find(self, colour):
        return [(x, y) for y in range(H) for x in range(W) if self.pixels[y][x] == colour]

    def matches(self, pattern, colour, x0, y0):
        for dy, line in enumerate(pattern):
            for dx, ch in enumerate(line):
                if (self.pixels[y0 + dy][x0 + dx] == colour) != (ch == "X"):
                    return False
        return True

    def count(self, pattern, colour):
        n = 0
        for y in range(H - 5):
            row = self.pixels[y + 1]
            for x in range(W - 5):
                if row[x] == colour and self.matches(pattern, colour, x, y):
                    n += 1
        return n


class Game:
    """herd started under the probe, which saves the first frame it shows."""

    def __init__(self, x, herd, probe, options=()):
        self.x = x
        self.probe = probe
        self.dir = tempfile.mkdtemp(prefix="herd-e2e-")
        self.first_path = os.path.join(self.dir, "first.ppm")
        self.stderr_path = os.path.join(self.dir, "stderr")
        self.stderr_file = open(self.stderr_path, "wb")
        # A start-up on a machine busy with other tests can take many seconds.
        self.proc = subprocess.Popen([probe, "launch", self.first_path, str(LAUNCH), "--", herd] + list(options),
                                     env=x.env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=self.stderr_file)
        self.pid = None
        try:
            line = self._read_line(LAUNCH + 10)
            check(line, "no window shown: %s" % self.stderr())
            fields = dict(item.split("=") for item in line.split())
            self.pid = int(fields["pid"])
            self.window = fields["window"]
            self.geometry = tuple(int(fields[k]) for k in ("x", "y", "width", "height"))
            self.first_frame_ms = float(fields["first_frame_ms"])
            self.x.run("xdotool", "windowfocus", "--sync", self.window)
        except BaseException:
            self.stop()
            raise

    def _read_line(self, timeout):
        out = []
        t = threading.Thread(target=lambda: out.append(self.proc.stdout.readline()), daemon=True)
        t.start()
        t.join(timeout)
        return out[0].decode().strip() if out else ""

    def first_frame(self):
        with open(self.first_path, "rb") as f:
            width, height, rgb = read_ppm(f.read())
        return Picture(width, height, rgb, 0, 0, width, height)

    def shot(self):
        width, height, rgb = read_ppm(self.x.run("import", "-window", "root", "-depth", "8", "ppm:-"))
        return Picture(width, height, rgb, *self.geometry)

    def key(self, *names):
        self.x.run("xdotool", "key", "--delay", "60", *names)

    def close_button(self):
        self.x.run(self.probe, "close", self.window)

    def signal(self, sig):
        os.kill(self.pid, sig)

    def running(self):
        return self.proc.poll() is None

    def wait(self, timeout=10):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("herd still running %ss later" % timeout)

    def stderr(self):
        if self.stderr_file.closed:
            return self.last_stderr
        self.stderr_file.flush()
        with open(self.stderr_path, "rb") as f:
            return f.read().decode(errors="replace")

    def stop(self):
        """Ends the game if it still runs and removes its files; what it wrote to stderr is
        kept for the messages."""
        if self.proc.poll() is None:
            if self.pid:
                try:
                    os.kill(self.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            self.proc.kill()
            self.proc.wait()
        if not self.stderr_file.closed:
            self.last_stderr = self.stderr()
            self.stderr_file.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def quit(self):
        """Ends a game whose layout was of no use."""
        self.key("Escape")
        self.wait()


def dog_box(picture):
    points = picture.find(YELLOW)
    if not points:
        return None
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return min(xs), min(ys), max(xs), max(ys)


def expect_exit(game, code=0, timeout=SETTLE):
    got = game.wait(timeout)
    check(got == code, "exit code %s, wanted %s; stderr: %r" % (got, code, game.stderr()))


def with_games(x, args, attempt):
    """Runs attempt(game) on fresh games until one has a layout it can use."""
    for n in range(ATTEMPTS):
        game = Game(x, args.herd, args.probe)
        try:
            return attempt(game)
        except LayoutUnfit as why:
            print("layout %d of no use (%s): another game" % (n + 1, why))
            if game.running():
                game.quit()
        finally:
            game.stop()
    raise Failure("no usable layout in %d games" % ATTEMPTS)


# The cases.

def case_field(x, args):
    def attempt(game):
        first = game.first_frame()
        if first.find(YELLOW):
            # The probe saw the frame after the first tick, not the start-up one: too slow.
            raise LayoutUnfit("first frame caught after the first tick")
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
        print("first frame %.0f ms after launch, scale %d" % (game.first_frame_ms, first.scale))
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


def glyph_rows(probe, text):
    out = subprocess.run([probe, "glyphs", text], capture_output=True, check=True,
                         timeout=10).stdout.decode().split()
    return [bytes.fromhex(g) for g in out]


def check_text(picture, probe, row, text):
    for col, glyph in enumerate(glyph_rows(probe, text)):
        for r in range(16):
            for bit in range(8):
                want = GREY if (glyph[r] >> (7 - bit)) & 1 else BLACK
                got = picture.at(col * 8 + bit, row * 16 + r)
                check(got == want, "text row %d, %r: pixel %d,%d is %d, not %d" %
                      (row, text[col], bit, r, got, want))


def show_report(game, probe):
    game.key("asciitilde")

    def shown():
        shot = game.shot()
        check_text(shot, probe, 0, "DONE")
        check_text(shot, probe, 1, "You took ")
        check_text(shot, probe, 2, "Press Z to continue.")
        return True
    until("the report", shown)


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


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--herd", required=True)
    parser.add_argument("--probe", required=True)
    args = parser.parse_args()
    x = None if args.case == "no_display" else Xvfb(FULL_SCREEN_CASES.get(args.case, SCREEN))
    try:
        CASES[args.case](x, args)
    except (Failure, subprocess.SubprocessError) as e:
        print("FAIL: %s" % e)
        return 1
    finally:
        if x:
            x.stop()
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
