"""The page as assistive technology meets it, in headless Chromium with a real herd-board behind
it: axe-core (installed with Lighthouse's locked packages) finds no violation on the start page,
in a game (paused, and with the report shown), at a penned game's end notice with the board's
part and in the board panel, with a keyboard and with touch; the touch controls' names read
from the browser's accessibility tree say what one activation does, and do it.

Usage: accessibility_test.py SITE_DIR HERD_BOARD HERD_SIM GOLDEN_DIR
"""
import json
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), 'board'))
from web_support import (PageTest, axe_source, keys, on_game_options, shown, state,  # noqa: E402
                         wait_for)
import board_server  # noqa: E402

HERD_BOARD = HERD_SIM = GOLDEN = None

# When the test sets window.substitute, the page takes that replay and verdict for the game
# just played: a penned run, so that the end notice shows the board's part.
SUBSTITUTE = on_game_options('''
  const recorded = options.onHerdRecorded;
  options.onHerdRecorded = (replay, verdict) => {
    const s = window.substitute;
    if (s) recorded(s.replay, s.verdict);
    else recorded(replay, verdict);
  }''')

_AXE_RUN = '''
const done = arguments[arguments.length - 1];
axe.run(document, {resultTypes: ['violations']}).then(
  (r) => done(r.violations.map((v) => ({id: v.id, help: v.help,
                                         nodes: v.nodes.map((n) => n.target.join(' '))}))),
  (e) => done([{id: 'axe failed', help: String(e), nodes: []}]));
'''


def penned_run():
    """The golden penned game and its verdict as the game gives it to the page."""
    path = os.path.join(GOLDEN, 'won.herd')
    with open(path) as f:
        replay = f.read()
    line = subprocess.run([HERD_SIM, path, '--check'], capture_output=True, text=True,
                          timeout=120).stdout.strip()
    assert line.startswith('penned: '), line
    return {'replay': replay, 'verdict': {'kind': 'penned', 'seconds': line.split()[1], 'message': ''}}


class AccessibilityTest(PageTest):
    pinned = False
    scripts = (SUBSTITUTE,)

    @classmethod
    def serve(cls, cleanup):
        work = board_server.work_dir()
        cleanup(board_server.remove, work)
        board = board_server.BoardServer(HERD_BOARD, board_server.SqliteStore(work))
        cleanup(board.__exit__)
        return cls.new_server(cleanup, board=board.url)

    def violations(self):
        if not self.driver.execute_script('return !!window.axe'):
            self.driver.execute_script(axe_source())
        return self.driver.execute_async_script(_AXE_RUN)

    def assert_clean(self, where):
        found = self.violations()
        self.assertEqual(found, [], '%s: %s' % (where, json.dumps(found, indent=1)))

    def ax_buttons(self):
        """The buttons of the accessibility tree as Chromium gives it to a screen reader:
        {name: backend node id}."""
        nodes = self.driver.execute_cdp_cmd('Accessibility.getFullAXTree', {})['nodes']
        return {n['name']['value']: n['backendDOMNodeId'] for n in nodes
                if n.get('role', {}).get('value') == 'button' and not n.get('ignored') and 'name' in n}

    def activate(self, backend_node):
        """What a screen reader's activation does: a click on the element, with no pointer."""
        cdp = self.driver.execute_cdp_cmd
        target = cdp('DOM.resolveNode', {'backendNodeId': backend_node})['object']['objectId']
        cdp('Runtime.callFunctionOn', {'objectId': target, 'functionDeclaration': 'function () { this.click(); }'})

    def test_axe_finds_no_violation_in_any_state_of_the_page(self):
        run = penned_run()
        for name, width, height, ratio, touch in (('desktop', 1000, 800, 1, False),
                                                  ('phone sideways', 844, 390, 3, True)):
            with self.subTest(name):
                self.emulate(width, height, ratio, touch)
                self.driver.get(self.server.url)
                wait_for(lambda: state(self.driver) == 'playing', what='the game')
                wait_for(lambda: self.driver.execute_script(
                    'const b = document.getElementById("board-open"); return !!b && !b.hidden'),
                    what='the board to answer')
                self.assert_clean('the start page')

                keys(self.driver, 'p')
                wait_for(lambda: shown(self.driver, 'paused'), what='the pause')
                self.assert_clean('a paused game')
                keys(self.driver, 'p')
                self.driver.execute_script('window.substitute = arguments[0]', run)
                keys(self.driver, '~')
                wait_for(lambda: shown(self.driver, 'report'), what='the report')
                self.assert_clean('a game\'s report')

                keys(self.driver, 'z')
                wait_for(lambda: state(self.driver) == 'ended' and shown(self.driver, 'board-submit'),
                         what='the end notice with the board\'s part')
                self.assert_clean('the end notice')

                self.driver.find_element('id', 'notice-board').click()
                wait_for(lambda: self.driver.execute_script(
                    'const p = document.getElementById("board-panel"); return !!p && p.open'), what='the panel')
                wait_for(lambda: 'No runs yet.' in self.driver.find_element('id', 'board-all').text,
                         what='the open board\'s rows')
                self.assert_clean('the board panel')

    def test_touch_controls_say_what_one_activation_does(self):
        self.emulate(844, 390, 3, True)
        self.driver.get(self.server.url)
        wait_for(lambda: state(self.driver) == 'playing', what='the game')
        buttons = self.ax_buttons()
        tilde = [n for n in buttons if n.startswith('~')]
        self.assertEqual(len(tilde), 1, sorted(buttons))
        # One activation, as a screen reader makes it, ends the game: the name says so.
        self.assertRegex(tilde[0], r'one activation ends it at once')
        self.activate(buttons[tilde[0]])
        wait_for(lambda: shown(self.driver, 'report'), what='the report after one activation of ~')
        z = [n for n in self.ax_buttons() if n.startswith('z')]
        self.assertEqual(len(z), 1)
        self.activate(self.ax_buttons()[z[0]])
        wait_for(lambda: state(self.driver) == 'ended', what='the end notice after z')


if __name__ == '__main__':
    PageTest.site, HERD_BOARD, HERD_SIM, GOLDEN = sys.argv[1:5]
    del sys.argv[1:5]
    unittest.main(verbosity=2)
