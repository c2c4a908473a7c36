"""The page's daily challenge and board, in headless Chromium: the page served with a real
herd-board behind it on loopback (the site's server passes /api/ on to it, as scripts/web.sh
runs them), a penned game submitted from the end notice and ranked, another player's run
watched, a replay file submitted to the day's board, names with HTML shown as text, a run
kept offline and sent once back online or on the next visit, the board's own module loaded
only when first used; and on a host with no board, the board's parts hidden and its module
never loaded, while the daily challenge still starts from herd-sim's time for the day.

Usage: board_test.py SITE_DIR HERD_BOARD HERD_SIM GOLDEN_DIR AUTOPILOT
"""
import http.server
import json
import os
import subprocess
import sys
import tempfile
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), 'board'))
from web_support import (PageTest, TakingBoard, keys, on_game_options, shown, state, text_of,  # noqa: E402
                         wait_for, worker_ready)
import board_server  # noqa: E402

HERD_BOARD = HERD_SIM = GOLDEN = AUTOPILOT = None

# Keeps each game's recorded replay where the test can read it, and, when the test sets
# window.substitute, has the page take that replay and verdict for the game just played: a
# known penned run, ended through the page's own end of a game.
CATCH_RECORDED = on_game_options('''
  const recorded = options.onHerdRecorded;
  options.onHerdRecorded = (replay, verdict) => {
    window.recorded = replay;
    const s = window.substitute;
    if (s) recorded(s.replay, s.verdict);
    else recorded(replay, verdict);
  }''')

# Names a board might send that are markup: the page shows them as the text they are.
HOSTILE_NAMES = ['<b>Ann</b>', '<img src=x onerror="window.pwned=1">', '&lt;i&gt;', '<script>window.pwned=1</script>']


def sim(*args):
    r = subprocess.run([HERD_SIM] + list(args), capture_output=True, text=True, timeout=120)
    return r.stdout.strip()


def check_line(text):
    with tempfile.NamedTemporaryFile('w', suffix='.herd') as f:
        f.write(text)
        f.flush()
        return sim(f.name, '--check')


def page_verdict(line):
    """herd-sim's verdict line ("penned: 42.3 seconds") as the values the game gives the page."""
    kind, _, rest = line.partition(': ')
    seconds = rest.split()[0] if kind in ('penned', 'tilde') else ''
    return {'kind': kind, 'seconds': seconds, 'message': rest if kind == 'error' else ''}


def autopilot(start):
    r = subprocess.run([AUTOPILOT, str(start)], capture_output=True, text=True, timeout=300)
    assert r.returncode == 0, r.stderr
    return r.stdout


def end_game(driver, substitute=None):
    """Ends the game in play with "~" and "z"; with `substitute` ({replay, verdict}) the page
    takes that run for it."""
    driver.execute_script('window.substitute = arguments[0]', substitute)
    wait_for(lambda: state(driver) == 'playing', what='the game to start')
    keys(driver, '~')
    wait_for(lambda: driver.execute_script('return !document.getElementById("report").hidden'),
             what='the report')
    keys(driver, 'z')
    wait_for(lambda: state(driver) == 'ended', what='the end notice')


def start_of(replay):
    for line in replay.splitlines():
        if line.startswith('start '):
            return line.split()[1]
    return None


def rows(driver, list_id):
    """A board list's rows as (rank, name as text, marked as the player's, name's child elements)."""
    return driver.execute_script('''
      return Array.from(document.querySelectorAll('#' + arguments[0] + ' li:not(.gap):not(.empty)')).map(li => [
        li.querySelector('.rank').textContent, li.querySelector('.name').textContent,
        li.classList.contains('mine'), li.querySelector('.name').children.length]);''', list_id)


def board_module_loads(driver):
    """How many times the page has fetched the board's module."""
    return driver.execute_script(
        'return performance.getEntriesByType("resource").filter(e => /\\/page-board-[^/]*\\.js$/.test(e.name)).length')


class BoardPageTest(PageTest):
    """The page on its own clock, its recorded replays caught, in a browser and on a server of
    each test's own."""
    pinned = False
    scripts = (CATCH_RECORDED,)
    fresh = True


