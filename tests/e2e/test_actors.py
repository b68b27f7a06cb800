"""The world's actors in the real game, two clients on one server: Ann fells the
tree nearest the start and Bob, standing near it, sees it fall too; Ann
trims the log, ties it and drags it away, then paves a square with a road
leading off it. Snakes are looked for around the start before anyone moves.
Each test stands alone, on a server of its own.

Where things are on screen follows from the camera: the world view is 1600 x
1200 units in the 800 x 600 window (half a pixel per unit), centred on the
player's x and y - 135. Trees stand in the same places on every run of one
map; the game's own loader (e2e_tree_positions) says where, and Ann walks up
to the tree nearest the start (11520, 11520) from the grass tile near it where
her name puts her. Its clickable area is 360 x 596 units above its foot."""

import os
import subprocess
import time
import unittest

import harness

START = (11520.0, 11520.0)
WALK = 270.0  # units per second


def tree_feet():
    out = subprocess.run([os.path.join(harness.BUILD_DIR, "bin", "e2e_tree_positions")], cwd=harness.ASSET_DIR,
                         capture_output=True, text=True, check=True).stdout
    return [tuple(float(v) for v in line.split()) for line in out.splitlines() if line.strip()]


FEET = tree_feet()
TREE_FOOT = min(FEET, key=lambda f: (f[0] - START[0]) ** 2 + (f[1] - START[1]) ** 2)


def world(player, pixel):
    """The world point under a window pixel, with the camera on `player`."""
    return player[0] - 800 + pixel[0] * 2, player[1] - 135 - 600 + pixel[1] * 2


def road_spot(player, avoid):
    """A window pixel for the centre of the 3 x 3 square such that no tree stands over the square and its
    road or answers a click on them (a tree's picture and click area reach 180 units to each side of its
    foot, 540 above and 56 below), and the paving stays clear of the rectangles in `avoid` (things drawn
    over roads, and the HUD)."""
    def overlaps(a, b):
        return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]

    # The crown is wide, the trunk and its shadow narrower.
    trees = [r for f in FEET for r in ((f[0] - 180, f[1] - 540, 360, 380), (f[0] - 120, f[1] - 160, 240, 216))]
    for cy in range(180, 460, 15):
        for cx in range(120, 560, 15):
            area = (cx - 90, cy - 90, 330, 180)
            left, top = world(player, area[:2])
            if not any(overlaps((left, top, area[2] * 2, area[3] * 2), t) for t in trees) and \
                    not any(overlaps(area, r) for r in avoid):
                return cx, cy
    return None
# Ann chops standing below and to the right of the foot, within the 300 units of reach; Bob watches from
# further below, where the tree and its log are in his view too.
ANN_SPOT = (TREE_FOOT[0] + 144, TREE_FOOT[1] + 182)
BOB_SPOT = (TREE_FOOT[0] + 144, TREE_FOOT[1] + 420)
# The fallen tree is placed 175 units below the foot, tips over to the right and settles 270 units right
# and 140 up from there, lying flat.
LOG = (TREE_FOOT[0] + 270, TREE_FOOT[1] + 175 - 140)


def screen(player, point):
    """Window pixel of a world point, with the camera on `player`."""
    left = player[0] - 800
    top = player[1] - 135 - 600
    return int((point[0] - left) / 2), int((point[1] - top) / 2)


def brownness(png, x, y, w, h):
    """Red over green of a rectangle: wood is redder than green, grass far less."""
    r, g, _ = harness.region_mean(png, x, y, w, h)
    return r - g


def pixels(png, x, y, w, h):
    """The rows of (r, g, b) of a rectangle of a screenshot."""
    out = subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-depth", "8", "txt:-"],
                         capture_output=True, text=True, check=True).stdout
    rows = [[None] * w for _ in range(h)]
    for line in out.splitlines()[1:]:
        where, _, colour = line.partition(": (")
        px, py = (int(v) for v in where.split(","))
        rows[py][px] = tuple(int(float(v)) for v in colour.split(")")[0].split(",")[:3])
    return rows


