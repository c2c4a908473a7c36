"""The page on phones, tablets and desktops in Chromium's device emulation: the field as large
as the size rule allows, never cropped and never scrolled, its pen whole on the screen; the
touch controls beside it, large enough, off the field and inside the screen's safe area; taps
and clicks that steer without scrolling or zooming the page.

Usage: mobile_test.py SITE_DIR
"""
import base64
import math
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_support import (GREY, PageTest, dog_box, read_png_rgb, read_screen,  # noqa: E402
                         region, state, wait_for)

# Safe areas of a phone with a notch and rounded corners, upright and sideways (CSS px).
NOTCH_UPRIGHT = {'top': 47, 'left': 0, 'bottom': 34, 'right': 0}
NOTCH_SIDEWAYS = {'top': 0, 'left': 47, 'bottom': 21, 'right': 47}

# name, CSS width and height, device pixel ratio, touch; what the field must come to where
# the rule leaves no doubt: ('whole', CSS width, CSS height) for a whole factor of device
# pixels, 'smooth' for a smoothed fitting size; the least share of the viewport's width
# (upright) or height (sideways and desktops) the field must fill; and the safe area's insets,
# if any. The heights under a browser's bars are those a phone leaves a page with them shown.
DEVICES = [
    ('phone upright', 390, 844, 3, True, None, ('width', 0.95), None),
    ('phone sideways', 844, 390, 3, True, None, ('height', 0.9), None),
    ('notched phone upright', 390, 844, 3, True, None, ('width', 0.95), NOTCH_UPRIGHT),
    ('notched phone sideways', 844, 390, 3, True, None, ('height', 0.8), NOTCH_SIDEWAYS),
    ('sideways under the bars', 640, 304, 3, True, None, ('height', 0.9), None),
    ('wide sideways under the bars', 844, 340, 3, True, None, ('height', 0.9), None),
    ('small sideways under the bars', 568, 320, 2, True, None, ('height', 0.7), None),
    ('smallest phone', 320, 568, 2, True, 'smooth', ('width', 0.95), None),
    ('smallest phone sideways', 568, 320, 2, True, None, ('height', 0.45), NOTCH_SIDEWAYS),
    ('smallest screen with touch', 320, 240, 1, True, None, ('height', 0.15), None),
    ('small phone', 360, 640, 3, True, None, ('width', 0.95), None),
    ('tablet', 820, 1180, 2, True, None, ('width', 0.95), None),
    ('tablet sideways', 1180, 820, 2, True, None, ('height', 0.75), None),
    ('laptop', 1366, 768, 1, False, 'smooth', ('height', 0.85), None),
    ('high-DPI desktop', 2560, 1440, 2, False, None, ('height', 0.9), None),
    ('125% scaling', 1536, 864, 1.25, False, ('whole', 1024, 768), ('height', 0.85), None),
    ('150% scaling', 1280, 720, 1.5, False, ('whole', 1280 * 2 / 3, 640), ('height', 0.85), None),
    ('small window', 600, 500, 1, False, None, ('height', 0.8), None),
    ('smallest', 320, 240, 1, False, None, ('height', 0.6), None),
]
TOUCH_KEYS = sorted('IJKL') + ['Pause', 'Space', 'z', '~']

_LAYOUT = '''
const box = e => { const b = e.getBoundingClientRect();
                   return {left: b.left, top: b.top, right: b.right, bottom: b.bottom,
                           width: b.width, height: b.height}; };
const field = document.getElementById('field');
const view = document.getElementById('view');
return {
  screen: box(document.getElementById('screen')),
  space: [field.clientWidth, field.clientHeight],
  rendering: document.getElementById('screen').className,
  view: view && !view.hidden ? [view.width, view.height] : null,
  backing: [document.getElementById('screen').width, document.getElementById('screen').height],
  buttons: Array.from(document.querySelectorAll('.controls button'))
                .filter(b => b.offsetParent !== null)
                .map(b => Object.assign(box(b), {key: b.dataset.key, group: b.closest('.controls').id})),
  viewport: [innerWidth, innerHeight],
  scroll: [document.documentElement.scrollWidth, document.documentElement.scrollHeight,
           scrollX, scrollY],
  zoom: visualViewport.scale,
  ratio: devicePixelRatio,
};
'''


