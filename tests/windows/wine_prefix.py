"""A wine prefix of a test's own: made fresh in a temporary folder, so that copies of the suite
running at once never share one, its wine server stopped and the folder removed at the end.
The Windows tests run herd.exe and herd-sim.exe through it."""
import os
import shutil
import subprocess
import tempfile

WINE = shutil.which("wine64", path="/usr/lib/wine:" + os.environ.get("PATH", "")) or "wine64"
WINESERVER = shutil.which("wineserver", path="/usr/lib/wine:" + os.environ.get("PATH", ""))
# A fresh prefix takes some seconds to make, many more on a busy machine.
BOOT_TIMEOUT = 240


class WinePrefix:
    def __init__(self, display=None):
        self.dir = tempfile.mkdtemp(prefix="herd-wine-")
        self.path = os.path.join(self.dir, "prefix")
        self.env = dict(os.environ, WINEPREFIX=self.path, WINEDEBUG="-all",
                        # No .NET or HTML engine to offer to install: nothing asks a question.
                        WINEDLLOVERRIDES="mscoree,mshtml=", WINEARCH="win64")
        self.env.pop("DISPLAY", None)
        if display:
            self.env["DISPLAY"] = display
        try:
            subprocess.run([WINE, "wineboot", "--init"], env=self.env, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=BOOT_TIMEOUT, check=True)
            self.server("-w")
        except BaseException:
            self.close()
            raise

    def server(self, *args):
        if WINESERVER:
            subprocess.run([WINESERVER] + list(args), env=self.env, capture_output=True, timeout=120)

    def run(self, exe, *args, timeout=240, **kw):
        """Runs a Windows program to its end; its exit code, standard output and error."""
        kw.setdefault("stdin", subprocess.DEVNULL)
        done = subprocess.run([WINE, exe] + list(args), env=self.env, capture_output=True,
                              timeout=timeout, **kw)
        return done.returncode, done.stdout, done.stderr

    def popen(self, exe, *args, **kw):
        return subprocess.Popen([WINE, exe] + list(args), env=self.env, **kw)

    def drive_c(self, *parts):
        return os.path.join(self.path, "drive_c", *parts)

    def close(self):
        # Only this prefix's server, and with it its programs.
        self.server("-k")
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
