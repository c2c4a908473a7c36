#!/usr/bin/env python3
"""Fails when a function the page's modules may wait in is in none of them: the list in
platform/web/web_bridge.h names it, so a rename or an inlining left the list behind. Usage:
check_waits.py STAMP MISSING_FILE..."""
import sys


def main():
    stamp, files = sys.argv[1], sys.argv[2:]
    sets = []
    for path in files:
        with open(path, encoding="utf-8") as f:
            sets.append({line.rstrip("\n") for line in f if line.strip()})
    nowhere = sorted(set.intersection(*sets)) if sets else []
    if nowhere:
        for name in nowhere:
            print(f"web_bridge.h: asyncify caller '{name}' is in no module of the page: "
                  "renamed, or inlined everywhere?", file=sys.stderr)
        return 1
    with open(stamp, "w", encoding="utf-8") as out:
        out.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
