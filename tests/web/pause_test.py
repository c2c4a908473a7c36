"""Pause on the page, in headless Chromium: P and a hidden page hold the game still without
drawing on its screen, the report's time leaves the paused seconds out, and only Esc or the
player's resume gets through; the report is read out and the end notice says the time.

Usage: pause_test.py SITE_DIR
"""
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_support import GREY, PageTest, dog_box, read_screen, region, state, wait_for  # noqa: E402

# Moments of the keys the page saw, on its own clock; and every timer it set.
KEY_TIMES = '''
window.__keys = [];
window.addEventListener('keydown', e => window.__keys.push([e.key, e.timeStamp / 1000]), true);
window.__timers = 0;
const setTimer = window.setTimeout;
window.setTimeout = function () { window.__timers++; return setTimer.apply(this, arguments); };
'''

# What the polite live region holds, line by line.
SPOKEN = '''
return Array.from(document.querySelectorAll('#spoken > *'), p => p.textContent).join('\\n');
'''

SET_VISIBILITY = '''
Object.defineProperty(document, 'visibilityState', {value: arguments[0], configurable: true});
Object.defineProperty(document, 'hidden', {value: arguments[0] === 'hidden', configurable: true});
document.dispatchEvent(new Event('visibilitychange'));
'''


class PauseTest(PageTest):
    # The page's clock is pinned (PageTest's own launch): the dog starts in open ground, free
    # to move while tested.
    scripts = (KEY_TIMES,)

    def setUp(self):
        super().setUp()
        self.open_page()

    def paused_notice_shown(self):
        return self.driver.execute_script('return !document.getElementById("paused").hidden')

    def assert_still(self, what):
        """The screen does not change for a while."""
        before = read_screen(self.driver)
        time.sleep(1.2)
        self.assertEqual(read_screen(self.driver), before, what)
        return before

    def dog_moving(self):
        start = dog_box(read_screen(self.driver))[0]
        return wait_for(lambda: dog_box(read_screen(self.driver))[0] >= start + 2, what='the dog to move')

    def test_pause_holds_everything_and_the_report_leaves_it_out(self):
        d = self.driver
        self.keys('L', 'L')
        self.dog_moving()
        self.keys('p')
        wait_for(self.paused_notice_shown, what='the paused notice')
        timers = d.execute_script('return window.__timers')
        screen = self.assert_still('nothing moves while paused')
        self.assertNotIn(-1, screen, 'the dim and the words are not drawn into the screen')
        self.assertEqual(d.execute_script('return window.__timers'), timers, 'no wake-ups while paused')
        # Keys other than Esc and P are dropped while paused: "~" gives no report, J no turn.
        self.keys('~', 'J', 'J', 'J', 'J')
        self.assert_still('the keys of a paused game do nothing')
        self.keys('P')
        wait_for(lambda: not self.paused_notice_shown(), what='the game to go on')
        self.assertEqual(state(d), 'playing')
        self.dog_moving()
        self.keys(' ', '~')
        wait_for(lambda: GREY in region(read_screen(d), 0, 0, 32, 16), what='the report')

        # The report's time is the time of play without the pause, as the page's clock saw it.
        spoken = wait_for(lambda: d.execute_script(SPOKEN), what='the report in words')
        took = float(re.search(r'You took\s*(\S+)\s*seconds', spoken).group(1))
        self.assertIn('DONE', spoken)
        self.assertIn('Press Z to continue.', spoken)
        keys = d.execute_script('return window.__keys')
        first_frame = d.execute_script('return performance.getEntriesByName("herd-first-frame")[0].startTime') / 1000
        paused_at = next(t for k, t in keys if k == 'p')
        resumed_at = next(t for k, t in keys if k == 'P')
        ended_at = next(t for k, t in keys if k == '~' and t > resumed_at)
        played = ended_at - first_frame - (resumed_at - paused_at)
        self.assertGreater(resumed_at - paused_at, 2)
        # Readings step every 55 ms and the report cuts to tenths; launch comes just before
        # the first frame.
        self.assertGreaterEqual(took, played - 0.25)
        self.assertLessEqual(took, played + 0.5)

        self.keys('z')
        wait_for(lambda: state(d) == 'ended', what='the end')
        text = d.find_element('id', 'notice-text').text
        self.assertIn('%s seconds' % re.search(r'You took\s*(\S+)', spoken).group(1), text)

    def test_esc_ends_a_paused_game_at_once(self):
        self.keys('p')
        wait_for(self.paused_notice_shown, what='the paused notice')
        self.keys('\ue00c')  # Esc
        wait_for(lambda: state(self.driver) == 'ended', what='the end after Esc')
        self.assertFalse(self.paused_notice_shown())
        self.assertNotIn(GREY, region(read_screen(self.driver), 0, 0, 160, 48), 'no report after Esc')
        self.assertIn('Esc', self.driver.find_element('id', 'notice-text').text)

    def test_a_hidden_page_pauses_until_the_player_resumes(self):
        d = self.driver
        self.keys('L', 'L')
        self.dog_moving()
        d.execute_script(SET_VISIBILITY, 'hidden')
        wait_for(self.paused_notice_shown, what='the pause of a hidden page')
        d.execute_script(SET_VISIBILITY, 'visible')
        self.assert_still('back in view, the game stays paused')
        self.assertTrue(self.paused_notice_shown())
        # A tap or a click on the paused field goes on.
        d.find_element('id', 'paused').click()
        wait_for(lambda: not self.paused_notice_shown(), what='the game to go on')
        self.dog_moving()
        self.assertEqual(d.switch_to.active_element.get_attribute('id'), 'screen')

    def test_hiding_a_paused_game_holds_its_pause(self):
        d = self.driver
        self.keys('L', 'L')
        self.dog_moving()
        self.keys('p')
        wait_for(self.paused_notice_shown, what='the paused notice')
        d.execute_script(SET_VISIBILITY, 'hidden')
        d.execute_script(SET_VISIBILITY, 'visible')
        self.assert_still('hidden and shown again, a paused game is still paused')
        self.assertTrue(self.paused_notice_shown())
        self.keys('p')
        wait_for(lambda: not self.paused_notice_shown(), what='the game to go on')
        self.dog_moving()


if __name__ == '__main__':
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PageTest.site = sys.argv[1]
    unittest.main(argv=sys.argv[:1], verbosity=2)