def rule(width, height, ratio):
    """The size rule: (CSS px a field pixel, whether smoothed, the whole-factor upscale)."""
    fitting = min(width / 640, height / 480)
    whole = math.floor(fitting * ratio)
    if whole >= 1 and whole >= 0.9 * fitting * ratio:
        return whole / ratio, False, 1
    if fitting * ratio < 1:
        return fitting, True, fitting * ratio
    if ratio >= 2:
        return fitting, False, 1
    return fitting, True, min(4, max(1, math.ceil(fitting * ratio)))


def lit(pixel):
    """A pixel of the pen's grey wall as the screen shows it, smoothed or not: no colour, and
    well above the black field."""
    return max(pixel) >= 24 and max(pixel) - min(pixel) <= 24


def pen_walls(driver, screen):
    """What of the pen's three walls a screenshot of the page shows: for each wall, the largest
    share of its length lit in one row (top and bottom) or column (left) of device pixels."""
    scale = screen['width'] / 640
    # The pen (x 190 to 250, y 100 to 140 on the field) with 6 field pixels around it.
    x0, y0 = screen['left'] + 184 * scale, screen['top'] + 94 * scale
    shot = driver.execute_cdp_cmd('Page.captureScreenshot', {
        'format': 'png', 'clip': {'x': x0, 'y': y0, 'width': 72 * scale, 'height': 52 * scale, 'scale': 1}})
    width, height, pixels = read_png_rgb(base64.b64decode(shot['data']))
    per = width / (72 * scale)  # device px in the picture for each CSS px

    def at(fx, fy):
        return (fx - 184) * scale * per, (fy - 94) * scale * per

    def share(cells):
        cells = list(cells)
        return sum(1 for x, y in cells if 0 <= x < width and 0 <= y < height and lit(pixels[y * width + x])) / len(cells)

    (left, top), (right, bottom) = at(190, 100), at(250, 140)
    near = lambda v: range(int(v) - 2, int(v) + 3)  # noqa: E731
    xs, ys = range(int(left) + 2, int(right) - 1), range(int(top) + 2, int(bottom) - 1)
    return {
        'top': max(share((x, y) for x in xs) for y in near(top)),
        'bottom': max(share((x, y) for x in xs) for y in near(bottom)),
        'left': max(share((x, y) for y in ys) for x in near(left)),
    }


def overlaps(a, b):
    return a['left'] < b['right'] and b['left'] < a['right'] and a['top'] < b['bottom'] and b['top'] < a['bottom']


