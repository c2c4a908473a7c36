#!/usr/bin/env python3
"""Replays in the window, under Xvfb: a game played with --record replays in herd-sim to the
window's last frame and time; the reference games watched with --replay end on their reference
screens; bad command lines and bad replays end with exit code 2 and one line naming the fault.

Usage: replay_test.py CASE --herd PATH --probe PATH --herd-sim PATH --golden DIR
"""
import argparse
import glob
import json
import os
import re
import shutil
import resource
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))
from x_game import (SCREEN, Game, cases_in, dog_box, expect_exit, glyph_rows, run_case, show_report,  # noqa: E402
                    until, window_of)
from web_support import read_png_indexes  # noqa: E402
from x_server import check  # noqa: E402

W, H = 640, 480
# A reference game at 16 times its speed takes at most a few seconds; a loaded machine more.
REPLAY_DEADLINE = 90
CLOCK_STEPS = 1193180 / 65536  # a second


def title(game):
    return game.x.run("xdotool", "getwindowname", game.window).decode().strip()


def raw_shot(game):
    return game.x.run("import", "-window", "root", "-depth", "8", "ppm:-")


def read_row(picture, probe, row, alphabet, ends_with):
    """The text in one of the screen's 16-pixel text rows, read back glyph by glyph up to the
    end it must have: the field goes on beyond it, a sheep or the dog among it."""
    glyphs = dict(zip(glyph_rows(probe, alphabet), alphabet))
    text = ""
    for col in range(W // 8):
        if text.endswith(ends_with):
            break
        cell = bytes(sum(1 << (7 - bit) for bit in range(8)
                         if picture.at(col * 8 + bit, row * 16 + r) != 0) for r in range(16))
        ch = glyphs.get(cell)
        check(ch is not None, "text row %d, column %d: not a glyph of %r" % (row, col, alphabet))
        text += ch
    return text.rstrip()


def reported_time(line):
    m = re.fullmatch(r"You took +(\S+) +seconds\.", line)
    check(m, "not the report's time line: %r" % line)
    return m.group(1)


def sim(args, *options, timeout=120):
    return subprocess.run([args.herd_sim] + list(options), capture_output=True, timeout=timeout)


def case_record(x, args):
    work = tempfile.mkdtemp(prefix="herd-record-")
    path = os.path.join(work, "game.herd")
    game = Game(x, args.herd, args.probe, ["--record", path])
    try:
        until("a dog", lambda: dog_box(game.shot()))
        # Steering, a pause in the middle and a report: the replay must hold all of it.
        game.key("L", "K")
        time.sleep(0.4)
        game.key("p")
        until("the pause", lambda: title(game) == "herd (paused)" or None)
        game.key("J", "space")  # dropped while paused
        time.sleep(1)
        game.key("P")
        until("the end of the pause", lambda: title(game) == "herd" or None)
        game.key("j", "I")
        time.sleep(0.3)
        game.key("space")
        show_report(game, args.probe)
        last = game.shot()
        game.key("z")
        expect_exit(game, 0)
    finally:
        game.stop()
    shown = reported_time(read_row(last, args.probe, 1, " .0123456789Youtksecnd", " seconds."))
    check(sorted(os.listdir(work)) == ["game.herd"], "files left: %s" % os.listdir(work))
    mask = os.umask(0)
    os.umask(mask)
    mode = os.stat(path).st_mode & 0o7777
    check(mode == 0o666 & ~mask, "the replay's mode is %o, wanted %o" % (mode, 0o666 & ~mask))
    with open(path) as f:
        text = f.read()
    check(re.search(r"^# played: .*, in the window, herd \S+$", text, re.M), "header: %r" % text[:200])
    check("# reported: %s seconds\n" % shown in text, "header without the time %s" % shown)

    out = os.path.join(work, "out.png")
    r = sim(args, path, "--check", "--screen", out)
    line = r.stdout.decode().strip()
    check(r.returncode == 0, "herd-sim --check exit %d: %s %s" % (r.returncode, line, r.stderr))
    check(line == "tilde: %s seconds" % shown,
          "herd-sim says %r, the window reported %s seconds" % (line, shown))
    pixels, width = read_png_indexes(out)
    check(width == W, "width %d" % width)
    for y in range(H):
        for x_ in range(W):
            check(pixels[y * W + x_] == last.at(x_, y),
                  "pixel %d,%d: herd-sim %d, the window %d" %
                  (x_, y, pixels[y * W + x_], last.at(x_, y)))
    print("recorded %d bytes; both say %s seconds; the final screens are the same" %
          (len(text), shown))
    os.unlink(out)
    os.unlink(path)
    os.rmdir(work)


def case_record_ends(x, args):
    """The replay is written however the game ends: a signal (the terminal closed, too), the
    window closed, Esc."""
    work = tempfile.mkdtemp(prefix="herd-record-")
    path = os.path.join(work, "game.herd")
    for sig in (signal.SIGHUP, signal.SIGQUIT):
        signal.signal(sig, signal.SIG_DFL)  # not as nohup would leave them
    ends = [("SIGTERM", lambda g: g.signal(signal.SIGTERM)),
            ("SIGINT", lambda g: g.signal(signal.SIGINT)),
            ("SIGHUP", lambda g: g.signal(signal.SIGHUP)),
            ("SIGQUIT", lambda g: g.signal(signal.SIGQUIT)),
            ("the close button", lambda g: g.close_button()),
            ("Esc", lambda g: g.key("Escape"))]
    try:
        for what, end in ends:
            game = Game(x, args.herd, args.probe, ["--record", path])
            try:
                until("a dog", lambda: dog_box(game.shot()))
                game.key("L")
                time.sleep(0.3)
                end(game)
                expect_exit(game, 0)
            finally:
                game.stop()
            check(sorted(os.listdir(work)) == ["game.herd"],
                  "%s: files there: %s" % (what, os.listdir(work)))
            r = sim(args, path, "--check")
            line = r.stdout.decode().strip()
            want = ("esc", 0) if what == "Esc" else ("unfinished", 3)
            check((line, r.returncode) == want,
                  "%s: herd-sim --check says %r, exit %d" % (what, line, r.returncode))
            with open(path) as f:
                text = f.read()
                check(re.search(r"^pass .*\bL\b", text, re.M), "%s: no key L in the replay: %r" % (what, text))
            os.unlink(path)
            print("%s: replay written" % what)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def play_to_esc(x, args, argv, stdout=subprocess.DEVNULL, preexec_fn=None):
    """herd started on its own (its standard output is the test's to give), ended with Esc once
    its window shows. Its exit code and standard error."""
    # A pipe: a limit on the size of files written must not cut the message short.
    proc = subprocess.Popen([args.herd] + argv, env=x.env, stdin=subprocess.DEVNULL,
                            stdout=stdout, stderr=subprocess.PIPE, preexec_fn=preexec_fn)
    try:
        window = window_of(proc, x.env, 60, "herd " + " ".join(argv))
        time.sleep(0.2)
        x.run("xdotool", "windowfocus", "--sync", window, "key", "Escape")
        err = proc.communicate(timeout=30)[1]
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    return proc.returncode, err.decode(errors="replace")


def check_replay(args, what, text):
    with tempfile.NamedTemporaryFile("w", suffix=".herd") as f:
        f.write(text)
        f.flush()
        r = sim(args, f.name, "--check")
    check((r.stdout.decode().strip(), r.returncode) == ("esc", 0),
          "%s: herd-sim --check on what was written: %r %r" % (what, r.stdout, r.stderr))


def case_record_targets(x, args):
    """--record writes through FIFOs, devices and standard output, follows links, reports a
    write that fails at the end with exit code 1 and leaves nothing behind it, and clears what
    a killed run left."""
    work = tempfile.mkdtemp(prefix="herd-targets-")
    try:
        # A FIFO, read as the game is played.
        fifo = os.path.join(work, "pipe")
        os.mkfifo(fifo)
        got = []
        reader = threading.Thread(target=lambda: got.append(open(fifo).read()), daemon=True)
        reader.start()
        code, err = play_to_esc(x, args, ["--record", fifo])
        reader.join(30)
        check(code == 0 and not err, "a FIFO: exit %d, %r" % (code, err))
        check(got and stat.S_ISFIFO(os.stat(fifo).st_mode), "a FIFO: nothing read, or replaced")
        check_replay(args, "a FIFO", got[0])

        # Standard output, and /dev/null, which stays the device it is.
        out = tempfile.TemporaryFile()
        code, err = play_to_esc(x, args, ["--record", "-"], stdout=out)
        out.seek(0)
        check(code == 0 and not err, "-: exit %d, %r" % (code, err))
        check_replay(args, "-", out.read().decode())
        code, err = play_to_esc(x, args, ["--record", "/dev/null"])
        check(code == 0 and not err and stat.S_ISCHR(os.stat("/dev/null").st_mode),
              "/dev/null: exit %d, %r" % (code, err))

        # A link: the file it names takes the replay, the link stays.
        os.mkdir(os.path.join(work, "kept"))
        best = os.path.join(work, "kept", "best.herd")
        with open(best, "w") as f:
            f.write("an older game\n")
        link = os.path.join(work, "best.herd")
        os.symlink("kept/best.herd", link)
        code, err = play_to_esc(x, args, ["--record", link])
        check(code == 0 and os.path.islink(link), "a link: exit %d, %r" % (code, err))
        with open(best) as f:
            check_replay(args, "a link", f.read())
        check(os.listdir(os.path.join(work, "kept")) == ["best.herd"], "a link: files left")

        # Writes that fail at the end: a full device, and a file past the size the process
        # may write. Exit code 1 and one line; the old file as it was, no temporary file.
        code, err = play_to_esc(x, args, ["--record", "/dev/full"])
        check(code == 1 and "No space left" in err and len(err.splitlines()) == 1,
              "/dev/full: exit %d, %r" % (code, err))

        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (64, 64))
        code, err = play_to_esc(x, args, ["--record", best], preexec_fn=small_files)
        check(code == 1 and "File too large" in err, "a write past the limit: exit %d, %r" %
              (code, err))
        with open(best) as f:
            check_replay(args, "after a failed write, the old replay", f.read())
        check(os.listdir(os.path.join(work, "kept")) == ["best.herd"],
              "a failed write left %s" % os.listdir(os.path.join(work, "kept")))

        # A run killed in play leaves its temporary file; the next one to the same target
        # removes it.
        path = os.path.join(work, "game.herd")
        game = Game(x, args.herd, args.probe, ["--record", path])
        try:
            until("a dog", lambda: dog_box(game.shot()))
            game.signal(signal.SIGKILL)
            game.wait()
        finally:
            game.stop()
        left = [n for n in os.listdir(work) if n.startswith("game.herd.tmp-")]
        check(len(left) == 1, "a killed run left %s" % os.listdir(work))
        code, err = play_to_esc(x, args, ["--record", path])
        check(code == 0, "after a killed run: exit %d, %r" % (code, err))
        check(sorted(os.listdir(work)) == ["best.herd", "game.herd", "kept", "pipe"],
              "after a killed run: %s" % os.listdir(work))
        print("a FIFO, -, /dev/null, a link, two failed writes and a killed run's leftover")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def text_lengths(trace_path):
    with open(trace_path) as f:
        end = json.loads(f.read().strip().splitlines()[-1])
    return [len(t) for t in end["text"]]


