#!/usr/bin/env python3
"""herd-board's files for the system: its manual page formats without a warning and lists the
commands and options `herd-board --help` gives; its systemd unit passes `systemd-analyze
verify` (where systemd is there) with its sandboxing in place.

Usage: system_files_test.py CASE --board PATH --man PATH --unit PATH
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile


def fail(message):
    print("FAIL: %s" % message)
    sys.exit(1)


def case_man(args):
    r = subprocess.run(["man", "--warnings", "-l", "-Tutf8", args.man], capture_output=True,
                       timeout=60, env=dict(os.environ, MANWIDTH="80"))
    if r.returncode != 0 or r.stderr:
        fail("man: %d %r" % (r.returncode, r.stderr.decode()))
    # Without the backspaced bold, and with roff's minus signs and hyphens as typed.
    page = re.sub(r".\x08", "", r.stdout.decode()).replace("\u2212", "-").replace("\u2010", "-")
    usage = subprocess.run([args.board, "--help"], capture_output=True, timeout=60).stdout.decode()
    for word in sorted(set(re.findall(r"(?<![\w-])(--[\w-]+|serve|submit|hide|list)\b", usage))):
        if word not in page:
            fail("herd-board(1) does not mention %s" % word)
    for path in ("/api/runs", "/api/boards/", "/around/", "/replay", "/api/daily", "Retry-After"):
        if path not in page:
            fail("herd-board(1) does not document %s" % path)
    print("herd-board(1) formats cleanly and covers the usage")


def case_unit(args):
    analyze = shutil.which("systemd-analyze")
    with open(args.unit) as f:
        unit = f.read()
    for setting in ("DynamicUser=yes", "StateDirectory=herd-board", "ProtectSystem=strict",
                    "NoNewPrivileges=yes", "ProtectHome=yes"):
        if setting not in unit:
            fail("the unit lacks %s" % setting)
    if not analyze:
        print("no systemd-analyze here: the unit's settings only were read")
        return
    with tempfile.TemporaryDirectory() as d:
        # The unit as installed names /usr/bin/herd-board and its manual page; here it runs the
        # program just built, whose page is not installed.
        path = os.path.join(d, "herd-board.service")
        here = re.sub(r"^ExecStart=\S+", "ExecStart=" + os.path.abspath(args.board), unit, flags=re.M)
        here = re.sub(r"^Documentation=.*\n", "", here, flags=re.M)
        with open(path, "w") as f:
            f.write(here)
        r = subprocess.run([analyze, "verify", path], capture_output=True, timeout=120)
        # Complaints about the machine's own units are not the unit's.
        mine = [line for line in r.stderr.decode().splitlines() if "herd-board" in line]
        if r.returncode != 0 or mine:
            fail("systemd-analyze verify: %d %s" % (r.returncode, "\n".join(mine) or r.stderr.decode()))
    print("systemd-analyze verify passes")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=["man", "unit"])
    parser.add_argument("--board", required=True)
    parser.add_argument("--man", required=True)
    parser.add_argument("--unit", required=True)
    args = parser.parse_args()
    (case_man if args.case == "man" else case_unit)(args)
    print("ok")


if __name__ == "__main__":
    main()