class WithBoardTest(BoardPageTest):
    """herd-board on an SQLite file and the site's server passing /api/ on to it."""

    def setUp(self):
        self.work = board_server.work_dir()
        self.addCleanup(board_server.remove, self.work)
        self.store = board_server.SqliteStore(self.work)
        self.board = board_server.BoardServer(HERD_BOARD, self.store)
        self.addCleanup(self.board.__exit__)
        super().setUp()

    def serve(self, cleanup):
        return self.new_server(cleanup, board=self.board.url)

    def runs(self, board):
        return board_server.get_json(self.board.url + '/api/boards/' + board)[1]['runs']

    def test_penned_game_ranked_from_the_notice_and_another_run_watched(self):
        with open(os.path.join(GOLDEN, 'won.herd')) as f:
            won = f.read()
        won_line = check_line(won)
        self.assertTrue(won_line.startswith('penned: '), won_line)
        other = autopilot(30000)
        status, answer = board_server.post_run(self.board.url, 'open', 'Ann', other,
                                               player='another-player-key-000001')
        self.assertEqual(status, 201, answer)
        d = self.driver
        d.get(self.server.url)
        wait_for(lambda: shown(d, 'board-open'), what='the board button')
        end_game(d, {'replay': won, 'verdict': page_verdict(won_line)})
        self.assertTrue(shown(d, 'board-submit'))
        d.find_element('id', 'board-name').send_keys('Bo')
        d.find_element('id', 'board-send').click()
        status_text = wait_for(lambda: 'Rank' in text_of(d, 'board-status') and text_of(d, 'board-status'),
                               what='the rank')
        seconds = won_line.split()[1]
        self.assertRegex(status_text, r'^Rank [12] on the open board: %s seconds\.$' % seconds.replace('.', r'\.'))
        got = wait_for(lambda: len(rows(d, 'board-top')) == 2 and rows(d, 'board-top'), what='the top ten')
        by_name = {r[1]: r for r in got}
        self.assertEqual(set(by_name), {'Bo', 'Ann'})
        self.assertTrue(by_name['Bo'][2], 'the player\'s own row is marked')
        self.assertFalse(by_name['Ann'][2])
        self.assertEqual(d.execute_script('return JSON.parse(localStorage.getItem("herd-name"))'), 'Bo')
        key = d.execute_script('return JSON.parse(localStorage.getItem("herd-player"))')
        self.assertRegex(key, r'^[A-Za-z0-9_-]{32}$')
        server_names = {r['name'] for r in self.runs('open')}
        self.assertEqual(server_names, {'Bo', 'Ann'})

        # The other player's run, fetched from the board and played by the page's player.
        d.find_element('xpath', '//ol[@id="board-top"]/li[span[@class="name"]="%s"]/button' % 'Ann').click()
        wait_for(lambda: state(d) == 'replaying', what='the board\'s replay to begin')
        self.assertFalse(shown(d, 'board-submit'))
        d.find_element('css selector', '#replay-speeds button[data-speed="8"]').click()
        wait_for(lambda: state(d) == 'ended', timeout=120, step=0.2, what='the replay to end')
        self.assertEqual(text_of(d, 'notice-text'),
                         'End of the replay: all five sheep in the pen in %s seconds.'
                         % check_line(other).split()[1])
        self.assertFalse(shown(d, 'board-submit'), 'a replay watched offers no submission')

        # The board panel: a run recorded elsewhere, from the day's start, goes on the
        # day's board; the open board keeps the two.
        date = board_server.utc_today()
        daily = autopilot(sim('--daily', date))
        self.assertTrue(shown(d, 'notice-board'), 'the notice offers the board too')
        d.find_element('id', 'notice-board').click()
        path = os.path.join(self.work, 'daily.herd')
        with open(path, 'w') as f:
            f.write(daily)
        d.find_element('id', 'board-file-name').clear()
        d.find_element('id', 'board-file-name').send_keys('Bo')
        d.find_element('id', 'board-file').send_keys(path)
        wait_for(lambda: 'Rank 1 on the daily challenge of %s' % date in text_of(d, 'board-file-status'),
                 what='the daily run ranked: ' + text_of(d, 'board-file-status'))
        wait_for(lambda: rows(d, 'board-daily') == [['1', 'Bo', True, 0]], what='the daily board')
        wait_for(lambda: len(rows(d, 'board-all')) == 2, what='the open board')
        self.assertEqual([r['name'] for r in self.runs('daily-' + date)], ['Bo'])

    def test_the_panel_opens_on_its_heading_and_its_fields_take_their_keys_in_a_game(self):
        d = self.driver
        d.get(self.server.url)
        wait_for(lambda: shown(d, 'board-open'), what='the board button')
        self.assertEqual(state(d), 'playing')
        d.find_element('id', 'board-open').click()
        wait_for(lambda: shown(d, 'board-file-name'), what='the panel')
        # The heading has the focus, not a field that would bring up a phone's keyboard.
        focused = d.execute_script('const e = document.activeElement; return [e.tagName, e.closest("#board-panel") !== null]')
        self.assertEqual(focused, ['H2', True])
        # Typed while the game plays, a name goes into its field, "~" and "p" included, and
        # the game takes none of it.
        d.find_element('id', 'board-file-name').click()
        keys(d, 'Bo~ p')
        self.assertEqual(d.find_element('id', 'board-file-name').get_attribute('value'), 'Bo~ p')
        self.assertEqual(state(d), 'playing')
        self.assertFalse(shown(d, 'report'), 'the game took "~"')
        d.find_element('id', 'board-close').click()
        keys(d, 'p')
        wait_for(lambda: shown(d, 'paused'), what='the game to take its keys again')

    def test_refused_run_says_why_and_is_not_kept(self):
        d = self.driver
        d.get(self.server.url)
        wait_for(lambda: shown(d, 'board-open'), what='the board button')
        # A run the page takes as penned that its replay does not prove.
        end_game(d, {'replay': 'replay 1\nstart 40000\npass 30 ~ 5 z\n', 'verdict': page_verdict('penned: 1.6 seconds')})
        d.find_element('id', 'board-name').send_keys('Cy')
        d.find_element('id', 'board-send').click()
        line = wait_for(lambda: text_of(d, 'board-status'), what='the refusal')
        self.assertTrue(line.startswith('Not on the board: tilde'), line)
        self.assertEqual(d.execute_script('return localStorage.getItem("herd-board-queue")'), None)
        self.assertEqual(self.runs('open'), [])

    def test_run_finished_offline_is_sent_once_online(self):
        with open(os.path.join(GOLDEN, 'won.herd')) as f:
            won = f.read()
        d = self.driver
        d.get(self.server.url)
        wait_for(lambda: shown(d, 'board-open'), what='the board button')
        # Offline, the board's module can come only through the worker: the page waits until
        # it is in control, or the end notice may come without the board's part.
        worker_ready(d)
        d.execute_cdp_cmd('Network.enable', {})
        offline = {'offline': True, 'latency': 0, 'downloadThroughput': -1, 'uploadThroughput': -1}
        d.execute_cdp_cmd('Network.emulateNetworkConditions', offline)
        end_game(d, {'replay': won, 'verdict': page_verdict(check_line(won))})
        d.find_element('id', 'board-name').send_keys('Di')
        d.find_element('id', 'board-send').click()
        wait_for(lambda: 'kept' in text_of(d, 'board-status'), what='the run kept')
        self.assertEqual(d.execute_script('return JSON.parse(localStorage.getItem("herd-board-queue")).length'), 1)
        self.assertEqual(self.runs('open'), [])
        d.execute_cdp_cmd('Network.emulateNetworkConditions', dict(offline, offline=False))
        wait_for(lambda: text_of(d, 'board-status').startswith('Rank 1 on the open board'),
                 timeout=20, what='the kept run sent: ' + text_of(d, 'board-status'))
        self.assertEqual([r['name'] for r in self.runs('open')], ['Di'])
        self.assertEqual(d.execute_script('return JSON.parse(localStorage.getItem("herd-board-queue")).length'), 0)

    def test_the_boards_module_waits_for_its_first_use(self):
        d = self.driver
        d.get(self.server.url)
        wait_for(lambda: shown(d, 'board-open'), what='the board button')
        # Once the worker has kept what a visit needs, the board's own module is still not loaded.
        d.execute_async_script('navigator.serviceWorker.ready.then(() => arguments[0]())')
        self.assertEqual(board_module_loads(d), 0)
        self.assertIsNone(d.execute_script('return document.getElementById("board-panel")'))
        d.find_element('id', 'board-open').click()
        wait_for(lambda: d.execute_script('const p = document.getElementById("board-panel"); return !!p && p.open'),
                 what='the board panel')
        wait_for(lambda: rows(d, 'board-all') == [] and 'No runs yet.' in text_of(d, 'board-all'),
                 what='the empty open board')
        self.assertEqual(board_module_loads(d), 1)

    def test_run_kept_on_an_earlier_visit_is_sent_on_the_next(self):
        with open(os.path.join(GOLDEN, 'won.herd')) as f:
            won = f.read()
        d = self.driver
        d.get(self.server.url)
        wait_for(lambda: state(d) == 'playing', what='the game to start')
        d.execute_script('localStorage.setItem("herd-board-queue", JSON.stringify([arguments[0]]))',
                         {'board': 'open', 'name': 'Ed', 'replay': won})
        # No game ends on the next visit: the kept run alone has the board's module loaded.
        d.get(self.server.url)
        wait_for(lambda: [r['name'] for r in self.runs('open')] == ['Ed'], what='the kept run on the board')
        wait_for(lambda: d.execute_script('return JSON.parse(localStorage.getItem("herd-board-queue")).length') == 0,
                 what='the queue emptied')
        self.assertEqual(state(d), 'playing')

    def test_page_and_board_agree_on_the_days_start(self):
        status, today = board_server.get_json(self.board.url + '/api/daily')
        self.assertEqual(status, 200)
        date = today['board'][len('daily-'):]
        self.assertEqual('%.6f' % today['start'], sim('--daily', date))


