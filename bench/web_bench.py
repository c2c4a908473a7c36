#!/usr/bin/python3
"""The web version's figures, printed (not a test): every byte the server sent on a first visit
(the page's files, the worker and its install's downloads, headers included), in which coding,
and the same visit from a host without the site's .br files (gzip only), the longest chain of
requests before the first frame, time to the first presented frame, the page's script and main-thread time per wall second while idle and
while the dog is driven around, beside a bare page that only moves one 6 x 6 image 18.2 times
a second (and turns it at each key, when sent the same keys), the JavaScript heap, and the
longest task of the page refusing a link of some 21 KB whose replay is one 16 MB word.
Headless Chromium, window 1400 x 1100 (the field at twice its size), or another size: 1366x768
shows the field smoothed from a whole-factor upscale.

Usage: bench/web_bench.py [SITE_DIR] [WIDTHxHEIGHT]
       (default build-web/site, scripts/web.sh --build makes it; 1400x1100)
"""
import base64
import os
import shutil
import sys
import tempfile
import time
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, 'tests', 'web'))
from web_support import SiteServer, chromium, state, wait_for  # noqa: E402

BARE_PAGE = '''<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>bare</title>
<style>html,body{margin:0;height:100%;background:#000}body{display:flex;align-items:center;justify-content:center}
canvas{width:1280px;height:960px;image-rendering:pixelated}</style></head>
<body data-state="playing"><canvas id="screen" width="640" height="480"></canvas>
<script>
const ctx = document.getElementById('screen').getContext('2d', {alpha: false});
ctx.fillRect(0, 0, 640, 480);
const blank = ctx.createImageData(6, 6), dog = ctx.createImageData(6, 6);
for (let i = 0; i < 36; i++) { blank.data[i * 4 + 3] = 255; dog.data.set([255, 255, 85, 255], i * 4); }
let x = 10, y = 200, dx = 1;
setInterval(() => {
  ctx.putImageData(blank, x, y);
  x += dx; if (x > 620 || x < 10) dx = -dx;
  ctx.putImageData(dog, x, y);
}, 1000 / 18.2);
addEventListener('keydown', (e) => { dx = -dx; e.preventDefault(); });
</script></body></html>
'''

DRIVE = ['l', 'l', 'k', 'Space', 'j', 'j', 'i', 'Space', 'k', 'l', 'Space', 'i', 'j', 'Space']


def metrics(driver):
    got = driver.execute_cdp_cmd('Performance.getMetrics', {})['metrics']
    return {m['name']: m['value'] for m in got}


def press(driver, key):
    text = ' ' if key == 'Space' else key
    for kind in ('keyDown', 'keyUp'):
        event = {'type': kind, 'key': text, 'code': 'Space' if key == 'Space' else 'Key' + key.upper()}
        if kind == 'keyDown':
            event['text'] = text
        driver.execute_cdp_cmd('Input.dispatchKeyEvent', event)


def share(driver, seconds, drive):
    """Script and task time as shares of the wall time over `seconds`, driving the dog or not."""
    before, start = metrics(driver), time.monotonic()
    n = 0
    while time.monotonic() - start < seconds:
        if drive:
            press(driver, DRIVE[n % len(DRIVE)])
            n += 1
        time.sleep(0.4)
    after, wall = metrics(driver), time.monotonic() - start
    return ((after['ScriptDuration'] - before['ScriptDuration']) / wall,
            (after['TaskDuration'] - before['TaskDuration']) / wall, after)


def server_url(port):
    return 'http://127.0.0.1:%d/' % port


_WORKER_READY = '''
const done = arguments[arguments.length - 1];
navigator.serviceWorker.ready.then(() => done(!!navigator.serviceWorker.controller), () => done(false));
'''


