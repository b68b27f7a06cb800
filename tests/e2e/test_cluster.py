"""Two real game clients on two servers of one world: each sees the other
arrive, and a chat line typed in one appears in the other."""

import time
import unittest

import harness


class TwoServersTest(unittest.TestCase):
    def setUp(self):
        self.services = harness.Services()
        self.servers = [harness.Server(db=self.services.db(), args=self.services.server_args()) for _ in range(2)]
        self.games = []

    def tearDown(self):
        for game in self.games:
            game.kill()
        for server in self.servers:
            server.stop()
        self.services.stop()

    def join(self, name, server):
        game = harness.Game(name=name, server=server.address())
        self.games.append(game)
        game.wait_for_window()
        return game

    def test_players_on_two_servers_see_each_other_join_and_chat(self):
        ann = self.join("Ann", self.servers[0])
        self.assertTrue(ann.wait_for_output("Registering new channel", 10), ann.stdout())
        bob = self.join("Bob", self.servers[1])
        self.assertTrue(ann.wait_for_output("Player 'Bob' joined!", 10), ann.stdout())
        self.assertTrue(bob.wait_for_output("Recieved info for existing player 'Ann'.", 10), bob.stdout())

        # The first window takes the keys, as in the test on one server.
        ann.key("Return")
        time.sleep(0.3)
        ann.type("hi bob")
        time.sleep(0.2)
        ann.key("Return")
        self.assertTrue(bob.wait_for_output("hi bob", 10), bob.stdout())
        line = [l for l in bob.stdout().splitlines() if "hi bob" in l][0]
        self.assertIn("Ann", line)

if __name__ == "__main__":
    unittest.main()