class FakeBoard(http.server.ThreadingHTTPServer):
    """A board whose rows carry markup in their names, as no herd-board gives them: what the
    page makes of a board it does not control. It keeps the runs posted to it (`posted`) and
    answers them in turn from `answers` ((status, body, headers)), then with 503; `daily` adds
    to its /api/daily answer."""

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def answer(self, status, body, headers=()):
            data = json.dumps(body).encode()
            self.send_response(status)
            self.send_header('Content-Type', 'application/json')
            self.send_header('Content-Length', str(len(data)))
            for name, value in headers:
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(data)

        def do_POST(self):
            body = json.loads(self.rfile.read(int(self.headers.get('Content-Length', 0))))
            with self.server.lock:
                self.server.posted.append(body)
                answer = self.server.answers.pop(0) if self.server.answers else (503, {'error': 'busy'}, ())
            self.answer(*answer)

        def do_GET(self):
            if self.path == '/api/daily':
                body = dict({'board': 'daily-2026-12-24', 'start': 1.0}, **self.server.daily)
            elif self.path.startswith('/api/boards/'):
                body = {'runs': [{'rank': i + 1, 'name': n, 'seconds': 10.5 + i, 'id': i + 1}
                                 for i, n in enumerate(HOSTILE_NAMES)], 'next': None}
            else:
                body = {'error': 'no such thing'}
            self.answer(200 if 'error' not in body else 404, body)

    def __init__(self):
        super().__init__(('127.0.0.1', 0), self.Handler)
        self.lock = threading.Lock()
        self.posted, self.answers, self.daily = [], [], {}
        threading.Thread(target=self.serve_forever, daemon=True).start()

    @property
    def url(self):
        return 'http://127.0.0.1:%d' % self.server_address[1]


