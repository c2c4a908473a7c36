#!/usr/bin/env python3
"""Runs a module's link and keeps, beside its output, the names of the waiting functions the
link did not find (binaryen warns of them and goes on): check_waits.py then fails the build
for a name that no module has. Usage: link_checked.py MISSING_FILE COMMAND..."""
import re
import subprocess
import sys

WARNING = re.compile(r"Asyncify onlylist contained a non-existing function name: (.*) \(")


def main():
    missing_file, command = sys.argv[1], sys.argv[2:]
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    missing = []
    for line in run.stdout.splitlines():
        found = WARNING.search(line)
        if found:
            missing.append(found.group(1))
        else:
            print(line)
    with open(missing_file, "w", encoding="utf-8") as out:
        out.write("".join(name + "\n" for name in missing))
    return run.returncode


if __name__ == "__main__":
    sys.exit(main())