def played_seconds(trace_path):
    """The least time a game took as it was played: its clock steps after the first tick."""
    with open(trace_path) as f:
        end = json.loads(f.read().strip().splitlines()[-1])
    return (end["ticks"] - 1) / CLOCK_STEPS


def case_golden(x, args):
    games = sorted(glob.glob(os.path.join(args.golden, "*.herd")))
    check(games, "no reference games in %s" % args.golden)
    watched_in_all = played_in_all = 0
    for n, path in enumerate(games):
        name = os.path.splitext(path)[0]
        began = time.monotonic()
        game = Game(x, args.herd, args.probe, ["--replay", path, "--speed", "16"])
        try:
            until("the replay's end", lambda: title(game) == "herd: replay ended" or None,
                  timeout=REPLAY_DEADLINE, pause=0.2)
            watched = time.monotonic() - began
            shot = game.shot()
            want, _ = read_png_indexes(name + ".png")
            lengths = text_lengths(name + ".jsonl")
            for y in range(H):
                for x_ in range(W):
                    if y // 16 < len(lengths) and x_ // 8 < lengths[y // 16]:
                        continue
                    check(shot.at(x_, y) == want[y * W + x_],
                          "%s: pixel %d,%d is %d, the reference %d" %
                          (os.path.basename(path), x_, y, shot.at(x_, y), want[y * W + x_]))
            # It stays until the viewer leaves: Esc, or "z".
            time.sleep(0.3)
            check(game.running(), "the window closed by itself")
            game.key("Escape" if n % 2 == 0 else "z")
            expect_exit(game, 0)
            print("%s: its reference screen, %.1f s after launch" % (os.path.basename(path), watched))
            watched_in_all += watched
            played_in_all += played_seconds(name + ".jsonl")
        finally:
            game.stop()
    # At its own speed no replay can end sooner than it was played; at 16 times it, all of them
    # together take a small part of that, even on a busy machine.
    check(watched_in_all < played_in_all,
          "at --speed 16 the reference games took %.1f s, as long as they were played (%.1f s)"
          % (watched_in_all, played_in_all))


