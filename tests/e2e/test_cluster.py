"""Two real game clients on two servers of one world: each sees the other
arrive, a chat line typed in one appears in the other, and each sees the
other quit, as on one server."""

import unittest

import harness
import test_multiplayer


class TwoServersTest(test_multiplayer.TwoPlayersTest):
    def setUp(self):
        self.services = harness.Services()
        self.addCleanup(self.services.stop)
        self.servers = [harness.Server(db=self.services.db(), args=self.services.server_args()) for _ in range(2)]
        self.games = []


if __name__ == "__main__":
    unittest.main()
