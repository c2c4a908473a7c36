#!/usr/bin/python3
"""Serves the site folder as a real host would: the text files and the WebAssembly compressed
when the browser takes it, as brotli from the NAME.br the site's build wrote beside the file
(unless it is missing or older than the file) or else as gzip, ETag and Last-Modified with 304
answers, and cache headers that let the browser keep a file named after its content
(name.<hash>.ext) for a year while it checks the page, the worker and the manifest with the
host on every visit.

Usage: serve_site.py SITE_DIR [PORT] [--plain] [--delay SECONDS] [--board URL]
  --plain   as a bare static host: Last-Modified only, no ETag, no Cache-Control, no compression
  --delay   hold every answer this long (a weak connection)
  --board   pass every request under /api/ on to the herd-board server at URL, so that the
            page finds its board on its own origin
The tests and the benchmark use make_server() from this file.
"""
import argparse
import email.utils
import gzip
import hashlib
import http.client
import http.server
import os
import re
import sys
import threading
import time
import urllib.parse

TYPES = {
    '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8', '.svg': 'image/svg+xml', '.wasm': 'application/wasm',
    '.webmanifest': 'application/manifest+json', '.json': 'application/json', '.png': 'image/png',
    '.txt': 'text/plain; charset=utf-8',
}
COMPRESSED = {'.html', '.js', '.css', '.svg', '.wasm', '.webmanifest', '.json', '.txt'}
HASHED = re.compile(r'\.[0-9a-f]{8,64}\.[A-Za-z0-9]+$')
IMMUTABLE = 'public, max-age=31536000, immutable'
BROTLI_SUFFIX = '.br'


def qualities(accept_encoding):
    """The codings an Accept-Encoding header names, each with its q-value (1 when it has none,
    0 when it cannot be read)."""
    codings = {}
    for part in accept_encoding.split(','):
        name, _, params = part.strip().partition(';')
        q = 1.0
        for param in params.split(';'):
            key, _, value = param.strip().partition('=')
            if key.strip().lower() == 'q':
                try:
                    q = float(value)
                except ValueError:
                    q = 0.0
        if name.strip():
            codings[name.strip().lower()] = q
    return codings


def chosen_coding(accept_encoding, offered):
    """Of the codings `offered` (in the host's order of preference), the one the header takes
    with the highest q-value above 0 (a coding not named takes the q of *), or None."""
    codings = qualities(accept_encoding)
    best, best_q = None, 0.0
    for coding in offered:
        q = codings.get(coding, codings.get('*', 0.0))
        if q > best_q:
            best, best_q = coding, q
    return best


class _File:
    """One file's bytes, its gzipped bytes (but for a .br) and their tag, read again when the
    file changes."""
    _lock = threading.Lock()
    _known = {}

    @classmethod
    def load(cls, path):
        stat = os.stat(path)
        version = (stat.st_mtime_ns, stat.st_size)
        with cls._lock:
            found = cls._known.get(path)
        if found and found.version == version:
            return found
        with open(path, 'rb') as f:
            data = f.read()
        found = cls()
        found.data, found.mtime, found.version = data, stat.st_mtime, version
        found.gzipped = None if path.endswith(BROTLI_SUFFIX) else gzip.compress(data, 6, mtime=0)
        found.tag = hashlib.sha256(data).hexdigest()[:20]
        with cls._lock:
            cls._known[path] = found
        return found

    @classmethod
    def brotli_beside(cls, path):
        """The NAME.br the site's build wrote beside the file, or None where there is none or it
        is older than the file (an earlier build's)."""
        sibling = path + BROTLI_SUFFIX
        try:
            if not os.path.isfile(sibling) or os.stat(sibling).st_mtime_ns < os.stat(path).st_mtime_ns:
                return None
            return cls.load(sibling)
        except OSError:
            return None


