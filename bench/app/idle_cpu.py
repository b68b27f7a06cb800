#!/usr/bin/python3
"""Standing still at the start: the CPU time the client takes over 10 s (all of
its threads, the software renderer's among them) and its resident memory at the
end. Extra arguments go to the client (e.g. --fps 0 for no frame limit). With
WALKING=1 the character walks right and back left during the measurement, so
that the camera moves every step.
Run from the repository root after a build, with DISPLAY set:
    python3 bench/app/idle_cpu.py [client options]"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "e2e"))
import harness  # noqa: E402

SECONDS = float(os.environ.get("SECONDS_MEASURED", "10"))
WALKING = os.environ.get("WALKING") == "1"
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime + stime


def resident_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


# The software renderer keeps its own threads, as it would on a desktop without a graphics card.
# Walking needs the character to have joined a server; standing still, no server answers.
server = harness.Server() if WALKING else None
game = harness.Game(name="Bench", args=sys.argv[1:],
                    server=server.address() if server else "127.0.0.1:%d" % harness.free_port(),
                    env={"LP_NUM_THREADS": None})
try:
    game.wait_for_window()
    if WALKING and not game.wait_for_output("Registering new channel", 15):
        sys.exit("the client did not join the bench's server:\n" + game.stdout())
    time.sleep(2.0)  # past start-up's own work
    cpu_before, wall_before = cpu_seconds(game.proc.pid), time.monotonic()
    if WALKING:
        game.hold("d", SECONDS / 2)
        game.hold("a", SECONDS / 2)
    else:
        time.sleep(SECONDS)
    cpu = cpu_seconds(game.proc.pid) - cpu_before
    wall = time.monotonic() - wall_before
    print("client %s: %.2f s of CPU over %.1f s %s (%.2f cores), %.0f MB resident"
          % (" ".join(sys.argv[1:]) or "(default options)", cpu, wall,
             "walking" if WALKING else "standing at the start", cpu / wall, resident_mb(game.proc.pid)))
finally:
    game.kill()
    if server:
        server.stop()
