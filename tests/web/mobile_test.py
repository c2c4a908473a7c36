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
from web_support import (GREY, PageTest, TakingBoard, dog_box, keys, on_game_options,  # noqa: E402
                         read_png_rgb, read_screen, region, shown, state, wait_for)

# Safe areas of a phone with a notch and rounded corners, upright and sideways (CSS px).
NOTCH_UPRIGHT = {'top': 47, 'left': 0, 'bottom': 34, 'right': 0}
NOTCH_SIDEWAYS = {'top': 0, 'left': 47, 'bottom': 21, 'right': 47}

# name, CSS width and height, device pixel ratio, touch; what the field must come to where
# the rule leaves no doubt: ('whole', CSS width, CSS height) for a whole factor of device
# pixels, 'smooth' for a smoothed fitting size; the least share of the viewport's width
# (upright) or height (sideways and desktops) the field must fill; the safe area's insets, if
# any; and the least width and height of a touch control (a tablet held sideways has the room
# over and under the field for larger ones). 'too small' is a touch screen with no room for the
# field and its controls, which says so in place of a field too small to play on. The heights under a browser's bars are those a phone leaves a page with them shown.
DEVICES = [
    ('phone upright', 390, 844, 3, True, None, ('width', 0.95), None, 48),
    ('phone sideways', 844, 390, 3, True, None, ('height', 0.9), None, 48),
    ('phone sideways, 800 x 360', 800, 360, 3, True, None, ('height', 0.85), None, 48),
    ('upright phone, 360 x 800', 360, 800, 3, True, None, ('width', 0.95), None, 48),
    ('notched phone upright', 390, 844, 3, True, None, ('width', 0.95), NOTCH_UPRIGHT, 48),
    ('notched phone sideways', 844, 390, 3, True, None, ('height', 0.8), NOTCH_SIDEWAYS, 48),
    ('sideways under the bars', 640, 304, 3, True, None, ('height', 0.9), None, 48),
    ('wide sideways under the bars', 844, 340, 3, True, None, ('height', 0.9), None, 48),
    ('small sideways under the bars', 568, 320, 2, True, None, ('height', 0.7), None, 48),
    ('smallest phone', 320, 568, 2, True, 'smooth', ('width', 0.95), None, 48),
    ('smallest phone sideways', 568, 320, 2, True, None, ('height', 0.45), NOTCH_SIDEWAYS, 48),
    ('smallest screen with touch', 320, 240, 1, True, 'too small', None, None, None),
    ('small phone', 360, 640, 3, True, None, ('width', 0.95), None, 48),
    ('tablet', 820, 1180, 2, True, None, ('width', 0.95), None, 48),
    ('tablet sideways', 1180, 820, 2, True, None, ('height', 0.84), None, 64),
    ('tablet upright, 768 x 1024', 768, 1024, 2, True, None, ('width', 0.95), None, 48),
    ('tablet sideways, 1024 x 768', 1024, 768, 2, True, None, ('height', 0.74), None, 64),
    ('laptop', 1366, 768, 1, False, 'smooth', ('height', 0.85), None, None),
    ('high-DPI desktop', 2560, 1440, 2, False, None, ('height', 0.9), None, None),
    ('125% scaling', 1536, 864, 1.25, False, ('whole', 1024, 768), ('height', 0.85), None, None),
    ('150% scaling', 1280, 720, 1.5, False, ('whole', 1280 * 2 / 3, 640), ('height', 0.85), None, None),
    ('small window', 600, 500, 1, False, None, ('height', 0.8), None, None),
    ('smallest', 320, 240, 1, False, None, ('height', 0.6), None, None),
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


class OnDevice(PageTest):
    """A page test on emulated devices."""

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

    def assert_too_small(self, width, height):
        """The page says plainly that the screen is too small, over all of it, and shows no
        controls that could not play."""
        said = self.driver.execute_script(
            'const e = document.getElementById("too-small"); const b = e.getBoundingClientRect();'
            'return e.checkVisibility() && [b.left, b.top, b.right, b.bottom, e.textContent, '
            'parseFloat(getComputedStyle(e).fontSize)]')
        self.assertTrue(said, 'no word that the screen is too small')
        self.assertEqual(said[:4], [0, 0, width, height])
        self.assertIn('too small', said[4])
        self.assertGreaterEqual(said[5], 16)
        self.assertEqual(self.layout()['buttons'], [])


class DeviceTest(OnDevice):
    # The page's clock is pinned (PageTest's own launch): the dog starts in open ground, so
    # that taps move it freely.

    def test_the_field_fills_the_screen_whole_and_the_controls_sit_beside_it(self):
        for name, width, height, ratio, touch, expect, fill, safe, least in DEVICES:
            with self.subTest(name):
                self.open_on(width, height, ratio, touch, safe)
                if expect == 'too small':
                    self.assert_too_small(width, height)
                    continue
                side, share = fill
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
                    self.assertGreaterEqual(min(b['width'], b['height']), least, b['key'])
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
                    # Right of the field, or on a tablet under its right half.
                    self.assertTrue(all(b['left'] >= screen['right'] or b['top'] >= screen['bottom']
                                        and b['left'] >= (screen['left'] + screen['right']) / 2 for b in keys),
                                    'keys on the right')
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

# Where a touch screen's text, controls and notices are: the visible text under 16 px (but the
# letters on the touch controls' corners, and text kept at 0 px for a name); and the controls seen in an element, each with its
# box, and the part of the page the element shows of them.
_SMALL_TEXT = """
const small = [];
const walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
for (let n = walk.nextNode(); n; n = walk.nextNode()) {
  const e = n.parentElement;
  if (!n.textContent.trim() || e.closest('.unseen, .controls .letter') || !e.checkVisibility()) continue;
  const size = parseFloat(getComputedStyle(e).fontSize);
  if (size > 0 && size < 16) small.push([e.id || e.className || e.tagName, n.textContent.trim().slice(0, 30), size]);
}
return small;
"""
_CONTROLS_IN = """
const box = (e) => { const b = e.getBoundingClientRect();
                     return {left: b.left, top: b.top, right: b.right, bottom: b.bottom}; };
const within = document.querySelector(arguments[0]);
return {shown: box(within),
        controls: Array.from(within.querySelectorAll('button, input, label'))
          .filter((e) => e.checkVisibility() && !(e.tagName === 'INPUT' && e.closest('label')))
          .map((e) => Object.assign(box(e), {id: e.id || e.textContent.trim().slice(0, 20)}))};
"""
_PART_AT = """
const e = document.getElementById(arguments[0]);
if (!e || !e.checkVisibility()) return null;
const b = e.getBoundingClientRect(), x = (b.left + b.right) / 2, y = (b.top + b.bottom) / 2;
return [b.left, b.top, b.right, b.bottom, e.contains(document.elementFromPoint(x, y))];
"""
_HINT = """
const e = document.getElementById('turn-hint'), b = e.getBoundingClientRect();
return e.checkVisibility() ? {left: b.left, top: b.top, right: b.right, bottom: b.bottom} : null;
"""
# The board panel: where the focus is, the panel's box, its file chooser's text size and height,
# the lines of the dates in its headings, and each row's columns, its name's lines and whether
# the name is cut, and its Watch button's name.
_PANEL = """
const box = (e) => { const b = e.getBoundingClientRect();
                     return {left: b.left, top: b.top, right: b.right, bottom: b.bottom}; };
const lines = (e) => Math.round(e.getBoundingClientRect().height / parseFloat(getComputedStyle(e).lineHeight));
const panel = document.getElementById('board-panel');
const lists = {};
for (const id of ['board-daily', 'board-all']) {
  lists[id] = Array.from(document.querySelectorAll('#' + id + ' li')).filter((li) => li.querySelector('.seconds'))
    .map((li) => { const name = li.querySelector('.name'), watch = li.querySelector('button');
                   return {name: name.textContent, mine: li.classList.contains('mine'),
                           time: li.querySelector('.seconds').textContent.replace(/ s$/, ''),
                           seconds: li.querySelector('.seconds').getBoundingClientRect().left,
                           watch: watch.getBoundingClientRect().left, label: watch.getAttribute('aria-label'),
                           nameLines: lines(name), cut: name.scrollWidth > name.clientWidth,
                           overflow: getComputedStyle(name).textOverflow}; });
}
const file = document.getElementById('board-file');
return {focus: [document.activeElement.tagName, panel.contains(document.activeElement)], panel: box(panel),
        file: [parseFloat(getComputedStyle(file).fontSize), file.getBoundingClientRect().height],
        dates: Array.from(panel.querySelectorAll('h2 .date')).map((d) => [d.textContent, d.getClientRects().length]),
        lists};
"""
# The game's own replay with a penned verdict, when the test asks for it: the fake board takes it.
PENNED = on_game_options("""
  const recorded = options.onHerdRecorded;
  options.onHerdRecorded = (replay, verdict) =>
    recorded(replay, window.penned ? {kind: 'penned', seconds: '42.0', message: ''} : verdict);""")
GOLDEN_WON = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'data', 'golden',
                          'won.herd')