def stone_share(row):
    """The share of grey pixels (paving) among the pixels given; grass is far greener than red or blue."""
    grey = [p for p in row if abs(p[0] - p[1]) < 30 and abs(p[1] - p[2]) < 30]
    return len(grey) / len(row)


# Seconds, from the end of the chopping's 15 seconds, that the tree is given to fall and its log to settle.
FELLING_DEADLINE = 45.0


def felling_fault(before, after, player):
    """What is still missing of a felled tree between two screenshots, or None once it is down: grass
    where its trunk stood and its log lying to the right of the stump. Walking with held keys stops within
    a few units of the planned spot, so each place is looked for within a few pixels of where it should
    be."""
    foot = screen(player, TREE_FOOT)
    log = screen(player, LOG)
    dx = max(range(-12, 13, 2), key=lambda d: brownness(before, foot[0] - 8 + d, foot[1] - 70, 16, 35))
    trunk = (foot[0] - 8 + dx, foot[1] - 70, 16, 35)
    if brownness(before, *trunk) <= 0:
        return "no trunk where the tree stood before: %s" % before
    if brownness(after, *trunk) >= -30:
        return "the trunk still stands: %s" % after
    spots = [(log[0] - 38 + dx + ex, log[1] - 4 + ey, 35, 8) for ex in range(-12, 13, 4) for ey in (-8, -4, 0, 4, 8)]
    # Only where nothing brown stood before: a character standing near (skin and clothes are redder than
    # grass) is no log.
    clear = [spot for spot in spots if brownness(before, *spot) < -30]
    if not clear:
        return "wood stood where the log lies before it fell: %s" % before
    lying = max(clear, key=lambda spot: brownness(after, *spot))
    if brownness(after, *lying) <= 0:
        return "no log lies right of the stump: %s" % after
    return None


