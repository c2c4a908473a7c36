"""The shared base of the page's tests and benchmark: a server for the built site on a free port,
headless Chromium through Selenium (with the page's clock pinned at launch, for games that
match herd-sim's), PageTest (the test case that starts and stops both, opens the page and
emulates devices), the canvas read back as colour indexes, and the dog found on it. No test
file imports another: what two of them share lives here."""
import base64
import http.server
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import threading
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import temp_folder  # noqa: E402

temp_folder.run_folder()  # this run's own TMPDIR
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                'scripts'))
import serve_site  # noqa: E402

# The standard 16 colours, as the game's screen holds them.
PALETTE = [
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
]
WIDTH, HEIGHT = 640, 480
GREY, YELLOW, WHITE = 7, 14, 15

# The time of day the page sees at launch: 12:00:00.056, just after a clock step, so that the
# start-up's readings (and so the random seed) are those of herd-sim's "start 43200.056", a
# launch whose dog starts in open ground.
LAUNCH_SCRIPT = '''
(() => {
  const Real = Date;
  const fixed = new Real(2026, 0, 1, 12, 0, 0, 56).getTime();
  class Pinned extends Real {
    constructor(...args) { if (args.length) super(...args); else super(fixed); }
    static now() { return fixed; }
  }
  window.Date = Pinned;
})();
'''
LAUNCH_SECONDS = '43200.056'


class _Counted:
    """A connection's writer that adds every byte written to its server's tally of the path."""

    def __init__(self, handler, out):
        self._handler, self._out = handler, out

    def write(self, data):
        written = self._out.write(data)
        self._handler.server.count(getattr(self._handler, 'path', '?'), len(data))
        return written

    def __getattr__(self, name):
        return getattr(self._out, name)


class _Handler(serve_site.SiteHandler):
    """The site's handler, or a host that answers everything with its own error status; while
    the server holds, every answer waits for its release. Every byte sent is counted, and the
    coding of every whole answer noted."""

    def setup(self):
        super().setup()
        self.wfile = _Counted(self, self.wfile)

    def send_head(self, code, headers=(), length=None):
        if code == 200:
            self.server.note_coding(self.path, dict(headers).get('Content-Encoding'))
        super().send_head(code, headers, length)

    def answer(self, body):
        self.server.counted_request(self.path)
        gate = self.server.gate
        if gate and self.path.split('?')[0] not in self.server.passing:
            gate.wait()
        if not self.server.status:
            super().answer(body)
            return
        text = b'the host fails\n'
        self.send_head(self.server.status, [('Content-Type', 'text/plain; charset=utf-8')], len(text))
        if body:
            self.wfile.write(text)


class _Host(serve_site.HostServer):
    """A host whose stop closes the connections the browser keeps alive as well: without that a
    stopped server still answers on them, and a page is not offline at all."""

    def __init__(self, *args):
        super().__init__(*args)
        self._open, self._open_lock = set(), threading.Lock()
        self.sent, self.codings = {}, {}

    def note_coding(self, path, coding):
        with self._open_lock:
            self.codings.setdefault(path, set()).add(coding)

    def count(self, path, size):
        with self._open_lock:
            requests, total = self.sent.get(path, (0, 0))
            self.sent[path] = (requests, total + size)

    def counted_request(self, path):
        with self._open_lock:
            requests, total = self.sent.get(path, (0, 0))
            self.sent[path] = (requests + 1, total)

    def process_request(self, request, client_address):
        with self._open_lock:
            self._open.add(request)
        super().process_request(request, client_address)

    def shutdown_request(self, request):
        with self._open_lock:
            self._open.discard(request)
        super().shutdown_request(request)

    def close_connections(self):
        with self._open_lock:
            for request in self._open:
                try:
                    request.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass


class SiteServer:
    """Serves a folder on 127.0.0.1 at a port the system picks, as scripts/serve_site.py does (a
    real host: brotli or gzip, and cache headers), or with plain=True as a bare static host (Last-Modified
    only); delay holds every answer that many seconds; status, when set, answers every request
    with that HTTP status instead (a failing host). folder, plain, delay and status may be
    changed while it runs; hold() keeps every answer back (or all but some) until release();
    sent() tells what went over the wire, codings() in which coding. stop() closes every
    connection; start() again keeps the port, so that a page can be reloaded after the server
    came back. With board (a herd-board's URL) the requests under /api/ go on to it."""

    SETTINGS = ('folder', 'plain', 'delay', 'status', 'gate', 'passing', 'board')

    def __init__(self, folder, plain=False, delay=0.0, board=None):
        self.folder, self.plain, self.delay, self.status, self.gate = folder, plain, delay, None, None
        self.passing = ()
        self.board = board
        self.port = 0
        self._server = None
        self.start()

    def __setattr__(self, name, value):
        super().__setattr__(name, value)
        if name in self.SETTINGS and getattr(self, '_server', None):
            setattr(self._server, name, value)

    def start(self):
        server = _Host(('127.0.0.1', self.port), _Handler)
        server.quiet = True
        for name in self.SETTINGS:
            setattr(server, name, getattr(self, name))
        self._server = server
        self.port = server.server_address[1]
        threading.Thread(target=server.serve_forever, daemon=True).start()

    def sent(self):
        """What the server has sent since it started: for each path asked for (query and all),
        the number of requests and the bytes sent over the wire, headers included."""
        with self._server._open_lock:
            return dict(self._server.sent)

    def codings(self):
        """For each path answered in whole (200) since the server started, the codings it was
        sent in (None: as it is)."""
        with self._server._open_lock:
            return {path: set(codings) for path, codings in self._server.codings.items()}

    def hold(self, passing=()):
        """Keeps every answer back until release(), but those to the paths of `passing`."""
        self.passing = tuple(passing)
        self.gate = threading.Event()

    def release(self):
        if self.gate:
            self.gate.set()
        self.gate = None

    def stop(self):
        self.release()
        if self._server:
            self._server.shutdown()
            self._server.server_close()
            self._server.close_connections()
            self._server = None

    @property
    def url(self):
        return 'http://127.0.0.1:%d/' % self.port


LIGHTHOUSE_PACKAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'lighthouse')


def install_lighthouse():
    """Installs Lighthouse's locked packages (tests/web/lighthouse), axe-core among them, with
    `npm ci` where they are missing. False when there is no npm to do it."""
    if os.path.exists(os.path.join(LIGHTHOUSE_PACKAGE, 'node_modules', 'lighthouse', 'cli', 'index.js')):
        return True
    npm = shutil.which('npm')
    if not npm:
        return False
    print('installing Lighthouse with npm ci', flush=True)
    subprocess.run([npm, 'ci', '--no-audit', '--no-fund', '--loglevel=error'], cwd=LIGHTHOUSE_PACKAGE,
                   check=True, timeout=600)
    return True


def axe_source():
    """axe-core's script, from Lighthouse's packages; the test is skipped without npm."""
    if not install_lighthouse():
        raise unittest.SkipTest('npm is missing (scripts/install-deps.sh web installs it)')
    with open(os.path.join(LIGHTHOUSE_PACKAGE, 'node_modules', 'axe-core', 'axe.min.js')) as f:
        return f.read()