class FakeBoardTest(BoardPageTest):
    """The page with a FakeBoard behind its host."""

    def setUp(self):
        self.fake = FakeBoard()
        self.addCleanup(self.fake.server_close)
        self.addCleanup(self.fake.shutdown)
        super().setUp()

    def serve(self, cleanup):
        return self.new_server(cleanup, board=self.fake.url)

    def queue(self):
        return self.driver.execute_script('return JSON.parse(localStorage.getItem("herd-board-queue"))')

    def send_game(self, replay, name='Bo'):
        """Ends the game in play as a penned run of `replay` and sends it from the end notice:
        what the notice then says."""
        d = self.driver
        end_game(d, {'replay': replay, 'verdict': page_verdict('penned: 42.3 seconds')})
        wait_for(lambda: shown(d, 'board-submit'), what='the board\'s part of the notice')
        d.find_element('id', 'board-name').clear()
        d.find_element('id', 'board-name').send_keys(name)
        before = len(self.fake.posted)
        d.find_element('id', 'board-send').click()
        wait_for(lambda: len(self.fake.posted) > before, what='the run posted')
        return wait_for(lambda: text_of(d, 'board-status'), what='what the notice says of the run')


class SendingTest(FakeBoardTest):

    def open(self):
        self.driver.get(self.server.url)
        wait_for(lambda: shown(self.driver, 'board-open'), what='the board button')

    def test_the_players_row_is_their_best_run(self):
        # A slower run after a faster one: the player's row stays the faster one.
        self.fake.answers = [(201, {'id': 1, 'seconds': 10.5, 'rank': 1}, ()),
                             (201, {'id': 2, 'seconds': 11.5, 'rank': 2}, ())]
        self.open()
        self.assertEqual(self.send_game('replay 1\n# fast\n'), 'Rank 1 on the open board: 10.5 seconds.')
        self.driver.find_element('id', 'play-again').click()
        self.assertEqual(self.send_game('replay 1\n# slow\n'), 'Rank 2 on the open board: 11.5 seconds.')
        marked = wait_for(lambda: [r[0] for r in rows(self.driver, 'board-top') if r[2]], what='the marked row')
        self.assertEqual(marked, ['1'])

    def test_a_busy_board_keeps_the_run_for_later_and_says_so(self):
        for status in (429, 503):
            with self.subTest(status=status):
                self.fake.answers = [(status, {'error': 'not now'}, (('Retry-After', '30'),))]
                self.open()
                said = self.send_game('replay 1\n# busy %d\n' % status)
                self.assertEqual(said, 'The board is busy: this run is kept and sent later.')
                self.assertEqual([q['replay'] for q in self.queue()][-1], 'replay 1\n# busy %d\n' % status)
                self.driver.execute_script('localStorage.clear()')

    def test_a_full_queue_keeps_the_newest_runs(self):
        self.open()
        kept = [{'board': 'open', 'name': 'Q', 'replay': 'replay 1\n# kept %d\n' % n} for n in range(20)]
        self.driver.execute_script('localStorage.setItem("herd-board-queue", JSON.stringify(arguments[0]))', kept)
        self.open()
        self.assertIn('kept and sent later', self.send_game('replay 1\n# newest\n'))
        self.assertEqual([q['replay'] for q in self.queue()],
                         [q['replay'] for q in kept[1:]] + ['replay 1\n# newest\n'])

    def test_a_run_over_the_boards_limit_is_neither_sent_nor_kept(self):
        # The board's own limit, from its /api/daily answer: a body of 2 KB here.
        self.fake.daily = {'maxBody': 2048}
        self.open()
        d = self.driver
        end_game(d, {'replay': 'replay 1\n#' + 'x' * 2000 + '\n', 'verdict': page_verdict('penned: 42.3 seconds')})
        wait_for(lambda: shown(d, 'board-submit'), what='the board\'s part of the notice')
        d.find_element('id', 'board-name').send_keys('Bo')
        d.find_element('id', 'board-send').click()
        said = wait_for(lambda: text_of(d, 'board-status'), what='the refusal')
        self.assertEqual(said, 'Not on the board: the run is larger than the board takes (2 KB).')
        self.assertEqual(self.fake.posted, [])
        self.assertIsNone(self.queue())

    def test_a_daily_game_goes_to_the_days_board(self):
        self.fake.answers = [(201, {'id': 1, 'seconds': 42.3, 'rank': 1}, ())]
        self.open()
        date = self.driver.execute_script('return new Date().toISOString().slice(0, 10)')
        self.driver.find_element('id', 'daily').click()
        said = self.send_game('replay 1\n# daily\n')
        self.assertEqual(self.fake.posted[-1]['board'], 'daily-' + date)
        self.assertEqual(said, 'Rank 1 on the daily challenge of %s: 42.3 seconds.' % date)


