"""The game in a real X server, for the end-to-end tests: a test's cases run on an X server of
their own, the game started and stopped, its window found, keys sent, and its window's pictures
read back in the game's own colours."""
import os
import shutil
import signal
import subprocess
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


def window_of(proc, env, timeout=20, what="herd"):
    """Waits for the process's visible window on the display of `env` and gives it the keyboard;
    the window's id. Fails when the process ends first or shows none in time."""
    deadline = time.monotonic() + timeout
    while True:
        check(proc.poll() is None, "%s ended before its window showed: exit %s" % (what, proc.returncode))
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(proc.pid)], env=env,
                               capture_output=True, timeout=20).stdout.split()
        if found:
            break
        check(time.monotonic() < deadline, "%s showed no window in %d s" % (what, timeout))
        time.sleep(0.02)
    window = found[0].decode()
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, capture_output=True,
                   timeout=20, check=True)
    return window


def cases_in(namespace):
    """A test file's cases: its functions named case_NAME, by NAME."""
    return {name[5:]: f for name, f in namespace.items() if name.startswith("case_")}


def run_case(run, screen=SCREEN):
    """Runs run(x) with x an X server of its own at the screen's size (None without one, for
    screen None), stopped after; prints "ok" or "FAIL: " and why, and gives the exit code."""
    x = None
    try:
        x = Xvfb(screen) if screen else None
        run(x)
    except (Failure, subprocess.SubprocessError) as e:
        print("FAIL: %s" % e)
        return 1
    finally:
        if x:
            x.stop()
    print("ok")
    return 0