TOUCH_DEVICES = [d for d in DEVICES if d[4] and d[5] != 'too small']


def gap(a, b):
    """How far apart two boxes are: their distance on the axis where they are apart, or less
    than 0 where they overlap."""
    return max(b['left'] - a['right'], a['left'] - b['right'], b['top'] - a['bottom'], a['top'] - b['bottom'])


class TouchScreenPartsTest(OnDevice):
    """On every touch screen of the table, with a board behind the site: the end notice and its
    board part, replays, the way to the daily challenge, the board and replay files, and the
    hint to turn the screen."""
    pinned = False
    scripts = (PENNED,)

    @classmethod
    def serve(cls, cleanup):
        # Ten rows, one of them a name of 20 characters, all of them wide.
        runs = [{'rank': i + 1, 'name': 'Player number %d' % i, 'seconds': 40.5 + i, 'id': i + 1} for i in range(10)]
        runs[5]['name'] = 'WWWWWWWWWWWWWWWWWWWW'
        cls.board = TakingBoard(runs, daily='daily-' + time.strftime('%Y-%m-%d', time.gmtime()))
        cleanup(cls.board.close)
        return cls.new_server(cleanup, board=cls.board.url)

    def small_text(self):
        return self.driver.execute_script(_SMALL_TEXT)

    def board_answers(self):
        wait_for(lambda: self.driver.execute_script('return !document.getElementById("board-open").hidden'),
                 what='the board to answer')

    def assert_whole_and_apart(self, selector, width, height, where):
        """Every control in `selector` is whole on the screen and in the part of it the element
        shows, without a scroll; and no two touch, nor do their focus rings (4 px outside)."""
        got = self.driver.execute_script(_CONTROLS_IN, selector)
        shown_part = got['shown']
        view = {'left': max(0, shown_part['left']), 'top': max(0, shown_part['top']),
                'right': min(width, shown_part['right']), 'bottom': min(height, shown_part['bottom'])}
        for c in got['controls']:
            self.assertTrue(view['left'] <= c['left'] + 0.5 and c['right'] <= view['right'] + 0.5
                            and view['top'] <= c['top'] + 0.5 and c['bottom'] <= view['bottom'] + 0.5,
                            '%s: %s is not whole on the screen: %r in %r' % (where, c['id'], c, view))
        for i, a in enumerate(got['controls']):
            for b in got['controls'][i + 1:]:
                self.assertGreaterEqual(gap(a, b), 8, '%s: %s and %s are %.0f px apart'
                                        % (where, a['id'], b['id'], gap(a, b)))
        return got['controls']

    def end_game(self, penned):
        d = self.driver
        d.execute_script('window.penned = arguments[0]', penned)
        keys(d, '~')
        wait_for(lambda: d.execute_script('return !document.getElementById("report").hidden'), what='the report')
        keys(d, 'z')
        wait_for(lambda: state(d) == 'ended', what='the end notice')

    def test_end_notice_whole_on_screen_and_its_board_part_sends(self):
        for name, width, height, ratio, touch, expect, fill, safe, least in TOUCH_DEVICES:
            with self.subTest(name):
                self.open_on(width, height, ratio, touch, safe)
                self.assertEqual(self.small_text(), [], 'text under 16 px on the start page')
                self.board_answers()
                self.end_game(True)
                wait_for(lambda: shown(self.driver, 'board-submit'), what='the board\'s part of the notice')
                controls = self.assert_whole_and_apart('#notice', width, height, 'the end notice')
                self.assertTrue({'play-again', 'save-replay', 'share-replay', 'board-send'} <= {c['id'] for c in controls})
                self.assertEqual(self.small_text(), [], 'text under 16 px on the end notice')
                # A tap at the centre of "Submit to the board" sends the run.
                self.driver.execute_script('document.getElementById("board-name").value = "Bo"')
                sent = len(self.board.posted)
                send = next(c for c in controls if c['id'] == 'board-send')
                self.tap((send['left'] + send['right']) / 2, (send['top'] + send['bottom']) / 2)
                wait_for(lambda: len(self.board.posted) == sent + 1, what='the run sent by a tap')

    def test_replay_fills_the_room_its_controls_leave(self):
        for name, width, height, ratio, touch, expect, fill, safe, least in TOUCH_DEVICES:
            with self.subTest(name):
                self.open_on(width, height, ratio, touch, safe)
                self.driver.find_element('id', 'replay-file').send_keys(GOLDEN_WON)
                wait_for(lambda: state(self.driver) == 'replaying', what='the replay')
                got = self.layout()
                screen = got['screen']
                self.assertLessEqual(got['scroll'][:2], [width, height], 'the page is larger than the screen')
                self.assertTrue(0 <= screen['left'] and screen['right'] <= width and 0 <= screen['top']
                                and screen['bottom'] <= height, 'the replay is whole on the screen: %r' % screen)
                # As large as 80% of the screen's height or width, or as the game's field there.
                filled = max(screen['width'] / width, screen['height'] / height)
                self.assertGreaterEqual(filled, min(0.8, fill[1]),
                                        'the replay is %.0f x %.0f' % (screen['width'], screen['height']))
                controls = self.assert_whole_and_apart('#replays', width, height, 'the replay\'s controls')
                self.assertEqual([c['id'] for c in controls if gap(c, screen) < 0], [], 'controls on the replay')
                self.assertEqual(self.small_text(), [], 'text under 16 px in a replay')

    def test_daily_board_and_replay_files_reached_from_the_start(self):
        for name, width, height, ratio, touch, expect, fill, safe, least in TOUCH_DEVICES:
            with self.subTest(name):
                self.open_on(width, height, ratio, touch, safe)
                self.board_answers()
                self.tap_key('Pause')
                wait_for(lambda: shown(self.driver, 'paused'), what='the pause')
                # Each on the screen, large enough, and what a tap at its centre reaches.
                for part in ('daily', 'board-open', 'open-replay'):
                    at = self.driver.execute_script(_PART_AT, part)
                    self.assertIsNotNone(at, '%s is not shown' % part)
                    self.assertTrue(0 <= at[0] and at[2] <= width and 0 <= at[1] and at[3] <= height, '%s: %r' % (part, at))
                    self.assertGreaterEqual(at[3] - at[1], 48, part)
                    self.assertTrue(at[4], '%s is under another part of the page' % part)
        # The daily challenge, tapped from the pause, starts.
        at = self.driver.execute_script(_PART_AT, 'daily')
        self.tap((at[0] + at[2]) / 2, (at[1] + at[3]) / 2)
        wait_for(lambda: state(self.driver) == 'playing' and not shown(self.driver, 'paused'), what='the daily game')

    def test_board_panel_opens_on_its_heading_with_its_rows_in_columns(self):
        for name, width, height, ratio, touch, expect, fill, safe, least in TOUCH_DEVICES:
            with self.subTest(name):
                self.open_on(width, height, ratio, touch, safe)
                self.driver.execute_script('localStorage.setItem("herd-board-mine", JSON.stringify({open: {id: 3, seconds: 42.5}}))')
                self.board_answers()
                self.driver.execute_script('document.getElementById("board-open").click()')
                wait_for(lambda: self.driver.execute_script(
                    'return document.querySelectorAll("#board-panel li .seconds").length') == 2 * len(self.board.runs),
                    what='the boards\' rows')
                got = self.driver.execute_script(_PANEL)
                self.assertEqual(got['focus'], ['H2', True], 'the panel opens on its heading')
                panel = got['panel']
                self.assertTrue(0 <= panel['left'] and panel['right'] <= width and 0 <= panel['top']
                                and panel['bottom'] <= height, 'the panel is whole on the screen: %r' % panel)
                self.assertEqual(len(got['dates']), 1)
                for date, lines in got['dates']:
                    self.assertEqual(lines, 1, 'the date %s breaks' % date)
                for list_id, rows in got['lists'].items():
                    mine = [r for r in rows if r['mine']]
                    self.assertEqual(len(mine), 1 if list_id == 'board-all' else 0, list_id)
                    for column in ('seconds', 'watch'):
                        lefts = {round(r[column]) for r in rows}
                        self.assertLessEqual(max(lefts) - min(lefts), 1, '%s: the %s are not in a column: %r'
                                             % (list_id, column, sorted(lefts)))
                    for r in rows:
                        self.assertEqual(r['nameLines'], 1, '%s: "%s" takes %d lines' % (list_id, r['name'], r['nameLines']))
                        self.assertEqual(r['label'], 'Watch %s, %s seconds' % (r['name'], r['time']))
                        if r['cut']:
                            self.assertEqual(r['overflow'], 'ellipsis', '%s is cut with no ellipsis' % r['name'])
                long_name = [r for r in got['lists']['board-all'] if len(r['name']) == 20]
                self.assertEqual(len(long_name), 1)
                self.assertEqual(self.small_text(), [], 'text under 16 px in the board panel')
                # The file chooser's own text, which is no text of the page's, and its height.
                self.assertGreaterEqual(got['file'][0], 16, 'the file chooser\'s text')
                self.assertGreaterEqual(got['file'][1], 48, 'the file chooser\'s height')

    def test_turn_hint_only_where_sideways_is_larger(self):
        for name, width, height, ratio, touch, expect, fill, safe, least in TOUCH_DEVICES:
            if height <= width:
                continue
            with self.subTest(name):
                self.open_on(height, width, ratio, touch)
                sideways = self.layout()['screen']['width']
                self.open_on(width, height, ratio, touch, safe)
                got = self.layout()
                hint = self.driver.execute_script(_HINT)
                larger = sideways / got['screen']['width']
                if larger < 1.05:
                    self.assertIsNone(hint, 'the hint shows where sideways is %.2f times as wide' % larger)
                elif larger > 1.15:
                    self.assertIsNotNone(hint, 'no hint where sideways is %.2f times as wide' % larger)
                if hint:
                    self.assertTrue(0 <= hint['top'] and hint['bottom'] <= height, hint)
                    for b in got['buttons'] + [got['screen']]:
                        self.assertGreaterEqual(gap(hint, b), 0, 'the hint covers %s' % b.get('key', 'the field'))


if __name__ == '__main__':
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PageTest.site = sys.argv[1]
    unittest.main(argv=sys.argv[:1], verbosity=2)
