"""Replays on the page, in headless Chromium: a game played, saved and shared, its link watched
in a fresh browser, the reference games watched to their reference screens, the watching
controls, the best time, and replays the page refuses.

Usage: replay_test.py SITE_DIR HERD_SIM GOLDEN_DIR
"""
import base64
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_support import (WIDTH, PageTest, clock_steps, keys, open_page, read_png_indexes,  # noqa: E402
                         read_screen, state, wait_for)

HERD_SIM = GOLDEN = None

READ_CLIPBOARD = '''
const done = arguments[arguments.length - 1];
navigator.clipboard.readText().then(done, e => done('refused: ' + e));
'''

# A share sheet that keeps what it was given.
FAKE_SHARE_SHEET = '''
window.sharedLinks = [];
Object.defineProperty(navigator, 'share', {configurable: true, value: data => {
  window.sharedLinks.push(data.url);
  return Promise.resolve();
}});
'''

# A watched game at 8 x: the longest reference game (about a minute) takes some eight seconds.
WATCH_TIMEOUT = 90


def run_sim(path, *args):
    return subprocess.run([HERD_SIM, path] + list(args), capture_output=True, text=True, timeout=120)


def sim_screen(path, extra=''):
    """herd-sim's final screen for a script or replay file, with lines added to a copy of it."""
    with tempfile.TemporaryDirectory() as tmp:
        png = os.path.join(tmp, 'screen.png')
        if extra:
            copy = os.path.join(tmp, 'game.herd')
            with open(path) as f, open(copy, 'w') as out:
                out.write(f.read() + extra)
            path = copy
        run_sim(path, '--screen', png)
        pixels, width = read_png_indexes(png)
        assert width == WIDTH
        return pixels


def start_of(script):
    """The launch time of day a script's "start" line gives."""
    with open(script) as f:
        return re.search(r'^start (\S+)', f.read(), re.M).group(1)


def outside_text(pixels, text):
    """The screen without the cells of the given rows of text, as the reference pictures leave
    them blank."""
    out = list(pixels)
    for row, line in enumerate(text):
        for y in range(row * 16, row * 16 + 16):
            for x in range(len(line) * 8):
                out[y * WIDTH + x] = -2
    return out


