"""The page across a new build, in headless Chromium: two builds are made from the same files
(the second with herd.js, herd.wasm and the style changed), served as a bare static host serves
them (dated weeks back, Last-Modified and no Cache-Control), and the page must show the new build
on the visit after it is deployed, with and without the worker; then offline after an upgrade, a
weak connection, query strings, and replays and the daily challenge offline once the files kept
later are kept.

Usage: upgrade_test.py SITE_FILES_DIR BUNDLE_META
       (the site's files under their plain names, and esbuild's account of the page's bundle)
"""
import base64
import json
import os
import re
import shutil
import sys
import tempfile
import time
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), 'web'))
import make_site  # noqa: E402
from web_support import PageTest, read_screen, state, wait_for  # noqa: E402

SITE_FILES = None
BUNDLE_META = None
WHITE = 15
# A short replay: some steering, "~", its report and z.
REPLAY = 'replay 1\nstart 43200\npass 6 =L =l 11 =K 5 =Space 11 =~ 4 =z\n'
DAY = 86400

_CACHES = '''
const done = arguments[arguments.length - 1];
(async () => {
  const out = {};
  for (const name of await caches.keys()) {
    out[name] = (await (await caches.open(name)).keys()).map((r) => r.url).sort();
  }
  // The workers, for a message when the wait times out.
  const r = (await navigator.serviceWorker.getRegistration()) || {};
  const workers = ['installing', 'waiting', 'active'].filter((k) => r[k]).map((k) => k + ' ' + r[k].state);
  return {controlled: !!navigator.serviceWorker.controller, caches: out, workers: workers};
})().then(done, (e) => done({error: String(e)}));
'''

# How the worker's first install ends: 'redundant' when it failed.
_INSTALL_OUTCOME = '''
const register = ServiceWorkerContainer.prototype.register;
ServiceWorkerContainer.prototype.register = function (...args) {
  const registered = register.apply(this, args);
  window.herdInstall = registered.then((r) => new Promise((resolve) => {
    const worker = r.installing;
    if (!worker) return resolve('not installing');
    worker.addEventListener('statechange', () => {
      if (worker.state !== 'installing') resolve(worker.state);
    });
  }));
  return registered;
};
'''

# Whether the page has had the answer to its own question for the page (a fetch of its address).
_ASKED_FOR_THE_PAGE = '''
return performance.getEntriesByType('resource')
  .some((e) => e.initiatorType === 'fetch' && e.name === location.href && e.responseEnd > 0);
'''

# The site's files this page has loaded.
_LOADED = '''
return performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname.slice(1));
'''

# Whether the registration's active worker, activated, controls the page.
_CONTROLLED_BY_THE_ACTIVE_WORKER = '''
const done = arguments[arguments.length - 1];
navigator.serviceWorker.getRegistration().then((r) => done(
  !!r && r.active === navigator.serviceWorker.controller && r.active.state === 'activated'));
'''


class Build:
    """A site made by make_site.py from the plain files, optionally changed first."""

    def __init__(self, root, label, change=None):
        inputs = os.path.join(root, label + '-files')
        shutil.copytree(SITE_FILES, inputs)
        if change:
            change(inputs)
        self.folder = os.path.join(root, label)
        self.id = make_site.make_site(inputs, self.folder, bundle=BUNDLE_META)
        self.files = sorted(n for n in os.listdir(self.folder) if n != 'sw.js')
        self.game = sorted(n for n in self.files if re.match(r'herd\.[0-9a-f]+\.(js|wasm)$', n))
        # The worker's own lists: what its install keeps, and what it keeps only once used or
        # once the first game has ended (the replay player, the board's chunk and the page's
        # chunks for replays and the end of a game).
        with open(os.path.join(self.folder, 'sw.js')) as f:
            worker = f.read()
        self.installed = sorted(json.loads(re.search(r'\bFILES ?= ?(\[.*?\])[;,]', worker).group(1)))
        self.later = sorted(json.loads(re.search(r'\bLATER ?= ?(\[.*?\])[;,]', worker).group(1)))
        # A first visit to play downloads none of them, nor the icons the browser fetches itself.
        assert any(n.startswith('herd-watch.') for n in self.later), self.later
        assert any(n.startswith('page-board-') for n in self.later), self.later
        assert not [n for n in self.installed
                    if re.match(r'herd-watch\.|page-(board|replay|keeping)-', n) or n.endswith('.png')], self.installed

    def dated(self, days_ago):
        when = time.time() - days_ago * DAY
        for name in os.listdir(self.folder):
            os.utime(os.path.join(self.folder, name), (when, when))
        return self