class NamesTest(FakeBoardTest):

    def test_names_with_markup_are_shown_as_text(self):
        d = self.driver
        d.get(self.server.url)
        wait_for(lambda: shown(d, 'board-open'), what='the board button')
        d.find_element('id', 'board-open').click()
        for list_id in ('board-daily', 'board-all'):
            got = wait_for(lambda: len(rows(d, list_id)) == len(HOSTILE_NAMES) and rows(d, list_id),
                           what='the rows of ' + list_id)
            self.assertEqual([r[1] for r in got], HOSTILE_NAMES)
            self.assertEqual([r[3] for r in got], [0] * len(HOSTILE_NAMES), 'no markup made of a name')
        self.assertIsNone(d.execute_script('return window.pwned'))
        # Each row's button says whose run it watches, and which time, the name whole.
        nodes = d.execute_cdp_cmd('Accessibility.getFullAXTree', {})['nodes']
        names = [n['name']['value'] for n in nodes if n.get('role', {}).get('value') == 'button'
                 and n.get('name', {}).get('value', '').startswith('Watch')]
        want = ['Watch %s, %s seconds' % (n, 10.5 + i) for i, n in enumerate(HOSTILE_NAMES)]
        self.assertEqual(names, want * 2)
        self.assertEqual(d.execute_script('return document.querySelectorAll("#board-panel img, #board-panel b, '
                                          '#board-panel script").length'), 0)


