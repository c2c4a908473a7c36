#!/usr/bin/python3
"""Makes the site folder from the page's files and the game's: every file but the page, the
worker and the manifest gets its content's hash in its name (herd.js becomes herd.<hash>.js),
the references to it are rewritten, and the worker is written with the build's id and its two
lists: the files it keeps at its install, and those it keeps when first used or once the first
game has ended (the replay player, and the page's chunks that esbuild's account of the bundle
shows are only imported later). The icons the browser fetches itself (the manifest's, Apple's
home screen one) are in neither: the worker leaves them to the network. A host may then let
browsers keep the hashed files for ever, and a page always loads the game of its own build.
With a brotli command, each file that compresses (all but the PNG icons) gets a NAME.br beside
it, its bytes at brotli's best, for the hosts that serve such files to browsers that take them;
they are in no list and nothing names them.

Usage: make_site.py INPUT_DIR SITE_DIR [--bundle META] [--esbuild ESBUILD] [--brotli BROTLI]
INPUT_DIR holds index.html, sw.js, manifest.webmanifest and the files they load, under their
plain names. SITE_DIR is emptied of files an earlier build left and filled anew. META is
esbuild's account of the page's bundle (--metafile); without it every chunk of the page is kept
at the install. With ESBUILD the worker is minified once written. BROTLI is the brotli command
that writes the .br files.
"""
import argparse
import hashlib
import json
import os
import re
import subprocess
import sys

# Loaded by their fixed address on every visit; everything else is named after its content.
FIXED = ('index.html', 'sw.js', 'manifest.webmanifest')
TEXT = ('.html', '.js', '.css', '.webmanifest', '.svg', '.json')
# The files that get a brotli sibling: the text and the WebAssembly (PNG is compressed already).
COMPRESSIBLE = TEXT + ('.wasm',)
BROTLI_SUFFIX = '.br'
HASH_LENGTH = 10
# The replay player: the page loads it when a replay is to be watched.
REPLAY_PLAYER = re.compile(r'herd-watch\.(js|wasm)')
# The worker's template holds these four marks; the build writes its id, its files, those it
# keeps later and what the page needs there.
BUILD_MARK = '@HERD_BUILD@'
FILES_MARK = '/* @HERD_FILES@ */'
LATER_MARK = '/* @HERD_LATER@ */'
PAGE_NEEDS_MARK = '/* @HERD_PAGE_NEEDS@ */'


def later_chunks(meta_path):
    """The bundle's files that its entry does not import at once: the chunks the page imports
    only when first needed (and the chunks those share), from esbuild's account of the bundle."""
    with open(meta_path) as f:
        outputs = json.load(f)['outputs']
    # The chunks' imports of the page's script itself stay outside the bundle (external).
    imports = {os.path.basename(path): [(os.path.basename(i['path']), i.get('kind'))
                                        for i in out.get('imports', []) if not i.get('external')]
               for path, out in outputs.items() if path.endswith('.js')}
    # The page's own script is the file no other imports; esbuild counts each file imported
    # later as an entry of its own too.
    imported = {name for names in imports.values() for name, _ in names}
    entries = sorted(set(imports) - imported)
    if len(entries) != 1:
        sys.exit('make_site: %s holds %d scripts that nothing imports, not the page\'s one'
                 % (meta_path, len(entries)))
    at_once, todo = set(), list(entries)
    while todo:
        name = todo.pop()
        if name not in at_once:
            at_once.add(name)
            todo += [n for n, kind in imports.get(name, []) if kind == 'import-statement']
    return set(imports) - at_once


def browser_icons(page, manifest):
    """The icons the browser fetches itself: the manifest's and Apple's home screen one, but not
    the tab's icon, which the page loads on every visit."""
    names = {icon.get('src') for icon in json.loads(manifest).get('icons', [])}
    names.update(re.findall(r'<link rel="apple-touch-icon" href="([^"]+)"', page))
    return names - set(re.findall(r'<link rel="icon" href="([^"]+)"', page))