class SiteHandler(http.server.BaseHTTPRequestHandler):
    server_version = 'herd-site'
    protocol_version = 'HTTP/1.1'
    # An answer's head and body go out in writes of their own: with Nagle's algorithm the body
    # of a second answer on a kept-alive connection waits for the browser's delayed ACK of the
    # head, some 40 ms.
    disable_nagle_algorithm = True

    def log_message(self, *args):
        if not self.server.quiet:
            super().log_message(*args)

    def do_HEAD(self):
        self.answer(body=False)

    def do_GET(self):
        self.answer(body=True)

    def do_POST(self):
        if not self.pass_on():
            self.refuse(405, b'only the board takes POST\n')

    def refuse(self, code, text):
        self.send_head(code, [('Content-Type', 'text/plain; charset=utf-8')], len(text))
        self.wfile.write(text)

    def pass_on(self, body=True):
        """Passes a request under /api/ on to the board, if there is one: its answer as it
        came, or 502 when the board does not answer. False for any other request."""
        board = getattr(self.server, 'board', None)
        if not board or not urllib.parse.urlsplit(self.path).path.startswith('/api/'):
            return False
        length = int(self.headers.get('Content-Length') or 0)
        # The board itself refuses a body over 64 KB; no more than a little past it is read here.
        if length > 128 * 1024:
            self.refuse(413, b'request too large\n')
            self.close_connection = True
            return True
        data = self.rfile.read(length) if length else None
        target = urllib.parse.urlsplit(board)
        headers = {name: self.headers[name] for name in ('Content-Type', 'Accept') if self.headers[name]}
        try:
            connection = http.client.HTTPConnection(target.hostname, target.port or 80, timeout=30)
            connection.request(self.command, self.path, body=data, headers=headers)
            response = connection.getresponse()
            payload = response.read()
            connection.close()
        except (OSError, http.client.HTTPException):
            self.refuse(502, b'the board does not answer\n')
            return True
        kept = [(n, v) for n, v in response.getheaders()
                if n.lower() in ('content-type', 'retry-after', 'cache-control')]
        self.send_head(response.status, kept, len(payload))
        if body:
            self.wfile.write(payload)
        return True

    def resolve(self):
        """The file a request names inside the site, or None."""
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        root = os.path.realpath(self.server.folder)
        full = os.path.realpath(os.path.join(root, path.lstrip('/')))
        if full != root and not full.startswith(root + os.sep):
            return None
        if os.path.isdir(full):
            if not path.endswith('/'):
                return ('redirect', path + '/')
            full = os.path.join(full, 'index.html')
        return full if os.path.isfile(full) else None

    def send_head(self, code, headers=(), length=None):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        if length is not None:
            self.send_header('Content-Length', str(length))
        self.end_headers()

    def answer(self, body):
        if self.server.delay:
            time.sleep(self.server.delay)
        if self.pass_on(body):
            return
        found = self.resolve()
        if isinstance(found, tuple):
            self.send_head(301, [('Location', found[1])], 0)
            return
        if found is None:
            text = b'not found\n'
            self.send_head(404, [('Content-Type', 'text/plain; charset=utf-8')], len(text))
            if body:
                self.wfile.write(text)
            return
        f = _File.load(found)
        ext = os.path.splitext(found)[1].lower()
        plain = self.server.plain
        coding, data, tag = None, f.data, f.tag
        if not plain and ext in COMPRESSED:
            compressed = _File.brotli_beside(found)
            offered = (['br'] if compressed else []) + ['gzip']
            coding = chosen_coding(self.headers.get('Accept-Encoding', ''), offered)
            if coding == 'br':
                # The tag of the .br's own bytes: an earlier build's may have held others.
                data, tag = compressed.data, compressed.tag + '-br'
            elif coding == 'gzip':
                data, tag = f.gzipped, f.tag + '-gz'
        headers = [('Last-Modified', email.utils.formatdate(f.mtime, usegmt=True))]
        # The page asks for its board under /api/ only where the host says it has one.
        if getattr(self.server, 'board', None):
            headers.append(('Herd-Board', '/api/'))
        if not plain:
            tag = '"%s"' % tag
            headers.append(('ETag', tag))
            name = os.path.basename(found)
            headers.append(('Cache-Control', IMMUTABLE if HASHED.search(name) else 'no-cache'))
            if ext in COMPRESSED:
                headers.append(('Vary', 'Accept-Encoding'))
            if self.not_modified(tag, f.mtime):
                self.send_head(304, headers)
                return
        elif self.not_modified(None, f.mtime):
            self.send_head(304, headers)
            return
        headers.append(('Content-Type', TYPES.get(ext, 'application/octet-stream')))
        if coding:
            headers.append(('Content-Encoding', coding))
        self.send_head(200, headers, len(data))
        if body:
            self.wfile.write(data)

    def not_modified(self, tag, mtime):
        wanted = self.headers.get('If-None-Match')
        if wanted is not None:
            return tag is not None and (wanted.strip() == '*' or tag in [t.strip().removeprefix('W/')
                                                                         for t in wanted.split(',')])
        since = self.headers.get('If-Modified-Since')
        if since:
            try:
                return int(mtime) <= email.utils.parsedate_to_datetime(since).timestamp()
            except (TypeError, ValueError):
                return False
        return False


class HostServer(http.server.ThreadingHTTPServer):
    # The tests stop a server and start it again on its port at once.
    allow_reuse_address = True
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A browser that went away before its answer was sent is no fault of the site's.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


def make_server(folder, port=0, host='127.0.0.1', plain=False, delay=0.0, quiet=True, board=None):
    """A threading server for `folder`; its folder, plain and delay may be changed while it runs.
    With `board` (a URL), requests under /api/ go on to that herd-board server."""
    server = HostServer((host, port), SiteHandler)
    server.folder, server.plain, server.delay, server.quiet = folder, plain, delay, quiet
    server.board = board
    return server


def main():
    parser = argparse.ArgumentParser(description='Serves the herd site as a real host would.')
    parser.add_argument('site')
    parser.add_argument('port', nargs='?', type=int, default=8000)
    parser.add_argument('--plain', action='store_true')
    parser.add_argument('--delay', type=float, default=0.0)
    parser.add_argument('--board', metavar='URL')
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.site, 'index.html')):
        sys.exit('serve_site: no index.html in %s' % args.site)
    server = make_server(args.site, args.port, plain=args.plain, delay=args.delay, quiet=False,
                         board=args.board)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == '__main__':
    main()
