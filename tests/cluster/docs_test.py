#!/usr/bin/env python3
"""docs/board.md shows the files in dist/nginx/ whole, as they are: the configuration a host
copies from the guide is the one the cluster tests run.

Usage: docs_test.py
"""
import os
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def indented(text):
    return "\n".join("    " + line if line.strip() else "" for line in text.rstrip("\n").split("\n"))


def main():
    with open(os.path.join(ROOT, "docs", "board.md")) as f:
        guide = f.read()
    folder = os.path.join(ROOT, "dist", "nginx")
    names = sorted(os.listdir(folder))
    for name in names:
        with open(os.path.join(folder, name)) as f:
            text = f.read()
        if "`dist/nginx/%s`:\n\n%s\n" % (name, indented(text)) not in guide:
            print("FAIL: docs/board.md does not show dist/nginx/%s whole, as it is" % name)
            return 1
    print("docs/board.md shows %s whole" % ", ".join(names))
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
