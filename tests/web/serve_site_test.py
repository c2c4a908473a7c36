"""scripts/serve_site.py over HTTP: the build's .br files or gzip when they are taken, the cache
headers by name, 304s on ETag and Last-Modified, the bare host's answers, and paths that leave
the site."""
import gzip
import http.client
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import temp_folder  # noqa: E402

temp_folder.run_folder()  # this run's own TMPDIR
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                'scripts'))
import serve_site  # noqa: E402

FILES = {
    'index.html': b'<!DOCTYPE html><title>herd</title>' + b' ' * 2000,
    'herd.0123456789.js': b'var x = 1;\n' * 200,
    'herd.0123456789.wasm': b'\x00asm\x01\x00\x00\x00' + bytes(4000),
    'icon.0123456789.png': b'\x89PNG' + bytes(100),
    'sw.js': b'self.x = 1;\n',
    'games/readme.txt': b'hello\n',
}
WASM = 'herd.0123456789.wasm'
LONG_AGO = 1700000000
# The brotli command, as the site's build uses it.
BROTLI = shutil.which('brotli') or '/usr/bin/brotli'
# The .br files beside the site's files, by the file: the page's and the wasm's as the build
# writes them; the script's an earlier build's, older than the file; the icon's one that a host
# must not take for a PNG.
FRESH_BROTLI = ('index.html', WASM)
STALE_BROTLI = {'herd.0123456789.js': b'var x = 0;\n'}
NOT_FOR_PNG = 'icon.0123456789.png'


def brotli(data, *args):
    run = subprocess.run([BROTLI, '--stdout', *args], input=data, capture_output=True, check=True)
    return run.stdout


def decoded(coding, body):
    return {None: lambda b: b, 'gzip': gzip.decompress, 'br': lambda b: brotli(b, '--decompress')}[coding](body)


class ServeSiteTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        for name, data in FILES.items():
            path = os.path.join(cls.tmp.name, 'site', name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'wb') as f:
                f.write(data)
            os.utime(path, (LONG_AGO, LONG_AGO))
        siblings = dict({n: (FILES[n], LONG_AGO) for n in FRESH_BROTLI},
                        **{n: (old, LONG_AGO - 60) for n, old in STALE_BROTLI.items()},
                        **{NOT_FOR_PNG: (FILES[NOT_FOR_PNG], LONG_AGO)})
        for name, (data, when) in siblings.items():
            path = os.path.join(cls.tmp.name, 'site', name + '.br')
            with open(path, 'wb') as f:
                f.write(brotli(data, '--quality=11'))
            os.utime(path, (when, when))
        with open(os.path.join(cls.tmp.name, 'secret'), 'w') as f:
            f.write('outside the site\n')
        cls.server = serve_site.make_server(os.path.join(cls.tmp.name, 'site'))
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()
        cls.tmp.cleanup()

    def setUp(self):
        self.server.plain = False

    def get(self, path, method='GET', **headers):
        connection = http.client.HTTPConnection('127.0.0.1', self.server.server_address[1], timeout=30)
        try:
            connection.request(method, path, headers={k.replace('_', '-'): v for k, v in headers.items()})
            response = connection.getresponse()
            return response.status, {k.lower(): v for k, v in response.getheaders()}, response.read()
        finally:
            connection.close()

    def test_answers_by_name(self):
        # path, Accept-Encoding, status, Cache-Control, coding, file
        cases = [
            ('/', 'gzip, deflate, br, zstd', 200, 'no-cache', 'br', 'index.html'),
            ('/index.html?utm_source=x', 'gzip', 200, 'no-cache', 'gzip', 'index.html'),
            ('/sw.js', '', 200, 'no-cache', None, 'sw.js'),
            ('/sw.js', 'br', 200, 'no-cache', None, 'sw.js'),
            ('/sw.js', 'br, gzip', 200, 'no-cache', 'gzip', 'sw.js'),
            ('/herd.0123456789.js', 'gzip', 200, serve_site.IMMUTABLE, 'gzip', 'herd.0123456789.js'),
            # An earlier build's .br, older than its file, is not taken.
            ('/herd.0123456789.js', 'br, gzip', 200, serve_site.IMMUTABLE, 'gzip', 'herd.0123456789.js'),
            ('/herd.0123456789.js', 'br', 200, serve_site.IMMUTABLE, None, 'herd.0123456789.js'),
            ('/herd.0123456789.wasm', 'br, gzip;q=0.5', 200, serve_site.IMMUTABLE, 'br', WASM),
            ('/herd.0123456789.wasm', 'br', 200, serve_site.IMMUTABLE, 'br', WASM),
            ('/herd.0123456789.wasm', '*', 200, serve_site.IMMUTABLE, 'br', WASM),
            ('/herd.0123456789.wasm', 'gzip, br', 200, serve_site.IMMUTABLE, 'br', WASM),
            ('/herd.0123456789.wasm', 'br;q=0, gzip', 200, serve_site.IMMUTABLE, 'gzip', WASM),
            ('/herd.0123456789.wasm', 'gzip, BR; Q=0', 200, serve_site.IMMUTABLE, 'gzip', WASM),
            # Coding names are case-insensitive.
            ('/herd.0123456789.wasm', 'BR', 200, serve_site.IMMUTABLE, 'br', WASM),
            ('/herd.0123456789.js', 'Gzip', 200, serve_site.IMMUTABLE, 'gzip', 'herd.0123456789.js'),
            ('/herd.0123456789.wasm', 'br;q=0', 200, serve_site.IMMUTABLE, None, WASM),
            ('/herd.0123456789.wasm', 'br;q=0.4, gzip;q=0.8', 200, serve_site.IMMUTABLE, 'gzip', WASM),
            ('/herd.0123456789.wasm', 'gzip;q=0.5, br;q=0.9', 200, serve_site.IMMUTABLE, 'br', WASM),
            ('/herd.0123456789.wasm', 'br;q=x, gzip', 200, serve_site.IMMUTABLE, 'gzip', WASM),
            ('/herd.0123456789.wasm', '*;q=0, gzip', 200, serve_site.IMMUTABLE, 'gzip', WASM),
            ('/herd.0123456789.wasm', 'gzip;q=0, *', 200, serve_site.IMMUTABLE, 'br', WASM),
            ('/herd.0123456789.wasm', 'identity', 200, serve_site.IMMUTABLE, None, WASM),
            ('/icon.0123456789.png', 'gzip, br', 200, serve_site.IMMUTABLE, None, 'icon.0123456789.png'),
            ('/games/readme.txt', '*', 200, 'no-cache', 'gzip', 'games/readme.txt'),
        ]
        for path, accepts, status, cache, coding, name in cases:
            with self.subTest(path=path, accepts=accepts):
                got, headers, body = self.get(path, Accept_Encoding=accepts)
                self.assertEqual(got, status)
                self.assertEqual(headers.get('cache-control'), cache)
                self.assertEqual(headers.get('content-encoding'), coding)
                self.assertEqual(int(headers['content-length']), len(body))
                self.assertEqual(decoded(coding, body), FILES[name])
                self.assertEqual(headers['last-modified'], 'Tue, 14 Nov 2023 22:13:20 GMT')
                if name.endswith(('.js', '.wasm', '.html', '.txt')):
                    self.assertEqual(headers.get('vary'), 'Accept-Encoding')
        self.assertEqual(self.get('/' + WASM)[1]['content-type'], 'application/wasm')
        self.assertEqual(self.get('/' + WASM, Accept_Encoding='br')[1]['content-type'], 'application/wasm')

    def test_each_coding_has_its_own_tag(self):
        tags = {coding: self.get('/' + WASM, Accept_Encoding=accepts)[1]['etag']
                for coding, accepts in (('br', 'br'), ('gzip', 'gzip'), (None, ''))}
        self.assertEqual(len(set(tags.values())), 3, tags)
        cases = [
            ('br', tags['br'], 304),
            ('gzip, deflate, br', 'W/' + tags['br'], 304),
            ('br', tags['gzip'], 200),  # held as gzip, now sent as brotli
            ('gzip', tags['br'], 200),
            ('', tags[None], 304),
        ]
        for accepts, held, status in cases:
            with self.subTest(accepts=accepts, held=held):
                got, headers, body = self.get('/' + WASM, Accept_Encoding=accepts, If_None_Match=held)
                self.assertEqual(got, status)
                self.assertEqual(body == b'', status == 304)

    def test_a_br_newer_or_older_than_its_file(self):
        path = os.path.join(self.tmp.name, 'site', 'late.js')
        for data, when, br_data, br_when, coding in [
            (b'let a = 1;\n' * 50, LONG_AGO, b'let a = 1;\n' * 50, LONG_AGO, 'br'),
            # The file rebuilt, its .br not yet.
            (b'let b = 2;\n' * 50, LONG_AGO + 5, None, None, 'gzip'),
            (None, None, b'let b = 2;\n' * 50, LONG_AGO + 9, 'br'),
        ]:
            for name, content, stamp in ((path, data, when), (path + '.br', br_data, br_when)):
                if content is not None:
                    with open(name, 'wb') as f:
                        f.write(brotli(content, '--quality=11') if name.endswith('.br') else content)
                    os.utime(name, (stamp, stamp))
            with self.subTest(coding=coding, when=when):
                _, headers, body = self.get('/late.js', Accept_Encoding='gzip, deflate, br')
                self.assertEqual(headers.get('content-encoding'), coding)
                with open(path, 'rb') as f:
                    self.assertEqual(decoded(coding, body), f.read())
        os.remove(path + '.br')
        self.assertEqual(self.get('/late.js', Accept_Encoding='br, gzip')[1].get('content-encoding'), 'gzip')
        os.remove(path)

    def test_304_when_the_browser_holds_the_file(self):
        _, headers, _ = self.get('/herd.0123456789.js', Accept_Encoding='gzip')
        tag, since = headers['etag'], headers['last-modified']
        _, plain_headers, _ = self.get('/herd.0123456789.js')
        self.assertNotEqual(plain_headers['etag'], tag, 'gzipped and plain bytes have tags of their own')
        cases = [
            ({'If-None-Match': tag, 'Accept-Encoding': 'gzip'}, 304),
            ({'If-None-Match': 'W/' + tag + ', "other"', 'Accept-Encoding': 'gzip'}, 304),
            ({'If-None-Match': '"other"', 'If-Modified-Since': since}, 200),  # the tag decides
            ({'If-Modified-Since': since}, 304),
            ({'If-Modified-Since': 'Sat, 01 Jan 2000 00:00:00 GMT'}, 200),
            ({'If-Modified-Since': 'not a date'}, 200),
        ]
        for headers, status in cases:
            with self.subTest(headers=headers):
                got, answer, body = self.get('/herd.0123456789.js', **headers)
                self.assertEqual(got, status)
                if status == 304:
                    self.assertEqual(body, b'')
                    self.assertEqual(answer['cache-control'], serve_site.IMMUTABLE)

    def test_a_bare_host(self):
        self.server.plain = True
        status, headers, body = self.get('/index.html', Accept_Encoding='gzip')
        self.assertEqual((status, body), (200, FILES['index.html']))
        for absent in ('cache-control', 'etag', 'content-encoding'):
            self.assertNotIn(absent, headers)
        status, headers, body = self.get('/' + WASM, Accept_Encoding='gzip, deflate, br')
        self.assertEqual((status, body, headers.get('content-encoding')), (200, FILES[WASM], None))
        self.assertEqual(self.get('/index.html', If_Modified_Since=headers['last-modified'])[0], 304)

    def test_what_is_not_a_file_of_the_site(self):
        self.assertEqual(self.get('/missing.js')[0], 404)
        self.assertEqual(self.get('/../secret')[0], 404)
        self.assertEqual(self.get('/%2e%2e/secret')[0], 404)
        status, headers, _ = self.get('/games')
        self.assertEqual((status, headers['location']), (301, '/games/'))
        self.assertEqual(self.get('/games/')[0], 404, 'a folder without index.html')

    def test_head_has_the_length_and_no_body(self):
        for accepts in ('', 'gzip', 'gzip, deflate, br'):
            with self.subTest(accepts=accepts):
                _, sent, data = self.get('/' + WASM, Accept_Encoding=accepts)
                status, headers, body = self.get('/' + WASM, method='HEAD', Accept_Encoding=accepts)
                self.assertEqual((status, body), (200, b''))
                for name in ('content-length', 'content-encoding', 'etag', 'vary', 'cache-control'):
                    self.assertEqual(headers.get(name), sent.get(name), name)
                self.assertEqual(int(headers['content-length']), len(data))


