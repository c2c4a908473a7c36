"""A game played with the touch controls on a phone, upright and sideways, in Chromium's
device emulation: "~" ends the game only when held, the report's time stands as large text,
Space and z answer the end notice, the pause button pauses and any tap goes on, two thumbs
drifting apart on the controls do not zoom the page, and every control, the field and the file
chooser show a focus ring.

Usage: touch_play_test.py SITE_DIR
"""
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_support import GREY, PageTest, dog_box, read_screen, region, state, wait_for  # noqa: E402

UPRIGHT, SIDEWAYS = (390, 844, 3), (640, 304, 3)

# The visible text of the page's report: its lines, font size and box, and whether it is what
# a tap at its middle would reach (nothing covers it).
_REPORT = '''
const r = document.getElementById('report');
if (r.hidden || r.offsetParent === null) return null;
const b = r.getBoundingClientRect();
const top = document.elementFromPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);
return {text: r.textContent, size: parseFloat(getComputedStyle(r).fontSize),
        box: [b.left, b.top, b.right, b.bottom], seen: top === r || r.contains(top) ||
        getComputedStyle(r).pointerEvents === 'none'};
'''

_BOX = '''
const b = document.querySelector('.controls button[data-key="' + arguments[0] + '"]');
if (!b || !b.checkVisibility({visibilityProperty: true})) return null;
const r = b.getBoundingClientRect();
return [(r.left + r.right) / 2, (r.top + r.bottom) / 2];
'''


