#!/usr/bin/python3
"""The README's picture of the page: headless Chromium, a 1100 x 620 viewport, the dog driven
a little way.

Usage: tests/web/take_screenshot.py [SITE_DIR] [OUT.png]   (defaults build-web/site, docs/web.png)
"""
import os
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_test import LAUNCH_SCRIPT  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from web_support import SiteServer, chromium, state, wait_for  # noqa: E402

site = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'build-web', 'site')
out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, 'docs', 'web.png')
server = SiteServer(site)
driver = chromium()
try:
    driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                           {'width': 1100, 'height': 620, 'deviceScaleFactor': 1, 'mobile': False})
    driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': LAUNCH_SCRIPT})
    driver.get(server.url)
    wait_for(lambda: state(driver) == 'playing', what='the first frame')
    keys = lambda text: ActionChains(driver).send_keys(text).perform()  # noqa: E731
    keys('lllkk')
    time.sleep(1.5)
    keys(' ')
    time.sleep(0.2)
    driver.save_screenshot(out)
finally:
    driver.quit()
    server.stop()
print(out)
