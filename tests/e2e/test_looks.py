"""How players look and what the screen tells them, in the real game under X.

Two players: Ann and Bob wear different looks, and Bob looks the same in his own window and in Ann's;
Ann's minimap shows Bob as a dot; Ann's chat history says "Bob joined" and "Bob left" in a colour of its
own; road mode and muting show a notice. In the forest: a crown over Ann's character fades so that she
can be seen, comes back when she steps out, and she swings her axe at the tree she chops.

The camera: the world view is 1600 x 1200 units in the 800 x 600 window, centred on the player's x and
y - 135, so a character's feet are drawn at (400, 367) in its own window."""

import os
import time
import unittest

import harness
from test_actors import FEET, WALK, screen

FEET_ON_SCREEN = (400, 367)
# A character's body on screen, from its feet: about 35 pixels wide and 115 tall.
BODY = (-18, -115, 36, 115)


def body_box(feet):
    return feet[0] + BODY[0], feet[1] + BODY[1], BODY[2], BODY[3]


def notice_yellow(p):
    return p[0] > 200 and p[1] > 160 and p[2] < 150 and p[0] - p[2] > 90


def skin_or_cloth(p):
    # The forest's leaves and floor are always greener than red; faces, hands and most clothes are not.
    return p[0] > 90 and p[0] > p[1] + 12


class LooksTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.shots = harness.shots_folder("lumenfold-looks-")

    def setUp(self):
        self.server = harness.Server()
        self.games = []
        self.addCleanup(self.close_all)

    def close_all(self):
        codes = [game.close_and_wait() for game in self.games if game.proc.poll() is None]
        for game in self.games:
            game.kill()
        self.server.stop()
        self.assertTrue(all(code == 0 for code in codes), codes)

    def join(self, name):
        game = harness.Game(name=name, server=self.server.address())
        self.games.append(game)
        game.wait_for_window()
        return game

    def shot(self, game, name):
        harness.subprocess.run(["xdotool", "windowraise", game.window], check=True)
        time.sleep(0.4)
        return game.screenshot(os.path.join(self.shots, "%s-%s.png" % (self._testMethodName, name)))

    def test_two_players_look_apart_see_each_other_and_hear_the_news(self):
        ann_at, bob_at = harness.spawns("Ann", "Bob")
        self.assertNotEqual(ann_at, bob_at, "two players start on one spot")
        ann = self.join("Ann")
        self.assertTrue(ann.wait_for_output("Registering new channel", 15), ann.stdout())
        time.sleep(1.0)
        alone = self.shot(ann, "alone")
        history = (0, 380, 360, 150)
        self.assertEqual(harness.count_pixels(alone, *history, notice_yellow), 0, alone)

        bob = self.join("Bob")
        self.assertTrue(ann.wait_for_output("Player 'Bob' joined!", 15), ann.stdout())
        # Bob on Ann's screen, where his first place puts him once his game has told hers, and on his
        # own, at the centre.
        # His character first shows where the server last knew him and walks in from there.
        bob_feet = screen(ann_at, bob_at)
        time.sleep(3.0)
        in_ann = self.shot(ann, "ann")
        deadline = time.time() + 15
        while time.time() < deadline:
            time.sleep(1.0)
            settled, in_ann = in_ann, self.shot(ann, "ann")
            if harness.differs(settled, in_ann, *body_box(bob_feet)) < 0.002:
                break
        in_bob = self.shot(bob, "bob")

        ann_body = harness.pixels_of(in_ann, *body_box(FEET_ON_SCREEN))
        bob_there = harness.pixels_of(in_ann, *body_box(bob_feet))
        bob_here = harness.pixels_of(in_bob, *body_box(FEET_ON_SCREEN))
        # The clothes and hair differ between the two players by more than Bob differs from himself on
        # another patch of ground in another window.
        apart = harness.colour_distance(ann_body, bob_there)
        alike = harness.colour_distance(bob_there, bob_here)
        self.assertGreater(apart, 2 * alike, (apart, alike, in_ann, in_bob))

        # Bob's dot on Ann's minimap, which shows 100 whole tiles from the one 50 up and left of hers, at
        # 1.75 pixels a tile, from (613, 12).
        origin = [int(v / 90 - 50) for v in ann_at]
        dot = (int(613 + (bob_at[0] / 90 - origin[0]) * 1.75), int(12 + (bob_at[1] / 90 - origin[1]) * 1.75))
        self.assertGreater(harness.differs(alone, in_ann, dot[0] - 4, dot[1] - 4, 9, 9), 0.1, (dot, in_ann))
        self.assertLess(harness.differs(alone, in_ann, 640, 30, 40, 30), 0.02, "the rest of the minimap stays")

        joined = harness.count_pixels(in_ann, *history, notice_yellow)
        self.assertGreater(joined, 15, "no 'Bob joined' line in its own colour: %s" % in_ann)

        # Road mode shows a notice at the top, left of the minimap, while it is on; M says the sound is off.
        ann.key("r")
        time.sleep(0.5)
        roads = self.shot(ann, "road-mode")
        self.assertGreater(harness.differs(in_ann, roads, 100, 40, 600, 30), 0.05, roads)
        ann.key("r", "m")
        time.sleep(0.3)
        muted = self.shot(ann, "muted")
        self.assertLess(harness.differs(in_ann, muted, 100, 40, 600, 30), 0.02, "road mode is off again")
        self.assertGreater(harness.differs(in_ann, muted, 200, 76, 200, 30), 0.05, muted)
        time.sleep(2.0)
        later = self.shot(ann, "later")
        self.assertLess(harness.differs(in_ann, later, 200, 76, 200, 30), 0.02, "the sound notice stays")

        self.assertEqual(bob.close_and_wait(), 0, bob.stderr())
        self.assertTrue(ann.wait_for_output(" quit", 15), ann.stdout())
        time.sleep(0.5)
        left = self.shot(ann, "left")
        self.assertGreater(harness.count_pixels(left, *history, notice_yellow), joined * 1.5,
                           "no 'Bob left' line: %s" % left)

    def test_a_crown_over_the_player_fades_and_the_axe_swings(self):
        ann_at = harness.spawns("Ann")[0]
        foot, spot = behind_a_crown(ann_at)
        ann = self.join("Ann")
        self.assertTrue(ann.wait_for_output("Registering new channel", 15), ann.stdout())
        time.sleep(1.0)
        for axis, keys in ((1, ("w", "s")), (0, ("a", "d"))):
            distance = spot[axis] - ann_at[axis]
            if abs(distance) > 5:
                ann.hold(keys[distance > 0], abs(distance) / WALK)
                time.sleep(0.5)
        time.sleep(0.5)
        behind = self.shot(ann, "behind")
        head = (FEET_ON_SCREEN[0] - 14, FEET_ON_SCREEN[1] - 112, 28, 40)
        seen = harness.count_pixels(behind, *head, skin_or_cloth)
        self.assertGreater(seen, 60, "Ann's head is hidden under the crown: %s" % behind)

        # A left click on the trunk starts the chopping: she swings, facing the tree above her.
        trunk = screen(spot, (foot[0], foot[1] - 60))
        ann.click(trunk[0], trunk[1])
        time.sleep(0.2)
        swings = [self.shot(ann, "swing-%d" % i) for i in range(3)]
        body = body_box(FEET_ON_SCREEN)
        moved = max(harness.differs(a, b, *body) for a in swings for b in swings + [behind] if a != b)
        self.assertGreater(moved, 0.03, "the character does not move while chopping: %s" % swings)

        # Out from under the crown, it is whole again. A held key walks a little short on a busy machine,
        # so the crown is looked for down the column it stands in rather than at one assumed place: the
        # most unlike the faded one of the patches there is the crown, whole.
        ann.hold("w", 450 / WALK)
        time.sleep(1.0)
        out = self.shot(ann, "out")
        crown_behind = screen(spot, (foot[0] + 110, foot[1] - 420))
        faded = harness.pixels_of(behind, crown_behind[0] - 10, crown_behind[1] - 10, 20, 20)
        whole = max(harness.colour_distance(harness.pixels_of(out, crown_behind[0] - 10, y, 20, 20), faded)
                    for y in range(crown_behind[1] + 100, min(crown_behind[1] + 260, 530), 6))
        self.assertGreater(whole, 15, (out, behind))


