"""herd-sim.exe under wine against the Linux herd-sim: the same traces and the same screen files,
byte for byte, of every reference game and of generated ones (storms of keys, slow and fine
poll paces, autopilot wins, daily starts), the same verdicts on replays, and the same exit codes
and messages.

Usage: sim_test.py HERD_SIM_EXE LINUX_HERD_SIM GOLDEN_DIR AUTOPILOT_SCRIPT
"""
import glob
import os
import random
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_prefix import WinePrefix  # noqa: E402

EXE = LINUX = GOLDEN = AUTOPILOT = None
wine = None


def linux(*args):
    done = subprocess.run([LINUX] + list(args), capture_output=True, timeout=240)
    return done.returncode, done.stdout, done.stderr


def windows(*args):
    """Its exit code, its standard output as it is, and its messages with Linux line ends: the
    C runtime ends a line on standard error with CR LF, as Windows programs do."""
    code, out, err = wine.run(EXE, *args)
    return code, out, err.replace(b'\r\n', b'\n')


def storm(seed, poll):
    """Steering keys in bursts, Space, and now and then a key of another kind."""
    rnd = random.Random(seed)
    lines = ['start %.2f' % rnd.uniform(0, 86399), 'poll %s' % poll, 'until 120']
    t = 0.0
    for _ in range(300):
        t += rnd.expovariate(4.0)
        key = rnd.choice('IJKLIJKLijkl') if rnd.random() < 0.8 else rnd.choice(
            ['Space', 'Space', 'Up', 'F12', 'Enter', 'x', '#'])
        lines.append('at %.4f %s' % (t, key))
    lines += ['at %.4f ~' % (t + 1), 'at %.4f z' % (t + 2)]
    return '\n'.join(lines) + '\n'


def read(path):
    with open(path, 'rb') as f:
        return f.read()


class SimUnderWine(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix='herd-wine-sim-')

    def tearDown(self):
        for name in os.listdir(self.tmp):
            os.unlink(os.path.join(self.tmp, name))
        os.rmdir(self.tmp)

    def same_run(self, script, what):
        """Both herd-sims on one script: trace to standard output, screen to a file."""
        lin_png, win_png = os.path.join(self.tmp, 'l.png'), os.path.join(self.tmp, 'w.png')
        want = linux(script, '--trace', '-', '--screen', lin_png)
        got = windows(script, '--trace', '-', '--screen', win_png)
        self.assertEqual(got[0], want[0], what + ': exit code; ' + got[2].decode(errors='replace'))
        self.assertGreater(want[1].count(b'\n'), 100, what)
        self.assertTrue(got[1] == want[1], what + ': the traces differ')
        self.assertTrue(read(win_png) == read(lin_png), what + ': the screens differ')
        return got[1]

    def test_reference_games(self):
        games = sorted(glob.glob(os.path.join(GOLDEN, '*.herd')))
        self.assertTrue(games)
        for script in games:
            trace = self.same_run(script, os.path.basename(script))
            self.assertTrue(trace == read(script[:-5] + '.jsonl'), script + ': not the golden trace')

    def test_generated_games(self):
        scripts = []
        for seed, poll in enumerate(('0.0003', '0.001', '0.004', '0.05', '0.2')):
            scripts.append(os.path.join(self.tmp, 'storm%d.herd' % seed))
            with open(scripts[-1], 'w') as f:
                f.write(storm(seed, poll))
        for start in ('0', '31415.9', '86390'):
            scripts.append(os.path.join(self.tmp, 'autopilot%s.herd' % start))
            with open(scripts[-1], 'wb') as f:
                f.write(subprocess.run([AUTOPILOT, start], check=True, capture_output=True,
                                       timeout=120).stdout)
        for path in scripts:
            self.same_run(path, os.path.basename(path))

    def test_daily_starts(self):
        for date in ('2026-12-22', '2027-01-01', '2028-02-29', '2099-12-31'):
            want = linux('--daily', date)
            self.assertEqual(want[0], 0, date)
            self.assertEqual(windows('--daily', date), want, date)
            path = os.path.join(self.tmp, 'daily.herd')
            with open(path, 'w') as f:
                f.write('start %s\nat 1 L\nat 3 K\nat 5 Space\nat 6 ~\nat 7 z\n'
                        % want[1].decode().strip())
            self.same_run(path, 'daily ' + date)
        self.assertEqual(windows('--daily', '2027-02-30')[0], linux('--daily', '2027-02-30')[0])

    def test_replays_checked_alike(self):
        bad = os.path.join(self.tmp, 'bad.replay')
        with open(bad, 'w') as f:
            f.write('replay 1\nstart 10\npass 3 L\npass 2 +0\n')
        replays = sorted(glob.glob(os.path.join(GOLDEN, '..', 'replays', '*.replay')))
        for path in replays + [bad]:
            self.assertEqual(windows('--check', path), linux('--check', path), path)
        self.assertEqual(linux('--check', bad)[0], 2)

    def test_exit_codes_and_messages(self):
        bad = os.path.join(self.tmp, 'bad.herd')
        with open(bad, 'w') as f:
            f.write('start 10\nat 1 NoSuchKey\n')
        until = os.path.join(self.tmp, 'until.herd')
        with open(until, 'w') as f:
            f.write('start 10\nuntil 0.5\n')
        for args in ([bad], [until], [os.path.join(self.tmp, 'missing.herd')], ['--no-such'], []):
            want, got = linux(*args), windows(*args)
            self.assertEqual(got[0], want[0], args)
            self.assertEqual(got[2], want[2], args)


if __name__ == '__main__':
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    EXE, LINUX, GOLDEN, AUTOPILOT = sys.argv[1:5]
    with WinePrefix() as prefix:
        wine = prefix
        result = unittest.main(argv=sys.argv[:1], verbosity=2, exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)
