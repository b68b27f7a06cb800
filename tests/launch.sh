#!/usr/bin/env bash
# Runs one test program as ctest asks. When the program died at its very first X connection because the X
# server refused it, it is run once more. Xvfb now and then closes a connection as soon as the client has
# sent its first bytes, while other clients connect and close around it: eight programs that only open
# and close a display in a loop see about one open in a hundred fail that way. The graphics library aborts
# on it before any test has begun, so running the program again hides nothing that it tests.
set -uo pipefail
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
refused="Failed to open X11 display"

# Standard output goes straight through; standard error goes through a copy that is kept.
run() {
  { "$@" 2>&1 1>&3 3>&- | tee "$errors" >&2; } 3>&1
  return "${PIPESTATUS[0]}"
}

run "$@"
status=$?
if [ $status -eq 134 ] && [ -n "${DISPLAY:-}" ] && grep -q "$refused" "$errors"; then
  echo "(the X server refused this program's first connection; running it once more)" >&2
  sleep 0.2
  run "$@"
  status=$?
fi
exit $status
