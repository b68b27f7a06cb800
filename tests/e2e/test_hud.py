"""The heads-up display as a player meets it in the real game: clicks on the
toolbar, the minimap and the open chat line stay with the display (road mode
lays no road under them), long chat lines wrap, the typing line scrolls and Esc
puts it away unsent, the window says why a connection is over, and the display
stays whole from 400 x 300 up.

At 800 x 600 the toolbar frame covers (100, 552) to (700, 600), the minimap
(613, 12) to (788, 187) inside its frame from (612, 11), and the open chat line
starts at (5, 527). The world view is 1600 x 1200 units, half a pixel per unit."""

import os
import subprocess
import tempfile
import time
import unittest

import harness

SHOTS = tempfile.mkdtemp(prefix="lumenfold-hud-")


def crop(png, x, y, w, h, name):
    out = os.path.join(SHOTS, name)
    subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", out], check=True)
    return out


def colours(png, x, y, w, h):
    """The (r, g, b) of every pixel of a rectangle of a screenshot."""
    out = subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-depth", "8", "txt:-"],
                         capture_output=True, text=True, check=True).stdout
    return [tuple(int(float(v)) for v in line.partition(": (")[2].split(")")[0].split(",")[:3])
            for line in out.splitlines()[1:]]


def grey_pixels(png, x, y, w, h):
    """How many stone-grey pixels (road paving) a rectangle holds; grass, trees and their shadows are far
    greener than red or blue. A road tile with no neighbours is a patch of about 20 x 20 pixels."""
    return sum(1 for r, g, b in colours(png, x, y, w, h) if abs(r - g) < 30 and abs(g - b) < 30 and r > 60)


