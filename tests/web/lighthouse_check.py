#!/usr/bin/python3
"""Lighthouse's audit of the page in Debian's headless Chromium, in its mobile and desktop
settings: 100 in accessibility, best practices and SEO, at least 95 in performance. Prints
every score and the audits that cost points. Lighthouse is installed at its locked version
(tests/web/lighthouse/package-lock.json) by `npm ci` when it is missing.

Usage: lighthouse_check.py --site DIR                 serves DIR itself, as the other tests do
       lighthouse_check.py --url URL [--server CMD]   a site already served at URL, or one that
                                                      CMD (a shell command) serves there
With --performance-as-figure (as ctest runs it) the performance score is printed beside its
target but fails nothing, since it is a speed figure that a busy machine lowers; the other
three do not depend on the machine's speed.
Exit codes: 0 all scores reached, 1 one was not, 77 skipped (no node or npm, or no site).
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE = os.path.join(HERE, 'lighthouse')
LIGHTHOUSE = os.path.join(PACKAGE, 'node_modules', 'lighthouse', 'cli', 'index.js')
NEEDED = {'performance': 95, 'accessibility': 100, 'best-practices': 100, 'seo': 100}
PRESETS = ('mobile', 'desktop')


def skip(why):
    print('skipped: ' + why)
    sys.exit(77)


def install():
    sys.path.insert(0, HERE)
    from web_support import install_lighthouse
    if not install_lighthouse():
        skip('npm is missing (scripts/install-deps.sh web installs it)')


def wait_until_served(url, timeout=30):
    end = time.monotonic() + timeout
    while True:
        try:
            with urllib.request.urlopen(url, timeout=5):
                return
        except OSError:
            if time.monotonic() > end:
                raise
            time.sleep(0.2)


def audit(node, url, preset, folder):
    report = os.path.join(folder, preset + '.json')
    flags = ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
             '--disable-component-update', '--disable-sync', '--mute-audio']
    if os.geteuid() == 0:
        flags.append('--no-sandbox')
    command = [node, LIGHTHOUSE, url, '--quiet', '--output=json', '--output-path=' + report,
               '--only-categories=' + ','.join(NEEDED), '--chrome-flags=' + ' '.join(flags)]
    if preset == 'desktop':
        command.append('--preset=desktop')
    env = dict(os.environ)
    env.setdefault('CHROME_PATH', os.environ.get('CHROMIUM') or shutil.which('chromium') or '/usr/bin/chromium')
    subprocess.run(command, check=True, env=env, timeout=240)
    with open(report) as f:
        return json.load(f)


def shortfalls(result):
    """The audits that cost points: (category, audit id, score, title)."""
    out = []
    for name, category in result['categories'].items():
        for ref in category['auditRefs']:
            a = result['audits'][ref['id']]
            if ref.get('weight', 0) > 0 and a.get('score') is not None and a['score'] < 1:
                out.append((name, a['id'], a['score'], a.get('displayValue') or a['title']))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--site', help='a built site to serve and audit')
    parser.add_argument('--url', help='the address of a site already served')
    parser.add_argument('--server', help='a shell command that serves the site at --url')
    parser.add_argument('--performance-as-figure', action='store_true',
                        help='print the performance score beside its target, without failing on it')
    args = parser.parse_args()
    if bool(args.site) == bool(args.url):
        parser.error('give --site or --url')
    node = shutil.which('node') or shutil.which('nodejs')
    if not node:
        skip('Node is missing')
    if args.site and not os.path.exists(os.path.join(args.site, 'index.html')):
        skip('%s has no site; build the web version with scripts/web.sh --build' % args.site)
    install()

    server, process = None, None
    if args.site:
        sys.path.insert(0, HERE)
        from web_support import SiteServer
        server = SiteServer(args.site)
        url = server.url
    else:
        url = args.url
        if args.server:
            process = subprocess.Popen(args.server, shell=True, start_new_session=True)
        wait_until_served(url)
    failed = False
    try:
        with tempfile.TemporaryDirectory() as folder:
            for preset in PRESETS:
                result = audit(node, url, preset, folder)
                scores = {name: round(c['score'] * 100) for name, c in result['categories'].items()}
                print('%-8s %s' % (preset, '  '.join('%s %d' % (n, scores[n]) for n in NEEDED)), flush=True)
                for category, audit_id, score, what in shortfalls(result):
                    print('         %s: %s %.2f (%s)' % (category, audit_id, score, what))
                for name, least in NEEDED.items():
                    if scores[name] >= least:
                        continue
                    if name == 'performance' and args.performance_as_figure:
                        print('note: %s performance is %d, below its target of %d' % (preset, scores[name], least))
                    else:
                        print('FAIL: %s %s is %d, below %d' % (preset, name, scores[name], least))
                        failed = True
    finally:
        if server:
            server.stop()
        if process:
            os.killpg(process.pid, 15)
            process.wait()
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
