"""The page in a real, headless Chromium: the field, the keys, the report, the end of a game and
a new one, the page's own behaviour, and offline play.

Usage: browser_test.py SITE_DIR HERD_SIM    (HERD_SIM: the native herd-sim, for expected screens)
"""
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_support import (GREY, HEIGHT, LAUNCH_SECONDS, WHITE, WIDTH, PageTest, clock_steps,  # noqa: E402
                         components, dog_box, dog_drawn, read_png_indexes, read_screen, region, state,
                         wait_for, worker_ready)
import serve_site  # noqa: E402  (web_support puts scripts/ on the path)

HERD_SIM = None


def sim_screen(keys):
    """herd-sim's final screen for a game launched at LAUNCH_SECONDS with the given keys."""
    with tempfile.TemporaryDirectory() as tmp:
        script = os.path.join(tmp, 'game.herd')
        png = os.path.join(tmp, 'screen.png')
        with open(script, 'w') as f:
            f.write('start %s\npoll 0.001\nuntil 30\n' % LAUNCH_SECONDS)
            for at, key in keys:
                f.write('at %s %s\n' % (at, key))
        subprocess.run([HERD_SIM, script, '--screen', png], check=False, timeout=60,
                       stdout=subprocess.DEVNULL)
        pixels, width = read_png_indexes(png)
        assert width == WIDTH
        return pixels


