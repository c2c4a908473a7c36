#!/usr/bin/env python3
"""The manual pages against the programs: the key names and script directives herd-sim(1)
lists are the ones the code has, its account of the daily start gives herd-sim's own
times for the dates it shows, each page's exit codes are the ones its program gives, both
pages format without a warning, and every script and replay the pages and README.md show
plays as it stands.

Usage: man_pages_test.py CASE --man-dir DIR --herd PATH --herd-sim PATH
       --key-names PATH --version V
"""
import argparse
import datetime
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

# The end-to-end tests' X server.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from x_server import Failure, Xvfb, check  # noqa: E402


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def section(page, name):
    """The roff source of one .SH section."""
    m = re.search(r"^\.SH %s\n(.*?)(?=^\.SH |\Z)" % re.escape(name), page, re.M | re.S)
    check(m, "no %s section" % name)
    return m.group(1)


def listed_exit_codes(page):
    return sorted(int(c) for c in re.findall(r"^\.TP\n\.B (\d+)\n", section(page, "EXIT STATUS"),
                                             re.M))


def code_key_names(args):
    """The names in the program's key table, as the code has them today."""
    r = subprocess.run([args.key_names], capture_output=True, timeout=60, check=True)
    return r.stdout.decode().split()


def run_sim(args, script, *options):
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "game.herd")
        with open(path, "w") as f:
            f.write(script)
        r = subprocess.run([args.herd_sim, path] + list(options), capture_output=True,
                           timeout=60, cwd=d)
    return r.returncode, r.stderr.decode(errors="replace")


def case_sim_keys(args):
    page = read(os.path.join(args.man_dir, "herd-sim.1"))
    block = re.search(r'^\.\\" The key names.*?\n\.RS\n\.nf\n(.*?)\n\.fi', page, re.M | re.S)
    check(block, "no list of key names in herd-sim(1)")
    listed = block.group(1).split("\n")
    in_code = code_key_names(args)
    check(len(in_code) > 0, "no key names found in the code")
    missing = [n for n in in_code if n not in listed]
    extra = [n for n in listed if n not in in_code]
    check(not missing and not extra,
          "herd-sim(1) lacks %s and lists %s, which the code does not have" % (missing, extra))
    # And the runner takes every listed name, and no other.
    for name in listed:
        code, err = run_sim(args, "at 0 %s\nat 0.5 Esc\n" % name)
        check(code == 0, "herd-sim rejects the key name %s: %s" % (name, err))
    code, _ = run_sim(args, "at 0 NoSuchKey\n")
    check(code == 2, "herd-sim takes an unknown key name")


def case_sim_directives(args):
    page = read(os.path.join(args.man_dir, "herd-sim.1"))
    listed = re.findall(r"^\.BI (\w+) ", section(page, "SCRIPT"), re.M)
    check(sorted(listed) == ["at", "poll", "start", "until"], "directives listed: %s" % listed)
    lines = {"start": "start 100", "poll": "poll 0.01", "at": "at 0.5 Esc", "until": "until 9"}
    for d in listed:
        code, err = run_sim(args, lines[d] + "\nat 1 Esc\n")
        check(code == 0, "herd-sim rejects %r: %s" % (lines[d], err))
    # A replay's own directives, with the start and until of any script.
    listed = re.findall(r"^\.BI (\w+) ", section(page, "REPLAY"), re.M)
    check(sorted(listed) == ["pass", "replay"], "replay directives listed: %s" % listed)
    code, err = run_sim(args, "replay 1\nstart 100\nuntil 9\npass 3 L =K +2 '1\npass Esc\n")
    check(code == 0, "herd-sim rejects the replay its page describes: %s" % err)
    code, err = run_sim(args, "replay 2\n")
    check(code == 2 and "line 1: replay version 2" in err, "herd-sim takes replay 2: %s" % err)


def case_sim_exit_codes(args):
    page = read(os.path.join(args.man_dir, "herd-sim.1"))
    # How to make herd-sim end with each code its page names.
    ways = {
        0: ("at 0.5 Esc\n", []),
        1: ("at 0.5 Esc\n", ["--screen", "no-such-folder/screen.png"]),
        2: ("at 0.5 NoSuchKey\n", []),
        3: ("until 1\n", []),
        4: ("start 0\npoll 0.000001\nuntil 864000\n", ["--check", "--max-time", "1"]),
    }
    listed = listed_exit_codes(page)
    check(listed == sorted(ways), "herd-sim(1) lists exit codes %s, the program has %s" %
          (listed, sorted(ways)))
    # And with --check, which counts a stop at the report as an end.
    ways[0] += (("until 2\nat 1 ~\n", ["--check"]),)
    ways[3] += (("replay 1\npass 5 L\n", ["--check"]),)
    for want, (script, options, *more) in ways.items():
        for script, options in [(script, options)] + list(more):
            code, err = run_sim(args, script, *options)
            check(code == want, "herd-sim gave %d, wanted %d (%r %s): %s" %
                  (code, want, script, options, err))


