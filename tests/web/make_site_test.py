"""web/make_site.py on a small site of its own: the names after the contents, the rewritten
references, the worker's list, the .br files beside the files, and the mistakes it refuses."""
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import temp_folder  # noqa: E402

temp_folder.run_folder()  # this run's own TMPDIR
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                'web'))
import make_site  # noqa: E402

BROTLI = shutil.which('brotli') or '/usr/bin/brotli'

SITE = {
    'index.html': '<meta name="herd-build" content="@HERD_BUILD@">\n<link rel="icon" href="icon.svg">\n'
                  '<link rel="apple-touch-icon" href="apple.png">\n'
                  '<link rel="stylesheet" href="style.css">\n<link rel="preload" href="herd.wasm">\n'
                  '<script src="page.js"></script>\n',
    'page.js': "import {a} from './page-chunk-EF56GH78.js'; load('herd.js');\n"
               "say('the game could not be loaded (herd.js).');\n"
               "function watch() { import('./page-replay-AB12CD34.js'); }\n",
    'page-chunk-EF56GH78.js': 'export const a = 1;\n',
    'page-replay-AB12CD34.js': "import {a} from './page-chunk-EF56GH78.js';\n"
                               "import {b} from './page-chunk-IJ90KL12.js'; load('herd-watch.js');\n",
    'page-chunk-IJ90KL12.js': 'export const b = 2;\n',
    'herd.js': 'var wasmBinaryFile = "herd.wasm";\n',
    'herd.wasm': b'\x00asm\x01\x00\x00\x00',
    'herd-watch.js': 'var wasmBinaryFile = "herd-watch.wasm";\n',
    'herd-watch.wasm': b'\x00asm\x01\x00\x00\x00\x00\x02\x01w',
    'style.css': 'body { color: #fff }\n',
    'icon.svg': '<svg/>\n',
    'icon-192.png': b'\x89PNG192',
    'apple.png': b'\x89PNG180',
    'manifest.webmanifest': '{\n  "icons": [\n    {"src": "icon.svg"},\n    {"src": "icon-192.png"}\n  ]\n}\n',
    'sw.js': "const BUILD = '@HERD_BUILD@';\nconst FILES = [/* @HERD_FILES@ */];\n"
             'const LATER = [/* @HERD_LATER@ */];\nconst PAGE_NEEDS = [/* @HERD_PAGE_NEEDS@ */];\n',
}

# esbuild's account of the bundle above (--metafile), as it writes the paths: page.js imports a
# chunk at once and the replay's chunk later, which imports a chunk of its own, page.js's, and
# page.js itself, which stays outside the bundle (the ring that makes is named together below).
BUNDLE = {'outputs': {
    '../in/page.js': {'entryPoint': '../web/page.js', 'imports': [
        {'path': '../in/page-chunk-EF56GH78.js', 'kind': 'import-statement'},
        {'path': '../in/page-replay-AB12CD34.js', 'kind': 'dynamic-import'}]},
    '../in/page-replay-AB12CD34.js': {'entryPoint': '../web/replay.js', 'imports': [
        {'path': '../in/page-chunk-EF56GH78.js', 'kind': 'import-statement'},
        {'path': '../in/page-chunk-IJ90KL12.js', 'kind': 'import-statement'},
        {'path': './page.js', 'kind': 'import-statement', 'external': True}]},
    '../in/page-chunk-EF56GH78.js': {'imports': []},
    '../in/page-chunk-IJ90KL12.js': {'imports': []},
}}


def write(folder, files):
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data if isinstance(data, bytes) else data.encode())


def read(folder, name):
    with open(os.path.join(folder, name), 'rb') as f:
        return f.read()


class MakeSiteTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.inputs = os.path.join(self.tmp.name, 'in')
        self.site = os.path.join(self.tmp.name, 'site')
        write(self.inputs, SITE)

    def tearDown(self):
        self.tmp.cleanup()

    def make(self, bundle=True, brotli=None, **changes):
        write(self.inputs, changes)
        meta = None
        if bundle:
            meta = os.path.join(self.tmp.name, 'bundle.json')
            with open(meta, 'w') as f:
                json.dump(BUNDLE if bundle is True else bundle, f)
        build = make_site.make_site(self.inputs, self.site, bundle=meta, brotli=brotli)
        return build, sorted(os.listdir(self.site))

    def lists(self):
        worker = read(self.site, 'sw.js').decode()
        return [json.loads(re.search(r'const %s = (\[.*\]);' % name, worker).group(1))
                for name in ('FILES', 'LATER', 'PAGE_NEEDS')]

    def named(self, stem, names):
        found = [n for n in names if re.fullmatch(re.escape(stem) + r'\.[0-9a-f]{10}\.\w+', n)]
        self.assertEqual(len(found), 1, names)
        return found[0]

    def test_names_follow_contents_and_references_follow_names(self):
        build, names = self.make()
        self.assertEqual(len(names), 15)
        for name in names:
            if name not in make_site.FIXED:
                self.assertIn(hashlib.sha256(read(self.site, name)).hexdigest()[:10], name)
        page = read(self.site, 'index.html').decode()
        for stem in ('icon', 'style', 'herd', 'page'):
            self.assertNotRegex(page, r'"%s\.(svg|css|wasm|js)"' % stem)
        self.assertIn('content="%s"' % build, page)
        wasm = self.named('herd', [n for n in names if n.endswith('.wasm')])
        game = self.named('herd', [n for n in names if n.endswith('.js')])
        self.assertIn('"%s"' % wasm, read(self.site, game).decode())
        script = read(self.site, self.named('page', names)).decode()
        self.assertIn("'%s'" % game, script)
        self.assertIn('(herd.js).', script, 'a name outside quotes is text, not a reference')
        self.assertIn(self.named('icon', names), read(self.site, 'manifest.webmanifest').decode())

    def test_the_worker_lists_the_build(self):
        build, names = self.make()
        worker = read(self.site, 'sw.js').decode()
        self.assertIn("const BUILD = '%s';" % build, worker)
        files, later, needs = self.lists()
        # The replay player and the chunks the page imports only later (the replay's, and the
        # chunk only it imports) are kept when first used, not at the install; the chunk the
        # page imports at once is kept at the install.
        self.assertEqual(later, sorted([self.named('herd-watch', [n for n in names if n.endswith(ext)])
                                        for ext in ('.js', '.wasm')]
                                       + [self.named('page-replay-AB12CD34', names),
                                          self.named('page-chunk-IJ90KL12', names)]))
        self.assertIn(self.named('page-chunk-EF56GH78', names), files)
        # The icons the browser fetches itself are in neither list; the tab's icon is installed.
        icons = [self.named('icon-192', names), self.named('apple', names)]
        self.assertEqual(files, [n for n in names if n != 'sw.js' and n not in later and n not in icons])
        self.assertIn(self.named('icon', [n for n in names if n.endswith('.svg')]), files)
        # What the page names itself; herd.js it leaves to page.js.
        self.assertEqual(needs, sorted(n for n in names
                                       if n not in make_site.FIXED and n not in later
                                       and re.match(r'(apple|icon|style|herd|page)\.\w+\.\w+$', n)
                                       and not re.match(r'(herd\.\w+\.js|icon-192\.\w+\.png)$', n)))

    def test_without_the_bundle_account_every_chunk_is_installed(self):
        build, names = self.make(bundle=None)
        files, later, _ = self.lists()
        self.assertEqual(later, sorted(n for n in names if n.startswith('herd-watch.')))
        self.assertTrue({self.named('page-replay-AB12CD34', names), self.named('page-chunk-IJ90KL12', names)}
                        <= set(files))

    def test_the_page_and_the_manifest_are_written_small(self):
        self.make(**{'index.html': SITE['index.html'].replace('<link rel="stylesheet"',
                                                                  '<p>\n    two\n    lines</p>\n<link rel="stylesheet"')})
        page = read(self.site, 'index.html').decode()
        self.assertIn('<p>\ntwo\nlines</p>', page)
        manifest = read(self.site, 'manifest.webmanifest').decode()
        self.assertEqual(json.loads(manifest)['icons'][1]['src'], self.named('icon-192', os.listdir(self.site)))
        self.assertNotIn(' ', manifest)

    def test_a_new_worker_is_a_new_build(self):
        first, before = self.make()
        second, after = self.make(**{'sw.js': SITE['sw.js'] + '// mended\n'})
        self.assertNotEqual(second, first, 'its cache must not be the older worker\'s')
        self.assertEqual(after, before)

    def test_a_change_of_the_wasm_renames_the_game_and_the_build(self):
        first, before = self.make()
        again, same = self.make()
        self.assertEqual((again, same), (first, before), 'the same files make the same build')
        second, after = self.make(**{'herd.wasm': SITE['herd.wasm'] + b'\x00\x02\x01x'})
        self.assertNotEqual(second, first)
        changed = set(before) ^ set(after)
        self.assertEqual({n.split('.')[0] for n in changed}, {'herd', 'page'},
                         'herd.js names the wasm and page.js names herd.js; style and icon stay')
        self.assertEqual(len(after), len(before), 'the older build\'s files are gone')

    def test_a_br_beside_each_file_that_compresses(self):
        plain_build, plain_names = self.make()
        build, names = self.make(brotli=BROTLI)
        self.assertEqual(build, plain_build, 'the .br files are no part of the build')
        siblings = [n for n in names if n.endswith('.br')]
        self.assertEqual(sorted(n[:-3] for n in siblings),
                         [n for n in plain_names if not n.endswith('.png')])
        self.assertEqual(sorted(set(names) - set(siblings)), plain_names)
        for name in siblings:
            with self.subTest(name):
                path = os.path.join(self.site, name)
                unpacked = subprocess.run([BROTLI, '--decompress', '--stdout', path],
                                          capture_output=True, check=True).stdout
                self.assertEqual(unpacked, read(self.site, name[:-3]))
                self.assertGreaterEqual(os.stat(path).st_mtime_ns,
                                        os.stat(path[:-3]).st_mtime_ns, 'a host takes an older one for stale')
        files, later, needs = self.lists()
        self.assertFalse([n for n in files + later + needs if n.endswith('.br')])
        self.assertNotIn('.br', read(self.site, 'index.html').decode())

    def test_the_br_files_follow_their_files(self):
        self.make(brotli=BROTLI)
        _, names = self.make(brotli=BROTLI, **{'herd.wasm': SITE['herd.wasm'] + b'\x00\x02\x01x'})
        self.assertEqual(sorted(n[:-3] for n in names if n.endswith('.br')),
                         [n for n in names if not n.endswith(('.br', '.png'))], 'the older build\'s are gone')
        # A file made again with the same bytes but a later time gets its .br written again.
        page = os.path.join(self.site, 'index.html')
        os.utime(page + '.br', ns=(os.stat(page).st_mtime_ns - 10 ** 9,) * 2)
        self.make(brotli=BROTLI)
        self.assertGreaterEqual(os.stat(page + '.br').st_mtime_ns, os.stat(page).st_mtime_ns)
        _, without = self.make()
        self.assertFalse([n for n in without if n.endswith('.br')], 'a build without brotli leaves none')
        with self.assertRaises(SystemExit) as stop:
            self.make(brotli=shutil.which('false') or '/bin/false')
        self.assertIn('could not compress', str(stop.exception))

    def test_files_in_a_ring_are_named_together(self):
        # The page imports the board's chunk later, which imports the page's script back; and
        # a ring among files that the page loads.
        ring = {'page.js': SITE['page.js'] + "import('./a.js');\n", 'a.js': "import('./b.js'); load('herd.js');\n",
                'b.js': "import {x} from './a.js'; import {say} from './page.js';\n"}
        _, names = self.make(**ring)
        a, b = self.named('a', names), self.named('b', names)
        self.assertIn("import('./%s')" % b, read(self.site, a).decode())
        self.assertIn("from './%s'" % a, read(self.site, b).decode())
        self.assertIn(self.named('herd', [n for n in names if n.endswith('.js')]), read(self.site, a).decode())
        page = self.named('page', names)
        self.assertIn("import('./%s')" % a, read(self.site, page).decode())
        self.assertIn("from './%s'" % page, read(self.site, b).decode())
        # A change in any renames them all.
        _, again = self.make(**{'b.js': "import {x} from './a.js'; x();\n"})
        self.assertNotIn(a, again)
        self.assertNotIn(b, again)
        self.assertNotIn(page, again)

    def test_refuses_a_site_it_cannot_make(self):
        cases = [
            ('no worker', {'sw.js': None}, 'sw.js missing'),
            ('a worker without its list', {'sw.js': "const BUILD = '@HERD_BUILD@';"}, 'HERD_FILES'),
            ('a worker without its later list', {'sw.js': SITE['sw.js'].replace('@HERD_LATER@', '')},
             'HERD_LATER'),
            ('a page without its build', {'index.html': SITE['index.html'].replace('@HERD_BUILD@', 'x')},
             'index.html must hold'),
            ('a file nothing loads', {'extra.js': '1;\n'}, 'nothing refers to extra.js'),
        ]
        for what, changes, message in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as tmp:
                files = dict(SITE, **changes)
                write(tmp, {n: d for n, d in files.items() if d is not None})
                with self.assertRaises(SystemExit) as stop:
                    make_site.make_site(tmp, os.path.join(tmp, 'site'))
                self.assertIn(message, str(stop.exception))


if __name__ == '__main__':
    unittest.main(verbosity=2)
