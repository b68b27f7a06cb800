#!/usr/bin/python3
"""Closing, again and again: opens a fresh game RUNS times (20 by default),
sends it one close request at a random moment 1 to 3 s after its window
appears, and needs an exit with status 0 within 2 s each time. Prints each
run and the figure; exits 1 when any close was missed. Extra arguments go to
the client: --fps 0 keeps the X server busiest with drawing.
Run from the repository root after a build, with DISPLAY set:
    python3 bench/app/close_stress.py [client options]"""

import os
import random
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "e2e"))
import harness  # noqa: E402

RUNS = int(os.environ.get("RUNS", "20"))
EXIT_WITHIN = 2.0


def one_run(number):
    game = harness.Game(name="Closer", args=sys.argv[1:], server="127.0.0.1:%d" % harness.free_port())
    try:
        game.wait_for_window()
        delay = random.uniform(1.0, 3.0)
        time.sleep(delay - 0.5)  # wait_for_window has already waited half a second
        sent = time.monotonic()
        code = game.close_and_wait(EXIT_WITHIN)
        took = time.monotonic() - sent
        ok = code == 0
        print("run %2d/%d: close sent %.1f s after the window, %s after %.2f s"
              % (number, RUNS, delay, "exit status %s" % code if code is not None else "still running", took),
              flush=True)
        if not ok:
            sys.stderr.write(game.stderr())
        return ok
    finally:
        game.kill()


closed = sum(one_run(n + 1) for n in range(RUNS))
print("closed on the first request with status 0 within %.0f s: %d of %d" % (EXIT_WITHIN, closed, RUNS))
sys.exit(0 if closed == RUNS else 1)