def page_daily_start(n):
    """The daily start of day number n as herd-sim(1) says to compute it: (z, c, seconds)."""
    mask = 2 ** 64 - 1
    z = (n + 0x9E3779B97F4A7C15) & mask  # the increment first, then the mix
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & mask
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & mask
    z ^= z >> 31
    c = z % 1573041
    micros = -(-c * 65536000000 // 1193180)
    return z, c, "%d.%06d" % divmod(micros, 1000000)


def case_sim_daily(args):
    page = read(os.path.join(args.man_dir, "herd-sim.1")).replace("\\-", "-")
    rows = re.findall(r"^(\d{4}-\d\d-\d\d) +(\d+) +(0x[0-9A-F]+) +(\d+) +(\d+\.\d{6})$",
                      page, re.M)
    check(rows, "no example dates for --daily in herd-sim(1)")
    # The modulus is the number of the 18.2 Hz clock's counts that begin before 86400 s.
    check((86400 * 1000000 - 1) * 1193180 // 65536000000 + 1 == 1573041, "the modulus")
    for date, n, z, c, start in rows:
        days = (datetime.date.fromisoformat(date) - datetime.date(1970, 1, 1)).days
        check(int(n) == days, "%s is day %d, the page says %s" % (date, days, n))
        check(page_daily_start(days) == (int(z, 16), int(c), start),
              "%s: the page's recipe gives %s, the page shows %s" %
              (date, page_daily_start(days), (z, c, start)))
        r = subprocess.run([args.herd_sim, "--daily", date], capture_output=True, timeout=60)
        check(r.returncode == 0 and r.stdout.decode() == start + "\n",
              "herd-sim --daily %s gave %d, %r; the page says %s" %
              (date, r.returncode, r.stdout, start))
    for bad in ("1969-12-31", "10000-01-01", "2026-01x05", "2026-02-29"):
        r = subprocess.run([args.herd_sim, "--daily", bad], capture_output=True, timeout=60)
        check(r.returncode == 2 and not r.stdout, "herd-sim --daily %s gave %d, %r" %
              (bad, r.returncode, r.stdout))


def case_sim_version(args):
    page = read(os.path.join(args.man_dir, "herd-sim.1"))
    check(re.search(r"^\.B \\-\\-version$", page, re.M), "herd-sim(1) has no --version")
    r = subprocess.run([args.herd_sim, "--version"], capture_output=True, timeout=60)
    check(r.returncode == 0 and r.stdout.decode() == "herd-sim %s\n" % args.version,
          "herd-sim --version gave %d, %r" % (r.returncode, r.stdout))


def herd_after_esc(args):
    x = Xvfb()
    env = x.env
    game = subprocess.Popen([args.herd], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    try:
        window = b""
        deadline = time.monotonic() + 20
        while not window:
            check(game.poll() is None and time.monotonic() < deadline, "no window")
            window = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                     str(game.pid)], env=env, capture_output=True,
                                    timeout=20).stdout.split()[:1]
            time.sleep(0.02)
        subprocess.run(["xdotool", "windowfocus", "--sync", window[0], "key", "Escape"],
                       env=env, capture_output=True, timeout=20, check=True)
        return game.wait(10)
    finally:
        if game.poll() is None:
            game.kill()
            game.wait()
        x.stop()


def herd_without_display(args):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER")}
    return subprocess.run([args.herd], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=20).returncode


def herd_bad_option(args):
    return subprocess.run([args.herd, "--no-such-option"], stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=20).returncode


def case_herd_exit_codes(args):
    page = read(os.path.join(args.man_dir, "herd.6"))
    ways = {0: herd_after_esc, 1: herd_without_display, 2: herd_bad_option}
    listed = listed_exit_codes(page)
    check(listed == sorted(ways), "herd(6) lists exit codes %s, the program has %s" %
          (listed, sorted(ways)))
    for want, way in ways.items():
        code = way(args)
        check(code == want, "herd gave %d by %s, wanted %d" % (code, way.__name__, want))


def case_herd_options(args):
    page = read(os.path.join(args.man_dir, "herd.6"))
    listed = re.findall(r"^\.BI? (\\-\\-[\w\\-]+)", section(page, "OPTIONS"), re.M)
    listed = sorted(o.replace("\\-", "-") for o in listed)
    r = subprocess.run([args.herd, "--help"], capture_output=True, timeout=20)
    check(r.returncode == 0, "herd --help gave %d" % r.returncode)
    in_help = sorted(set(re.findall(r"^  (--[\w-]+)", r.stdout.decode(), re.M)))
    check(listed, "no options listed in herd(6)")
    check(listed == in_help, "herd(6) lists options %s, herd --help %s" % (listed, in_help))
    # Each option the page lists is taken: a bad value for it is a usage error that names it,
    # not an unknown option.
    with tempfile.TemporaryDirectory() as d:
        replay = os.path.join(d, "game.herd")
        with open(replay, "w") as f:
            f.write("replay 1\nstart 100\npass 3\n")
        tries = {"--record": [os.path.join(d, "missing", "game.herd")],
                 "--replay": [os.path.join(d, "missing.herd")],
                 "--speed": ["--replay", replay, "--speed", "17"],
                 "--daily": ["2026-02-30"]}
        for option in listed:
            if option in ("--help", "--version"):
                r = subprocess.run([args.herd, option], capture_output=True, timeout=20)
                check(r.returncode == 0 and r.stdout, "herd %s gave %d" % (option, r.returncode))
                continue
            check(option in tries, "no way to try %s" % option)
            argv = tries[option] if option == "--speed" else [option] + tries[option]
            r = subprocess.run([args.herd] + argv, capture_output=True, timeout=20)
            err = r.stderr.decode(errors="replace")
            check(r.returncode == 2 and "unknown option" not in err,
                  "herd %s: exit %d, %r" % (" ".join(argv), r.returncode, err))
    r = subprocess.run([args.herd, "--version"], capture_output=True, timeout=20)
    check(r.stdout.decode() == "herd %s\n" % args.version, "herd --version: %r" % r.stdout)


def case_roff(args):
    for name, title in (("herd.6", "HERD 6"), ("herd-sim.1", "HERD\\-SIM 1")):
        path = os.path.join(args.man_dir, name)
        page = read(path)
        check(re.match(r'\.TH %s "[^"]+" "herd %s"' % (re.escape(title), re.escape(args.version)),
                       page), "%s: the title line does not carry version %s" % (name, args.version))
        r = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", path],
                           capture_output=True, timeout=60,
                           env=dict(os.environ, LC_ALL="C.UTF-8", MANROFFSEQ="", MANWIDTH="80"))
        check(r.returncode == 0 and not r.stderr,
              "%s does not format cleanly: %s" % (name, r.stderr.decode(errors="replace")))