# A penned game as the page takes it: the golden won game, with the time the fake board takes.
def penned_won():
    with open(os.path.join(GOLDEN, 'won.herd')) as f:
        return {'replay': f.read(), 'verdict': page_verdict('penned: 42.0 seconds')}


# The board's rule for names, as the page checks it while a name is typed: what it says, or
# None for a name the board's classes of characters take.
NAMES = [
    ('Bo', None),
    ('Zoë-Ann_2.', None),
    ('Ólafur', None),
    ('Анна', None),
    ('Bo 🐑', "The name has U+1F411: names are letters, digits, spaces, '-', '_' and '.'"),
    (' Bo', 'The name starts or ends with a space'),
    ('Bo ', 'The name starts or ends with a space'),
    ('Bo\u3164', 'The name has a Hangul filler (U+3164), which shows blank'),
    ('Bo\ufe0f', 'The name has a variation selector (U+FE0F), which shows nothing'),
    ('B\u200bo', 'The name has a character that shows nothing (U+200B)'),
    ('\uff22o', 'The name has a fullwidth form (U+FF22): write it in its usual width'),
    ('\u0301Bo', 'The name has a combining mark with no letter under it'),
    ('Bx\u0316\u0316\u0316\u0316', 'The name has a letter under a run of combining marks'),
    ('B<o>', "The name has U+003C: names are letters, digits, spaces, '-', '_' and '.'"),
]


