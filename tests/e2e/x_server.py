"""An X server of a test's own: Xvfb on a free display, and the failure type the end-to-end
tests report."""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import temp_folder  # noqa: E402

temp_folder.run_folder()  # this run's own TMPDIR


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Xvfb:
    """Xvfb on the first free display; env is the environment that reaches it."""

    def __init__(self, screen="800x600"):
        self.screen = screen
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", screen + "x24", "-nolisten", "tcp",
             "-br", "-noreset"],
            pass_fds=(w,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        deadline = time.monotonic() + 20
        with os.fdopen(r, "rb") as f:
            while not number.endswith(b"\n"):
                check(time.monotonic() < deadline and self.proc.poll() is None,
                      "Xvfb did not start")
                chunk = f.read(1)
                if not chunk:
                    break
                number += chunk
        check(number.strip().isdigit(), "Xvfb gave no display number")
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.pop("SDL_VIDEODRIVER", None)

    def run(self, *args, timeout=20):
        return subprocess.run(list(args), env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout, check=True).stdout

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
