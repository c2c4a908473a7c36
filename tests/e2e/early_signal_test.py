#!/usr/bin/env python3
"""SIGINT, SIGTERM, SIGHUP and SIGQUIT end herd with exit code 0 at every moment: just after main begins, while
SDL starts, in play, and while the game shuts down after Esc or "z". A SIGINT ignored at launch
stays ignored.

Usage: early_signal_test.py CASE --herd PATH
Each case starts its own Xvfb on a free display and leaves nothing running behind it.
"""
import argparse
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from x_game import cases_in, run_case, window_of
from x_server import Failure, check

# Milliseconds after main begins at which a signal is sent: SDL starts in the first few.
DELAYS_MS = [0.1, 0.3, 0.6, 1, 2, 3, 5, 8, 12, 20, 35]
# Between the loader's hand-over and main's first line lie a few instructions, but a busy
# machine may stop the process there for milliseconds, and a signal then ends it the default
# way, which no program can change. From outside that cannot be told apart from a fault, so a
# launch ended by the signal itself is tried again; a fault fails every try.
TRIES = 4
STOPS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT)


class Herd:
    """herd on the display, the stops it is to ignore ignored and the others at their default
    (ctest may run in a background job that has SIGINT ignored, or under nohup), its dynamic
    loader telling when control reaches the program."""

    def __init__(self, path, display, ignored=()):
        self.dir = tempfile.mkdtemp(prefix="herd-signal-")
        self.loader_log = os.path.join(self.dir, "ld")
        env = {k: v for k, v in os.environ.items()
               if k not in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER") and not k.startswith("LD_")}
        env.update(DISPLAY=display, LD_DEBUG="files", LD_DEBUG_OUTPUT=self.loader_log)
        self.env = env
        self.stderr_file = open(os.path.join(self.dir, "stderr"), "w+b")
        self.proc = subprocess.Popen([path], env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=self.stderr_file,
                                     preexec_fn=lambda: self._signals(ignored))

    @staticmethod
    def _signals(ignored):
        for sig in STOPS:
            signal.signal(sig, signal.SIG_IGN if sig in ignored else signal.SIG_DFL)
        # A SIGQUIT before main dumps no core in the test's folder.
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

    def wait_for_main(self, timeout=10):
        """Returns as soon as the loader hands over to the program: main follows at once."""
        log = "%s.%d" % (self.loader_log, self.proc.pid)
        deadline = time.monotonic() + timeout
        seen = b""
        f = None
        while time.monotonic() < deadline:
            if f is None and os.path.exists(log):
                f = open(log, "rb")
            if f is not None:
                seen += f.read()
                if b"transferring control" in seen:
                    f.close()
                    return
            check(self.proc.poll() is None, "herd ended before main: %s" % self.stderr())
            time.sleep(0.00005)
        raise Failure("herd's loader never reached main")

    def window(self, timeout=20):
        """Waits for the window to be shown and gives it the keyboard."""
        try:
            return window_of(self.proc, self.env, timeout)
        except Failure as e:
            raise Failure("%s; stderr: %r" % (e, self.stderr())) from None

    def key(self, *names):
        subprocess.run(["xdotool", "key", "--delay", "40"] + list(names), env=self.env,
                       capture_output=True, timeout=20, check=True)

    def send(self, sig):
        self.proc.send_signal(sig)

    def exit_code(self, timeout=10):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("herd still running %d s later" % timeout)

    def stderr(self):
        self.stderr_file.seek(0)
        return self.stderr_file.read().decode(errors="replace")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.stderr_file.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def sleep_ms(ms):
    end = time.monotonic() + ms / 1000
    while time.monotonic() < end:
        pass


def expect_zero(herd, what):
    code = herd.exit_code()
    check(code == 0, "%s: exit code %d, wanted 0; stderr: %r" % (what, code, herd.stderr()))


def case_early(display, args):
    """A stop at any moment of start-up, from main's first line on."""
    for sig in STOPS:
        for ms in DELAYS_MS:
            for attempt in range(TRIES):
                herd = Herd(args.herd, display)
                try:
                    herd.wait_for_main()
                    sleep_ms(ms)
                    herd.send(sig)
                    code = herd.exit_code()
                    stderr = herd.stderr()
                finally:
                    herd.stop()
                if code != -sig:
                    break
            check(code == 0, "%s %.1f ms after main began: exit code %d in %d tries, wanted 0; "
                  "stderr: %r" % (sig.name, ms, code, attempt + 1, stderr))


def case_ignored(display, args):
    """A stop ignored at launch (SIGINT in a shell's background job, SIGHUP under nohup)
    changes nothing, at start-up or in play; SIGTERM still stops."""
    for ignored in (signal.SIGINT, signal.SIGHUP):
        for ms in [0.1, 1, 3, 8, 20, 300]:
            herd = Herd(args.herd, display, ignored=(ignored,))
            try:
                herd.wait_for_main()
                sleep_ms(ms)
                herd.send(ignored)
                herd.window()
                time.sleep(0.1)
                check(herd.proc.poll() is None,
                      "an ignored %s %.1f ms after main ended herd (exit %s)" %
                      (ignored.name, ms, herd.proc.returncode))
                herd.send(signal.SIGTERM)
                expect_zero(herd, "SIGTERM after an ignored %s" % ignored.name)
            finally:
                herd.stop()


def case_shutdown(display, args):
    """A stop just after Esc, or after "z" at the report, while the game closes."""
    endings = {"esc": [["Escape"]], "z": [["asciitilde"], ["z"]]}
    # The first run of each sends no signal: the keys alone end the game.
    runs = [(None, None)] + [(sig, ms) for sig in STOPS for ms in [0, 1, 4]]
    for name, keys in endings.items():
        for sig, ms in runs:
            herd = Herd(args.herd, display)
            try:
                herd.window()
                for group in keys[:-1]:
                    herd.key(*group)
                    time.sleep(0.3)
                herd.key(*keys[-1])
                if sig is None:
                    expect_zero(herd, "%s without a signal" % name)
                    continue
                sleep_ms(ms)
                herd.send(sig)
                expect_zero(herd, "%s %.1f ms after %s" % (sig.name, ms, name))
            finally:
                herd.stop()


CASES = cases_in(globals())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--herd", required=True)
    args = parser.parse_args()
    return run_case(lambda x: CASES[args.case](x.display, args), "800x600")


if __name__ == "__main__":
    sys.exit(main())