class FakeAnswersTest(BoardPageTest):
    """A board that takes anything, or answers as the test tells it: what the page makes of the
    board's answers, and what it checks before it sends."""

    def setUp(self):
        self.fake = TakingBoard([], daily='daily-' + board_server.utc_today())
        self.addCleanup(self.fake.close)
        super().setUp()

    def serve(self, cleanup):
        return self.new_server(cleanup, board=self.fake.url)

    def ended_penned(self):
        d = self.driver
        d.get(self.server.url)
        wait_for(lambda: shown(d, 'board-open'), what='the board button')
        end_game(d, penned_won())
        wait_for(lambda: shown(d, 'board-submit'), what='the board\'s part of the notice')

    def type_name(self, element_id, name):
        """The name in a field, as typing puts it there (ChromeDriver types no character past
        U+FFFF), in place of what it held."""
        self.driver.execute_script(
            'const e = document.getElementById(arguments[0]); e.value = arguments[1];'
            'e.dispatchEvent(new InputEvent("input", {bubbles: true, inputType: "insertText"}))', element_id, name)

    def test_names_are_checked_as_they_are_typed(self):
        d = self.driver
        self.ended_penned()
        for name, refusal in NAMES:
            with self.subTest(name=name):
                self.type_name('board-name', name)
                said = text_of(d, 'board-status')
                invalid = d.find_element('id', 'board-name').get_attribute('aria-invalid')
                if refusal is None:
                    self.assertEqual(said, '')
                    self.assertNotEqual(invalid, 'true')
                    continue
                self.assertEqual(said, refusal)
                self.assertEqual(invalid, 'true')
                # Refused before it is sent.
                d.find_element('id', 'board-send').click()
                self.assertEqual(text_of(d, 'board-status'), refusal)
        self.assertEqual(self.fake.posted, [], 'a refused name was sent')
        # The panel's name for a replay file is checked the same way.
        d.find_element('id', 'notice-board').click()
        self.type_name('board-file-name', 'Bo 🐑')
        self.assertEqual(text_of(d, 'board-file-status'), NAMES[4][1])

    def test_another_players_game_and_a_hidden_run_say_so(self):
        d = self.driver
        cases = [
            (409, 'this game is run 7, on the board already under another player',
             'This game is on the board already as another player\u2019s run (run 7): it is not yours to send.'),
            (410, 'this game is run 7, which is not on the board: it was taken off',
             'This game is run 7, which was taken off the board: it is not ranked or shown.'),
        ]
        for status, line, said in cases:
            with self.subTest(status=status):
                self.fake.refuse = (status, {'error': line, 'id': 7})
                self.ended_penned()
                self.type_name('board-name', 'Bo')
                d.find_element('id', 'board-send').click()
                wait_for(lambda: text_of(d, 'board-status') == said, what='the answer: ' + text_of(d, 'board-status'))
                # Not the player's run, and not kept to send again.
                self.assertEqual(d.execute_script('return localStorage.getItem("herd-board-mine")'), None)
                self.assertEqual(d.execute_script('return localStorage.getItem("herd-board-queue")'), None)
        # Another player's run can be watched from there.
        self.fake.replay = penned_won()['replay']
        self.fake.refuse = (409, {'error': cases[0][1], 'id': 7})
        self.ended_penned()
        self.type_name('board-name', 'Bo')
        d.find_element('id', 'board-send').click()
        wait_for(lambda: shown(d, 'board-watch-other'), what='the way to watch the other run')
        d.find_element('id', 'board-watch-other').click()
        wait_for(lambda: state(d) == 'replaying', what='the other player\'s run')

    def test_a_penned_game_is_offered_to_the_board_before_it_is_shared(self):
        d = self.driver
        self.ended_penned()
        d.find_element('id', 'share-replay').click()
        wait_for(lambda: shown(d, 'board-share-offer'), what='the offer to send it first')
        self.assertFalse(shown(d, 'share-link'), 'a link made before the player chose')
        self.type_name('board-name', 'Bo')
        d.find_element('id', 'board-send-share').click()
        wait_for(lambda: shown(d, 'share-link'), what='the link, once sent')
        self.assertEqual([r['name'] for r in self.fake.posted], ['Bo'])
        self.assertIn('#r=', d.find_element('id', 'share-link').get_attribute('value'))
        # Sent already: Share makes its link at once.
        d.find_element('id', 'share-replay').click()
        self.assertFalse(shown(d, 'board-share-offer'))

        # Or shared without sending: another game.
        d.find_element('id', 'play-again').click()
        end_game(d, dict(penned_won(), replay=penned_won()['replay'] + '\n'))
        wait_for(lambda: shown(d, 'board-submit'), what='the board\'s part of the notice')
        d.find_element('id', 'share-replay').click()
        wait_for(lambda: shown(d, 'board-share-offer'), what='the offer to send it first')
        d.find_element('id', 'board-share-only').click()
        wait_for(lambda: shown(d, 'share-link'), what='the link')
        self.assertEqual(len(self.fake.posted), 1)

    def test_the_player_key_is_shown_and_another_taken(self):
        d = self.driver
        d.get(self.server.url)
        wait_for(lambda: shown(d, 'board-open'), what='the board button')
        d.find_element('id', 'board-open').click()
        wait_for(lambda: shown(d, 'board-key'), what='the player key')
        key = d.execute_script('return JSON.parse(localStorage.getItem("herd-player"))')
        self.assertRegex(key, r'^[A-Za-z0-9_-]{32}$')
        self.assertEqual(d.find_element('id', 'board-key').get_attribute('value'), key)
        self.assertEqual(d.find_element('id', 'board-key').get_attribute('readonly'), 'true')
        # A key that is not one is refused, and the page keeps its own.
        self.type_name('board-key-new', 'short')
        d.find_element('id', 'board-key-use').click()
        self.assertIn('16 to 128', text_of(d, 'board-key-status'))
        self.assertEqual(d.execute_script('return JSON.parse(localStorage.getItem("herd-player"))'), key)
        # Another device's key, pasted: the runs sent from here are that player's.
        other = 'window-player-key-0123456789'
        self.type_name('board-key-new', '  %s ' % other)
        d.find_element('id', 'board-key-use').click()
        wait_for(lambda: d.find_element('id', 'board-key').get_attribute('value') == other, what='the key taken')
        self.assertEqual(d.execute_script('return JSON.parse(localStorage.getItem("herd-player"))'), other)
        d.find_element('id', 'board-close').click()
        end_game(d, penned_won())
        wait_for(lambda: shown(d, 'board-submit'), what='the board\'s part of the notice')
        self.type_name('board-name', 'Bo')
        d.find_element('id', 'board-send').click()
        wait_for(lambda: self.fake.posted, what='the run sent')
        self.assertEqual(self.fake.posted[0]['player'], other)


