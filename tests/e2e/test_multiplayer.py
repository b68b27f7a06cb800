"""Two real game clients on one server: each sees the other arrive, and a
chat line typed in one appears in the other."""

import json
import os
import shutil
import tempfile
import time
import unittest

import harness


class TwoPlayersTest(unittest.TestCase):
    def setUp(self):
        self.servers = [harness.Server()]
        self.games = []

    def tearDown(self):
        for game in self.games:
            game.kill()
        for server in self.servers:
            server.stop()

    def join(self, name):
        """Each player joins the next server, when there are several."""
        server = self.servers[len(self.games) % len(self.servers)]
        game = harness.Game(name=name, server=server.address())
        self.games.append(game)
        game.wait_for_window()
        return game

    def test_players_see_each_other_join_and_chat(self):
        ann = self.join("Ann")
        self.assertTrue(ann.wait_for_output("Registering new channel", 10), ann.stdout())
        bob = self.join("Bob")
        self.assertTrue(ann.wait_for_output("Player 'Bob' joined!", 10), ann.stdout())
        self.assertTrue(bob.wait_for_output("Recieved info for existing player 'Ann'.", 10), bob.stdout())

        ann.key("Return")
        time.sleep(0.3)
        ann.type("hi bob")
        time.sleep(0.2)
        ann.key("Return")
        self.assertTrue(bob.wait_for_output("hi bob", 10), bob.stdout())
        line = [l for l in bob.stdout().splitlines() if "hi bob" in l][0]
        self.assertIn("Ann", line)

        self.assertEqual(bob.close_and_wait(), 0, bob.stderr())
        self.assertTrue(ann.wait_for_output(" quit", 10), ann.stdout())
        self.assertEqual(ann.close_and_wait(), 0, ann.stderr())


class SeveralServersTest(unittest.TestCase):
    """The settings file lists two servers of one world: the game joins the
    first that answers, so a player whose server died simply starts again."""

    def setUp(self):
        self.first = harness.Server()
        self.second = harness.Server()
        self.games = []
        self.config = tempfile.mkdtemp(prefix="lumenfold-config-")
        os.makedirs(os.path.join(self.config, "lumenfold"))
        with open(os.path.join(self.config, "lumenfold", "settings.json"), "w") as settings:
            json.dump({"server": "%s, %s" % (self.first.address(), self.second.address())}, settings)

    def tearDown(self):
        for game in self.games:
            game.kill()
        self.first.stop()
        self.second.stop()
        shutil.rmtree(self.config, ignore_errors=True)

    def play(self):
        game = harness.Game(name="Ann", env={"XDG_CONFIG_HOME": self.config})
        self.games.append(game)
        game.wait_for_window()
        self.assertTrue(game.wait_for_output("Registering new channel", 10), game.stdout())
        return game

    def joined(self, server):
        return any("'Ann' joined" in line for line in server.output)

    def test_the_first_server_that_answers_is_joined(self):
        game = self.play()
        self.assertTrue(self.joined(self.first), "".join(self.first.output))
        self.assertFalse(self.joined(self.second))
        self.assertEqual(game.close_and_wait(), 0, game.stderr())

        self.first.stop()
        game = self.play()
        self.assertIn("Could not connect to the game server at %s" % self.first.address(), game.stdout())
        self.assertTrue(self.joined(self.second), "".join(self.second.output))
        self.assertEqual(game.close_and_wait(), 0, game.stderr())


if __name__ == "__main__":
    unittest.main()