class TouchPlayTest(PageTest):
    def open_on(self, width, height, ratio):
        """The page opened on a phone of that size, with touch, its dog drawn: a pause before the
        game's first clock step would hold a field with no dog on it."""
        self.emulate(width, height, ratio)
        self.open_page()

    def centre(self, key):
        at = self.driver.execute_script(_BOX, key)
        self.assertIsNotNone(at, '%s is shown' % key)
        return at

    def tap_key(self, key, hold=0.0):
        self.tap(*self.centre(key), hold=hold)

    def dog(self):
        return dog_box(read_screen(self.driver))

    def reported(self):
        return GREY in region(read_screen(self.driver), 0, 0, 32, 16)

    def paused(self):
        return self.driver.execute_script('return !document.getElementById("paused").hidden')

    def test_the_report_time_is_read_at_once_and_the_notice_answers_the_controls(self):
        d = self.driver
        for name, size in (('upright', UPRIGHT), ('sideways', SIDEWAYS)):
            with self.subTest(name):
                self.open_on(*size)
                # A stray tap on "~" does not end the game; a hold does, with a fill seen
                # while it is held.
                self.tap_key('~')
                time.sleep(0.8)
                self.assertFalse(self.reported(), 'a tap on ~ ended the game')
                x, y = self.centre('~')
                self.touch('touchStart', [{'x': x, 'y': y}])
                time.sleep(0.1)
                self.assertTrue(d.execute_script(
                    'return document.querySelector(\'[data-key="~"]\').classList.contains("holding")'))
                time.sleep(0.8)
                self.touch('touchEnd', [])
                wait_for(self.reported, what='the report after ~ held')

                report = wait_for(lambda: d.execute_script(_REPORT), what='the report as text')
                took = re.search(r'(\d*\.?\d+) seconds\..*\bz\b', report['text'])
                self.assertIsNotNone(took, report['text'])
                self.assertIn(took.group(1), d.execute_script('return document.getElementById("spoken").textContent'),
                              'the same time as the canvas report')
                self.assertGreaterEqual(report['size'], 16)
                left, top, right, bottom = report['box']
                self.assertTrue(0 <= left and right <= size[0] and 0 <= top and bottom <= size[1], report['box'])
                controls = d.execute_script('return Array.from(document.querySelectorAll(".controls button"))'
                                            '.filter(b => b.offsetParent).map(b => b.getBoundingClientRect().toJSON())')
                for c in controls:
                    self.assertFalse(c['left'] < right and left < c['right'] and c['top'] < bottom and top < c['bottom'],
                                     'the report is under a control')

                # z leaves the report; on the end notice the pad moves the focus and Space does
                # what the focused button does, "Play again" at first.
                self.tap_key('z')
                wait_for(lambda: state(d) == 'ended', what='the end notice')
                self.assertIsNone(d.execute_script(_REPORT), 'the report text goes with the report')
                focused = lambda: d.switch_to.active_element.get_attribute('id')  # noqa: E731
                self.assertEqual(focused(), 'play-again')
                self.assertIsNone(d.execute_script(_BOX, '~'), '~ steps aside on the end notice')
                self.tap_key('L')
                wait_for(lambda: focused() != 'play-again', what='the pad to move the focus')
                self.tap_key('J')
                wait_for(lambda: focused() == 'play-again', what='the pad to move the focus back')
                # Up steps back as left does.
                self.tap_key('L')
                wait_for(lambda: focused() != 'play-again', what='the pad to move the focus again')
                self.tap_key('I')
                wait_for(lambda: focused() == 'play-again', what='I to move the focus back')
                self.tap_key('Space')
                wait_for(lambda: state(d) == 'playing', what='a new game from Space')
                self.assertFalse(self.reported())

    def test_the_pause_button_pauses_and_any_tap_goes_on(self):
        d = self.driver
        self.open_on(*UPRIGHT)
        self.tap_key('L')
        self.tap_key('L')
        for go_on in ('J', 'Pause', 'field'):
            with self.subTest(go_on):
                self.tap_key('Pause')
                wait_for(self.paused, what='the pause')
                hint = d.execute_script('return document.getElementById("paused").innerText')
                self.assertIn('tap anywhere goes on', hint.lower())
                before = self.dog()
                time.sleep(0.4)
                self.assertEqual(self.dog(), before, 'nothing moves while paused')
                if go_on == 'field':
                    box = d.execute_script('return document.getElementById("screen").getBoundingClientRect().toJSON()')
                    self.touch('touchStart', [{'x': box['left'] + 30, 'y': box['top'] + 30}])
                    self.touch('touchEnd', [])
                else:
                    self.tap_key(go_on)
                wait_for(lambda: not self.paused(), what='a tap on %s to go on' % go_on)
                # The tap only went on: the dog keeps the speed of its two L's.
                start = self.dog()
                wait_for(lambda: self.dog()[0] >= start[0] + 4, what='the dog to go on at its speed')
                time.sleep(0.3)
                moved = self.dog()[0] - start[0]
                self.assertGreater(moved, 0)

    def test_two_thumbs_spreading_on_the_controls_leave_the_page_unzoomed(self):
        d = self.driver
        for name, size, pair in (('upright', UPRIGHT, ('J', 'Space')), ('sideways', SIDEWAYS, ('J', 'Space'))):
            with self.subTest(name):
                self.open_on(*size)
                a, b = self.centre(pair[0]), self.centre(pair[1])

                def spread(a, b, by):
                    self.touch('touchStart', [{'x': a[0], 'y': a[1], 'id': 1}, {'x': b[0], 'y': b[1], 'id': 2}])
                    for i in range(1, 7):
                        k = by * i / 6
                        self.touch('touchMove', [{'x': a[0] - k, 'y': a[1], 'id': 1},
                                                 {'x': b[0] + k, 'y': b[1], 'id': 2}])
                        time.sleep(0.02)
                    self.touch('touchEnd', [])
                    time.sleep(0.4)
                    return d.execute_script('return visualViewport.scale')

                self.assertEqual(spread(a, b, 18), 1, 'thumbs on %s and %s zoomed the page' % pair)
                # Pinch zoom stays where there is no control: the same spread on the field zooms.
                box = d.execute_script('return document.getElementById("screen").getBoundingClientRect().toJSON()')
                mid = ((box['left'] + box['right']) / 2, (box['top'] + box['bottom']) / 2)
                self.assertGreater(spread((mid[0] - 30, mid[1]), (mid[0] + 30, mid[1]), 60), 1.05)

    def test_every_focusable_control_shows_a_ring(self):
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys
        d = self.driver
        d.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': False, 'maxTouchPoints': 1})
        for name, (width, height, ratio), touch in (('desktop', (1366, 900, 1), False), ('upright', UPRIGHT, True)):
            with self.subTest(name):
                self.emulate(width, height, ratio, touch)
                self.open_page()
                seen = []
                for _ in range(16):
                    ActionChains(d).send_keys(Keys.TAB).perform()
                    ring = d.execute_script('''
                        const e = document.activeElement;
                        const ringed = e.id === 'screen' ? document.getElementById('frame')
                                     : e.id === 'replay-file' ? document.getElementById('open-replay') : e;
                        const s = getComputedStyle(ringed);
                        const b = ringed.getBoundingClientRect();
                        const room = document.getElementById('field').getBoundingClientRect();
                        const w = parseFloat(s.outlineWidth) + parseFloat(s.outlineOffset);
                        if (e === document.body) return null;
                        return {id: e.getAttribute('data-key') || e.id,
                                ring: s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) > 0
                                      && s.outlineColor !== 'rgba(0, 0, 0, 0)',
                                // The field's ring whole inside the field's space.
                                whole: e.id !== 'screen' || (b.top - w >= room.top && b.left - w >= room.left
                                                             && b.right + w <= room.right && b.bottom + w <= room.bottom)};''')
                    if ring is None:
                        continue
                    if ring['id'] in [s['id'] for s in seen]:
                        break
                    seen.append(ring)
                ids = [s['id'] for s in seen]
                self.assertIn('screen', ids)
                if touch:
                    self.assertTrue({'I', 'Space', '~', 'Pause'} <= set(ids), ids)
                else:
                    self.assertIn('replay-file', ids)
                for s in seen:
                    self.assertTrue(s['ring'], '%s shows no focus ring' % s['id'])
                    self.assertTrue(s['whole'], "the field's ring is cut")


if __name__ == '__main__':
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PageTest.site = sys.argv[1]
    unittest.main(argv=sys.argv[:1], verbosity=2)