def first_visit_bytes(driver, server):
    """Every byte the server sent for a first visit, once the worker has installed and the
    server has had no request for a second (the board's chunk, which the page loads after its
    first frame, included): the total and, for each path, its requests and bytes. No game has
    ended on this visit, so the worker has not yet fetched what it keeps once one has."""
    driver.execute_async_script(_WORKER_READY)
    before, quiet = None, time.monotonic()
    while time.monotonic() - quiet < 1.0:
        now = server.sent()
        if now != before:
            before, quiet = now, time.monotonic()
        time.sleep(0.1)
    return sum(size for _, size in before.values()), sorted(before.items(), key=lambda kv: -kv[1][1])


def gzip_only_visit(site, width, height):
    """The bytes of a first visit, as first_visit_bytes counts them, from the same host serving
    a copy of the site without its .br files: what a host that compresses with gzip only sends."""
    with tempfile.TemporaryDirectory() as copy:
        folder = os.path.join(copy, 'site')
        shutil.copytree(site, folder, ignore=shutil.ignore_patterns('*.br'))
        server = SiteServer(folder)
        driver = chromium(width, height)
        try:
            driver.get(server.url)
            wait_for(lambda: state(driver) == 'playing', what='the first frame from gzip only')
            total, _ = first_visit_bytes(driver, server)
            codings = set().union(*server.codings().values())
        finally:
            driver.quit()
            server.stop()
    if 'br' in codings:
        sys.exit('web_bench: the gzip-only host sent brotli')
    return total


def coding_names(codings):
    return ', '.join(sorted(c or 'as is' for c in codings))


_TIMING = '''
const nav = performance.getEntriesByType('navigation')[0];
const frame = performance.getEntriesByName('herd-first-frame')[0].startTime;
return {frame: frame, requests: [{name: 'index.html', start: nav.startTime, end: nav.responseEnd}].concat(
  performance.getEntriesByType('resource').filter((e) => e.startTime < frame)
    .map((e) => ({name: new URL(e.name).pathname.slice(1), start: e.startTime, end: e.responseEnd})))};
'''


def first_frame(driver):
    """The first frame's time and the requests made before it, each with the number of requests
    that had to end, one after the other, before it began (the page itself is 1)."""
    got = driver.execute_script(_TIMING)
    requests = got['requests']
    for i, r in enumerate(requests):
        r['depth'] = 1 + max([q['depth'] for q in requests[:i] if q['end'] <= r['start']], default=0)
    return got['frame'], requests


_LONG_TASKS = '''
window.herdLongTasks = [];
new PerformanceObserver((list) => {
  for (const e of list.getEntries()) window.herdLongTasks.push(e.duration);
}).observe({type: 'longtask'});
'''


def hostile_link(driver, url):
    """The page refusing a link whose replay is one 16 MB word: the time to its notice, the
    longest task meanwhile, and the notice's length."""
    text = b'replay 1\nstart 0\npass ' + b'A' * (16 * 1024 * 1024 - 40) + b'\n'
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    fragment = base64.urlsafe_b64encode(packer.compress(text) + packer.flush()).decode().rstrip('=')
    driver.get(url)
    wait_for(lambda: state(driver) == 'playing', what='the first frame')
    driver.execute_script(_LONG_TASKS)
    began = time.monotonic()
    driver.execute_script('location.hash = arguments[0]', '#r=' + fragment)
    wait_for(lambda: state(driver) == 'failed', timeout=120, step=0.05, what='the notice')
    took = time.monotonic() - began
    time.sleep(0.5)
    longest = max(driver.execute_script('return window.herdLongTasks') or [0])
    said = driver.execute_script("return document.getElementById('notice-text').textContent.length")
    return len(fragment), took, longest, said


