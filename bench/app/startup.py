#!/usr/bin/env python3
"""Start-up to first frame, beside its floor: builds the bare SFML window program
(bench_bare_window: the game's window, one cleared frame) with the game's build,
then launches it and the real client under X in turn, the same way, and prints
the time from launch until each one's window is up and shown, and the ratio.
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


def one_run(client):
    started = time.monotonic()
    game = harness.Game(name="Bench", server="127.0.0.1:%d" % harness.free_port(), client=client)
    try:
        while True:
            if game.proc.poll() is not None:
                sys.exit("%s exited with %s before its window showed:\n%s%s"
                         % (client, game.proc.returncode, game.stdout(), game.stderr()))
            ids = [w for w in harness.Game._lumenfold_windows() if w not in game._known_windows]
            if ids and harness.Game._mapped(ids[0]):
                return time.monotonic() - started
            time.sleep(0.005)
    finally:
        game.kill()


def describe(what, times):
    print("%-34s median %5.0f ms, min %5.0f ms, max %5.0f ms"
          % (what, statistics.median(times) * 1000, min(times) * 1000, max(times) * 1000))


build_bare()
# Alternating the two spreads whatever else the machine does over both alike.
bare, game = [], []
for _ in range(RUNS):
    bare.append(one_run(BARE))
    game.append(one_run(harness.CLIENT))
print("start-up to first frame over %d runs each:" % RUNS)
describe("  bare SFML window", bare)
describe("  the game", game)
print("  the game / bare window: %.2fx (medians)" % (statistics.median(game) / statistics.median(bare)))