def case_watch_keys(x, args):
    """Space pauses a replay, the game's keys do nothing to it, and Esc ends it at once."""
    golden = os.path.join(args.golden, "won.herd")
    game = Game(x, args.herd, args.probe, ["--replay", golden])
    try:
        until("the dog", lambda: dog_box(game.shot()))
        game.key("space")
        until("the pause", lambda: title(game) == "herd: replay (paused)" or None)
        # Dimmed under the notice, the picture is not of the game's colours: compared raw.
        a = raw_shot(game)
        time.sleep(0.6)
        check(a == raw_shot(game), "the replay moved while paused")
        game.key("space", "L", "asciitilde", "z")
        until("the end of the pause", lambda: title(game) == "herd: replay" or None)
        time.sleep(0.3)
        check(game.running(), "a game key ended the replay")
        game.key("Escape")
        expect_exit(game, 0)
    finally:
        game.stop()


# Bad command lines and bad files: each gives exit code 2 and one line on stderr with this in it,
# before any window opens (there is no display here).
BAD_FILES = [
    ("malformed pass", "replay 1\nstart 100\npass 3 L\npass 3 Nope\n", "line 4"),
    ("cut off in a key name", "replay 1\nstart 100\npass 3 L 1 Spa", "line 3"),
    ("unknown version", "# a later herd's\nreplay 9\nstart 100\npass 3\n", "line 2"),
    ("poll in a replay", "replay 1\npoll 0.01\n", "line 2"),
    ("clock going back", "replay 1\nstart 100\npass 3 +-4 L\n", "line 3"),
    ("binary", "replay 1\n\x00\x01\x02\n", "line 2"),
    ("pass outside a replay", "start 100\npass 3\n", "line 2"),
    ("empty", "", "line 1: no directive"),
    ("only comments", "# herd replay\n\n   # nothing\n", "line 3: no directive"),
    ("a replay with nothing", "replay 1\nuntil 60\n", "line 1: a replay with no 'start'"),
    ("CR line ends", "replay 1\rstart 100\rpass 3\r", "CR alone"),
    ("a byte-order mark and a fault", "\ufeffreplay 1\nstart 100\npass 3 Nope\n", "line 3"),
]
BAD_ARGUMENTS = [
    (["--bogus"], "--bogus"),
    (["--record"], "--record"),
    (["--replay"], "--replay"),
    (["--replay", "REPLAY", "--speed", "0"], "speed"),
    (["--replay", "REPLAY", "--speed", "16.5"], "speed"),
    (["--replay", "REPLAY", "--speed", "fast"], "speed"),
    (["--replay", "REPLAY", "--speed"], "--speed"),
    (["--speed", "2"], "--replay"),
    (["--record", "R", "--replay", "REPLAY"], "--record"),
    (["--replay", "REPLAY", "--replay", "REPLAY"], "twice"),
    (["extra"], "extra"),
    (["--replay", "/nonexistent/replay.herd"], "/nonexistent/replay.herd"),
    (["--replay", "/"], "folder"),
    (["--replay", "/dev/null"], "/dev/null: line 1: no directive in the file"),
    (["--record", "/nonexistent/game.herd"], "/nonexistent"),
    # Legal, but its temporary file's name is too long: found before the window would open.
    (["--record", "RECORD_DIR/" + "x" * 250], "File name too long"),
    (["--record", "RECORD_DIR"], "is a folder"),
]