class TakingBoard(http.server.ThreadingHTTPServer):
    """A board on loopback that answers as herd-board does, with rows the test gives and no
    proof of anything: every run sent is taken at the rank `rank`, or answered with `refuse`
    ((status, body)) when the test sets it; every run's replay is `replay`. For what the page
    makes of rows and answers it does not control (markup in names, long names, another
    player's game), and for layouts with the board's parts shown. Every run sent is kept in
    `posted`. Stop it with close()."""

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def answer(self, status, body):
            data = json.dumps(body).encode()
            self.send_response(status)
            self.send_header('Content-Type', 'application/json')
            self.send_header('Content-Length', str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            board = self.server
            if self.path == '/api/daily':
                self.answer(200, {'board': board.daily, 'start': 1.0})
            elif self.path.startswith('/api/boards/'):
                self.answer(200, {'runs': board.runs, 'next': None})
            elif self.path.startswith('/api/runs/') and self.path.endswith('/replay') and board.replay:
                data = board.replay.encode()
                self.send_response(200)
                self.send_header('Content-Type', 'text/plain; charset=utf-8')
                self.send_header('Content-Length', str(len(data)))
                self.end_headers()
                self.wfile.write(data)
            else:
                self.answer(404, {'error': 'no such thing'})

        def do_POST(self):
            length = int(self.headers.get('Content-Length') or 0)
            run = json.loads(self.rfile.read(length) or b'{}')
            self.server.posted.append(run)
            if self.server.refuse:
                self.answer(*self.server.refuse)
            else:
                self.answer(201, {'id': 1000 + len(self.server.posted), 'seconds': 42.0, 'rank': self.server.rank})

    def __init__(self, runs, daily='daily-2026-12-24', rank=1):
        super().__init__(('127.0.0.1', 0), self.Handler)
        self.runs, self.daily, self.rank, self.posted = runs, daily, rank, []
        self.refuse, self.replay = None, None
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def close(self):
        self.shutdown()
        self.server_close()

    @property
    def url(self):
        return 'http://127.0.0.1:%d' % self.server_address[1]


def chromium(width=1000, height=800, extra_args=()):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    # A setting first, then PATH: a player's browser may live elsewhere than Debian's.
    options.binary_location = (os.environ.get('CHROMIUM') or shutil.which('chromium')
                               or '/usr/bin/chromium')
    args = ['--headless=new', '--disable-background-networking', '--disable-component-update',
            '--disable-sync', '--no-first-run', '--disable-gpu', '--mute-audio',
            '--window-size=%d,%d' % (width, height)]
    if os.geteuid() == 0:
        args.append('--no-sandbox')
    for a in list(args) + list(extra_args):
        options.add_argument(a)
    options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
    service = Service(os.environ.get('CHROMEDRIVER') or shutil.which('chromedriver')
                      or '/usr/bin/chromedriver')
    driver = webdriver.Chrome(service=service, options=options)
    driver.set_script_timeout(30)
    driver.set_page_load_timeout(30)
    return driver


def worker_ready(driver):
    """Waits until the page's worker has installed (its install's downloads done) and controls
    the page."""
    driver.execute_async_script('''
      const done = arguments[arguments.length - 1];
      navigator.serviceWorker.ready.then(() => {
        if (navigator.serviceWorker.controller) done(true);
        else navigator.serviceWorker.addEventListener('controllerchange', () => done(true));
      });
    ''')


def open_page(driver, url, timeout=10.0, dog=True):
    """Opens the page at `url` and waits for its game: the first frame, then (unless told) the
    dog, which the game's first clock step draws."""
    driver.get(url)
    wait_for(lambda: state(driver) == 'playing', timeout=timeout, what='the first frame')
    if dog:
        dog_drawn(driver, timeout=timeout)


class PageTest(unittest.TestCase):
    """The base of the page's tests: a site server and a headless Chromium, one for the whole
    class or, with `fresh`, new ones for each test, stopped and quit however the test ends.

    A test class states only what differs: `site`, the folder served (the test's main sets it
    from its arguments); `plain`, a bare static host; `pinned`, the page's clock pinned at launch
    (LAUNCH_SCRIPT), so that a game matches herd-sim's "start LAUNCH_SECONDS"; `scripts`, more
    scripts run on each new document, in order, after the pin; `width` and `height`, the
    window; `fresh`, a new server and browser for each test (for tests whose page must start
    with nothing stored). A class that needs a board behind its site, or a server of its own,
    overrides serve()."""

    site = None
    plain = False
    pinned = True
    scripts = ()
    width, height = 1000, 800
    fresh = False

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if not cls.fresh:
            cls.server = cls.serve(cls.addClassCleanup)
            cls.driver = cls.new_browser(cls.addClassCleanup)

    def setUp(self):
        super().setUp()
        if self.fresh:
            self.server = self.serve(self.addCleanup)
            self.driver = self.new_browser(self.addCleanup)

    @classmethod
    def serve(cls, cleanup):
        """The site's server; `cleanup` takes what is to run at the end. It is called on the
        class, or with `fresh` on the test, where an override may be a plain method that uses
        what the test's setUp made first (a board behind the site)."""
        return cls.new_server(cleanup)

    @classmethod
    def new_server(cls, cleanup, **settings):
        """A SiteServer of the class's site, plain or not as the class says, with the settings
        given (a board), stopped at the end."""
        settings.setdefault('plain', cls.plain)
        server = SiteServer(cls.site, **settings)
        cleanup(server.stop)
        return server

    @classmethod
    def new_browser(cls, cleanup):
        """A headless Chromium with the class's launch clock and scripts, quit at the end."""
        driver = chromium(cls.width, cls.height)
        cleanup(driver.quit)
        for source in ((LAUNCH_SCRIPT,) if cls.pinned else ()) + tuple(cls.scripts):
            driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': source})
        return driver

    def open_page(self, path='', timeout=10.0, dog=True):
        """Opens the site's page (with `path`: a query or a fragment) and waits for its game."""
        open_page(self.driver, self.server.url + path, timeout=timeout, dog=dog)

    def keys(self, *names):
        keys(self.driver, *names)

    def emulate(self, width, height, ratio, touch=True, safe=None):
        """Has the browser be a device of that CSS size and pixel ratio, a phone or tablet with
        touch (or a desktop without), with the safe area's insets given (or none); the page
        opened next sees it."""
        cdp = self.driver.execute_cdp_cmd
        cdp('Emulation.setDeviceMetricsOverride',
            {'width': width, 'height': height, 'deviceScaleFactor': ratio, 'mobile': touch})
        cdp('Emulation.setSafeAreaInsetsOverride',
            {'insets': safe or {'top': 0, 'left': 0, 'bottom': 0, 'right': 0}})
        cdp('Emulation.setTouchEmulationEnabled', {'enabled': touch, 'maxTouchPoints': 5 if touch else 1})

    def touch(self, kind, points):
        """One touch event: touchStart, touchMove or touchEnd at the points ({x, y}, CSS px)."""
        self.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': kind, 'touchPoints': points})

    def tap(self, x, y, hold=0.0):
        """A finger down at x, y and up again, `hold` seconds later."""
        self.touch('touchStart', [{'x': x, 'y': y}])
        if hold:
            time.sleep(hold)
        self.touch('touchEnd', [])


def clock_steps(start_seconds, seconds):
    """The moments after a launch at `start_seconds` (a time of day, as herd-sim's "start" line
    gives it), up to `seconds` after it, at which the clock steps: the game's ticks."""
    rate = 1193180
    launch = round(float(start_seconds) * 1e6)
    count = launch * rate // (65536 * 10 ** 6)
    steps = []
    while True:
        count += 1
        at = -(-count * 65536 * 10 ** 6 // rate) - launch
        if at > seconds * 1e6:
            return steps
        steps.append(at / 1e6)


def wait_for(predicate, timeout=10.0, step=0.02, what='condition'):
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError('timed out waiting for ' + what)
        time.sleep(step)


def state(driver):
    return driver.execute_script('return document.body.getAttribute("data-state")')


def keys(driver, *names):
    """Sends keys to the page, one after another, as a player types them."""
    from selenium.webdriver.common.action_chains import ActionChains
    chain = ActionChains(driver)
    for k in names:
        chain.send_keys(k)
    chain.perform()


def text_of(driver, element_id):
    return driver.execute_script('return document.getElementById(arguments[0]).textContent', element_id)


def shown(driver, element_id):
    """Whether the element is on the page and seen; one a module has yet to make is not."""
    found = driver.find_elements('id', element_id)
    return bool(found) and found[0].is_displayed()


def on_game_options(body):
    """A script for each new document that runs `body` on the options the page makes the game
    played from (herd.js's factory, createHerd), as `options`, before the game is made: the
    page's own hooks may be wrapped there. Run it with Page.addScriptToEvaluateOnNewDocument."""
    return '''
(() => {
  let factory;
  Object.defineProperty(window, 'createHerd', {configurable: true,
    get() { return factory && ((options) => { %s; return factory(options); }); },
    set(v) { factory = v; }});
})();
''' % body


_READ_CANVAS = '''
const c = document.getElementById('screen');
const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
let s = '';
for (let i = 0; i < d.length; i += 4096) s += String.fromCharCode.apply(null, d.subarray(i, i + 4096));
return btoa(s);
'''


def read_screen(driver):
    """The canvas as 640 x 480 colour indexes, row by row; -1 for a colour not of the 16."""
    rgba = base64.b64decode(driver.execute_script(_READ_CANVAS))
    index = {c: i for i, c in enumerate(PALETTE)}
    out = []
    for i in range(0, len(rgba), 4):
        out.append(index.get((rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2], -1))
    return out


def region(pixels, x0, y0, w, h):
    """The colour indexes of a rectangle of the screen, row by row."""
    return [pixels[y * WIDTH + x] for y in range(y0, y0 + h) for x in range(x0, x0 + w)]


def dog_box(pixels):
    """The dog's bounding box on the screen; exactly one dog is expected."""
    boxes = components(pixels, YELLOW)
    assert len(boxes) == 1, 'one dog expected, found %r' % (boxes,)
    return boxes[0]


def dog_drawn(driver, timeout=10.0):
    """Waits for the dog. The game's first frame has none: its first clock step draws it, some
    55 ms later, or later still on a busy machine."""
    return wait_for(lambda: len(components(read_screen(driver), YELLOW)) == 1, timeout=timeout,
                    what='the dog to be drawn')


def _png_rows(data, colours):
    """An 8-bit, not interlaced PNG of one of the colour types `colours` (2 RGB, 3 palette, 6
    RGBA), unfiltered: (width, channels, rows), each row its bytes."""
    assert data[:8] == b'\x89PNG\r\n\x1a\n'
    pos, idat, width, height, channels = 8, b'', 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
            assert depth == 8 and colour in colours and not interlace, \
                'not an 8-bit PNG of colour type %s' % (colours,)
            channels = {2: 3, 3: 1, 6: 4}[colour]
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for i in range(stride):
            a = row[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(row)
        prev = row
    return width, channels, rows


def read_png_indexes(path):
    """An 8-bit palette PNG's pixel values, row by row, and its width."""
    with open(path, 'rb') as f:
        width, _, rows = _png_rows(f.read(), (3,))
    return [v for row in rows for v in row], width


def components(pixels, colour):
    """Bounding boxes (x0, y0, x1, y1) of the 4-connected areas of one colour."""
    seen = bytearray(len(pixels))
    boxes = []
    for start, c in enumerate(pixels):
        if c != colour or seen[start]:
            continue
        stack, box = [start], [WIDTH, HEIGHT, -1, -1]
        seen[start] = 1
        while stack:
            p = stack.pop()
            x, y = p % WIDTH, p // WIDTH
            box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
            for q, ok in ((p - 1, x > 0), (p + 1, x < WIDTH - 1), (p - WIDTH, y > 0),
                          (p + WIDTH, y < HEIGHT - 1)):
                if ok and not seen[q] and pixels[q] == colour:
                    seen[q] = 1
                    stack.append(q)
        boxes.append(tuple(box))
    return boxes


def read_png_rgb(data):
    """An 8-bit RGB or RGBA PNG (a browser's screenshot) as (width, height, pixels), the
    pixels row by row as (r, g, b)."""
    width, channels, rows = _png_rows(data, (2, 6))
    pixels = [tuple(row[x:x + 3]) for row in rows for x in range(0, len(row), channels)]
    return width, len(rows), pixels
