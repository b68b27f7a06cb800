"""The game's window as a player meets it: it opens, shows the profiling
overlay on F3, closes from the window manager or on Ctrl+C and SIGTERM, and
refuses to start without its assets."""

import os
import shutil
import signal
import tempfile
import unittest

import harness


class WindowTest(unittest.TestCase):
    def setUp(self):
        self.shots = tempfile.mkdtemp(prefix="lumenfold-shots-")
        self.game = harness.Game(name="Tester", server="127.0.0.1:%d" % harness.free_port())
        self.game.wait_for_window()

    def tearDown(self):
        self.game.kill()

    def test_opens_titled_at_800_by_600_and_closes_with_status_0(self):
        self.assertEqual(self.game.title(), "Lumenfold")
        self.assertEqual(self.game.geometry(), (800, 600))
        self.assertIn("Please enter your preferred username: ", self.game.stdout())
        self.assertIn("Have fun!", self.game.stdout())
        self.assertEqual(self.game.close_and_wait(), 0, self.game.stderr())

    def test_f3_shows_and_hides_the_overlay(self):
        self.game.key("F3")
        # The overlay text refreshes twice a second.
        import time
        time.sleep(1.5)
        shown = self.game.screenshot(os.path.join(self.shots, "overlay.png"))
        self.game.key("F3")
        time.sleep(1.0)
        hidden = self.game.screenshot(os.path.join(self.shots, "no-overlay.png"))
        # The text sits at (128, 0): bright glyphs there only while shown.
        self.assertGreater(harness.differs(shown, hidden, 128, 0, 300, 200), 0.01)
        self.assertEqual(self.game.close_and_wait(), 0)


class SignalTest(unittest.TestCase):
    def test_ctrl_c_and_sigterm_close_the_game_with_status_0(self):
        for signum in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=signum.name):
                game = harness.Game(name="Tester", server="127.0.0.1:%d" % harness.free_port())
                try:
                    game.wait_for_window()
                    self.assertEqual(game.stop(signum), 0, game.stderr())
                    self.assertNotIn(game.window, harness.Game._lumenfold_windows())
                finally:
                    game.kill()


class StartupTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="lumenfold-assets-")
        harness.copy_assets(self.dir)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_a_missing_asset_stops_start_up_with_its_name_and_status_1(self):
        os.remove(os.path.join(self.dir, "tree.png"))
        game = harness.Game(name="Tester", cwd=self.dir, server="127.0.0.1:%d" % harness.free_port())
        self.assertEqual(game.wait(30), 1)
        self.assertIn("ResourceManager::load - Failed to load from tree.png", game.stderr())

    def test_a_new_file_replaces_its_asset_at_start_up(self):
        target = os.path.join(self.dir, "axe.png")
        shutil.copy(os.path.join(self.dir, "arrowSilver_right.png"), target + ".new")
        with open(os.path.join(self.dir, "arrowSilver_right.png"), "rb") as f:
            expected = f.read()
        game = harness.Game(name="Tester", cwd=self.dir, server="127.0.0.1:%d" % harness.free_port())
        try:
            game.wait_for_window()
            with open(target, "rb") as f:
                self.assertEqual(f.read(), expected)
            self.assertFalse(os.path.exists(target + ".new"))
            self.assertFalse(os.path.exists(target + ".old"))
            self.assertEqual(game.close_and_wait(), 0)
        finally:
            game.kill()

    def test_closed_input_falls_back_to_a_name_instead_of_hanging(self):
        game = harness.Game(name=None, cwd=self.dir, server="127.0.0.1:%d" % harness.free_port())
        try:
            game.wait_for_window()
            self.assertEqual(game.close_and_wait(), 0)
        finally:
            game.kill()


if __name__ == "__main__":
    unittest.main()