class _StubBoard(http.server.ThreadingHTTPServer):
    """Answers every request with what it was asked: the method, the path and the body, under
    the status the path names (/api/status/429), with a Retry-After beside a 429."""

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = 'HTTP/1.1'

        def log_message(self, *args):
            pass

        def reply(self):
            length = int(self.headers.get('Content-Length') or 0)
            body = self.rfile.read(length).decode() if length else ''
            status = int(self.path.split('/')[3]) if self.path.startswith('/api/status/') else 200
            data = json.dumps({'method': self.command, 'path': self.path, 'body': body,
                               'type': self.headers.get('Content-Type')}).encode()
            self.send_response(status)
            self.send_header('Content-Type', 'application/json')
            if status == 429:
                self.send_header('Retry-After', '7')
            self.send_header('Set-Cookie', 'not=passed')
            self.send_header('Content-Length', str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        do_GET = do_POST = reply

    def __init__(self):
        super().__init__(('127.0.0.1', 0), self.Handler)
        threading.Thread(target=self.serve_forever, daemon=True).start()


class BoardProxyTest(unittest.TestCase):
    """--board: requests under /api/ go on to the board and come back as it answered them."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        with open(os.path.join(cls.tmp.name, 'index.html'), 'wb') as f:
            f.write(FILES['index.html'])
        cls.board = _StubBoard()
        cls.server = serve_site.make_server(cls.tmp.name, board='http://127.0.0.1:%d' % cls.board.server_address[1])
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()

    @classmethod
    def tearDownClass(cls):
        for s in (cls.server, cls.board):
            s.shutdown()
            s.server_close()
        cls.tmp.cleanup()

    def ask(self, server, method, path, body=None, headers=None):
        connection = http.client.HTTPConnection('127.0.0.1', server.server_address[1], timeout=30)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            return response.status, {k.lower(): v for k, v in response.getheaders()}, response.read()
        finally:
            connection.close()

    def test_requests_under_api_reach_the_board_as_sent(self):
        run = json.dumps({'board': 'open', 'name': 'Ann', 'player': 'k' * 20, 'replay': 'replay 1\n'})
        cases = [
            ('GET', '/api/daily', None, 200, ''),
            ('GET', '/api/boards/open?limit=10&after=abc', None, 200, ''),
            ('POST', '/api/runs', run, 200, run),
            ('POST', '/api/status/422', run, 422, run),
            ('GET', '/api/status/404', None, 404, ''),
        ]
        for method, path, body, status, sent in cases:
            with self.subTest(method=method, path=path):
                headers = {'Content-Type': 'application/json'} if body else {}
                got, headers, data = self.ask(self.server, method, path, body, headers)
                self.assertEqual(got, status)
                self.assertEqual(headers['content-type'], 'application/json')
                self.assertNotIn('set-cookie', headers)
                echo = json.loads(data)
                self.assertEqual((echo['method'], echo['path'], echo['body']), (method, path, sent))
                if body:
                    self.assertEqual(echo['type'], 'application/json')

    def test_retry_after_comes_back(self):
        status, headers, _ = self.ask(self.server, 'POST', '/api/status/429', '{}')
        self.assertEqual((status, headers.get('retry-after')), (429, '7'))

    def test_the_site_is_still_served_beside_the_board(self):
        status, headers, data = self.ask(self.server, 'GET', '/')
        self.assertEqual((status, data), (200, FILES['index.html']))
        # The page asks for a board only where its host says there is one.
        self.assertEqual(headers.get('herd-board'), '/api/')
        plain = serve_site.make_server(self.tmp.name)
        threading.Thread(target=plain.serve_forever, daemon=True).start()
        try:
            self.assertNotIn('herd-board', self.ask(plain, 'HEAD', '/')[1])
        finally:
            plain.shutdown()
            plain.server_close()
        # Only /api/ itself is the board's: a file named like it is not.
        self.assertEqual(self.ask(self.server, 'GET', '/apiary')[0], 404)

    def test_faults(self):
        down = serve_site.make_server(self.tmp.name, board='http://127.0.0.1:1')
        plain = serve_site.make_server(self.tmp.name)
        for s in (down, plain):
            threading.Thread(target=s.serve_forever, daemon=True).start()
        try:
            cases = [
                (down, 'GET', '/api/daily', None, {}, 502),
                (plain, 'GET', '/api/daily', None, {}, 404),
                (plain, 'POST', '/api/runs', '{}', {}, 405),
                (self.server, 'POST', '/api/runs', None, {'Content-Length': str(10 ** 9)}, 413),
            ]
            for server, method, path, body, headers, status in cases:
                with self.subTest(board=getattr(server, 'board', None), method=method, path=path):
                    self.assertEqual(self.ask(server, method, path, body, headers)[0], status)
        finally:
            for s in (down, plain):
                s.shutdown()
                s.server_close()


if __name__ == '__main__':
    unittest.main(verbosity=2)