class WithoutBoardTest(BoardPageTest):
    """The site's server without a board behind it."""

    def test_no_board_hides_its_parts_and_the_daily_challenge_still_plays(self):
        with open(os.path.join(GOLDEN, 'won.herd')) as f:
            won = f.read()
        d = self.driver
        self.open_page()
        # Free play first: a start of the clock's, not the day's.
        end_game(d)
        free = d.execute_script('return window.recorded')
        self.assertFalse(shown(d, 'daily-note'))
        self.assertFalse(shown(d, 'board-open'))

        date = d.execute_script('return new Date().toISOString().slice(0, 10)')
        d.find_element('id', 'notice-daily').click()
        end_game(d, None)
        replay = d.execute_script('return window.recorded')
        self.assertEqual(start_of(replay), sim('--daily', date))
        self.assertNotEqual(start_of(free), start_of(replay))
        self.assertEqual(text_of(d, 'daily-note'), 'Daily challenge of ' + date)
        self.assertTrue(shown(d, 'daily-note'))

        # "Play again" is free play again; a penned game offers no board.
        d.find_element('id', 'play-again').click()
        end_game(d, {'replay': won, 'verdict': page_verdict(check_line(won))})
        self.assertNotEqual(start_of(d.execute_script('return window.recorded')), sim('--daily', date))
        self.assertFalse(shown(d, 'daily-note'))
        self.assertFalse(shown(d, 'board-submit'))
        self.assertFalse(shown(d, 'board-open'))
        self.assertFalse(shown(d, 'notice-board'))
        self.assertEqual([e for e in d.get_log('browser') if e['level'] == 'SEVERE'], [])
        self.assertEqual(d.execute_script(
            'return performance.getEntriesByType("resource").filter(e => /\\/api\\//.test(e.name)).length'),
            0, 'a host without a board is not asked for one')
        self.assertEqual(board_module_loads(d), 0, 'nor is the board\'s module loaded')


class OnAPlainStaticHostTest(WithoutBoardTest):
    """A bare static host: no board, and no header that says where one would be."""
    plain = True


if __name__ == '__main__':
    PageTest.site, HERD_BOARD, HERD_SIM, GOLDEN, AUTOPILOT = sys.argv[1:6]
    del sys.argv[1:6]
    unittest.main(verbosity=2)
