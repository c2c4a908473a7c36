"""The installer and the zip under wine: the installer runs silently (/S) into a fresh prefix and
puts the programs, the manuals and the licence in Program Files, the Start-menu entry, the
uninstaller's entry and the .herd file type where Windows keeps them; the installed programs
run; the zip holds the same files, byte for byte; the uninstaller, also silent, removes all of
it. herd.exe carries its icon, its version and its manifest.

Usage: installer_test.py SETUP_EXE ZIP GOLDEN_DIR
"""
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_prefix import WinePrefix  # noqa: E402

SETUP = ZIP = GOLDEN = None
FILES = ['LICENSE.txt', 'Uninstall.exe', 'herd-sim.exe', 'herd-sim.txt', 'herd.exe', 'herd.txt']
KEYS = {
    r'HKLM\Software\Classes\.herd': 'herd.replay',
    r'HKLM\Software\Classes\herd.replay\shell\open\command':
        '"C:\\Program Files\\herd\\herd.exe" --replay "%1"',
    r'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\herd': None,
}


class Installer(unittest.TestCase):
    def test_herd_exe_has_its_icon_version_and_manifest(self):
        with zipfile.ZipFile(ZIP) as z:
            name = next(n for n in z.namelist() if n.endswith('/herd.exe'))
            version = name.split('/')[0].split('-')[1]
            with tempfile.TemporaryDirectory() as tmp:
                exe = z.extract(name, tmp)
                listed = subprocess.run(['wrestool', '-l', exe], capture_output=True, check=True,
                                        timeout=60).stdout.decode()
                info = subprocess.run(['wrestool', '-x', '--raw', '--type=16', exe],
                                      capture_output=True, check=True, timeout=60).stdout
                manifest = subprocess.run(['wrestool', '-x', '--raw', '--type=24', exe],
                                          capture_output=True, check=True, timeout=60).stdout
        self.assertIn('type=group_icon', listed)
        # One picture for each drawn size, 16 to 256 px.
        self.assertGreaterEqual(listed.count('type=icon '), 6, listed)
        text = info.decode('utf-16-le', errors='replace')
        for field in ('ProductName', 'ProductVersion', 'FileDescription'):
            self.assertIn(field, text)
        self.assertIn(version, text)
        self.assertIn(b'asInvoker', manifest)
        self.assertIn(b'PerMonitorV2', manifest)


    def reg(self, wine, key):
        """The key's default value (None when it has none), or False when there is no key."""
        code, out, _ = wine.run('reg', 'query', key, timeout=60)
        if code != 0:
            return False
        for line in out.decode(errors='replace').splitlines():
            parts = line.split(None, 2)
            if parts[:2] == ['(Default)', 'REG_SZ']:
                return parts[2] if len(parts) > 2 else ''
        return None

    def test_install_run_and_uninstall(self):
        with WinePrefix() as wine:
            folder = wine.drive_c('Program Files', 'herd')
            menu = wine.drive_c('ProgramData', 'Microsoft', 'Windows', 'Start Menu', 'Programs', 'herd')
            self.assertFalse(os.path.exists(folder))
            code, _, err = wine.run(SETUP, '/S')
            wine.server('-w')
            self.assertEqual(code, 0, err)
            self.assertEqual(sorted(os.listdir(folder)), FILES)
            self.assertIn('herd.lnk', os.listdir(menu))
            for key, value in KEYS.items():
                got = self.reg(wine, key)
                self.assertIsNot(got, False, key + ' missing')
                if value is not None:
                    self.assertEqual(got, value, key)

            # The installed programs run.
            code, out, _ = wine.run(os.path.join(folder, 'herd.exe'), '--version')
            self.assertEqual((code, out[:5]), (0, b'herd '))
            script = os.path.join(GOLDEN, 'won.herd')
            code, out, _ = wine.run(os.path.join(folder, 'herd-sim.exe'), script, '--trace', '-')
            with open(os.path.join(GOLDEN, 'won.jsonl'), 'rb') as f:
                self.assertTrue(code == 0 and out == f.read(), 'the installed herd-sim.exe')

            # The zip: the same files, less the uninstaller, in a folder of its own.
            with zipfile.ZipFile(ZIP) as z:
                names = [n for n in z.namelist() if not n.endswith('/')]
                top = {n.split('/')[0] for n in z.namelist()}
                self.assertEqual(len(top), 1, top)
                self.assertEqual(sorted(n.split('/', 1)[1] for n in names),
                                 [f for f in FILES if f != 'Uninstall.exe'])
                for n in names:
                    with open(os.path.join(folder, n.split('/', 1)[1]), 'rb') as f:
                        self.assertTrue(z.read(n) == f.read(), n + ' differs from the installed one')

            code, _, err = wine.run(os.path.join(folder, 'Uninstall.exe'), '/S')
            # The uninstaller runs on from a copy of itself, and ends with the prefix's last
            # program.
            wine.server('-w')
            self.assertEqual(code, 0, err)
            self.assertFalse(os.path.exists(folder), os.path.exists(folder) and os.listdir(folder))
            self.assertFalse(os.path.exists(menu))
            for key in KEYS:
                self.assertIs(self.reg(wine, key), False, key + ' left behind')
            self.assertIs(self.reg(wine, r'HKLM\Software\herd'), False)


if __name__ == '__main__':
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    SETUP, ZIP, GOLDEN = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1], verbosity=2)
