#!/usr/bin/env python3
"""Start-up to first frame, beside its floor: builds the bare SFML window program
(bench_bare_window: the game's window, one cleared frame) with the game's build,
then launches it and the real client under X in turn, the same way, and prints
the time from launch until each one's first frame is drawn into its mapped window (the
X server's damage reports), and the ratio.
Run from the repository root after a build: python3 bench/app/startup.py
(RUNS=N for more runs; LUMENFOLD_BUILD_DIR for another build tree)."""

import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "e2e"))
import harness  # noqa: E402

RUNS = int(os.environ.get("RUNS", "7"))
BARE = os.path.join(harness.BUILD_DIR, "bin", "bench_bare_window")


def build_bare():
    # The preset's build tree is the game's; another tree is built as it was configured.
    command = ["cmake", "--build", harness.BUILD_DIR, "--target", "bench_bare_window"]
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("cannot build bench_bare_window:\n" + done.stdout + done.stderr)


class FirstFrames:
    """The X server's reports of what is drawn where: each window a program creates is watched from
    its creation, before it can draw, and the first drawing into one that is mapped is its first frame
    on screen. Mapping alone shows nothing: a window without a background is empty until drawn."""

    def __init__(self):
        from Xlib import X, display
        self.X = X
        self.display = display.Display()
        # A window may be gone, with its report, before its report is made or taken down: nothing to
        # say about it.
        self.display.set_error_handler(lambda error, request: None)
        self.display.damage_query_version()
        self.display.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.display.sync()
        self.reports = []

    def drain(self):
        while self.display.pending_events():
            self.display.next_event()

    def wait(self, proc, started, what):
        from Xlib.ext import damage
        mapped = set()
        while True:
            if proc.poll() is not None:
                return None
            while self.display.pending_events():
                event = self.display.next_event()
                # By name: the display loads the extension's module under a name of its own.
                kind = type(event).__name__
                if kind == "CreateNotify":
                    self.reports.append(event.window.damage_create(damage.DamageReportRawRectangles))
                elif kind == "MapNotify":
                    mapped.add(event.window.id)
                elif kind == "DamageNotify" and event.drawable.id in mapped:
                    return time.monotonic() - started
            if time.monotonic() - started > 30:
                sys.exit("%s showed no frame within 30 s" % what)
            time.sleep(0.001)

    def forget(self):
        for report in self.reports:
            self.display.damage_destroy(report)
        self.reports = []
        self.display.sync()
        self.drain()


def one_run(frames, client):
    frames.drain()
    started = time.monotonic()
    game = harness.Game(name="Bench", server="127.0.0.1:%d" % harness.free_port(), client=client)
    try:
        shown = frames.wait(game.proc, started, client)
        if shown is None:
            sys.exit("%s exited with %s before its first frame:\n%s%s"
                     % (client, game.proc.returncode, game.stdout(), game.stderr()))
        return shown
    finally:
        game.kill()
        frames.forget()


def describe(what, times):
    print("%-34s median %5.0f ms, min %5.0f ms, max %5.0f ms"
          % (what, statistics.median(times) * 1000, min(times) * 1000, max(times) * 1000))


build_bare()
# Alternating the two spreads whatever else the machine does over both alike.
frames = FirstFrames()
bare, game = [], []
for _ in range(RUNS):
    bare.append(one_run(frames, BARE))
    game.append(one_run(frames, harness.CLIENT))
print("start-up to first frame over %d runs each:" % RUNS)
describe("  bare SFML window", bare)
describe("  the game", game)
print("  the game / bare window: %.2fx (medians)" % (statistics.median(game) / statistics.median(bare)))