class DeviceTest(PageTest):
    # The page's clock is pinned (PageTest's own launch): the dog starts in open ground, so
    # that taps move it freely.

    def open_on(self, width, height, ratio, touch, safe=None):
        """The page opened on that device."""
        self.emulate(width, height, ratio, touch, safe)
        self.open_page()

    def layout(self):
        return self.driver.execute_script(_LAYOUT)

    def centre_of(self, key):
        button = next(b for b in self.layout()['buttons'] if b['key'] == key)
        return (button['left'] + button['right']) / 2, (button['top'] + button['bottom']) / 2

    def tap_key(self, key):
        self.tap(*self.centre_of(key))

    def hold_key(self, key, seconds):
        self.tap(*self.centre_of(key), hold=seconds)

    def assert_comes_to_rest(self, what):
        """The dog stands still for 0.3 s within a few seconds: a key still on its way on a busy
        machine may move it a little first, but a dog that keeps its speed never rests."""
        def resting():
            before = dog_box(read_screen(self.driver))
            time.sleep(0.3)
            return dog_box(read_screen(self.driver)) == before
        wait_for(resting, timeout=5.0, what=what)

    def assert_steers(self, press):
        """Two L's drive the dog to the right, Space stops it."""
        start = dog_box(read_screen(self.driver))
        press('L')
        press('L')
        wait_for(lambda: dog_box(read_screen(self.driver))[0] >= start[0] + 4, what='the dog to move right')
        press('Space')
        self.assert_comes_to_rest('Space stopped the dog')

    def test_the_field_fills_the_screen_whole_and_the_controls_sit_beside_it(self):
        for name, width, height, ratio, touch, expect, (side, share), safe in DEVICES:
            with self.subTest(name):
                self.open_on(width, height, ratio, touch, safe)
                got = self.layout()
                screen = got['screen']
                self.assertEqual(got['ratio'], ratio)
                self.assertEqual(got['backing'], [640, 480], 'the field keeps its own pixels')

                # The size rule, in the field's space less the room of its focus ring.
                scale, smooth, upscale = rule(got['space'][0] - 8, got['space'][1] - 8, ratio)
                self.assertAlmostEqual(screen['width'], 640 * scale, delta=0.5)
                self.assertAlmostEqual(screen['height'], 480 * scale, delta=0.5)
                # A smoothed upscale is shown by the view over the screen, which stays as it is.
                self.assertEqual(got['rendering'], 'under' if upscale != 1 else 'smooth' if smooth else 'sharp')
                if upscale == 1:
                    self.assertIsNone(got['view'])
                else:
                    self.assertIsNotNone(got['view'])
                    for has, want in zip(got['view'], (640 * upscale, 480 * upscale)):
                        self.assertAlmostEqual(has, want, delta=1)
                if expect == 'smooth':
                    self.assertTrue(smooth)
                elif expect:
                    self.assertAlmostEqual(screen['width'], expect[1], delta=0.5)
                    self.assertAlmostEqual(screen['height'], expect[2], delta=0.5)
                filled = screen[side] / (width if side == 'width' else height)
                self.assertGreaterEqual(filled, share, 'the field fills %.0f%% of the %s' % (filled * 100, side))

                # Never cropped, never scrolled.
                self.assertGreaterEqual(screen['left'], 0)
                self.assertGreaterEqual(screen['top'], 0)
                self.assertLessEqual(screen['right'], width)
                self.assertLessEqual(screen['bottom'], height)
                self.assertLessEqual(got['scroll'][0], width)
                self.assertLessEqual(got['scroll'][1], height)
                # The pen keeps its three walls, however far the field is scaled down (while it
                # has room for them apart).
                walls = pen_walls(self.driver, screen) if screen['height'] / 12 * ratio >= 6 else {}
                for wall, lit_share in walls.items():
                    self.assertGreaterEqual(lit_share, 0.9, 'the pen\'s %s wall shows %.0f%%' % (wall, lit_share * 100))

                buttons = got['buttons']
                if not touch:
                    self.assertEqual(buttons, [], 'no touch controls on a desktop without touch')
                    continue
                self.assertEqual(sorted(b['key'] for b in buttons), TOUCH_KEYS)
                inset = safe or {'top': 0, 'left': 0, 'bottom': 0, 'right': 0}
                for b in buttons:
                    self.assertGreaterEqual(min(b['width'], b['height']), 48, b['key'])
                    self.assertFalse(overlaps(b, screen), '%s is on the field' % b['key'])
                    self.assertTrue(inset['left'] <= b['left'] and b['right'] <= width - inset['right']
                                    and inset['top'] <= b['top'] and b['bottom'] <= height - inset['bottom'],
                                    '%s is whole in the safe area: %r' % (b['key'], b))
                pad = [b for b in buttons if b['group'] == 'pad']
                keys = [b for b in buttons if b['group'] == 'keys']
                self.assertEqual(sorted(b['key'] for b in keys), ['Space', 'z'])
                if height > width:
                    self.assertTrue(all(b['top'] >= screen['bottom'] for b in buttons), 'under the field')
                else:
                    self.assertTrue(all(b['right'] <= screen['left'] for b in pad), 'pad on the left')
                    self.assertTrue(all(b['left'] >= screen['right'] for b in keys), 'keys on the right')
                at = {b['key']: b for b in buttons}
                centre = lambda b: ((b['left'] + b['right']) / 2, (b['top'] + b['bottom']) / 2)  # noqa: E731
                # A cross: I above K, J left of L.
                self.assertLess(centre(at['I'])[1], centre(at['J'])[1])
                self.assertLess(centre(at['J'])[1], centre(at['K'])[1])
                self.assertLess(centre(at['J'])[0], centre(at['I'])[0])
                self.assertLess(centre(at['I'])[0], centre(at['L'])[0])
                # Space where the right thumb rests: the lowest control on the right.
                self.assertAlmostEqual(max(b['bottom'] for b in buttons), at['Space']['bottom'], delta=1)
                self.assertAlmostEqual(max(b['right'] for b in buttons), at['Space']['right'], delta=1)
                # "~" and the pause stay well away from Space and the pad.
                for other in pad + [at['Space']]:
                    gap = max(other['left'] - at['Pause']['right'], at['Pause']['left'] - other['right'],
                              other['top'] - at['Pause']['bottom'], at['Pause']['top'] - other['bottom'])
                    self.assertGreaterEqual(gap, 16, 'Pause is %.0f px from %s' % (gap, other['key']))
                    gap = max(other['left'] - at['~']['right'], at['~']['left'] - other['right'],
                              other['top'] - at['~']['bottom'], at['~']['top'] - other['bottom'])
                    self.assertGreaterEqual(gap, 16, '~ is %.0f px from %s' % (gap, other['key']))
                self.assertGreater(at['Space']['width'] * at['Space']['height'],
                                   1.5 * at['L']['width'] * at['L']['height'], 'a large Space')

    def test_taps_steer_without_scrolling_or_zooming(self):
        for name, width, height, ratio in (('phone upright', 390, 844, 3), ('phone sideways', 844, 390, 3)):
            with self.subTest(name):
                self.open_on(width, height, ratio, True)
                self.assert_steers(self.tap_key)
                # Quick taps on the field and the controls: no double-tap zoom, no scroll.
                screen = self.layout()['screen']
                for _ in range(2):
                    self.tap(screen['left'] + 40, screen['top'] + 40)
                    self.tap_key('Space')
                time.sleep(0.5)
                after = self.layout()
                self.assertEqual(after['zoom'], 1)
                self.assertEqual(after['scroll'][2:], [0, 0])
                self.assertEqual(self.driver.switch_to.active_element.get_attribute('id'), 'screen')
        # "~" held shows the report, "z" leaves it.
        self.hold_key('~', 0.9)
        wait_for(lambda: GREY in region(read_screen(self.driver), 0, 0, 32, 16), what='the report')
        self.tap_key('z')
        wait_for(lambda: state(self.driver) == 'ended', what='the end after a tapped z')

    def test_the_controls_come_with_the_first_touch(self):
        self.open_on(1366, 768, 1, False)
        before = self.layout()
        self.assertEqual(before['buttons'], [])
        self.driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': True, 'maxTouchPoints': 5})
        self.tap(before['screen']['left'] + 20, before['screen']['top'] + 20)
        wait_for(lambda: len(self.layout()['buttons']) == len(TOUCH_KEYS), what='the touch controls')
        after = self.layout()
        # The field is fitted again beside them, and stays whole.
        scale = rule(after['space'][0] - 8, after['space'][1] - 8, 1)[0]
        self.assertAlmostEqual(after['screen']['width'], 640 * scale, delta=0.5)
        self.assertLessEqual(after['screen']['right'], 1366)
        self.assertFalse(any(overlaps(b, after['screen']) for b in after['buttons']))
        self.assertLessEqual(after['scroll'][1], 768)

    def test_clicks_steer_as_assistive_technology_makes_them(self):
        self.open_on(820, 1180, 2, True)
        click = 'document.querySelector(\'.controls button[data-key="%s"]\').click()'
        self.assert_steers(lambda key: self.driver.execute_script(click % key))
        # A mouse's press and the click it makes are one press, not two: one J undoes it.
        from selenium.webdriver.common.by import By
        start = dog_box(read_screen(self.driver))
        self.driver.find_element(By.CSS_SELECTOR, '.controls button[data-key="L"]').click()
        wait_for(lambda: dog_box(read_screen(self.driver))[0] >= start[0] + 2, what='the dog to move right')
        self.driver.execute_script(click % 'J')
        self.assert_comes_to_rest('one J made up for one L')


if __name__ == '__main__':
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PageTest.site = sys.argv[1]
    unittest.main(argv=sys.argv[:1], verbosity=2)