class SessionTest(PageTest):
    def play_again(self):
        from selenium.webdriver.common.by import By
        self.driver.find_element(By.ID, 'play-again').click()
        wait_for(lambda: state(self.driver) == 'playing', what='a new game')
        dog_drawn(self.driver)

    def dog_moves_right_and_stops(self, steer, stop):
        time.sleep(0.15)
        start = dog_box(read_screen(self.driver))
        steer()
        moved = wait_for(lambda: dog_box(read_screen(self.driver))[0] >= start[0] + 4,
                         what='the dog to move right')
        stop()
        time.sleep(0.15)
        stopped = dog_box(read_screen(self.driver))
        time.sleep(0.4)
        self.assertEqual(dog_box(read_screen(self.driver)), stopped)
        self.assertTrue(moved)
        self.assertEqual(stopped[1], start[1], 'the dog moved only along x')

    def test_a_whole_session(self):
        from selenium.webdriver.common.keys import Keys
        d = self.driver
        self.open_page()
        canvas = d.find_element('id', 'screen')
        self.assertEqual((canvas.get_property('width'), canvas.get_property('height')), (WIDTH, HEIGHT))
        self.assertEqual(d.switch_to.active_element, canvas, 'the field has the focus')

        # The field: exactly herd-sim's, drawn by the same game from the same clock (the page
        # is open once the dog is drawn).
        screen = read_screen(d)
        self.assertNotIn(-1, screen, 'only the 16 colours')
        # The sheep may already walk: the page shows herd-sim's screen after one of its ticks.
        shown = [sim_screen([('%.4f' % (t + 0.001), 'Esc')]) for t in clock_steps(LAUNCH_SECONDS, 3)]
        self.assertIn(screen, shown)
        pens = components(screen, GREY)
        self.assertEqual(len(pens), 1, 'the pen is one grey figure')
        x0, y0, x1, y1 = pens[0]
        pen = lambda x, y: screen[y * WIDTH + x] == GREY  # noqa: E731
        self.assertTrue(all(pen(x, y0) and pen(x, y1) for x in range(x0, x1 + 1)), 'top and bottom walls')
        self.assertTrue(all(pen(x0, y) for y in range(y0, y1 + 1)), 'left wall')
        self.assertFalse(any(pen(x1, y) for y in range(y0 + 2, y1 - 1)), 'the right side is open')
        self.assertEqual(len(components(screen, WHITE)), 7, 'five sheep and two still pictures')
        dog_box(screen)

        # Two L's drive the dog to the right; Space stops it.
        self.dog_moves_right_and_stops(lambda: self.keys('L', 'l'), lambda: self.keys(Keys.SPACE))

        # "~": the report, in the project's font and light grey at the top left.
        self.keys('~')
        time.sleep(0.2)
        screen = read_screen(d)
        report = sim_screen([('0.5', '~')])
        for row, cells in ((0, 4), (1, 9), (2, 20)):  # DONE, "You took ", Press Z to continue.
            box = (0, row * 16, cells * 8, 16)
            self.assertEqual(region(screen, *box), region(report, *box), 'report line %d' % row)
            self.assertIn(GREY, region(screen, *box))
        self.assertEqual(state(d), 'playing')
        self.keys('Z', Keys.ESCAPE)
        time.sleep(0.3)
        self.assertEqual(state(d), 'playing', 'Z and Esc do not end the report')
        self.keys('z')
        wait_for(lambda: state(d) == 'ended', what='the end after z')
        self.assertIn('ended', d.find_element('id', 'notice-text').text)

        # Play again: a fresh field; Esc ends it at once, without a report.
        self.play_again()
        time.sleep(0.1)
        self.assertNotIn(GREY, region(read_screen(d), 0, 0, 160, 48), 'no report on a new game')
        self.keys(Keys.ESCAPE)
        wait_for(lambda: state(d) == 'ended', timeout=1, what='the end after Esc')
        self.assertNotIn(GREY, region(read_screen(d), 0, 0, 160, 48), 'Esc gives no report')

        # On a desktop without touch the touch controls stay out of the way.
        self.play_again()
        self.assertFalse(any(b.is_displayed() for b in d.find_elements('css selector', '.controls button')))

        # Keys the game takes neither scroll the page nor move the focus; the browser keeps its own.
        d.execute_script('''
          document.body.style.overflow = 'auto';
          document.body.appendChild(Object.assign(document.createElement('div'), {style: 'height:3000px'}));
          window.__prevented = {};
          window.addEventListener('keydown', e => { window.__prevented[e.key] = e.defaultPrevented; });
        ''')
        from selenium.webdriver.common.action_chains import ActionChains
        time.sleep(0.1)
        dog = dog_box(read_screen(d))
        self.keys(Keys.SPACE, Keys.ARROW_DOWN, Keys.F12)
        ActionChains(d).key_down(Keys.CONTROL).send_keys('l').key_up(Keys.CONTROL).perform()
        time.sleep(0.2)
        self.assertEqual(d.execute_script('return window.scrollY'), 0)
        time.sleep(0.3)
        self.assertEqual(dog_box(read_screen(d)), dog, 'Ctrl+L is the browser\'s, not a steering key')
        self.assertEqual(d.switch_to.active_element, canvas)
        # Tab and Shift+Tab move the focus on and back, to a field with a visible ring.
        self.keys(Keys.TAB)
        self.assertEqual(d.switch_to.active_element.get_attribute('id'), 'full-screen')
        ActionChains(d).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
        self.assertEqual(d.switch_to.active_element, canvas)
        self.assertNotEqual(d.execute_script('return getComputedStyle(arguments[0].parentNode).outlineStyle', canvas),
                            'none')
        prevented = d.execute_script('return window.__prevented')
        self.assertEqual(prevented, {' ': True, 'ArrowDown': True, 'F12': False, 'Control': False, 'l': False,
                                     'Tab': False, 'Shift': False})

        errors = [e for e in d.get_log('browser') if e['level'] == 'SEVERE']
        self.assertEqual(errors, [])

    def test_the_icons_are_there_at_their_sizes(self):
        self.open_page()
        icons = self.driver.execute_async_script('''
          const done = arguments[arguments.length - 1];
          const size = src => new Promise(ok => {
            const i = new Image();
            i.onload = () => ok([i.naturalWidth, i.naturalHeight]);
            i.onerror = () => ok(null);
            i.src = src;
          });
          (async () => {
            const manifest = await (await fetch(document.querySelector('link[rel=manifest]').href)).json();
            const out = [];
            for (const icon of manifest.icons) out.push([icon.src, icon.sizes, icon.purpose, await size(icon.src)]);
            const apple = document.querySelector('link[rel=apple-touch-icon]').href;
            out.push(['apple-touch-icon', '180x180', 'any', await size(apple)]);
            done(out);
          })();
        ''')
        purposes = set()
        for src, sizes, purpose, got in icons:
            self.assertIsNotNone(got, src)
            purposes.add(purpose)
            if sizes != 'any':
                self.assertEqual('%dx%d' % tuple(got), sizes, src)
        self.assertEqual(purposes, {'any', 'maskable'})
        self.assertTrue({'192x192', '512x512'} <= {s for _, s, _, _ in icons})

    def test_a_first_visit_comes_as_brotli(self):
        # Every file of the build that compresses has its .br, fresh, which the host sends to a
        # browser that takes brotli: the page's own files and the worker's install alike.
        self.open_page()
        worker_ready(self.driver)
        codings = self.server.codings()
        self.assertIn('/sw.js', codings)
        for path, sent in codings.items():
            name = path.split('?')[0].lstrip('/') or 'index.html'
            with self.subTest(name):
                self.assertTrue(os.path.isfile(os.path.join(self.site, name)))
                compressible = os.path.splitext(name)[1] in serve_site.COMPRESSED
                self.assertEqual(sent, {'br'} if compressible else {None})

    def test_a_first_frame_needs_only_the_page_its_script_and_the_game(self):
        # No chunk of the page's script is fetched before the game's first frame: each would be
        # a request more, after the script's own, in the first visit's chain.
        self.open_page()
        before = self.driver.execute_script('''
          const frame = performance.getEntriesByName('herd-first-frame')[0].startTime;
          return performance.getEntriesByType('resource').filter((e) => e.startTime < frame)
            .map((e) => new URL(e.name).pathname.slice(1));
        ''')
        scripts = sorted(re.sub(r'\.[0-9a-f]{10}\.', '.', n) for n in before if n.endswith(('.js', '.wasm')))
        self.assertEqual(scripts, ['herd.js', 'herd.wasm', 'page.js'], before)

    def test_offline_once_loaded(self):
        d = self.driver
        self.open_page()
        worker_ready(d)
        self.server.stop()
        try:
            self.open_page()
            self.assertIn(WHITE, read_screen(d))
        finally:
            self.server.start()


class FailureTest(PageTest):
    pinned = False
    fresh = True

    def test_says_so_when_the_game_cannot_load(self):
        d, url = self.driver, self.server.url
        d.execute_cdp_cmd('Network.enable', {})
        d.execute_cdp_cmd('Network.setBlockedURLs', {'urls': ['*/herd.*.wasm']})
        d.get(url)
        wait_for(lambda: state(d) == 'failed', what='the failure notice')
        self.assertIn('cannot run', d.find_element('id', 'notice-text').text)
        d.execute_cdp_cmd('Network.setBlockedURLs', {'urls': ['*/herd.*.js']})
        d.get(url)
        wait_for(lambda: state(d) == 'failed', what='the failure notice without herd.js')
        self.assertIn('could not be loaded', d.find_element('id', 'notice-text').text)
        d.execute_cdp_cmd('Network.setBlockedURLs', {'urls': []})
        d.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument',
                          {'source': 'delete window.WebAssembly;'})
        d.get(url)
        wait_for(lambda: state(d) == 'failed', what='the notice without WebAssembly')
        self.assertIn('no WebAssembly', d.find_element('id', 'notice-text').text)


if __name__ == '__main__':
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    PageTest.site, HERD_SIM = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
