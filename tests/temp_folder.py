"""The folder of this run of a test: made afresh the first time a test asks (under TMPDIR),
and removed with everything in it when the test's process ends. Every temporary file of the
test and of the programs it starts (which inherit TMPDIR) goes in it, so that no two runs
share a path, not even the same test in two checkouts at once.

    sys.path.insert(0, <the tests folder>); import temp_folder; temp_folder.run_folder()
"""
import atexit
import os
import shutil
import tempfile

_folder = None


def run_folder():
    global _folder
    if _folder is None:
        _folder = tempfile.mkdtemp(prefix="herd-test-")
        # Others may pass through, to folders below that a test opens to them (a database
        # server run as another user), but not list it.
        os.chmod(_folder, 0o711)
        atexit.register(shutil.rmtree, _folder, True)
        tempfile.tempdir = _folder
        os.environ["TMPDIR"] = _folder
    return _folder