def find_trunk(png, foot, reach=64):
    """The window pixel of the foot of the tree trunk nearest to `foot` (where the foot should be),
    searched within `reach` pixels, or None when no trunk is there: the place where bark above meets
    something else below most sharply. Bark is a brown (red over green over blue, but not by much):
    the characters' shirts are redder or pinker, and the one at the window's centre is left out, as its
    hair is as brown as bark."""
    raw = subprocess.run(["convert", png, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    width = 800
    left, top = max(0, foot[0] - reach - 8), max(0, foot[1] - reach - 34)
    right, bottom = min(width, foot[0] + reach + 8), min(600, foot[1] + reach + 20)
    # Counts of bark pixels over every rectangle of the search area, from one integral table.
    w, h = right - left, bottom - top
    table = [[0] * (w + 1) for _ in range(h + 1)]
    for y in range(h):
        row, above, start = table[y + 1], table[y], ((top + y) * width + left) * 3
        run = 0
        for x in range(w):
            i = start + x * 3
            r, g, b = raw[i], raw[i + 1], raw[i + 2]
            run += 1 if g > b and 15 <= r - g <= 90 else 0
            row[x + 1] = above[x + 1] + run

    def total(x, y, rw, rh):
        x, y = x - left, y - top
        return table[y + rh][x + rw] - table[y][x + rw] - table[y + rh][x] + table[y][x]

    character = (375, 225, 50, 145)
    best, found = 0, None
    for dy in range(-reach, reach + 1, 2):
        for dx in range(-reach, reach + 1, 2):
            fx, fy = foot[0] + dx, foot[1] + dy
            if fx - 8 < left or fy - 34 < top or fx + 8 > right or fy + 20 > bottom:
                continue
            if fx - 8 < character[0] + character[2] and character[0] < fx + 8 and \
                    fy - 34 < character[1] + character[3] and character[1] < fy + 20:
                continue
            bark = total(fx - 8, fy - 34, 16, 30) / 480.0
            below = total(fx - 8, fy + 4, 16, 16) / 256.0
            if bark > 0.6 and bark - below > best:
                best, found = bark - below, (fx, fy)
    return found


def changed_regions(png_a, png_b, masks):
    """The bounding boxes (x, y, w, h) of the separate places where two screenshots differ outside the
    masked rectangles, largest first; changes closer than a few pixels count as one place."""
    draw = []
    for x, y, w, h in masks:
        draw += ["-draw", "rectangle %d,%d %d,%d" % (x, y, x + w - 1, y + h - 1)]
    out = subprocess.run(["convert", png_a, png_b, "-compose", "difference", "-composite", "-colorspace", "gray",
                          "-threshold", "8%", "-fill", "black"] + draw +
                         ["-morphology", "Dilate", "Square:4", "-define", "connected-components:verbose=true",
                          "-connected-components", "8", "null:"],
                         capture_output=True, text=True, check=True).stdout
    regions = []
    for line in out.splitlines()[1:]:
        fields = line.split()
        # "id: WxH+X+Y centroid area colour": the white ones are the changes, the black one the rest.
        if len(fields) < 5 or not fields[-1].startswith("gray(255"):
            continue
        size, x, y = fields[1].split("+")
        w, h = (int(v) for v in size.split("x"))
        regions.append((int(x), int(y), w, h))
    return sorted(regions, key=lambda r: r[2] * r[3], reverse=True)


class ActorsTest(unittest.TestCase):
    """Each test starts from a fresh server (a world where no tree has fallen) with Ann at the start;
    a test that needs a felled log fells it first, and Bob joins only the test that watches."""

    @classmethod
    def setUpClass(cls):
        cls.shots = harness.shots_folder("lumenfold-actors-")

    def setUp(self):
        self.server = harness.Server()
        self.games = []
        self.bob = None
        # Closing every game and checking its status runs even when setUp fails half-way.
        self.addCleanup(self.close_all)
        self.ann = self.join("Ann")
        self.assertTrue(self.ann.wait_for_output("Registering new channel", 15), self.ann.stdout())
        # Ann's character as far as walking has taken it, from where her name puts her first.
        self.player = list(harness.spawns("Ann")[0])
        time.sleep(1.0)

    def join(self, name):
        game = harness.Game(name=name, server=self.server.address())
        self.games.append(game)
        game.wait_for_window()
        return game

    def close_all(self):
        codes = [game.close_and_wait() for game in self.games]
        for game in self.games:
            game.kill()
        self.server.stop()
        self.assertTrue(all(code == 0 for code in codes), "a game ended with %s:\n%s" % (
            codes, "\n".join(game.stderr() for game in self.games)))

    @staticmethod
    def front(game):
        # The two windows open in the same place: a click goes to the one on top, and a bare X server
        # keeps no picture of a covered one. Raised, it paints itself again before anything goes on.
        subprocess.run(["xdotool", "windowraise", game.window], check=True)
        game.wait_for_paint()

    def shot(self, game, name):
        self.front(game)
        return game.screenshot(os.path.join(self.shots, "%s-%s.png" % (self._testMethodName, name)))

    def click(self, x, y, button=1):
        self.front(self.ann)
        self.ann.click(x, y, button)

    def walk(self, key, seconds, dx, dy):
        self.ann.hold(key, seconds)
        self.player[0] += dx * WALK * seconds
        self.player[1] += dy * WALK * seconds
        time.sleep(0.5)  # the character comes to rest

    @staticmethod
    def walk_to(game, here, there):
        """Walks a character from `here` to `there`, down or up first, then across; returns where it stands."""
        for axis, keys in ((1, ("w", "s")), (0, ("a", "d"))):
            distance = there[axis] - here[axis]
            if abs(distance) > 5:
                game.hold(keys[distance > 0], abs(distance) / WALK)
                time.sleep(0.5)  # the character comes to rest
        return list(there)

    def test_snakes_crawl_near_the_start(self):
        # Before anyone moves the camera stands still, so whatever changes on screen is moving by itself:
        # only snakes do, apart from the characters and the HUD, which are masked.
        first = self.shot(self.ann, "snakes-1")
        time.sleep(4.0)
        second = self.shot(self.ann, "snakes-2")
        masks = [(330, 220, 140, 180),  # the character at the start
                 (600, 0, 200, 200),  # minimap
                 (0, 0, 360, 40),  # the silence warning
                 (0, 440, 800, 160)]  # chat history and toolbar
        regions = changed_regions(first, second, masks)
        if not regions:
            self.skipTest("no snake crawled within sight of the start in this run (they start at random "
                          "places across the whole map)")
        # A crawling snake is small: each place that changed is a snake's size, not a scrolled or redrawn
        # screen. Several snakes may be in sight, far apart, so the places are judged one by one.
        self.assertLess(regions[0][2] * regions[0][3], 200 * 200, regions)

    def arrive(self, game, here, there, name):
        """After a walk to `there`, looks where the tree nearest the start stands in the window and so
        where the character really is, and walks the rest until it stands within 20 units of `there`:
        a held key walks on the game's clock, which falls behind the wall clock on a busy machine.
        Returns where it stands and the screenshot it was seen in."""
        for _ in range(4):
            png = self.shot(game, name)
            expected = screen(here, TREE_FOOT)
            found = find_trunk(png, expected)
            if found is None:
                return here, png
            here = [here[0] - 2 * (found[0] - expected[0]), here[1] - 2 * (found[1] - expected[1])]
            if abs(here[0] - there[0]) <= 20 and abs(here[1] - there[1]) <= 20:
                return here, png
            here = self.walk_to(game, here, there)
        return here, png

    def fell(self):
        """Ann walks up to the tree nearest the start and fells it; returns her screenshot from before."""
        self.player = self.walk_to(self.ann, self.player, ANN_SPOT)
        self.player, standing = self.arrive(self.ann, self.player, ANN_SPOT, "ann-standing")
        # A snake crawling where the log will lie would pass for wood there before the fall: wait for it
        # to crawl on. Left of the spot stands Ann herself.
        log = screen(self.player, LOG)
        deadline = time.time() + 20.0
        while time.time() < deadline and max(brownness(standing, x, log[1] - 12, 8, 24)
                                              for x in range(420, log[0] + 14, 4)) > -55:
            time.sleep(0.5)
            standing = self.shot(self.ann, "ann-standing")
        foot = screen(self.player, TREE_FOOT)
        # The trunk, 100 units above the foot.
        self.click(foot[0], foot[1] - 50)
        # The axe and the progress ring show over the foot of the tree once the game has taken the
        # click, which a busy machine may take a while to hand it.
        deadline = time.time() + 10.0
        while True:
            chopping = self.shot(self.ann, "ann-chopping")
            change = harness.differs(standing, chopping, foot[0] - 20, foot[1] - 20, 40, 40)
            if change > 0.02 or time.time() > deadline:
                break
        self.assertGreater(change, 0.02)
        time.sleep(14.0)
        return standing

    def wait_until_felled(self, game, before, player, name):
        """Screenshots of `game` until the tree is down and its log lies flat, or fails after a deadline.
        The chopping and the fall run on the game's clock, which drops real time beyond 50 ms a frame:
        on a busy machine they take longer than the wall clock says, so the test looks instead of
        sleeping a fixed time."""
        deadline = time.time() + FELLING_DEADLINE
        while True:
            after = self.shot(game, name)
            fault = felling_fault(before, after, player)
            if fault is None or time.time() > deadline:
                break
            time.sleep(1.0)
        self.assertIsNone(fault, "%s (%.0f s after the chop should have ended)" % (fault, FELLING_DEADLINE))
        return after

    def test_a_felled_tree_falls_in_both_games(self):
        # Bob joins only once Ann has walked off: two characters that appear in one place push each
        # other apart, and Ann's clicks are aimed from where her walk has taken her.
        self.player = self.walk_to(self.ann, self.player, ANN_SPOT)
        self.bob = self.join("Bob")
        self.assertTrue(self.ann.wait_for_output("Player 'Bob' joined!", 15), self.ann.stdout())
        time.sleep(1.0)
        self.front(self.bob)
        bob = self.walk_to(self.bob, harness.spawns("Bob")[0], BOB_SPOT)
        bob, _ = self.arrive(self.bob, bob, BOB_SPOT, "bob-arrived")
        # Ann at her place too before Bob's picture from before: standing off it, she can stand where
        # the log will lie in his view.
        self.player, _ = self.arrive(self.ann, self.player, ANN_SPOT, "ann-arrived")
        bob_before = self.shot(self.bob, "bob-before")
        standing = self.fell()
        self.wait_until_felled(self.ann, standing, self.player, "ann-felled")
        # Bob watches from below, where the same tree is in view: it has fallen there too.
        self.wait_until_felled(self.bob, bob_before, bob, "bob-after")

    def test_the_log_is_trimmed_tied_and_dragged(self):
        standing = self.fell()
        self.wait_until_felled(self.ann, standing, self.player, "ann-felled")
        self.walk("d", 0.3, 1, 0)  # within reach of the log's middle
        beside = self.shot(self.ann, "log-beside")
        log = screen(self.player, LOG)
        self.click(log[0] + 30, log[1], button=3)  # trim
        time.sleep(3.0)
        trimmed = self.shot(self.ann, "log-trimmed")
        # The crown at the log's top end has faded away.
        self.assertGreater(harness.differs(beside, trimmed, log[0] + 70, log[1] - 60, 60, 120), 0.05)
        self.click(log[0] + 30, log[1])  # tie
        time.sleep(0.3)

        # Walking down, the log follows on the rope, 250 units from the hand, just above the character.
        self.walk("s", 2.0, 0, 1)
        dragged = self.shot(self.ann, "log-dragged")
        self.walk("s", 1.0, 0, 1)
        further = self.shot(self.ann, "log-dragged-further")
        follows = (345, 195, 100, 30)
        self.assertGreater(brownness(dragged, *follows), 0, "no log above the character after the first walk")
        self.assertGreater(brownness(further, *follows), 0, "the log stayed behind")

        # Untied it stays where it lies.
        self.click(395, 211, button=3)
        time.sleep(0.3)
        self.walk("s", 1.0, 0, 1)
        untied = self.shot(self.ann, "log-untied")
        self.assertLess(brownness(untied, *follows), -30, "an untied log still follows")

    def test_a_square_and_a_road_leading_off_it(self):
        self.ann.key("r")
        time.sleep(0.3)
        self.ann.focus()
        subprocess.run(["xdotool", "mousemove", "--window", self.ann.window, "100", "100"], check=True)
        time.sleep(0.3)
        before = self.shot(self.ann, "roads-before")
        # Clear of the character and the HUD.
        avoid = [(350, 0, 110, 390), (0, 0, 800, 120), (600, 0, 200, 200), (0, 540, 800, 60)]
        centre = road_spot(self.player, avoid)
        for _ in range(3):
            if centre is not None:
                break
            self.walk("d", 1.5, 1, 0)  # on towards open grass
            centre = road_spot(self.player, avoid)
        if centre is None:
            self.skipTest("no clear grass for a square and its road in view here")
        before = self.shot(self.ann, "roads-before")
        tiles = [(centre[0] + 45 * i, centre[1] + 45 * j) for j in (-1, 0, 1) for i in (-1, 0, 1)]
        tiles += [(centre[0] + 45 * i, centre[1]) for i in (2, 3, 4)]
        for x, y in tiles:
            self.click(x, y)
        self.ann.focus()
        subprocess.run(["xdotool", "mousemove", "--window", self.ann.window, "100", "100"], check=True)
        time.sleep(0.5)
        after = self.shot(self.ann, "roads-after")
        # The clicks snap to the tiles under them, up to half a tile (22 pixels) from where they were aimed.
        # The paving leaves a margin of grass round the square, 10 pixels wide.
        inner = (centre[0] - 30, centre[1] - 30, 60, 60)
        self.assertGreater(harness.differs(before, after, *inner), 0.1)
        # Joined: the square is paved without grass across its inner seams...
        square = pixels(after, *inner)
        self.assertGreater(stone_share([p for row in square for p in row]), 0.95)
        # ...and the road leads off its east side as one unbroken band of stone across the seams of its
        # tiles, with grass on both sides of it. The strip starts past the square's furthest right edge.
        strip = pixels(after, centre[0] + 90, centre[1] - 40, 90, 80)
        band = [y for y, row in enumerate(strip) if stone_share(row) > 0.97]
        self.assertGreaterEqual(len(band), 8, "no unbroken road east of the square")
        self.assertLess(len(band), 45, "the road is as wide as a tile: not a path")
        self.assertLess(stone_share(strip[0]), 0.2)
        self.assertLess(stone_share(strip[-1]), 0.2)
        self.ann.key("r")


if __name__ == "__main__":
    unittest.main()