def differences(got, want):
    """None when two screens are equal, else how many pixels differ and where the first is."""
    diff = [i for i, (a, b) in enumerate(zip(got, want)) if a != b]
    if not diff and len(got) == len(want):
        return None
    first = diff[0] if diff else min(len(got), len(want))
    return '%d pixels differ, the first at %d,%d' % (len(diff), first % WIDTH, first // WIDTH)


def click(driver, element_id):
    driver.find_element('id', element_id).click()


def notice(driver):
    return driver.find_element('id', 'notice-text').text


def shown(driver, element_id):
    return driver.find_element('id', element_id).is_displayed()


def watch_to_the_end(driver):
    wait_for(lambda: state(driver) == 'replaying', what='the replay to begin')
    driver.find_element('css selector', '#replay-speeds button[data-speed="8"]').click()
    wait_for(lambda: state(driver) == 'ended', timeout=WATCH_TIMEOUT, step=0.2, what='the replay to end')


def choose_file(driver, path):
    driver.find_element('id', 'replay-file').send_keys(path)


def drop_file(driver, name, content):
    driver.execute_script('''
      const dt = new DataTransfer();
      dt.items.add(new File([new Uint8Array(arguments[1])], arguments[0]));
      document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: dt, bubbles: true, cancelable: true}));
    ''', name, list(content))


def severe_errors(driver):
    return [e for e in driver.get_log('browser') if e['level'] == 'SEVERE']


# Every page here has its clock pinned (PageTest's own launch): a game played starts as herd-sim's
# "start 43200.056" would.


class PlayedGameTest(PageTest):
    """A game played on the page: its saved replay and its link give herd-sim's game."""
    fresh = True

    def setUp(self):
        super().setUp()
        self.downloads = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.downloads, ignore_errors=True)
        self.driver.execute_cdp_cmd('Browser.setDownloadBehavior',
                                    {'behavior': 'allow', 'downloadPath': self.downloads})
        self.driver.execute_cdp_cmd('Browser.grantPermissions',
                                    {'permissions': ['clipboardReadWrite', 'clipboardSanitizedWrite']})

    def test_saved_and_shared_replays_end_as_herd_sims(self):
        d, server, downloads = self.driver, self.server, self.downloads
        self.open_page()
        # Steering, a stop, more steering in the same moment, then "~" and the report.
        keys(d, 'L', 'L', 'k')
        time.sleep(0.4)
        keys(d, ' ', 'I', 'J')
        time.sleep(0.3)
        keys(d, '~')
        time.sleep(0.3)
        keys(d, 'z')
        wait_for(lambda: state(d) == 'ended', what='the end after z')
        screen = read_screen(d)
        self.assertTrue(shown(d, 'save-replay') and shown(d, 'share-replay') and shown(d, 'play-again'))
        self.assertFalse(shown(d, 'best'), 'no best time without a penned game')

        click(d, 'save-replay')
        saved = wait_for(lambda: [p for p in glob.glob(os.path.join(downloads, 'herd-*.herd'))],
                         what='the saved replay')[0]
        seconds = re.fullmatch(r'herd-(.+)\.herd', os.path.basename(saved)).group(1)
        check = run_sim(saved, '--check')
        self.assertEqual((check.stdout, check.returncode), ('tilde: %s seconds\n' % seconds, 0))
        with open(saved) as f:
            text = f.read()
        self.assertIn('in the page', text)
        self.assertIn('# reported: %s seconds' % seconds, text)
        self.assertIsNone(differences(sim_screen(saved), screen),
                          'herd-sim ends the saved replay on the page\'s screen')

        click(d, 'share-replay')
        link = wait_for(lambda: d.find_element('id', 'share-link').get_attribute('value'),
                        what='the link')
        self.assertTrue(shown(d, 'share-link'))
        self.assertTrue(link.startswith(server.url + '#r='), link)
        print('share link of a %s s game: %d characters' % (seconds, len(link)))
        # Without a share sheet (as here) the link goes to the clipboard; with one, to it.
        if not d.execute_script('return !!navigator.share'):
            copied = d.execute_async_script(READ_CLIPBOARD)
            self.assertEqual(copied, link)
        d.execute_script(FAKE_SHARE_SHEET)
        click(d, 'share-replay')
        self.assertEqual(wait_for(lambda: d.execute_script('return window.sharedLinks'),
                                  what='the share sheet'), [link])

        # The link in a browser of its own, with nothing of this one's.
        other = self.new_browser(self.addCleanup)
        other.get(link)
        watch_to_the_end(other)
        self.assertIsNone(differences(read_screen(other), screen), 'the link ends on the same screen')
        self.assertIn('%s seconds' % seconds, notice(other))
        self.assertTrue(shown(other, 'watch-again') and shown(other, 'notice-play'))
        self.assertEqual(severe_errors(other), [])
        click(other, 'notice-play')
        wait_for(lambda: state(other) == 'playing', what='a game of one\'s own')
        self.assertNotIn('#r=', other.current_url)
        self.assertEqual(severe_errors(d), [])