def minified(esbuild, script):
    run = subprocess.run([esbuild, '--minify', '--loader=js', '--target=es2020', '--log-level=warning'],
                         input=script, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit('make_site: esbuild could not minify the worker: %s' % run.stderr.strip())
    return run.stdout


def brotli_compressed(brotli, path):
    """The file at `path` at brotli's best (quality 11, the window fitted to the file)."""
    run = subprocess.run([brotli, '--quality=11', '--lgwin=0', '--stdout', '--', path], capture_output=True)
    if run.returncode != 0 or not run.stdout:
        sys.exit('make_site: %s could not compress %s: %s'
                 % (brotli, os.path.basename(path), run.stderr.decode(errors='replace').strip()))
    return run.stdout


def write_if_changed(path, data, not_before=None):
    """Writes `data` to `path` through a new file beside it, unless the file holds it already
    (and is not older than `not_before`, a time in nanoseconds)."""
    if os.path.isfile(path):
        with open(path, 'rb') as f:
            same = f.read() == data
        if same and (not_before is None or os.stat(path).st_mtime_ns >= not_before):
            return
    with open(path + '.part', 'wb') as f:
        f.write(data)
    os.replace(path + '.part', path)


def digest(data):
    return hashlib.sha256(data).hexdigest()[:HASH_LENGTH]


def hashed_name(name, data):
    stem, ext = os.path.splitext(name)
    return '%s.%s%s' % (stem, digest(data), ext)


def quoted(name):
    """A reference to `name` as the page's files write it: the whole name within quotes."""
    return re.compile(r'''(["'])(\./)?%s\1''' % re.escape(name))


def references(text, names):
    return {n for n in names if quoted(n).search(text)}


def rewrite(text, renamed):
    for old, new in renamed.items():
        text = quoted(old).sub(lambda m: m.group(1) + (m.group(2) or '') + new + m.group(1), text)
    return text


def build_groups(contents, names):
    """The hashed files in groups, each group after the files it refers to: files that refer to
    each other in a ring (a chunk that imports the board's module, which imports it back) are
    one group, named together."""
    needs = {n: references(contents[n].decode(), names - {n}) if n.endswith(TEXT) else set() for n in names}
    # Tarjan's strongly connected components; each comes out after those it refers to.
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(n):
        index[n] = low[n] = len(index)
        stack.append(n)
        on_stack.add(n)
        for m in sorted(needs[n]):
            if m not in index:
                visit(m)
                low[n] = min(low[n], low[m])
            elif m in on_stack:
                low[n] = min(low[n], index[m])
        if low[n] == index[n]:
            group = []
            while True:
                m = stack.pop()
                on_stack.discard(m)
                group.append(m)
                if m == n:
                    break
            groups.append(sorted(group))

    for n in sorted(names):
        if n not in index:
            visit(n)
    return groups


def make_site(inputs, site, bundle=None, esbuild=None, brotli=None):
    contents = {}
    for name in sorted(os.listdir(inputs)):
        if os.path.isfile(os.path.join(inputs, name)) and not name.startswith('.'):
            with open(os.path.join(inputs, name), 'rb') as f:
                contents[name] = f.read()
    missing = [n for n in FIXED if n not in contents]
    if missing:
        sys.exit('make_site: %s missing from %s' % (', '.join(missing), inputs))
    if contents['index.html'].decode().count(BUILD_MARK) != 1:
        sys.exit('make_site: index.html must hold %s once' % BUILD_MARK)

    renamed, out = {}, {}
    for group in build_groups(contents, set(contents) - set(FIXED)):
        # Each file with the names of the files before it rewritten; a ring's files are named
        # after all of them together, before the names within the ring are rewritten.
        data = {n: rewrite(contents[n].decode(), renamed).encode() if n.endswith(TEXT) else contents[n]
                for n in group}
        if len(group) == 1:
            renamed[group[0]] = hashed_name(group[0], data[group[0]])
        else:
            ring = b''.join(n.encode() + b'\0' + digest(data[n]).encode() for n in group)
            renamed.update({n: hashed_name(n, ring) for n in group})
        for n in group:
            if len(group) > 1:
                data[n] = rewrite(data[n].decode(), {m: renamed[m] for m in group}).encode()
            out[renamed[n]] = data[n]

    page = rewrite(contents['index.html'].decode(), renamed)
    manifest = rewrite(contents['manifest.webmanifest'].decode(), renamed)
    # Fewer bytes over the wire: the page without its indentation (a run of white space is one
    # space in HTML all the same), the manifest compact.
    page = re.sub(r'\n[ \t]+', '\n', page)
    manifest = json.dumps(json.loads(manifest), ensure_ascii=False, separators=(',', ':')) + '\n'
    referring = page + manifest + ''.join(out[n].decode() for n in out if n.endswith(TEXT))
    unused = sorted(n for n in renamed if not quoted(renamed[n]).search(referring))
    if unused:
        sys.exit('make_site: nothing refers to %s' % ', '.join(unused))

    # The build's id covers every file the worker keeps and the worker's own code, so that any
    # change makes a new worker with a cache of its own.
    kept = dict(out, **{'index.html': page.encode(), 'manifest.webmanifest': manifest.encode()})
    covered = dict(kept, **{'sw.js': contents['sw.js']})
    build = digest(b''.join(n.encode() + b'\0' + digest(covered[n]).encode() for n in sorted(covered)))
    page = page.replace(BUILD_MARK, build)
    kept['index.html'] = page.encode()

    worker = contents['sw.js'].decode()
    for mark in (BUILD_MARK, FILES_MARK, LATER_MARK, PAGE_NEEDS_MARK):
        if worker.count(mark) != 1:
            sys.exit('make_site: sw.js must hold %s once' % mark)
    chunks = later_chunks(bundle) if bundle else set()
    later = sorted(renamed[n] for n in renamed if REPLAY_PLAYER.fullmatch(n) or n in chunks)
    icons = {renamed[n] for n in browser_icons(contents['index.html'].decode(),
                                                contents['manifest.webmanifest'].decode()) if n in renamed}
    files = sorted(set(kept) - set(later) - icons)
    page_needs = sorted(renamed[n] for n in references(contents['index.html'].decode(), set(renamed)))
    worker = (worker.replace(BUILD_MARK, build)
              .replace(FILES_MARK, json.dumps(files)[1:-1])
              .replace(LATER_MARK, json.dumps(later)[1:-1])
              .replace(PAGE_NEEDS_MARK, json.dumps(page_needs)[1:-1]))
    if esbuild:
        worker = minified(esbuild, worker)
    kept['sw.js'] = worker.encode()

    compressed = {n + BROTLI_SUFFIX for n in kept if brotli and n.endswith(COMPRESSIBLE)}
    os.makedirs(site, exist_ok=True)
    for name in os.listdir(site):
        path = os.path.join(site, name)
        if name not in kept and name not in compressed and os.path.isfile(path):
            os.remove(path)
    for name, data in sorted(kept.items()):
        path = os.path.join(site, name)
        write_if_changed(path, data)
        # After its file, and never older than it: a host takes a sibling older than its file
        # for one an earlier build left.
        if name + BROTLI_SUFFIX in compressed:
            write_if_changed(path + BROTLI_SUFFIX, brotli_compressed(brotli, path), os.stat(path).st_mtime_ns)
    return build


def main():
    parser = argparse.ArgumentParser(description='Makes the site folder from the page\'s files and the game\'s.')
    parser.add_argument('inputs', metavar='INPUT_DIR')
    parser.add_argument('site', metavar='SITE_DIR')
    parser.add_argument('--bundle', metavar='META', help='esbuild\'s account of the page\'s bundle')
    parser.add_argument('--esbuild', metavar='ESBUILD', help='minify the worker with this esbuild')
    parser.add_argument('--brotli', metavar='BROTLI', help='write NAME.br files with this brotli command')
    args = parser.parse_args()
    print('site build %s' % make_site(args.inputs, args.site, bundle=args.bundle, esbuild=args.esbuild,
                                      brotli=args.brotli))


if __name__ == '__main__':
    main()
