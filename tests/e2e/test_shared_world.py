"""One world for every player, in the real game: two and three real clients
on one real server. A road Ann lays shows on Bob's screen and on that of Cid,
who joins later; a log Ann drags moves on Bob's screen and rests there where
she leaves it; after a server restart a newcomer finds each where it was left.
The server refuses nothing any of them does.

Screen and world points follow the camera as in test_actors: the world view is
1600 x 1200 units in the 800 x 600 window, centred on the player's x and y - 135.
Everything is waited for on screen, up to a deadline, rather than slept for."""

import os
import subprocess
import tempfile
import time
import unittest

import harness
import test_actors
from test_actors import FEET, LOG, START, TREE_FOOT, brownness, felling_fault, pixels, screen, stone_share, world

# How long a change may take to show on another screen on a loaded machine.
DEADLINE = 20.0


def square_spot(player, avoid):
    """A window pixel for the centre of a 3 x 3 road square (180 x 180 pixels) that no tree's picture or
    click area reaches (180 units to each side of its foot, 540 above and 56 below) and that stays clear
    of the window rectangles in `avoid`."""
    def overlaps(a, b):
        return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]

    trees = [(f[0] - 180, f[1] - 540, 360, 596) for f in FEET]
    for cy in range(100, 500, 15):
        for cx in range(100, 700, 15):
            area = (cx - 90, cy - 90, 180, 180)
            left, top = world(player, area[:2])
            if not any(overlaps((left, top, 360, 360), t) for t in trees) and \
                    not any(overlaps(area, r) for r in avoid):
                return cx, cy
    return None


def wood_near(png, box, reach):
    """The most wood-like (red over green, as brownness measures it) of the strips within `reach` pixels
    of `box` that are as wide as it and as high as a lying log's middle (14 pixels): walking with held
    keys stops within some units of the planned spot, on both ends of a comparison, so a thing is looked
    for near where it should be."""
    x, y, w, h = box
    y, h = y + (h - 14) // 2, min(h, 14)
    left, top = max(0, x - reach), max(0, y - reach)
    right, bottom = min(800, x + w + reach), min(600, y + h + reach)
    rows = pixels(png, left, top, right - left, bottom - top)
    best = None
    for by in range(0, bottom - top - h + 1, 4):
        for bx in range(0, right - left - w + 1, 8):
            cells = [p for row in rows[by:by + h] for p in row[bx:bx + w]]
            value = sum(p[0] - p[1] for p in cells) / len(cells)
            best = value if best is None else max(best, value)
    return best if best is not None else -255


class SharedWorldTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.shots = harness.shots_folder("lumenfold-shared-")

    def setUp(self):
        self.db = os.path.join(tempfile.mkdtemp(prefix="lumenfold-world-"), "world.db")
        self.server = harness.Server(db=self.db)
        self.games = []
        self.addCleanup(self.close_all)

    def close_all(self):
        codes = [game.close_and_wait() for game in self.games]
        for game in self.games:
            game.kill()
        self.games = []
        self.server.stop()
        self.assertTrue(all(code == 0 for code in codes), "a game ended with %s" % codes)

    def restart(self):
        """Every game closes, and a new server opens the same world file."""
        self.close_all()
        output = "".join(self.server.output)
        self.assertNotIn("Refused", output, "an honest player was refused:\n" + output)
        self.server = harness.Server(db=self.db)

    def join(self, name):
        game = harness.Game(name=name, server=self.server.address())
        self.games.append(game)
        game.wait_for_window()
        self.assertTrue(game.wait_for_output("Registering new channel 3 (4) with cipher 0", 15), game.stdout())
        return game

    def shot(self, game, name):
        # The windows open in one place: the one looked at or clicked is raised first.
        subprocess.run(["xdotool", "windowraise", game.window], check=True)
        time.sleep(0.3)
        return game.screenshot(os.path.join(self.shots, "%s-%s.png" % (self._testMethodName, name)))

    def click(self, game, x, y, button=1):
        subprocess.run(["xdotool", "windowraise", game.window], check=True)
        time.sleep(0.2)
        game.click(x, y, button)

    # Down or up first, then across; returns where the character stands.
    walk_to = staticmethod(test_actors.ActorsTest.walk_to)
    # After a walk, where the character really is, from where the tree nearest the start shows.
    arrive = test_actors.ActorsTest.arrive

    def wait_for(self, game, name, fault):
        """Screenshots of `game` until `fault(png)` finds nothing missing, or fails after the deadline."""
        deadline = time.time() + DEADLINE
        while True:
            png = self.shot(game, name)
            problem = fault(png)
            if problem is None:
                return png
            if time.time() > deadline:
                self.fail("%s: %s" % (problem, png))
            time.sleep(0.5)

    # ---- roads ----

    @staticmethod
    def square_fault(centre):
        """What is wrong with the 3 x 3 road square around a window pixel: None when it is paved."""
        def fault(png):
            inner = pixels(png, centre[0] - 30, centre[1] - 30, 60, 60)
            share = stone_share([p for row in inner for p in row])
            return None if share > 0.95 else "the square is not paved (%.2f stone)" % share
        return fault

    def test_a_road_is_seen_by_another_player_a_late_joiner_and_after_a_restart(self):
        ann = self.join("Ann")
        ann_spawn, bob_spawn, cid_spawn, dan_spawn = harness.spawns("Ann", "Bob", "Cid", "Dan")
        # Ann stands below the start, so that Bob, joining near the start, does not push her.
        ann_at = self.walk_to(ann, ann_spawn, (START[0], START[1] + 162))
        bob = self.join("Bob")
        self.assertTrue(ann.wait_for_output("Player 'Bob' joined!", 15), ann.stdout())
        # A square clear of trees, of both characters and of the HUD on both screens (Bob's view is 81
        # pixels higher in the world, so the square shows 81 pixels lower there).
        avoid = [(330, 0, 150, 600), (0, 0, 800, 120), (560, 0, 240, 240), (0, 420, 800, 180)]
        centre = square_spot(ann_at, avoid)
        if centre is None:
            self.skipTest("no clear grass for a square in view here")
        square = world(ann_at, centre)
        ann.key("r")
        time.sleep(0.3)
        for j in (-1, 0, 1):
            for i in (-1, 0, 1):
                self.click(ann, centre[0] + 45 * i, centre[1] + 45 * j)
        ann.key("r")
        self.wait_for(ann, "ann", self.square_fault(centre))
        self.wait_for(bob, "bob", self.square_fault(screen(bob_spawn, square)))

        # Cid joins later, near the start, which Bob leaves for him: three players in one world.
        self.walk_to(bob, bob_spawn, (START[0], START[1] - 162))
        cid = self.join("Cid")
        self.assertTrue(bob.wait_for_output("Player 'Cid' joined!", 15), bob.stdout())
        self.wait_for(cid, "cid", self.square_fault(screen(cid_spawn, square)))

        self.restart()
        dan = self.join("Dan")
        self.wait_for(dan, "dan-after-restart", self.square_fault(screen(dan_spawn, square)))

    # ---- logs ----

    def test_a_dragged_log_moves_on_another_screen_and_rests_where_it_was_left_after_a_restart(self):
        ann = self.join("Ann")
        ann_spawn, bob_spawn, cid_spawn = harness.spawns("Ann", "Bob", "Cid")
        # Ann chops from below and to the right of the foot. Bob watches from the right, clear of her way,
        # with the tree, the log and where it is dragged to in the left half of his view.
        # A held key walks on the game's clock, which a busy machine holds back: each looks where they
        # arrived before the chop is aimed and watched.
        ann_spot = (TREE_FOOT[0] + 144, TREE_FOOT[1] + 182)
        ann_at = self.walk_to(ann, ann_spawn, ann_spot)
        ann_at, _ = self.arrive(ann, ann_at, ann_spot, "ann-arrived")
        bob = self.join("Bob")
        self.assertTrue(ann.wait_for_output("Player 'Bob' joined!", 15), ann.stdout())
        time.sleep(0.5)
        bob_spot = (LOG[0] + 350, LOG[1] + 252)
        bob_at = self.walk_to(bob, bob_spawn, bob_spot)
        bob_at, _ = self.arrive(bob, bob_at, bob_spot, "bob-arrived")
        ann_before = self.shot(ann, "ann-standing")
        bob_before = self.shot(bob, "bob-standing")

        foot = screen(ann_at, TREE_FOOT)
        self.click(ann, foot[0], foot[1] - 50)
        # The chopping is shown to Bob too: the axe and the ring over the foot of the tree.
        bob_foot = screen(bob_at, TREE_FOOT)
        self.wait_for(bob, "bob-sees-chopping", lambda png: None if harness.differs(
            bob_before, png, bob_foot[0] - 20, bob_foot[1] - 20, 40, 40) > 0.02 else "no axe over the tree")
        time.sleep(12.0)  # the chopping takes 15 seconds of the game's clock; the rest is waited for
        self.wait_for(ann, "ann-felled", lambda png: felling_fault(ann_before, png, ann_at))
        self.wait_for(bob, "bob-felled", lambda png: felling_fault(bob_before, png, bob_at))

        # Trimmed, tied and dragged down: on Ann's screen the log follows just above her character.
        ann_at = self.walk_to(ann, ann_at, (ann_at[0] + 81, ann_at[1]))
        log = screen(ann_at, LOG)
        self.click(ann, log[0] + 30, log[1], button=3)
        time.sleep(0.5)
        self.click(ann, log[0] + 30, log[1])
        time.sleep(0.3)
        ann_at = self.walk_to(ann, ann_at, (ann_at[0], ann_at[1] + 540))
        follows = (345, 195, 100, 30)
        self.wait_for(ann, "ann-dragging",
                      lambda png: None if brownness(png, *follows) > 0 else "no log above Ann's character")

        # The same log on Bob's screen: gone from where it fell, above Ann's character.
        def box_on(player, at):
            """The box of `player`'s window that shows what `follows` shows on Ann's with Ann at `at`."""
            return screen(player, world(at, follows[:2])) + follows[2:]
        fell_at = screen(bob_at, LOG)
        lying = (fell_at[0] - 38, fell_at[1] - 4, 35, 8)

        def dragged_fault(png):
            if wood_near(png, box_on(bob_at, ann_at), 40) <= 0:
                return "no log above Ann's character on Bob's screen"
            if wood_near(png, lying, 12) > -30:
                return "the log still lies where it fell on Bob's screen"
            return None
        self.wait_for(bob, "bob-sees-dragging", dragged_fault)

        # Ann lets go and walks on: the log stays, on both screens.
        self.click(ann, 395, 211, button=3)
        time.sleep(0.3)
        left = world(ann_at, follows[:2])
        ann_at = self.walk_to(ann, ann_at, (ann_at[0], ann_at[1] + 270))
        self.wait_for(ann, "ann-untied",
                      lambda png: None if brownness(png, *follows) < -30 else "an untied log still follows")
        def resting(png, player):
            return None if wood_near(png, screen(player, left) + follows[2:], 40) > 0 else "no log where it was left"
        self.wait_for(bob, "bob-sees-resting", lambda png: resting(png, bob_at))

        self.restart()
        cid = self.join("Cid")
        self.wait_for(cid, "cid-after-restart", lambda png: resting(png, cid_spawn))


if __name__ == "__main__":
    unittest.main()
