#!/usr/bin/python3
"""Makes the site folder from the page's files and the game's: every file but the page, the
worker and the manifest gets its content's hash in its name (herd.js becomes herd.<hash>.js),
the references to it are rewritten, and the worker is written with the build's id and its two
lists: the files it keeps at its install, and those only replays need, kept when first used.
A host may then let browsers keep the hashed files for ever, and a page always loads the game
of its own build.

Usage: make_site.py INPUT_DIR SITE_DIR
INPUT_DIR holds index.html, sw.js, manifest.webmanifest and the files they load, under their
plain names. SITE_DIR is emptied of files an earlier build left and filled anew.
"""
import hashlib
import json
import os
import re
import sys

# Loaded by their fixed address on every visit; everything else is named after its content.
FIXED = ('index.html', 'sw.js', 'manifest.webmanifest')
TEXT = ('.html', '.js', '.css', '.webmanifest', '.svg', '.json')
HASH_LENGTH = 10
# What only replays and the end of a game need: the replay player and the page's chunks for
# replays and for what is kept of a game (named by the bundle, page-replay-*.js and
# page-keeping-*.js). The worker keeps them when first loaded, or when the page asks once its
# first game has ended, not at its install, so that a first visit to play downloads neither.
LATER = re.compile(r'herd-watch\.(js|wasm)|page-(replay|keeping)-\w+\.js')
# The worker's template holds these four marks; the build writes its id, its files, those it
# keeps later and what the page needs there.
BUILD_MARK = '@HERD_BUILD@'
FILES_MARK = '/* @HERD_FILES@ */'
LATER_MARK = '/* @HERD_LATER@ */'
PAGE_NEEDS_MARK = '/* @HERD_PAGE_NEEDS@ */'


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


def build_order(contents, names):
    """The hashed files so that each comes after the files it refers to."""
    needs = {n: references(contents[n].decode(), names - {n}) if n.endswith(TEXT) else set() for n in names}
    order, done = [], set()
    while len(order) < len(names):
        ready = sorted(n for n in names - done if needs[n] <= done)
        if not ready:
            sys.exit('make_site: files refer to each other in a ring: %s' % ', '.join(sorted(names - done)))
        order += ready
        done.update(ready)
    return order


def make_site(inputs, site):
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
    for name in build_order(contents, set(contents) - set(FIXED)):
        data = contents[name]
        if name.endswith(TEXT):
            data = rewrite(data.decode(), renamed).encode()
        renamed[name] = hashed_name(name, data)
        out[renamed[name]] = data

    page = rewrite(contents['index.html'].decode(), renamed)
    manifest = rewrite(contents['manifest.webmanifest'].decode(), renamed)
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
    later = sorted(renamed[n] for n in renamed if LATER.fullmatch(n))
    files = sorted(set(kept) - set(later))
    page_needs = sorted(renamed[n] for n in references(contents['index.html'].decode(), set(renamed)))
    worker = (worker.replace(BUILD_MARK, build)
              .replace(FILES_MARK, json.dumps(files)[1:-1])
              .replace(LATER_MARK, json.dumps(later)[1:-1])
              .replace(PAGE_NEEDS_MARK, json.dumps(page_needs)[1:-1]))
    kept['sw.js'] = worker.encode()

    os.makedirs(site, exist_ok=True)
    for name in os.listdir(site):
        path = os.path.join(site, name)
        if name not in kept and os.path.isfile(path):
            os.remove(path)
    for name, data in sorted(kept.items()):
        path = os.path.join(site, name)
        if os.path.isfile(path):
            with open(path, 'rb') as f:
                if f.read() == data:
                    continue
        with open(path + '.part', 'wb') as f:
            f.write(data)
        os.replace(path + '.part', path)
    return build


if __name__ == '__main__':
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    print('site build %s' % make_site(sys.argv[1], sys.argv[2]))
