"""Playing alone as a player would: the ground and the round minimap around
the start, the HUD where it belongs, walking, jumping and chatting."""

import os
import tempfile
import time
import unittest

import harness

# The map picture's colours, which name the biomes but are not what the minimap shows.
MAP_COLOURS = {
    "Forest": (18, 152, 0), "Grass": (30, 255, 0), "ShWater": (64, 49, 252),
    "DeWater": (16, 4, 184), "Desert": (167, 179, 108), "Beach": (218, 255, 47),
}


def ground_colour(sheet, column, row):
    return harness.region_mean(os.path.join(harness.ASSET_DIR, sheet), column * 90, row * 90, 90, 90)


# The minimap shows each biome in the mean colour of its plain ground frame; a forest is grass in shade.
GRASS = ground_colour("grass.png", 1, 1)
BIOME_COLOURS = {
    "Forest": tuple(c * 3 // 5 for c in GRASS), "Grass": GRASS, "ShWater": ground_colour("water.png", 0, 4),
    "DeWater": ground_colour("water.png", 0, 3), "Desert": ground_colour("desert.png", 0, 0),
    "Beach": ground_colour("beach.png", 0, 1),
}
# The character stands at the centre of the 800 x 600 window, a little low.
CHARACTER = (360, 250, 80, 130)
MINIMAP = (800 - 175 - 12, 12, 175, 175)


def distance(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


def nearest_biome(colour):
    return min(BIOME_COLOURS.items(), key=lambda item: distance(item[1], colour))


class PlayTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.shots = tempfile.mkdtemp(prefix="lumenfold-play-")
        cls.game = harness.Game(name="Tester", server="127.0.0.1:%d" % harness.free_port())
        cls.game.wait_for_window()
        time.sleep(1.0)

    @classmethod
    def tearDownClass(cls):
        code = cls.game.close_and_wait()
        cls.game.kill()
        assert code == 0, "the game ended with %s:\n%s" % (code, cls.game.stderr())

    def shot(self, name):
        return self.game.screenshot(os.path.join(self.shots, name + ".png"))

    def test_1_minimap_is_round_and_shows_the_map_around_the_start(self):
        png = self.shot("start")
        x, y, w, h = MINIMAP
        # Its corners are clear: the world shows through, neither black nor the minimap's flat colours.
        for cx, cy in ((x + 2, y + 2), (x + w - 3, y + 2), (x + 2, y + h - 3), (x + w - 3, y + h - 3)):
            colour = harness.pixel(png, cx, cy)
            self.assertGreater(sum(colour), 60, "corner (%d, %d) is black" % (cx, cy))
            patch = [harness.pixel(png, cx + dx, cy + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)]
            self.assertGreater(len(set(patch)), 1, "corner (%d, %d) is flat, as the minimap is" % (cx, cy))
        # Near its centre (left of the arrow) it shows the start's own land in its ground's colours, not
        # in the map picture's.
        colour = harness.pixel(png, x + w // 2 - 30, y + h // 2)
        name, biome = nearest_biome(colour)
        self.assertLessEqual(distance(colour, biome), 6, colour)
        self.assertIn(name, ("Grass", "Forest"))
        self.assertGreater(min(distance(colour, c) for c in MAP_COLOURS.values()), 40, colour)

    def test_2_hud_frames_the_minimap_and_draws_the_toolbar_at_the_bottom(self):
        png = self.shot("hud")
        # The toolbar frame is 600 x 48 at (100, 552): its wood is unlike the grass above it.
        frame = harness.region_mean(png, 100, 552, 600, 48)
        above = harness.region_mean(png, 100, 490, 600, 48)
        self.assertGreater(distance(frame, above), 30, (frame, above))
        # Outside the frame's columns the ground goes on to the bottom edge.
        self.assertLess(distance(harness.region_mean(png, 0, 560, 90, 40), harness.region_mean(png, 0, 490, 90, 40)), 30)
        # The minimap's ring sits at (W - 177 - 11, 11): a silver rim near the top of the circle.
        r, g, b = harness.pixel(png, 680, 14)
        self.assertLess(max(r, g, b) - min(r, g, b), 40, (r, g, b))
        self.assertGreater(min(r, g, b), 120, (r, g, b))

    def test_3_holding_d_walks_right_and_the_world_scrolls(self):
        before = self.shot("before-walk")
        self.game.focus()
        harness.subprocess.run(["xdotool", "keydown", "d"], check=True)
        try:
            # The meadow repeats one tile, so a walk of whole tiles leaves open grass looking as it was:
            # the ground is looked at while the character walks on, until it shows the step. The walk
            # goes by the game's clock, which a busy machine holds back.
            deadline = time.time() + 10.0
            attempt = 0
            while True:
                walking = self.shot("walking-%d" % attempt)
                moved = harness.differs(before, walking, 0, 0, 600, 540)
                if moved > 0.02 or time.time() > deadline:
                    break
                attempt += 1
                time.sleep(0.1)
        finally:
            harness.subprocess.run(["xdotool", "keyup", "d"], check=True)
        time.sleep(0.8)
        # The ground moved under the camera...
        self.assertGreater(moved, 0.02, walking)
        # ...and while walking the character showed another picture than at rest.
        self.assertGreater(harness.differs(before, walking, *CHARACTER), 0.02, walking)

    def test_4_space_jumps(self):
        rest = self.shot("rest")
        # Held, the key makes the character jump again each time it lands, so a picture taken while it
        # is held shows a jump however long the picture takes on a busy machine. A few are taken, since
        # one may still catch the step it stands between two jumps.
        self.game.focus()
        harness.subprocess.run(["xdotool", "keydown", "space"], check=True)
        try:
            for attempt in range(4):
                jumping = self.shot("jumping-%d" % attempt)
                if harness.differs(rest, jumping, *CHARACTER) > 0.02:
                    break
        finally:
            harness.subprocess.run(["xdotool", "keyup", "space"], check=True)
        self.assertGreater(harness.differs(rest, jumping, *CHARACTER), 0.02, jumping)

    def test_5_a_chat_line_reaches_the_console_and_the_history(self):
        before = self.shot("before-chat")
        self.game.key("Return")
        time.sleep(0.3)
        self.game.type("hello there")
        time.sleep(0.3)
        self.game.key("Return")
        self.assertTrue(self.game.wait_for_output("hello there", 10), self.game.stdout())
        line = [l for l in self.game.stdout().splitlines() if "hello there" in l][0]
        self.assertIn("Tester", line)
        time.sleep(0.3)
        after = self.shot("after-chat")
        # The history sits above the toolbar on the left.
        self.assertGreater(harness.differs(before, after, 0, 495, 300, 35), 0.02)


if __name__ == "__main__":
    unittest.main()
