"""herd-sim built for Node against the native one: the same traces, byte for byte, of the
reference games and of further games (autopilot wins, storms of random keys with many flee
steps) and of recorded replays, and the same exit codes.

Usage: node_traces_test.py NODE HERD_SIM_JS NATIVE_HERD_SIM GOLDEN_DIR [AUTOPILOT_SCRIPT]
"""
import os
import random
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import temp_folder  # noqa: E402

temp_folder.run_folder()  # this run's own TMPDIR

NODE = SIM_JS = NATIVE = GOLDEN = AUTOPILOT = None
GAMES = ('walls', 'storm', 'won')


def run(command, script, trace=True):
    args = [script] + (['--trace', '-'] if trace else [])
    done = subprocess.run(command + args, capture_output=True, timeout=240)
    return done.returncode, done.stdout, done.stderr


def node(script, trace=True):
    return run([NODE, SIM_JS], script, trace)


def native(script, trace=True):
    return run([NATIVE], script, trace)


def storm(seed):
    """A game of steering around the sheep: bursts of steering keys, Space, and a rare key of
    another kind, at a fine poll pace so that the dog meets the sheep from every side."""
    rnd = random.Random(seed)
    lines = ['start %.2f' % rnd.uniform(0, 86399), 'poll %.4f' % rnd.choice((0.0003, 0.001, 0.004)),
             'until 120']
    t = 0.0
    for _ in range(400):
        t += rnd.expovariate(4.0)
        key = rnd.choice('IJKLIJKLijkl') if rnd.random() < 0.8 else rnd.choice(
            ['Space', 'Space', 'Up', 'F12', 'Enter', 'x', '#'])
        lines.append('at %.4f %s' % (t, key))
    lines.append('at %.4f ~' % (t + 1))
    lines.append('at %.4f z' % (t + 2))
    return '\n'.join(lines) + '\n'


class NodeTraces(unittest.TestCase):
    def test_reference_games_match_the_golden_traces(self):
        for name in GAMES:
            script = os.path.join(GOLDEN, name + '.herd')
            with open(os.path.join(GOLDEN, name + '.jsonl'), 'rb') as f:
                golden = f.read()
            code, trace, err = node(script)
            self.assertEqual(code, 0, err)
            self.assertEqual(trace, golden, name + ': Node trace')
            self.assertEqual(native(script)[1], golden, name + ': native trace')

    def test_further_games_match_the_native_traces(self):
        with tempfile.TemporaryDirectory() as tmp:
            scripts = []
            for seed in range(6):
                path = os.path.join(tmp, 'storm%d.herd' % seed)
                with open(path, 'w') as f:
                    f.write(storm(seed))
                scripts.append(path)
            if AUTOPILOT:
                for start in ('0', '31415.9', '86390'):
                    path = os.path.join(tmp, 'autopilot%s.herd' % start)
                    with open(path, 'wb') as f:
                        f.write(subprocess.run([AUTOPILOT, start], check=True,
                                               capture_output=True).stdout)
                    scripts.append(path)
            for path in scripts:
                want = native(path)
                got = node(path)
                self.assertEqual(got[0], want[0], path)
                self.assertGreater(want[1].count(b'\n'), 100, path)
                self.assertTrue(got[1] == want[1], path + ': traces differ')

    def test_replays_match_the_native_ones(self):
        replays = os.path.join(GOLDEN, '..', 'replays')
        with tempfile.TemporaryDirectory() as tmp:
            bad = os.path.join(tmp, 'bad.replay')
            with open(bad, 'w') as f:
                f.write('replay 1\nstart 10\npass 3 L\npass 2 +0\n')
            paths = [os.path.join(replays, n) for n in sorted(os.listdir(replays))
                     if n.endswith('.replay')] + [bad]
            for path in paths:
                want = run([NATIVE, '--check'], path)
                got = run([NODE, SIM_JS, '--check'], path)
                self.assertEqual(got, want, path)
            self.assertEqual(want[0], 2)
            self.assertIn(b'line 4:', want[2])

    def test_exit_codes_and_messages(self):
        with tempfile.TemporaryDirectory() as tmp:
            bad = os.path.join(tmp, 'bad.herd')
            with open(bad, 'w') as f:
                f.write('start 10\nat 1 NoSuchKey\n')
            until = os.path.join(tmp, 'until.herd')
            with open(until, 'w') as f:
                f.write('start 10\nuntil 0.5\n')
            for script in (bad, until, os.path.join(tmp, 'missing.herd')):
                want, got = native(script, False), node(script, False)
                self.assertEqual(got[0], want[0], script)
                self.assertEqual(got[2], want[2], script)
            code, _, err = run([NODE, SIM_JS], until, False)
            self.assertEqual(code, 3)
            code, _, err = run([NODE, SIM_JS, '--screen', os.path.join(tmp, 'x.png')], until, False)
            self.assertEqual(code, 2)
            self.assertIn(b'--screen', err)
            self.assertFalse(os.path.exists(os.path.join(tmp, 'x.png')))


if __name__ == '__main__':
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    NODE, SIM_JS, NATIVE, GOLDEN = sys.argv[1:5]
    AUTOPILOT = sys.argv[5] if len(sys.argv) > 5 else None
    unittest.main(argv=sys.argv[:1], verbosity=2)