def main():
    site = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'build-web', 'site'))
    if not os.path.isfile(os.path.join(site, 'index.html')):
        sys.exit('no web build in %s: run scripts/web.sh --build' % site)
    width, height = (int(n) for n in (sys.argv[2] if len(sys.argv) > 2 else '1400x1100').split('x'))
    server = SiteServer(site)
    with tempfile.TemporaryDirectory() as bare_dir:
        with open(os.path.join(bare_dir, 'index.html'), 'w') as f:
            f.write(BARE_PAGE)
        bare = SiteServer(bare_dir)
        driver = chromium(width, height)
        try:
            # The viewport itself that size, as a desktop window of that size shows it.
            driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                                   {'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': False})
            driver.execute_cdp_cmd('Performance.enable', {'timeDomain': 'timeTicks'})
            driver.get(server.url)
            wait_for(lambda: state(driver) == 'playing', what='the first frame')
            first, requests = first_frame(driver)
            total, files = first_visit_bytes(driver, server)
            codings = server.codings()
            scale = driver.execute_script("return document.getElementById('screen').style.width")
            time.sleep(1)
            idle_script, idle_task, _ = share(driver, 10, False)
            drive_script, drive_task, after = share(driver, 20, True)
            heap = after['JSHeapUsedSize'] / 2 ** 20

            # Again, as a player's next visit: the worker answers from its cache.
            driver.get('about:blank')
            driver.get(server.url)
            wait_for(lambda: state(driver) == 'playing', what='the first frame again')
            again, _ = first_frame(driver)
            hostile = hostile_link(driver, server.url)

            driver.get(bare.url)
            time.sleep(1)
            # The floor of a first frame here: a page of one request that draws on its canvas.
            bare_paint = driver.execute_script(
                "const p = performance.getEntriesByName('first-paint')[0]; return p ? p.startTime : null;")
            bare_script, bare_task, _ = share(driver, 20, False)
            bare_keys_script, _, _ = share(driver, 20, True)
        finally:
            driver.quit()
            bare.stop()
            server.stop()
    gzip_total = gzip_only_visit(site, width, height)

    print('web page (headless Chromium, window %d x %d, canvas shown %s wide)' % (width, height, scale))
    print('  first visit, over the wire: %6.1f KB   (target < 48 KB; %d requests, the worker\'s included)'
          % (total / 1024, sum(n for n, _ in dict(files).values())))
    print('                              (a visit that has ended no game: what the worker keeps once')
    print('                              the first game has ended, it fetches after that)')
    used = set().union(*codings.values()) if codings else set()
    print('                              (the host sent %s)' % coding_names(used))
    for path, (count, size) in files:
        print('      %-26s %6.1f KB  %s%s' % (path.lstrip('/') or '/', size / 1024,
                                             coding_names(codings.get(path, ())),
                                             '' if count == 1 else ', %d requests' % count))
    print('  the same, gzip only:        %6.1f KB   (a host without the site\'s .br files)' % (gzip_total / 1024))
    print('  longest request chain:      %6d     (page -> script -> module is 3)'
          % max(r['depth'] for r in requests))
    print('  first presented frame:      %6.0f ms   (target < 80 ms; the bare page\'s first paint: %s)'
          % (first, '%.0f ms' % bare_paint if bare_paint is not None else 'not told'))
    for r in requests:
        print('      %-22s %4.0f to %4.0f ms, request %d in a row' % (r['name'], r['start'], r['end'], r['depth']))
    print('  next visit, first frame:    %6.0f ms   (from the worker\'s cache)' % again)
    print('  script time, idle:          %6.2f %%    (target < 1 %%)' % (idle_script * 100))
    print('  script time, driving:       %6.2f %%    (target < 1 %%)' % (drive_script * 100))
    print('  main thread, idle:          %6.2f %%' % (idle_task * 100))
    print('  main thread, driving:       %6.2f %%' % (drive_task * 100))
    print('  bare page, main thread:     %6.2f %%    (driving / bare = %.2f, target <= 1.5)'
          % (bare_task * 100, drive_task / bare_task if bare_task else float('nan')))
    print('  bare page, script time:     %6.2f %% idle, %.2f %% sent the same keys (no page that wakes'
          % (bare_script * 100, bare_keys_script * 100))
    print('                              18.2 times a second and reads keys goes under these here)')
    print('  JavaScript heap used:       %6.1f MB   (target < 20 MB)' % heap)
    print('  a 16 MB word in a link of %.0f KB: refused after %.2f s, longest task %.0f ms,'
          % (hostile[0] / 1024, hostile[1], hostile[2]))
    print('                              a notice of %d characters' % hostile[3])


if __name__ == '__main__':
    main()