def grey_rows(png, x, y, w, h):
    """The window rows of the stone-grey pixels of a rectangle, one entry a pixel."""
    found = []
    for i, (r, g, b) in enumerate(colours(png, x, y, w, h)):
        if abs(r - g) < 30 and abs(g - b) < 30 and r > 60:
            found.append(y + i // w)
    return found


def panel_share(png, x, y, w, h):
    """The share of a rectangle in the notice panel's warm near-black; grass, trees and their shadows are
    all greener than red."""
    pixels = colours(png, x, y, w, h)
    return sum(1 for r, g, b in pixels if r >= g >= b and r < 50) / max(len(pixels), 1)


def type_quickly(game, text):
    """Types a long line faster than the harness's pace for words."""
    game.focus()
    subprocess.run(["xdotool", "type", "--delay", "8", text], check=True)


class HudTest(unittest.TestCase):
    def setUp(self):
        self.server = harness.Server()
        self.addCleanup(self.server.stop)

    def game(self, name="Tester", **kwargs):
        game = harness.Game(name=name, server=kwargs.pop("server", self.server.address()), **kwargs)
        self.addCleanup(game.kill)
        game.wait_for_window()
        time.sleep(1.0)
        return game

    def shot(self, game, name):
        return game.screenshot(os.path.join(SHOTS, name + ".png"))

    def test_clicks_on_the_toolbar_the_minimap_and_the_chat_line_lay_no_road(self):
        game = self.game()
        game.key("r")
        time.sleep(0.3)
        # Beside the toolbar and beside the minimap the world takes the click, as it always did.
        game.click(50, 575)
        game.click(560, 100)
        # The five buttons, three slots, both ends of the frame; the minimap's centre and rim.
        for x, y in [(123, 575), (158, 575), (193, 575), (228, 560), (228, 588), (266, 575), (441, 575),
                     (651, 575), (104, 590), (696, 590), (700, 100), (630, 40), (770, 170)]:
            game.click(x, y)
        # The open chat line: clicked, then put away with Esc.
        game.key("Return")
        time.sleep(0.2)
        game.type("abc")
        game.click(120, 537)
        game.key("Escape")
        time.sleep(0.5)
        subprocess.run(["xdotool", "mousemove", "--window", game.window, "400", "150"], check=True)
        time.sleep(0.4)
        before = self.shot(game, "clicked")
        self.assertGreater(grey_pixels(before, 25, 545, 70, 55), 200, "no road beside the toolbar: %s" % before)
        self.assertLess(grey_pixels(before, 98, 515, 40, 32), 40, "a road under the chat line: %s" % before)
        self.assertNotIn("abc", game.stdout(), "Esc sent the line")

        # The world a wider window shows beside the minimap is what lay under it.
        subprocess.run(["xdotool", "windowmove", game.window, "0", "0"], check=True)
        subprocess.run(["xdotool", "windowsize", game.window, "1200", "600"], check=True)
        time.sleep(1.0)
        wide = self.shot(game, "wide")
        self.assertGreater(grey_pixels(wide, 725, 75, 70, 70), 200, "no road beside the minimap: %s" % wide)
        self.assertLess(grey_pixels(wide, 815, 14, 170, 170), 60, "a road under the minimap: %s" % wide)
        subprocess.run(["xdotool", "windowsize", game.window, "800", "600"], check=True)
        time.sleep(1.0)

        # Walking down brings what lay under the toolbar into view. The road laid beside the toolbar marks
        # how far the world moved up: on plain grass a picture's shift alone can match several places.
        game.hold("s", 1.0)
        time.sleep(0.5)
        walked = self.shot(game, "walked")
        marker = grey_rows(walked, 25, 200, 70, 352)
        self.assertGreater(len(marker), 200, "the road beside the toolbar went: %s" % walked)
        d = 575 - int(sum(marker) / len(marker))
        self.assertGreater(d, 70, "the world did not scroll far enough to look under the toolbar")
        band = 555 - d
        self.assertLess(grey_pixels(walked, 105, band - 10, 590, 58), 60,
                        "a road where the toolbar was (%d px up): %s" % (d, walked))

    def test_a_long_line_wraps_on_a_backdrop_and_the_typing_line_keeps_its_end_in_view(self):
        game = self.game()
        plain = self.shot(game, "plain")
        game.key("Return")
        type_quickly(game, "word " * 40)
        game.key("Return")
        time.sleep(0.2)
        game.key("Return")
        type_quickly(game, "x" * 100 + "END")
        time.sleep(1.2)
        typing = self.shot(game, "typing")
        # The history holds the line in three rows on a band darker than the open ground behind them: most
        # of each pixel row across the band (all but the letters) is darker than the same row without it.
        def darkened(y):
            ground = harness.region_mean(plain, 10, y, 300, 1)[1]
            return sum(1 for _, g, _ in colours(typing, 10, y, 300, 1) if g < ground - 30) > 150
        rows = [y for y in range(470, 524, 6) if darkened(y)]
        self.assertGreaterEqual(len(rows), 6, "the long line is not in three rows on a backdrop: %s" % typing)
        # No row runs under the minimap's column, and the typing box stops short of it too.
        self.assertLess(harness.differs(plain, typing, 600, 380, 200, 170), 0.02, typing)
        # The box grew to the chat's width; its end, where the letters END are, is in view.
        self.assertGreater(harness.differs(plain, typing, 560, 530, 30, 14), 0.05, typing)
        game.key("Escape")
        time.sleep(0.5)
        closed = self.shot(game, "closed")
        self.assertLess(harness.differs(plain, closed, 5, 527, 590, 21), harness.differs(plain, typing, 5, 527, 590, 21) / 3,
                        "Esc left the typing line open: %s" % closed)
        self.assertNotIn("xxxEND", game.stdout())

    def test_the_window_says_why_the_game_cannot_go_on_and_esc_quits(self):
        first = self.game("Ann")
        self.assertLess(panel_share(self.shot(first, "welcome"), 20, 52, 500, 60), 0.05, "a notice while all is well")
        port = harness.free_port()
        cases = [
            ("taken", dict(name="Ann"), "already connected"),
            ("unreachable", dict(name="Bob", server="127.0.0.1:%d" % port), "Could not connect"),
        ]
        for label, kwargs, said in cases:
            game = self.game(**kwargs)
            time.sleep(1.5)
            png = self.shot(game, label)
            # A dark panel with a light frame in the middle of the window, over an otherwise empty world.
            self.assertGreater(panel_share(png, 20, 52, 500, 60), 0.6, "%s: no notice: %s" % (label, png))
            # It leaves the character in view.
            self.assertLess(panel_share(png, 360, 250, 80, 130), 0.05, png)
            self.assertIn(said, game.stdout())
            game.key("Escape")
            self.assertEqual(game.wait(10), 0, "%s: Esc did not quit: %s" % (label, game.stderr()))
        # A connection that breaks later is told too.
        self.server.stop()
        time.sleep(2.5)
        lost = self.shot(first, "lost")
        self.assertGreater(panel_share(lost, 20, 52, 500, 60), 0.6, lost)
        first.key("Escape")
        self.assertEqual(first.wait(10), 0)

    def test_the_hud_stays_whole_from_400_by_300_up_and_f3_leaves_the_minimap_clear(self):
        game = self.game()
        # At the screen's corner, so that the largest size is not cut off by the screen's edge.
        subprocess.run(["xdotool", "windowmove", game.window, "0", "0"], check=True)
        for width, height in [(400, 300), (600, 450), (1024, 768)]:
            subprocess.run(["xdotool", "windowsize", game.window, str(width), str(height)], check=True)
            time.sleep(1.2)
            self.assertEqual(game.geometry(), (width, height))
            png = self.shot(game, "size-%dx%d" % (width, height))
            s = min(1.0, width / 800, height / 600)
            # Both ends of the toolbar's wooden frame are inside the window, and the world beside them.
            left, right = width / 2 - 300 * s, width / 2 + 300 * s
            y = int(height - 24 * s)
            for x in (int(left + 4 * s), int(right - 5 * s)):
                r, g, _ = harness.region_mean(png, x - 1, y - 2, 3, 4)
                self.assertGreater(r, g, "no frame at (%d, %d): %s" % (x, y, png))
            # The minimap's disc lies wholly inside, its centre where it belongs.
            size = 175 * s
            cx, cy = width - (12 + 87.5) * s, (12 + 87.5) * s
            self.assertGreater(cx - size / 2, 0)
            self.assertLess(cy + size / 2, height - 48 * s)
            # Shrunk with the toolbar, not left at full size: its rim is where the scale puts it.
            rim = harness.region_mean(png, int(cx - size / 2 + 2 * s), int(cy) - 1, 2, 2)
            self.assertGreater(sum(rim) / 3, 120, "no minimap rim at its left edge: %s" % png)
            if (width, height) == (1024, 768):
                plain = png
                game.key("F3")
                time.sleep(1.5)
                overlay = self.shot(game, "f3")
                self.assertLess(harness.differs(plain, overlay, int(cx - size / 2), int(cy - size / 2), int(size), int(size)),
                                0.03, "the F3 overlay covers the minimap: %s" % overlay)
                # It sits on a dark band.
                self.assertLess(harness.region_mean(overlay, 150, 60, 300, 100)[1],
                                harness.region_mean(plain, 150, 60, 300, 100)[1] - 30, overlay)


if __name__ == "__main__":
    unittest.main()