def run_herd_without_display(args, argv):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER")}
    return subprocess.run([args.herd] + argv, env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=30)


def expect_one_line(r, what, needle):
    lines = r.stderr.decode(errors="replace").splitlines()
    check(r.returncode == 2, "%s: exit code %d, wanted 2; stderr %r" % (what, r.returncode, r.stderr))
    check(len(lines) == 1 and lines[0].startswith("herd: "), "%s: stderr %r" % (what, r.stderr))
    check(needle is None or needle in lines[0], "%s: %r does not name %r" % (what, lines[0], needle))
    check(r.stdout == b"", "%s: stdout %r" % (what, r.stdout))


def case_bad_input(x, args):
    with tempfile.TemporaryDirectory() as d:
        good = os.path.join(d, "good.herd")
        with open(good, "w") as f:
            f.write("replay 1\nstart 100\npass 3\n")
        for what, text, line in BAD_FILES:
            path = os.path.join(d, "bad.herd")
            with open(path, "w", newline="") as f:
                f.write(text)
            r = run_herd_without_display(args, ["--replay", path])
            expect_one_line(r, what, line)
            check(path in r.stderr.decode(), "%s: the file is not named: %r" % (what, r.stderr))
        # One word of 16 MB: the line names its start, and is short.
        with open(path, "w") as f:
            f.write("replay 1\nstart 0\npass " + "A" * (16 * 1024 * 1024 - 100) + "\n")
        r = run_herd_without_display(args, ["--replay", path])
        expect_one_line(r, "a 16 MB word", "line 3: '" + "A" * 32 + "\u2026'")
        check(len(r.stderr) < 200, "a 16 MB word: %d bytes on stderr" % len(r.stderr))
        big = os.path.join(d, "big.herd")
        with open(big, "wb") as f:
            f.truncate(16 * 1024 * 1024 + 1)
        expect_one_line(run_herd_without_display(args, ["--replay", big]), "16 MB", "16 MB")
        records = os.path.join(d, "records")
        os.mkdir(records)
        for argv, needle in BAD_ARGUMENTS:
            argv = [good if a == "REPLAY" else a.replace("RECORD_DIR", records) for a in argv]
            expect_one_line(run_herd_without_display(args, argv), " ".join(argv), needle)
        check(os.listdir(records) == [], "refused targets left %s" % os.listdir(records))
        # Help and version: on standard output, exit code 0, no window needed.
        for option, want in (("--help", "usage: herd"), ("--version", "herd ")):
            r = run_herd_without_display(args, [option])
            check(r.returncode == 0 and r.stdout.decode().startswith(want) and r.stderr == b"",
                  "%s: exit %d, %r %r" % (option, r.returncode, r.stdout, r.stderr))
        # A good file needs a display: only then does herd try one.
        r = run_herd_without_display(args, ["--replay", good])
        check(r.returncode == 1 and b"display" in r.stderr, "a good replay: %r" % r.stderr)
        # Nor does a record target: its temporary file, made before, is gone again.
        r = run_herd_without_display(args, ["--record", os.path.join(records, "game.herd")])
        check(r.returncode == 1 and b"display" in r.stderr, "--record: %r" % r.stderr)
        check(os.listdir(records) == [], "without a display, --record left %s" %
              os.listdir(records))


CASES = cases_in(globals())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--herd", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--herd-sim", required=True)
    parser.add_argument("--golden", required=True)
    args = parser.parse_args()
    return run_case(lambda x: CASES[args.case](x, args), None if args.case == "bad_input" else SCREEN)


if __name__ == "__main__":
    sys.exit(main())
