#!/usr/bin/python3
"""The README's pictures of the page in headless Chromium, the dog driven a little way: on a
desktop (a 1100 x 620 viewport, docs/web.png), and on a phone at a device pixel ratio of 3,
with touch, steered by taps on its controls: held upright (390 x 844 CSS px,
docs/web-phone.png) and sideways under the browser's bars (844 x 340, docs/web-phone-sideways.png).

Usage: tests/web/take_screenshot.py SITE_DIR OUT_DIR
  tests/web/take_screenshot.py build-web/site docs   takes the README's pictures again
Both folders are given: the pictures overwrite any of the same names in OUT_DIR.
"""
import argparse
import os
import sys
import time

# The folders first, so that --help and a usage error need no browser.
parser = argparse.ArgumentParser(
    description='Takes the README\'s pictures of the page (web.png, web-phone.png, '
    'web-phone-sideways.png) in headless Chromium.',
    epilog='For the README: %(prog)s build-web/site docs (after scripts/web.sh --build).')
parser.add_argument('site', metavar='SITE_DIR', help='the built site, such as build-web/site')
parser.add_argument('docs', metavar='OUT_DIR',
                    help='where the pictures go (docs to replace the committed ones)')
arguments = parser.parse_args()
site, docs = arguments.site, arguments.docs
for folder in (site, docs):
    if not os.path.isdir(folder):
        parser.error('no folder %s' % folder)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from web_support import LAUNCH_SCRIPT, SiteServer, chromium, state, wait_for  # noqa: E402


def tap(driver, key):
    box = driver.execute_script('return document.querySelector(\'.controls button[data-key="%s"]\')'
                                '.getBoundingClientRect().toJSON()' % key)
    point = {'x': box['left'] + box['width'] / 2, 'y': box['top'] + box['height'] / 2}
    driver.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchStart', 'touchPoints': [point]})
    driver.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchEnd', 'touchPoints': []})


def picture(name, width, height, ratio, phone):
    driver = chromium()
    try:
        driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                               {'width': width, 'height': height, 'deviceScaleFactor': ratio, 'mobile': phone})
        if phone:
            driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': True, 'maxTouchPoints': 5})
        driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': LAUNCH_SCRIPT})
        driver.get(server.url)
        wait_for(lambda: state(driver) == 'playing', what='the first frame')
        press = (lambda key: tap(driver, key)) if phone else \
            (lambda key: ActionChains(driver).send_keys(' ' if key == 'Space' else key).perform())
        for key in 'LLLKK':
            press(key)
        time.sleep(1.5)
        press('Space')
        time.sleep(0.2)
        out = os.path.join(docs, name)
        driver.save_screenshot(out)
        print(out)
    finally:
        driver.quit()


server = SiteServer(site)
try:
    picture('web.png', 1100, 620, 1, False)
    picture('web-phone.png', 390, 844, 3, True)
    picture('web-phone-sideways.png', 844, 340, 3, True)
finally:
    server.stop()
