#!/usr/bin/env python3
"""Start-up to first frame: launches the real client under X several times and
prints the time from launch until its window is up and showing the world.
Run from the repository root after a build: python3 bench/app/startup.py"""

import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "e2e"))
import harness  # noqa: E402

RUNS = int(os.environ.get("RUNS", "5"))


def one_run():
    started = time.monotonic()
    game = harness.Game(name="Bench", server="127.0.0.1:%d" % harness.free_port())
    try:
        game.wait_for_output("Have fun!", 60)
        while True:
            ids = [w for w in harness.Game._lumenfold_windows() if w not in game._known_windows]
            if ids and harness.Game._mapped(ids[0]):
                break
            time.sleep(0.005)
        return time.monotonic() - started
    finally:
        game.kill()


times = [one_run() for _ in range(RUNS)]
print("start-up to first frame over %d runs: median %.0f ms, min %.0f ms, max %.0f ms"
      % (RUNS, statistics.median(times) * 1000, min(times) * 1000, max(times) * 1000))