DIRECTIVES = ("start", "poll", "at", "until", "replay", "pass")
README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")


def is_script(lines):
    """Whether a block is a script or replay: its first line that is not a comment starts
    with a directive. Other blocks are shell commands."""
    body = [ln for ln in lines if ln.strip() and not ln.lstrip().startswith("#")]
    return bool(body) and body[0].split()[0] in DIRECTIVES


def readme_examples(text):
    """The README's indented blocks that are scripts or replays, as a reader copies them."""
    blocks, block, before = [], None, ""
    for line in text.split("\n"):
        if block is not None and (line.startswith("    ") or not line.strip()):
            block.append(line[4:])
            continue
        if block is not None:
            blocks.append(block)
            block = None
        if line.startswith("    ") and not before.strip():
            block = [line[4:]]
        before = line
    if block is not None:
        blocks.append(block)
    return ["\n".join(b).strip("\n") + "\n" for b in blocks if is_script(b)]


ROFF_ESCAPES = {"\\(ti": "~", "\\-": "-", "\\(aq": "'", "\\e": "\\", "\\&": ""}


def man_examples(page):
    """The .nf blocks of a page's EXAMPLES that are scripts or replays, as the page shows them."""
    m = re.search(r"^\.SH EXAMPLES\n(.*?)(?=^\.SH |\Z)", page, re.M | re.S)
    found = []
    for block in re.findall(r"^\.nf\n(.*?)^\.fi$", m.group(1) if m else "", re.M | re.S):
        for escape, plain in ROFF_ESCAPES.items():
            block = block.replace(escape, plain)
        check("\\" not in block, "a roff escape the test does not know in %r" % block)
        if is_script(block.splitlines()):
            found.append(block)
    return found


def case_examples(args):
    examples = [("README.md", t) for t in readme_examples(read(README))]
    for name in ("herd-sim.1", "herd.6"):
        examples += [(name, t) for t in man_examples(read(os.path.join(args.man_dir, name)))]
    for name in ("README.md", "herd-sim.1"):
        check(any(n == name for n, _ in examples), "no script or replay found in %s" % name)
    for name, text in examples:
        # An example plays to its end: Esc, the report, or its time running out.
        code, err = run_sim(args, text, "--check")
        check(code in (0, 3) and not err,
              "%s: the example\n%s\ngives exit %d: %s" % (name, text, code, err))
        print("%s: %s ... plays" % (name, text.split("\n")[0]))


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--man-dir", required=True)
    parser.add_argument("--herd", required=True)
    parser.add_argument("--herd-sim", required=True)
    parser.add_argument("--key-names", required=True)
    parser.add_argument("--version", required=True)
    args = parser.parse_args()
    args.herd, args.herd_sim = os.path.abspath(args.herd), os.path.abspath(args.herd_sim)
    try:
        CASES[args.case](args)
    except (Failure, subprocess.SubprocessError) as e:
        print("FAIL: %s" % e)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
