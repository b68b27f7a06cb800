"""The game as a desktop program: the settings it remembers, F12 screenshots,
and the installed game started from another folder as a launcher would."""

import glob
import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import harness

CMAKE = os.environ.get("LUMENFOLD_CMAKE", "cmake")


def write_settings(config_home, settings):
    folder = os.path.join(config_home, "lumenfold")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "settings.json")
    with open(path, "w") as f:
        f.write(settings if isinstance(settings, str) else json.dumps(settings))
    return path


def joined(server, name, timeout=15):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if any("'%s' joined" % name in line for line in server.output):
            return True
        time.sleep(0.1)
    return False


class DesktopTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="lumenfold-desktop-")
        self.config = os.path.join(self.dir, "config")
        self.pictures = os.path.join(self.dir, "pictures")
        self.server = harness.Server()
        self.addCleanup(self.server.stop)
        self.addCleanup(shutil.rmtree, self.dir, True)

    def game(self, name, args=(), **kwargs):
        env = {"XDG_CONFIG_HOME": self.config, "XDG_PICTURES_DIR": self.pictures}
        env.update(kwargs.pop("env", {}))
        game = harness.Game(name=name, args=args, server=self.server.address(), env=env, **kwargs)
        self.addCleanup(game.kill)
        game.wait_for_window()
        return game

    def test_the_name_is_remembered_and_return_keeps_it(self):
        first = self.game("Rosalind")
        self.assertTrue(joined(self.server, "Rosalind"), self.server.output)
        self.assertEqual(first.close_and_wait(), 0, first.stderr())
        with open(os.path.join(self.config, "lumenfold", "settings.json")) as f:
            self.assertEqual(json.load(f)["name"], "Rosalind")

        # An empty line (Return) keeps the name offered.
        second = self.game("")
        self.assertIn("Last time you played as Rosalind", second.stdout())
        self.assertIn("Please enter your preferred username: ", second.stdout())
        self.assertTrue(joined(self.server, "Rosalind") and
                        sum("'Rosalind' joined" in line for line in self.server.output) == 2, self.server.output)
        self.assertEqual(second.close_and_wait(), 0, second.stderr())

        # --name skips the prompt and is remembered in turn.
        third = self.game(None, args=["--name", "Tybalt"])
        self.assertNotIn("Please enter your preferred username", third.stdout())
        self.assertTrue(joined(self.server, "Tybalt"), self.server.output)
        self.assertEqual(third.close_and_wait(), 0, third.stderr())
        with open(os.path.join(self.config, "lumenfold", "settings.json")) as f:
            self.assertEqual(json.load(f)["name"], "Tybalt")

    def test_a_bad_settings_file_is_named_once_and_left_as_it_is(self):
        text = '{"name": "Ann", "musicVolume": 250, "fps": 30}'
        path = write_settings(self.config, text)
        # Return keeps the remembered name: nothing changed, so nothing is written.
        game = self.game("")
        self.assertTrue(joined(self.server, "Ann"), self.server.output)
        self.assertEqual(game.close_and_wait(), 0, game.stderr())
        warnings = [line for line in game.stderr().splitlines() if "Settings file" in line]
        self.assertEqual(len(warnings), 1, game.stderr())
        self.assertIn(path, warnings[0])
        self.assertIn('"musicVolume" is 250', warnings[0])
        with open(path) as f:
            self.assertEqual(f.read(), text)

    def test_f12_saves_the_window_as_a_png_and_says_where(self):
        game = self.game("Shooter")
        time.sleep(1.0)
        before = game.screenshot(os.path.join(self.dir, "before.png"))
        game.key("F12")
        self.assertTrue(game.wait_for_output("Screenshot saved to ", 10), game.stdout())
        time.sleep(0.3)
        # The line shows in the chat history, above the toolbar.
        told = game.screenshot(os.path.join(self.dir, "told.png"))
        self.assertGreater(harness.differs(before, told, 0, 440, 800, 110), 0.005)
        saved = glob.glob(os.path.join(self.pictures, "Lumenfold", "Lumenfold *.png"))
        self.assertEqual(len(saved), 1, saved)
        self.assertIn("Lumenfold: Screenshot saved to " + saved[0], game.stdout())
        size = subprocess.run(["identify", "-format", "%w %h", saved[0]], capture_output=True, text=True,
                              check=True).stdout
        self.assertEqual(size, "800 600")
        # The picture is the game: the same grass and HUD as the window shows.
        window = game.screenshot(os.path.join(self.dir, "window.png"))
        self.assertLess(harness.differs(saved[0], window, 0, 0, 800, 440), 0.08)
        self.assertGreater(sum(harness.region_mean(saved[0], 0, 0, 800, 600)), 100, "a black picture")
        shots = os.environ.get("LUMENFOLD_SHOTS")
        if shots:
            os.makedirs(shots, exist_ok=True)
            shutil.copy(saved[0], os.path.join(shots, "f12-screenshot.png"))
            shutil.copy(told, os.path.join(shots, "f12-told.png"))

        # A folder that cannot be made: the game says why and goes on.
        shutil.rmtree(os.path.join(self.pictures))
        with open(self.pictures, "w") as f:
            f.write("a file where the pictures folder should be")
        game.key("F12")
        self.assertTrue(game.wait_for_output("Could not save the screenshot ", 10), game.stdout())
        time.sleep(0.5)
        self.assertIsNone(game.proc.poll())
        self.assertEqual(game.close_and_wait(), 0, game.stderr())


class InstallTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="lumenfold-install-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.prefix = os.path.join(self.dir, "prefix")
        subprocess.run([CMAKE, "--install", harness.BUILD_DIR, "--prefix", self.prefix], check=True,
                       capture_output=True)

    def test_the_installed_game_starts_from_any_folder_with_the_remembered_name(self):
        for program in ("lumenfold", "lumenfold-server", "lumenfold-assets"):
            self.assertTrue(os.access(os.path.join(self.prefix, "bin", program), os.X_OK), program)
        self.assertTrue(os.path.isfile(os.path.join(self.prefix, "share", "lumenfold", "Example Chunk.png")))
        entry = os.path.join(self.prefix, "share", "applications", "lumenfold.desktop")
        check = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        with open(entry) as f:
            text = f.read()
        self.assertIn("Categories=Game;", text)
        self.assertIn('Exec="%s"' % os.path.join(self.prefix, "bin", "lumenfold"), text)
        if os.path.exists(os.path.join(harness.ASSET_DIR, "lumenfold.png")):
            self.assertTrue(os.path.isfile(os.path.join(self.prefix, "share", "icons", "hicolor", "256x256",
                                                        "apps", "lumenfold.png")))

        # From an empty folder, with no terminal (no input at all), as a launcher starts it.
        elsewhere = os.path.join(self.dir, "elsewhere")
        config = os.path.join(self.dir, "config")
        os.makedirs(elsewhere)
        write_settings(config, {"name": "Installed"})
        server = harness.Server()
        self.addCleanup(server.stop)
        env = {"XDG_CONFIG_HOME": config, "LUMENFOLD_DATA": None}
        game = harness.Game(name=None, cwd=elsewhere, server=server.address(), env=env,
                            client=os.path.join(self.prefix, "bin", "lumenfold"))
        self.addCleanup(game.kill)
        game.wait_for_window()
        self.assertTrue(joined(server, "Installed"), server.output)
        time.sleep(1.0)
        png = game.screenshot(os.path.join(self.dir, "installed.png"))
        shots = os.environ.get("LUMENFOLD_SHOTS")
        if shots:
            os.makedirs(shots, exist_ok=True)
            shutil.copy(png, os.path.join(shots, "installed.png"))
        # The world is drawn from the installed assets: grass round the character, not a black window.
        r, g, b = harness.region_mean(png, 100, 100, 150, 100)
        self.assertGreater(g, r + 20, (r, g, b))
        self.assertEqual(game.close_and_wait(), 0, game.stderr())
        self.assertEqual(os.listdir(elsewhere), [])


if __name__ == "__main__":
    unittest.main()