def another_build(inputs):
    """Changes the game's files, the replay player's and the style, as a new release would."""
    for name in ('herd', 'herd-watch'):
        with open(os.path.join(inputs, name + '.js'), 'a') as f:
            f.write('\n// another build\n')
        with open(os.path.join(inputs, name + '.wasm'), 'ab') as f:
            f.write(b'\x00\x07\x05build2')  # a custom section: the module stays valid
    with open(os.path.join(inputs, 'style.css'), 'a') as f:
        f.write('\n/* another build */\n')


def another_page(inputs):
    """Changes the page's script alone."""
    with open(os.path.join(inputs, 'page.js'), 'a') as f:
        f.write('\n// another page\n')


class UpgradeTest(PageTest):
    # Each test: a bare static host of the first build, and a browser of its own.
    pinned = False
    plain = True
    fresh = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.tmp = tempfile.mkdtemp(prefix='herd-upgrade-')
        cls.addClassCleanup(shutil.rmtree, cls.tmp, ignore_errors=True)
        cls.first = Build(cls.tmp, 'first')
        cls.second = Build(cls.tmp, 'second', another_build)
        assert cls.first.id != cls.second.id
        assert not set(cls.first.game) & set(cls.second.game), 'both game files change names'
        # A release of the page's script alone: the game's files and the style stay the same.
        cls.page_only = Build(cls.tmp, 'page-only', another_page)
        assert set(cls.first.game) == set(cls.page_only.game)
        cls.site = cls.first.folder

    def setUp(self):
        self.first.dated(60)
        self.second.dated(30)
        super().setUp()

    def tearDown(self):
        self.server.delay = 0
        self.server.status = None
        super().tearDown()

    def browser(self, without_worker=False):
        if without_worker:
            self.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument',
                                        {'source': 'delete Navigator.prototype.serviceWorker;'})
        return self.driver

    def visit(self, query=''):
        """A new visit (not a reload): away from the site, then to its address."""
        self.driver.get('about:blank')
        # Not waiting for the dog: a page may reload itself for a new build.
        self.open_page(query, timeout=20, dog=False)

    def shown(self):
        """The build of the page shown and the game files it loaded."""
        d = self.driver
        build = d.execute_script('return document.querySelector("meta[name=herd-build]").content')
        loaded = d.execute_script('''return performance.getEntriesByType('resource')
            .map((e) => new URL(e.name).pathname.slice(1)).filter((n) => /^herd\\./.test(n)).sort();''')
        return build, sorted(set(loaded))

    def caches(self):
        got = self.driver.execute_async_script(_CACHES)
        self.assertNotIn('error', got)
        return got

    def kept(self, build, controlled=True, later=()):
        """Waits until the worker keeps exactly `build`'s install and the files of `later` (True
        for every file it keeps later) and, unless told, controls the page. A file kept later
        that this page has loaded itself may be kept as well: the worker keeps such a file when
        first loaded through it."""
        names = build.installed + list(build.later if later is True else later)
        key = 'herd-' + build.id
        wanted = sorted(self.server.url + n for n in names)
        seen = []

        def keeps():
            seen[:] = [self.caches()]
            got = seen[0]['caches']
            if not (seen[0]['controlled'] or not controlled) or set(got) != {key}:
                return False
            loaded = set(self.driver.execute_script(_LOADED))
            extra = set(got[key]) - set(wanted)
            allowed = {self.server.url + n for n in set(build.later) & loaded}
            return set(wanted) <= set(got[key]) and extra <= allowed and seen[0]

        try:
            return wait_for(keeps, timeout=30, step=0.2, what='the worker to keep build %s' % build.id)
        except AssertionError as error:
            raise AssertionError('%s; last seen: %r' % (error, seen)) from None

    def deploy(self, build):
        self.server.folder = build.folder

    def test_a_new_build_shows_on_the_next_visit(self):
        self.browser()
        self.visit()
        self.assertEqual(self.shown(), (self.first.id, self.first.game))
        self.kept(self.first)
        self.visit()
        self.deploy(self.second)
        self.visit()
        self.assertEqual(self.shown(), (self.second.id, self.second.game),
                         'the new page, and the game of its own build')
        self.kept(self.second)
        self.visit()
        self.assertEqual(self.shown(), (self.second.id, self.second.game))

    def test_a_new_build_shows_on_the_next_visit_without_a_worker(self):
        d = self.browser(without_worker=True)
        self.visit()
        self.assertFalse(d.execute_script("return 'serviceWorker' in navigator"))
        self.assertEqual(self.shown(), (self.first.id, self.first.game))
        self.visit()
        self.deploy(self.second)
        self.visit()
        # The browser may show its own copy first; the page then finds the new build and shows it.
        wait_for(lambda: self.shown()[0] == self.second.id and state(d) == 'playing', timeout=20,
                 what='the new build')
        self.assertEqual(self.shown(), (self.second.id, self.second.game))
        self.visit()
        self.assertEqual(self.shown(), (self.second.id, self.second.game))

    def test_a_page_the_player_has_begun_is_not_reloaded_for_a_new_build(self):
        d = self.browser(without_worker=True)
        self.visit()
        self.deploy(self.second)
        # The page comes from the browser's copy; its question to the host waits for a key.
        self.server.hold()
        self.visit()
        d.execute_script('window.herdSameDocument = true')
        from selenium.webdriver.common.action_chains import ActionChains
        ActionChains(d).send_keys('L').perform()
        self.server.release()
        asked = lambda: d.execute_script(_ASKED_FOR_THE_PAGE)  # noqa: E731
        reloaded = lambda: not d.execute_script('return window.herdSameDocument')  # noqa: E731
        wait_for(lambda: asked() or reloaded(), what='the page to hear of the new build')
        time.sleep(1)
        self.assertTrue(d.execute_script('return window.herdSameDocument === true'), 'no reload')
        self.assertEqual(self.shown(), (self.first.id, self.first.game))
        self.assertEqual(state(d), 'playing')

    def test_a_half_deployed_build_is_not_kept(self):
        # The new files and worker are up, the page is still the old one.
        half = os.path.join(self.tmp, 'half')
        shutil.rmtree(half, ignore_errors=True)
        shutil.copytree(self.first.folder, half)
        for name in set(self.second.files) - set(make_site.FIXED) | {'sw.js'}:
            shutil.copy2(os.path.join(self.second.folder, name), half)
        self.server.folder = half
        d = self.browser()
        d.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': _INSTALL_OUTCOME})
        self.visit()
        self.assertEqual(self.shown()[0], self.first.id)
        refused = d.execute_async_script('''
          const done = arguments[arguments.length - 1];
          window.herdInstall.then(async (how) => [how, (await caches.keys()).length])
            .then(done, (e) => done(String(e)));''')
        self.assertEqual(refused, ['redundant', 0], 'no cache holds the page of one build, files of another')
        self.deploy(self.second)
        self.visit()
        # Chromium may leave this page to itself after the refused worker: the next one is kept.
        self.kept(self.second, controlled=False)
        self.visit()
        self.kept(self.second)

    def test_offline_right_after_an_upgrade(self):
        d = self.browser()
        self.visit()
        self.kept(self.first)
        self.deploy(self.second)
        self.visit()
        self.kept(self.second)
        self.server.stop()
        self.visit()
        self.assertEqual(self.shown(), (self.second.id, self.second.game))
        self.assertIn(WHITE, read_screen(d), 'the sheep are on the field')
        # A query string names the same page.
        self.visit('?utm_source=offline')
        self.assertEqual(self.shown(), (self.second.id, self.second.game))

    def page_script(self):
        """The page's script this page runs."""
        src = self.driver.execute_script('return document.querySelector("script[type=module]").src')
        return src.rsplit('/', 1)[-1]

    def test_offline_after_an_upgrade_of_the_page_alone(self):
        # An upgrade that has reached the player stays reached, offline too, although the
        # files of the two builds are but the page and its script apart.
        self.browser()
        self.visit()
        self.kept(self.first)
        self.deploy(self.page_only)
        self.visit()
        upgraded = self.page_script()
        self.assertIn(upgraded, self.page_only.files)
        self.assertEqual(self.shown()[0], self.page_only.id)
        self.server.stop()
        for visit in range(2):
            with self.subTest(visit=visit):
                self.visit()
                self.assertEqual((self.shown()[0], self.page_script()), (self.page_only.id, upgraded))
                self.assertEqual(state(self.driver), 'playing')

    def test_no_worker_prunes_the_cache_a_newer_one_is_keeping(self):
        d = self.browser()
        self.visit()
        self.kept(self.first)
        self.deploy(self.second)
        # The second build's worker installs; its downloads are held, and its cache stands
        # meanwhile (as its install fills it).
        self.server.hold(passing=['/sw.js'])
        try:
            d.execute_async_script('''
              const done = arguments[arguments.length - 1];
              navigator.serviceWorker.getRegistration().then((r) => {
                r.update().catch(() => {});
                const wait = () => r.installing ? done() : setTimeout(wait, 20);
                wait();
              });''')
            newer = 'herd-' + self.second.id
            style = next(n for n in self.second.installed if n.startswith('style.'))
            d.execute_async_script('''
              const [name, file, done] = arguments;
              caches.open(name).then((c) => c.put(file, new Response('1'))).then(done);''', newer, style)
            # A navigation: the first build's worker prunes what no open page holds.
            d.get('about:blank')
            self.open_page(timeout=20, dog=False)
            time.sleep(1)
            self.assertIn(newer, self.caches()['caches'], 'the cache the newer worker is keeping')
        finally:
            self.server.release()

    def replay_link(self):
        """A replay as a link's fragment carries it."""
        packer = zlib.compressobj(9, zlib.DEFLATED, -15)
        data = packer.compress(REPLAY.encode()) + packer.flush()
        return '#r=' + base64.urlsafe_b64encode(data).decode().rstrip('=')

    def watch_offline(self):
        """With the host gone, a link's replay is watched to its end."""
        self.server.stop()
        d = self.driver
        d.get('about:blank')
        d.get(self.server.url + self.replay_link())
        wait_for(lambda: state(d) in ('replaying', 'ended', 'failed'), timeout=20, what='the replay')
        wait_for(lambda: state(d) != 'replaying', timeout=30, what='the end of the replay')
        said = d.find_element('id', 'notice-text').text
        self.assertEqual(state(d), 'ended', said)
        self.assertIn('End of the replay', said)

    def end_a_game(self):
        """The game played ended with "~" and z: its end notice is up."""
        from selenium.webdriver.common.action_chains import ActionChains
        d = self.driver
        ActionChains(d).send_keys('~').perform()
        wait_for(lambda: d.find_element('id', 'report').is_displayed(), what='the report')
        ActionChains(d).send_keys('z').perform()
        wait_for(lambda: state(d) == 'ended', what='the end notice')

    def test_replays_play_offline_once_the_first_game_has_ended(self):
        self.browser()
        self.visit()
        # The first visit's install leaves the replay player out.
        self.kept(self.first)
        self.end_a_game()
        self.kept(self.first, later=True)
        self.watch_offline()
        # The daily challenge is the page's own: offered offline too.
        self.visit()
        wait_for(lambda: self.driver.execute_script(
            "const b = document.getElementById('daily'); return !!b && b.offsetParent !== null;"),
            what='the Daily challenge button offline')

    def test_replays_play_offline_once_one_was_watched(self):
        d = self.browser()
        self.visit()
        self.kept(self.first)
        d.get(self.server.url + self.replay_link())
        wait_for(lambda: state(d) == 'replaying', timeout=20, what='the replay')
        # What a replay needs; what is kept of a game comes with the end of one, and the board's
        # chunk with the end of a game on a host with a board.
        self.kept(self.first, later=[n for n in self.first.later if not re.match(r'page-(keeping|board)-', n)])
        self.watch_offline()

    def test_a_failing_host_gets_the_kept_page(self):
        self.browser()
        self.visit()
        self.kept(self.first)
        for status in (404, 500, 503):
            with self.subTest(status):
                self.server.status = status
                self.visit()
                self.assertEqual(self.shown(), (self.first.id, self.first.game))
                self.assertIn(WHITE, read_screen(self.driver), 'the sheep are on the field')
        self.server.status = None

    def test_an_open_page_keeps_its_own_build_after_an_upgrade(self):
        # Tab 1 shows the first build; the host switches to the second, which tab 2 opens; its
        # worker takes control of both tabs; the browser's own cache drops the first build's files.
        d = self.browser()
        self.visit()
        # A game played to its end: the worker keeps the replay player of this build as well.
        self.end_a_game()
        self.kept(self.first, later=True)
        first_tab = d.current_window_handle
        self.deploy(self.second)
        d.switch_to.new_window('tab')
        d.get(self.server.url)
        wait_for(lambda: state(d) == 'playing', timeout=20, what='the second build in tab 2')
        self.assertEqual(self.shown()[0], self.second.id)
        d.switch_to.window(first_tab)
        taken = lambda: ('herd-' + self.second.id in self.caches()['caches']  # noqa: E731
                         and d.execute_async_script(_CONTROLLED_BY_THE_ACTIVE_WORKER))
        wait_for(taken, timeout=30, step=0.2, what='the second build\'s worker to control tab 1')
        d.execute_cdp_cmd('Network.clearBrowserCache', {})
        # Tab 1 watches a replay: the first time, so its build's replay player is loaded now,
        # from its build's cache.
        with open(os.path.join(os.path.dirname(HERE), 'data', 'golden', 'won.herd'), 'rb') as f:
            c = zlib.compressobj(9, zlib.DEFLATED, -15)
            packed = base64.urlsafe_b64encode(c.compress(f.read()) + c.flush()).decode().rstrip('=')
        d.execute_script('location.hash = arguments[0]', '#r=' + packed)
        wait_for(lambda: state(d) in ('replaying', 'failed'), timeout=20, what='the replay')
        self.assertEqual(state(d), 'replaying', d.find_element('id', 'notice-text').text)
        self.assertEqual(self.shown()[0], self.first.id)
        # Closed, it leaves nothing behind: the next visit keeps the second build alone.
        d.close()
        d.switch_to.window(d.window_handles[0])
        self.visit()
        self.kept(self.second)

    def test_a_worker_whose_cache_is_gone_does_not_make_it_again(self):
        # As when a newer build's worker has cleared it while this one still answers its page.
        self.browser()
        self.visit()
        self.kept(self.first)
        hashed = next(n for n in self.first.files if n.startswith('style.'))
        left = self.driver.execute_async_script('''
          const [name, files, done] = arguments;
          (async () => {
            await caches.delete(name);
            for (const file of files) await (await fetch(file)).text();
            return caches.keys();
          })().then(done, (e) => done(String(e)));''', 'herd-' + self.first.id,
            ['manifest.webmanifest', hashed])
        self.assertEqual(left, [], 'the worker answers from the network and keeps no empty cache')

    def test_a_weak_connection_starts_from_the_kept_files(self):
        # A host that has the page checked on every visit: only the worker's patience helps.
        self.server.plain = False
        self.browser()
        self.visit()
        self.kept(self.first)
        self.server.delay = 30
        self.driver.get('about:blank')
        began = time.monotonic()
        self.driver.get(self.server.url)
        wait_for(lambda: state(self.driver) == 'playing', timeout=20, what='the first frame from the cache')
        took = time.monotonic() - began
        print('weak connection (every answer 30 s late): playing after %.1f s' % took, file=sys.stderr)
        self.assertLess(took, 20)
        self.assertEqual(self.shown()[0], self.first.id)

    def test_query_strings_add_nothing_to_the_cache(self):
        self.browser()
        self.visit()
        self.kept(self.first)
        # The next visit, from the worker, keeps nothing more.
        self.visit()
        before = self.kept(self.first)['caches']
        for n in range(30):
            self.visit('?utm_source=visit%d' % n)
        self.assertEqual(self.caches()['caches'], before)


if __name__ == '__main__':
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    SITE_FILES, BUNDLE_META = sys.argv[1:3]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