def behind_a_crown(start):
    """A tree near `start` and a spot behind its crown that a walk up (or down) and then across reaches
    without meeting a trunk: (foot, spot)."""
    def blocked(a, b):
        # Trunks are 140 x 70 and the walker as well, about their feet.
        for f in FEET:
            left, right = min(a[0], b[0]) - 150, max(a[0], b[0]) + 150
            top, bottom = min(a[1], b[1]) - 80, max(a[1], b[1]) + 80
            if left < f[0] < right and top < f[1] < bottom:
                return True
        return False

    for foot in sorted(FEET, key=lambda f: (f[0] - start[0]) ** 2 + (f[1] - start[1]) ** 2)[:40]:
        for dx in (0, -40, 40):
            spot = (foot[0] + dx, foot[1] - 170)
            corner = (start[0], spot[1])
            # The click on the trunk must reach this tree, not one lower down whose picture covers it.
            click = (foot[0], foot[1] - 60)
            if any(g != foot and g[1] > foot[1] and abs(g[0] - click[0]) < 180 and g[1] - 540 < click[1]
                   for g in FEET):
                continue
            # The walk out goes on up from the spot, 450 units.
            if not blocked(start, corner) and not blocked(corner, spot) and \
                    not blocked(spot, (spot[0], spot[1] - 450)):
                return foot, spot
    raise AssertionError("no tree near %s to walk behind" % (start,))


if __name__ == "__main__":
    unittest.main()
