"""A gamepad on the page, faked where the browser hands it over (navigator.getGamepads): its
D-pad and left stick steer, A stops the dog and plays again at the end notice, Back shows the
report, B leaves it, Start pauses and resumes; the stick gives the window's presses for the
same runs; the touch controls step aside while a pad plays; and without a pad nothing polls.

Usage: gamepad_test.py SITE_DIR
"""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_support import GREY, PageTest, dog_box, on_game_options, read_screen, region, state, wait_for  # noqa: E402

RUNS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'data', 'stick_runs.txt')

# Every name the page sends the game, kept as it goes: the module's herdKey (which the module
# sets once it runs) wrapped.
KEEP_SENT = 'window.__sent = [];' + on_game_options('''
  let send = null;
  Object.defineProperty(options, 'herdKey', {configurable: true,
    get() { return send && (name => { window.__sent.push(name); send(name); }); },
    set(v) { send = v; }})''')


def stick_runs():
    """The runs of tests/data/stick_runs.txt, which the window's test reads too: (what, values
    in SDL's units, presses as +1 and -1)."""
    runs = []
    with open(RUNS) as f:
        for line in f:
            if not line.strip() or line.startswith('#'):
                continue
            what, rest = line.split(':', 1)
            values, presses = rest.split('=>')
            runs.append((what, [int(v) for v in values.split()], [1 if c == '+' else -1 for c in presses if c in '+-']))
    return runs

# One pad in the standard mapping, plugged in and moved by the test; every look is counted.
FAKE_PAD = '''
(() => {
  const pad = {id: 'test pad', index: 0, connected: false, mapping: 'standard', timestamp: 0,
               axes: [0, 0, 0, 0],
               buttons: Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0}))};
  window.__pad = pad;
  window.__looks = 0;
  navigator.getGamepads = () => { window.__looks++; return pad.connected ? [pad] : [null]; };
})();
'''

A, B, BACK, START, UP, DOWN, LEFT, RIGHT = 0, 1, 8, 9, 12, 13, 14, 15


class GamepadTest(PageTest):
    # The page's clock is pinned (PageTest's own launch): the dog starts in open ground, so
    # that every push moves it freely.
    scripts = (FAKE_PAD, KEEP_SENT)

    def looks(self):
        return self.driver.execute_script('return window.__looks')

    def seen(self):
        """Waits until the page has looked at the pad twice more."""
        start = self.looks()
        wait_for(lambda: self.looks() >= start + 2, what='the page to look at the pad')

    def set_button(self, index, down):
        self.driver.execute_script('const b = window.__pad.buttons[arguments[0]];'
                                   'b.pressed = arguments[1]; b.value = arguments[1] ? 1 : 0;', index, down)
        self.seen()

    def press(self, index):
        self.set_button(index, True)
        self.set_button(index, False)

    def stick(self, x, y):
        self.driver.execute_script('window.__pad.axes[0] = arguments[0]; window.__pad.axes[1] = arguments[1];', x, y)
        self.seen()

    def dog(self):
        return dog_box(read_screen(self.driver))

    def assert_stands(self, what):
        """The dog comes to rest (the press is handled at the page's next pass, which a busy
        machine may hold back) and then stays where it is."""
        def resting():
            first = self.dog()
            time.sleep(0.25)
            return first if self.dog() == first else None
        before = wait_for(resting, timeout=5.0, what=what)
        time.sleep(0.4)
        self.assertEqual(self.dog(), before, what)

    def connect(self, connected=True):
        self.driver.execute_script('window.__pad.connected = arguments[0];'
                                   'window.dispatchEvent(new Event(arguments[0] ? "gamepadconnected"'
                                   ' : "gamepaddisconnected"))', connected)

    def test_the_stick_gives_the_windows_presses(self):
        d = self.driver
        self.open_page()
        self.connect()
        for what, values, presses in stick_runs():
            with self.subTest(what):
                d.execute_script('window.__sent.length = 0')
                for v in values:
                    self.stick(v / 32768, 0)
                sent = d.execute_script('return window.__sent.slice()')
                self.assertEqual(sent, ['L' if p > 0 else 'J' for p in presses])
                self.stick(0, 0)
        self.connect(False)

    def test_the_touch_controls_step_aside_while_a_pad_plays(self):
        d = self.driver
        self.emulate(844, 390, 3)
        try:
            self.open_page()
            shown = lambda: d.execute_script(  # noqa: E731
                'return Array.from(document.querySelectorAll(".controls button")).filter(b => b.offsetParent).length')
            self.assertEqual(shown(), 8)
            self.connect()
            wait_for(lambda: shown() == 0, what='the controls to step aside')
            self.tap(400, 200)
            wait_for(lambda: shown() == 8, what='the controls back at a touch')
            self.connect(False)
        finally:
            d.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})
            d.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': False})

    def test_a_pad_plays_a_whole_game_and_the_next(self):
        d = self.driver
        self.open_page()
        time.sleep(0.2)
        self.assertLessEqual(self.looks(), 1, 'no polling before a pad is connected')
        d.execute_script('window.__pad.connected = true; window.dispatchEvent(new Event("gamepadconnected"))')

        # The D-pad: two pushes right, one press each however long held.
        start = self.dog()
        self.set_button(RIGHT, True)
        self.set_button(RIGHT, False)
        self.set_button(RIGHT, True)
        time.sleep(0.3)
        self.set_button(RIGHT, False)
        wait_for(lambda: self.dog()[0] >= start[0] + 4, what='the dog to move right')
        self.press(LEFT)
        # One push left takes one half-pixel away: still moving right, at half the speed.
        self.press(A)
        self.assert_stands('A stops the dog')

        # The left stick: past half-way is one push, however long it stays there.
        start = self.dog()
        self.stick(0, 0.4)
        self.stick(0, 0.9)
        time.sleep(0.2)
        self.stick(0, 0)
        wait_for(lambda: self.dog()[1] >= start[1] + 2, what='the dog to move down')
        self.press(UP)
        self.assert_stands('one push up made up for one push down')
        self.assertEqual(self.dog()[0], start[0], 'a push down the stick is not a push sideways')

        # Start pauses and resumes.
        self.press(RIGHT)
        self.press(START)
        wait_for(lambda: d.execute_script('return !document.getElementById("paused").hidden'), what='the pause')
        self.assert_stands('nothing moves while paused')
        self.press(START)
        wait_for(lambda: d.execute_script('return document.getElementById("paused").hidden'), what='the game to go on')
        start = self.dog()
        wait_for(lambda: self.dog()[0] >= start[0] + 2, what='the dog to go on')

        # Back shows the report, B leaves it, A on the end notice plays again.
        self.press(BACK)
        wait_for(lambda: GREY in region(read_screen(d), 0, 0, 32, 16), what='the report')
        self.press(B)
        wait_for(lambda: state(d) == 'ended', what='the end')
        self.press(A)
        wait_for(lambda: state(d) == 'playing', what='a new game')
        self.assertNotIn(GREY, region(read_screen(d), 0, 0, 160, 48), 'a fresh field')

        # Unplugged, the pad is no longer polled.
        d.execute_script('window.__pad.connected = false; window.dispatchEvent(new Event("gamepaddisconnected"))')
        time.sleep(0.1)
        looks = self.looks()
        time.sleep(0.5)
        self.assertEqual(self.looks(), looks, 'no polling without a pad')


if __name__ == '__main__':
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PageTest.site = sys.argv[1]
    unittest.main(argv=sys.argv[:1], verbosity=2)
