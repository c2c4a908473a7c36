"""Runs a web test if the web build it needs exists, else reports it skipped (exit 77).

Usage: run_if_built.py NEEDED_FILE COMMAND...
"""
import os
import subprocess
import sys

needed, command = sys.argv[1], sys.argv[2:]
if not os.path.exists(needed):
    print('skipped: %s is missing; build the web version with scripts/web.sh --build' % needed)
    sys.exit(77)
sys.exit(subprocess.call(command))
