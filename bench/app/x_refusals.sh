#!/usr/bin/env bash
# Shows that Xvfb itself now and then refuses a connection while other clients open and close theirs:
# eight programs that do nothing but open and close a display, 1,000 times each, on a private Xvfb.
# Each prints how many of its opens failed; the game is not involved. tests/launch.sh runs a test
# program again when that happened to its first connection.
#   bench/app/x_refusals.sh [OPENS_EACH]
set -euo pipefail
opens=${1:-1000}
scratch=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$scratch"' EXIT
cat >"$scratch/opens.c" <<'C'
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
int main(int argc, char** argv) {
    int n = atoi(argv[1]), failed = 0;
    for (int i = 0; i < n; ++i) {
        Display* display = XOpenDisplay(NULL);
        if (display == NULL) {
            ++failed;
            continue;
        }
        XCloseDisplay(display);
    }
    printf("%d of %d opens failed\n", failed, n);
    return 0;
}
C
cc -O1 "$scratch/opens.c" -o "$scratch/opens" -lX11
for n in $(seq 150 250); do [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }; done
Xvfb "$display" -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
for _ in $(seq 8); do DISPLAY=$display "$scratch/opens" "$opens" & done
wait $(jobs -p | grep -v "^$xvfb$")
