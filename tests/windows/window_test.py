"""herd.exe in a real window under wine and Xvfb: real keys from xdotool steer the dog, the
report comes on "~" and "z" ends the game with exit 0; the field read back from the X server is
the screen the Linux herd-sim draws from the replay herd.exe recorded, which herd-sim --check
proves; a replay in a folder with a non-ASCII name is recorded and watched; closing the window
ends the game with exit 0 and its replay written; a target that cannot be written fails before
any window, with one line on the terminal.

Usage: window_test.py CASE --herd HERD_EXE --probe X11_PROBE --herd-sim LINUX_HERD_SIM --golden DIR
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "web"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))  # its replay_test, not the web one
from wine_prefix import WinePrefix  # noqa: E402
from x_game import (H, W, Picture, cases_in, dog_box, read_ppm, show_report,  # noqa: E402
                    until)
from replay_test import read_row, reported_time, text_lengths  # noqa: E402
from web_support import read_png_indexes  # noqa: E402
from x_server import Failure, Xvfb, check  # noqa: E402

# A folder name no code page but UTF-8 holds.
FOLDER = "Mäh 羊"
# wine starts slowly, more so on a busy machine.
LAUNCH = 90


def windows_path(path):
    """The path as Windows programs under wine name it: on the Z: drive, the root of Unix."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WineGame:
    """herd.exe started in the prefix, on the X server; its window found by its title."""

    def __init__(self, x, wine, herd, probe, options=()):
        self.x, self.probe = x, probe
        self.err = tempfile.TemporaryFile()
        # A group of its own: wine runs the program in a child of the process started here.
        self.proc = wine.popen(herd, *options, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=self.err, start_new_session=True)
        try:
            deadline = time.monotonic() + LAUNCH
            while True:
                check(self.proc.poll() is None,
                      "herd.exe ended before its window showed: exit %s, %r" %
                      (self.proc.returncode, self.stderr()))
                found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^herd"],
                                       env=x.env, capture_output=True, timeout=20).stdout.split()
                if found:
                    break
                check(time.monotonic() < deadline, "herd.exe showed no window in %d s" % LAUNCH)
                time.sleep(0.1)
            self.window = found[0].decode()
            geometry = dict(line.split("=") for line in x.run(
                "xdotool", "getwindowgeometry", "--shell", self.window).decode().split())
            self.geometry = tuple(int(geometry[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
            x.run("xdotool", "windowfocus", "--sync", self.window)
        except BaseException:
            self.stop()
            raise

    def shot(self):
        width, height, rgb = read_ppm(self.x.run("import", "-window", "root", "-depth", "8", "ppm:-"))
        return Picture(width, height, rgb, *self.geometry)

    def key(self, *names):
        self.x.run("xdotool", "key", "--delay", "60", *names)

    def title(self):
        return self.x.run("xdotool", "getwindowname", self.window).decode().strip()

    def wait(self, timeout=30):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("herd.exe still running %ss later" % timeout)

    def stderr(self):
        self.err.seek(0)
        return self.err.read().decode(errors="replace")

    def stop(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait()


def expect_exit(game, code=0):
    got = game.wait()
    check(got == code, "exit code %s, wanted %s; stderr: %r" % (got, code, game.stderr()))


def sim(args, *options):
    return subprocess.run([args.herd_sim] + list(options), capture_output=True, timeout=120)


def case_play(x, wine, args):
    """Steered, reported and ended with z, recorded into a non-ASCII folder; the field is
    herd-sim's screen of that replay."""
    work = tempfile.mkdtemp(prefix="herd-wine-play-")
    try:
        folder = os.path.join(work, FOLDER)
        os.mkdir(folder)
        path = os.path.join(folder, "game.herd")
        game = WineGame(x, wine, args.herd, args.probe, ["--record", windows_path(path)])
        try:
            start = until("a dog", lambda: dog_box(game.shot()), timeout=LAUNCH)
            game.key("L")
            until("the dog running", lambda: (dog_box(game.shot()) or start)[0] > start[0] + 4 or None)
            game.key("K", "space")
            time.sleep(0.5)
            show_report(game, args.probe)
            last = game.shot()
            game.key("z")
            expect_exit(game, 0)
        finally:
            game.stop()
        check(os.listdir(folder) == ["game.herd"], "files left: %s" % os.listdir(folder))
        shown = reported_time(read_row(last, args.probe, 1, " .0123456789Youtksecnd", " seconds."))
        with open(path, encoding="utf-8") as f:
            text = f.read()
        check("# reported: %s seconds\n" % shown in text, "header without the time %s" % shown)
        check("\r" not in text, "the replay has CR LF line ends")
        out = os.path.join(work, "out.png")
        r = sim(args, path, "--check", "--screen", out)
        line = r.stdout.decode().strip()
        check(r.returncode == 0 and line == "tilde: %s seconds" % shown,
              "herd-sim --check: exit %d, %r; the window reported %s" % (r.returncode, line, shown))
        pixels, _ = read_png_indexes(out)
        for y in range(H):
            for x_ in range(W):
                check(pixels[y * W + x_] == last.at(x_, y), "pixel %d,%d: herd-sim %d, the window %d"
                      % (x_, y, pixels[y * W + x_], last.at(x_, y)))
        print("recorded %d bytes in %r; both say %s seconds; the screens are the same"
              % (len(text), FOLDER, shown))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def case_replay(x, wine, args):
    """A reference game watched from a non-ASCII folder ends on its reference screen."""
    work = tempfile.mkdtemp(prefix="herd-wine-replay-")
    try:
        folder = os.path.join(work, FOLDER)
        os.mkdir(folder)
        name = "won"
        shutil.copy(os.path.join(args.golden, name + ".herd"), folder)
        game = WineGame(x, wine, args.herd, args.probe,
                        ["--replay", windows_path(os.path.join(folder, name + ".herd")), "--speed", "16"])
        try:
            until("the replay's end", lambda: game.title() == "herd: replay ended" or None,
                  timeout=LAUNCH, pause=0.2)
            shot = game.shot()
            game.key("Escape")
            expect_exit(game, 0)
        finally:
            game.stop()
        want, _ = read_png_indexes(os.path.join(args.golden, name + ".png"))
        lengths = text_lengths(os.path.join(args.golden, name + ".jsonl"))
        for y in range(H):
            for x_ in range(W):
                if y // 16 < len(lengths) and x_ // 8 < lengths[y // 16]:
                    continue
                check(shot.at(x_, y) == want[y * W + x_], "pixel %d,%d is %d, the reference %d"
                      % (x_, y, shot.at(x_, y), want[y * W + x_]))
        print("watched %s from %r to its reference screen" % (name, FOLDER))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def case_close(x, wine, args):
    """The window closed as a window manager closes it: exit 0, and the replay written, up to
    then, as on Linux; what a killed run left beside it is gone."""
    work = tempfile.mkdtemp(prefix="herd-wine-close-")
    try:
        path = os.path.join(work, "closed.herd")
        # A run killed in play leaves its new file beside the target; the next run removes it.
        game = WineGame(x, wine, args.herd, args.probe, ["--record", windows_path(path)])
        try:
            until("a dog", lambda: dog_box(game.shot()), timeout=LAUNCH)
        finally:
            game.stop()
        left = os.listdir(work)
        check(len(left) == 1 and left[0].startswith("closed.herd.tmp-"), "a killed run left %s" % left)
        game = WineGame(x, wine, args.herd, args.probe, ["--record", windows_path(path)])
        try:
            until("a dog", lambda: dog_box(game.shot()), timeout=LAUNCH)
            game.key("J")
            time.sleep(0.3)
            x.run(args.probe, "close", game.window)
            expect_exit(game, 0)
        finally:
            game.stop()
        r = sim(args, path, "--check")
        check((r.stdout.strip(), r.returncode) == (b"unfinished", 3),
              "herd-sim --check on the closed game's replay: %r, exit %d" % (r.stdout, r.returncode))
        with open(path) as f:
            check(re.search(r"^pass .*\bJ\b", f.read(), re.M), "no key J in the replay")
        check(os.listdir(work) == ["closed.herd"], "files left: %s" % os.listdir(work))
        print("closed: exit 0, replay %s" % r.stdout.decode().strip())
    finally:
        shutil.rmtree(work, ignore_errors=True)


def case_errors(x, wine, args):
    """Bad targets and options fail before any window, with one line and the Linux codes."""
    work = tempfile.mkdtemp(prefix="herd-wine-errors-")
    try:
        with open(os.path.join(work, "kept.herd"), "w") as f:
            f.write("an older game\n")
        for options, code, needle in (
                (["--record", windows_path(work)], 2, "is a folder"),
                (["--record", windows_path(os.path.join(work, "none", "x.herd"))], 2, "cannot write"),
                (["--replay", windows_path(os.path.join(work, "missing.herd"))], 2, "cannot open"),
                (["--speed", "0"], 2, "bad speed"),
                (["--no-such"], 2, "--help")):
            got, out, err = wine.run(args.herd, *options, timeout=LAUNCH)
            lines = err.decode(errors="replace").splitlines()
            check(got == code and len(lines) == 1 and needle in lines[0] and lines[0].startswith("herd: "),
                  "%s: exit %d, %r" % (options, got, err))
        check(sorted(os.listdir(work)) == ["kept.herd"], "files left: %s" % os.listdir(work))
        got, out, err = wine.run(args.herd, "--version", timeout=LAUNCH)
        check(got == 0 and out.startswith(b"herd ") and out.endswith(b"\n") and not err,
              "--version: %d %r %r" % (got, out, err))
        print("five bad starts, one line each; --version on standard output")
    finally:
        shutil.rmtree(work, ignore_errors=True)


CASES = cases_in(globals())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--herd", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--herd-sim", required=True)
    parser.add_argument("--golden", required=True)
    args = parser.parse_args()
    x = wine = None
    try:
        x = Xvfb("1600x1200")
        wine = WinePrefix(x.display)
        CASES[args.case](x, wine, args)
    except (Failure, subprocess.SubprocessError) as e:
        print("FAIL: %s" % e)
        return 1
    finally:
        if wine:
            wine.close()
        if x:
            x.stop()
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