class WatchTest(PageTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        open_page(cls.driver, cls.server.url)

    def test_reference_games_end_on_their_reference_screens(self):
        d = self.driver
        for name in ('walls', 'storm', 'won'):
            with self.subTest(name):
                script = os.path.join(GOLDEN, name + '.herd')
                with open(os.path.join(GOLDEN, name + '.jsonl')) as f:
                    end = json.loads(f.read().splitlines()[-1])
                if name == 'walls':
                    with open(script, 'rb') as f:
                        drop_file(d, 'walls.herd', f.read())
                else:
                    choose_file(d, script)
                wait_for(lambda: state(d) == 'replaying', what='the replay to begin')
                # The game's keys mean nothing to a replay.
                keys(d, 'L', 'L', '~', 'z')
                watch_to_the_end(d)
                want, _ = read_png_indexes(os.path.join(GOLDEN, name + '.png'))
                self.assertIsNone(differences(outside_text(read_screen(d), end['text']),
                                              outside_text(want, end['text'])))
                said = notice(d)
                if end['how'] == 'esc':
                    self.assertIn('Esc', said)
                else:
                    took = re.search(r'You took +(\S+) +seconds', end['text'][1]).group(1)
                    self.assertIn(' %s seconds' % took, said)
                self.assertTrue(shown(d, 'watch-again') and shown(d, 'notice-play'))
        self.assertEqual(severe_errors(d), [])

    def test_pause_restart_and_play(self):
        d = self.driver
        won = os.path.join(GOLDEN, 'won.herd')
        choose_file(d, won)
        wait_for(lambda: state(d) == 'replaying', what='the replay to begin')
        # Space pauses a replay and lets it go on.
        pressed = lambda: d.find_element('id', 'replay-pause').get_attribute('aria-pressed')  # noqa: E731
        keys(d, ' ')
        wait_for(lambda: pressed() == 'true', what='Space to pause')
        keys(d, ' ')
        wait_for(lambda: pressed() == 'false', what='Space to go on')
        d.find_element('css selector', '#replay-speeds button[data-speed="1"]').click()
        wait_for(lambda: d.execute_script('return document.getElementById("replay-speeds")'
                                          '.querySelector("[aria-pressed=true]").dataset.speed') == '1',
                 what='1 x')
        time.sleep(1.5)
        begun = time.monotonic()
        click(d, 'replay-restart')
        wait_for(lambda: state(d) == 'replaying', what='the replay to begin again')
        click(d, 'replay-pause')
        paused = read_screen(d)
        since = time.monotonic() - begun
        # Started again: the field as herd-sim has it after one of its ticks from the start to
        # the pause (herd-sim polls every millisecond in this game).
        early = [sim_screen(won, 'until %.6f\n' % (t + 0.001)) for t in [0] + clock_steps(start_of(won), since + 0.1)]
        self.assertTrue(paused in early, 'the paused field is none of the first %.2f s' % since)
        self.assertEqual(d.find_element('id', 'replay-pause').get_attribute('aria-pressed'), 'true')
        time.sleep(0.6)
        self.assertIsNone(differences(read_screen(d), paused), 'a paused replay stands still')
        self.assertEqual(state(d), 'replaying')
        keys(d, ' ')
        wait_for(lambda: read_screen(d) != paused, what='Space to go on')
        keys(d, ' ')
        stopped = read_screen(d)
        time.sleep(0.4)
        self.assertIsNone(differences(read_screen(d), stopped), 'Space pauses as well')
        click(d, 'replay-play')
        wait_for(lambda: state(d) == 'playing', what='a game of one\'s own')
        self.assertFalse(shown(d, 'replay-controls'))
        self.assertEqual(severe_errors(d), [])


class BestTimeTest(PageTest):
    fresh = True

    def test_the_best_penned_game_is_kept_and_watched(self):
        server, d = self.server, self.driver
        with open(os.path.join(GOLDEN, 'won.herd')) as f:
            won = f.read()
        d.get(server.url)
        best = json.dumps({'seconds': '62.8', 'replay': won})
        d.execute_script('localStorage.setItem("herd-best", arguments[0])', best)
        wait_for(lambda: state(d) == 'playing', what='the first frame')
        keys(d, '~')
        time.sleep(0.2)
        keys(d, 'z')
        wait_for(lambda: state(d) == 'ended', what='the end after z')
        self.assertEqual(d.find_element('id', 'best-text').text, 'Your best: 62.8 seconds')
        self.assertEqual(d.execute_script('return localStorage.getItem("herd-best")'), best,
                         'a game ended with ~ is no best time')
        click(d, 'watch-best')
        watch_to_the_end(d)
        self.assertIn('in the pen in 62.8 seconds', notice(d))
        click(d, 'watch-again')
        wait_for(lambda: state(d) == 'replaying', what='the best again')
        click(d, 'replay-play')
        wait_for(lambda: state(d) == 'playing', what='a game of one\'s own')

    def test_only_a_faster_penned_game_replaces_the_best(self):
        server, d = self.server, self.driver
        keeping = next(n for n in os.listdir(self.site) if re.fullmatch(r'(page-)?keeping(-\w+)?\.[0-9a-f]+\.js', n))
        self.open_page()
        # (kept best or None, the game's verdict, the best after it)
        cases = [
            (None, ('penned', '62.8'), '62.8'),
            ('62.8', ('penned', '100.5'), '62.8'),
            ('10.2', ('penned', '9.5'), '9.5'),
            ('9.5', ('penned', '10.2'), '9.5'),
            ('62.8', ('penned', '62.8'), '62.8'),
            ('62.8', ('penned', '.6'), '.6'),
            ('62.8', ('tilde', '1.5'), '62.8'),
        ]
        for kept, (kind, seconds), want in cases:
            with self.subTest(kept=kept, kind=kind, seconds=seconds):
                d.execute_script('''
                  if (arguments[0] === null) localStorage.removeItem('herd-best');
                  else localStorage.setItem('herd-best', JSON.stringify({seconds: arguments[0], replay: 'kept'}));''',
                                 kept)
                self.assertEqual(d.execute_async_script(RECORDED, server.url + keeping, kind, seconds), '')
                best = json.loads(d.execute_script('return localStorage.getItem("herd-best")'))
                self.assertEqual(best['seconds'], want)
                self.assertEqual(best['replay'], 'kept' if want == kept else 'this game')


# Gives the page's own module of kept games a game recorded, as the page does at the end of each
# game played.
RECORDED = '''
const [url, kind, seconds, done] = arguments;
import(url).then((keeping) => {
  keeping.recorded('this game', {kind: kind, seconds: seconds, message: ''});
  done('');
}, (e) => done(String(e)));
'''


def deflated(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def base64url(data):
    return base64.urlsafe_b64encode(data).decode().rstrip('=')


def packed(text):
    """A replay as a link's fragment carries it."""
    return base64url(deflated(text.encode()))


class BadInputTest(PageTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.tmp = tempfile.mkdtemp()
        cls.addClassCleanup(shutil.rmtree, cls.tmp, ignore_errors=True)
        with open(os.path.join(os.path.dirname(GOLDEN), 'replays', 'across-midnight.replay')) as f:
            cls.recorded = f.read()

    def refused(self, why):
        d = self.driver
        wait_for(lambda: state(d) == 'failed', what='the failure notice')
        self.assertIn(why, notice(d))
        self.assertTrue(shown(d, 'notice-play'))
        self.assertFalse(shown(d, 'watch-again'))

    def test_bad_files(self):
        d = self.driver
        self.open_page()
        cut = self.recorded[:self.recorded.index('=Space') + 4]
        cases = [
            ('truncated', cut.encode(), "line 5: '=Spa' is not '=' and a key"),
            ('unknown version', b'replay 7\nstart 1\npass 3\n', 'line 1: replay version 7'),
            ('binary', b'replay 1\nstart 1\n\x00\x01\x02\xff\n', 'line 3: not a text file'),
            ('clock going back', b'replay 1\nstart 40000\npass 10 -3 L\n', "line 3: '-3'"),
            ('passes before start', b'replay 1\npass 10\nstart 40000\n', 'line 3:'),
            ('empty', b'', 'empty.herd is empty'),
            ('only comments', b'# nothing to play\n\n', 'line 2: no directive in the file'),
        ]
        for how, content, why in cases:
            with self.subTest(how):
                path = os.path.join(self.tmp, how.replace(' ', '-') + '.herd')
                with open(path, 'wb') as f:
                    f.write(content)
                choose_file(d, path)
                self.refused(why)
        # Larger than 16 MB: refused by its size, unread.
        big = os.path.join(self.tmp, 'big.herd')
        with open(big, 'wb') as f:
            f.truncate(16 * 1024 * 1024 + 1)
        choose_file(d, big)
        self.refused('big.herd is larger than 16 MB')
        # Dropped is the same as chosen; and Play leaves the notice for a game.
        drop_file(d, 'dropped.herd', b'replay 2\n')
        self.refused('line 1: replay version 2')
        click(d, 'notice-play')
        wait_for(lambda: state(d) == 'playing', what='a game after a refused replay')
        # A file dropped during a game stops it for the replay.
        drop_file(d, 'late.herd', self.recorded.encode())
        wait_for(lambda: state(d) == 'replaying', what='the dropped replay')
        self.assertEqual(severe_errors(d), [])

    def test_bad_links(self):
        d = self.driver
        # Some 17 KB of link that would unpack to 17 MB.
        bomb = base64url(deflated(b'#' * (17 * 1024 * 1024)))
        cases = [
            ('too long', 'A' * (64 * 1024 + 1), 'the link is too long'),
            ('not base64url', '!!not+base64', 'the link is damaged'),
            ('not deflate', 'AAECAwQFBgcICQ', 'the link is damaged'),
            # The page's own unpacking stops it, before the game's reader sees it.
            ('unpacks past 16 MB', bomb, 'the link\'s replay is larger than 16 MB.'),
            ('unknown version', packed('replay 9\nstart 5\n'), 'line 1: replay version 9'),
            ('truncated', packed(self.recorded[:self.recorded.index('=Space') + 4]), 'line 5:'),
            # A valid deflate of nothing.
            ('empty', 'AwA', 'the link holds no replay'),
        ]
        for how, fragment, why in cases:
            with self.subTest(how):
                d.get('about:blank')
                d.get(self.server.url + '#r=' + fragment)
                self.refused(why)
        # One word of 16 MB in some 21 KB of link: the notice quotes a little of it, not all.
        d.get('about:blank')
        d.get(self.server.url + '#r=' + packed('replay 1\nstart 0\npass ' + 'A' * (16 * 1024 * 1024 - 40) + '\n'))
        self.refused('line 3:')
        said = notice(d)
        self.assertLess(len(said), 300, said[:300])
        # The quote of the word is cut short, by the reader or by the page.
        self.assertIn('\u2026', said)
        click(d, 'notice-play')
        wait_for(lambda: state(d) == 'playing', what='a game after a refused link')
        # A link opened on a page already open (only its fragment changes) is watched as well.
        d.get(self.server.url + '#r=' + packed(self.recorded))
        wait_for(lambda: state(d) == 'replaying', what='the replay of a new fragment')
        self.assertEqual(severe_errors(d), [])


if __name__ == '__main__':
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    PageTest.site, HERD_SIM, GOLDEN = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
