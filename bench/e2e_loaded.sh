#!/usr/bin/env bash
# The window tests on a loaded machine: every core kept busy by stress-ng (one CPU worker per core, at
# normal priority, as other work on a shared CI machine would be), and the whole e2e set run three times
# in a row on the Release tree. Exit status 0 only when all three runs passed.
#
# Needs (besides scripts/setup's packages): stress-ng. Run after a build:
#   bench/e2e_loaded.sh [RUNS]            (default 3; LOADERS=N for another number of busy workers)
set -uo pipefail
source "$(dirname "$0")/../scripts/lib.sh"

command -v stress-ng >/dev/null || { echo "bench/e2e_loaded.sh: needs stress-ng (apt-get install stress-ng)" >&2; exit 1; }
[ -d "$root/build" ] || { echo "bench/e2e_loaded.sh: build the Release tree first" >&2; exit 1; }

runs=${1:-3}
loaders=${LOADERS:-$jobs}
export ALSOFT_DRIVERS=null
stress_pid=
finish() {
  [ -n "$stress_pid" ] && kill "$stress_pid" 2>/dev/null && wait "$stress_pid" 2>/dev/null
  stop_xvfb
}
trap finish EXIT
start_xvfb || exit 1

stress-ng --cpu "$loaders" --cpu-method all --quiet &
stress_pid=$!
echo "stress-ng: $loaders busy workers on $jobs cores; display $DISPLAY"

failed=0
for run in $(seq "$runs"); do
  echo
  echo "=== loaded run $run of $runs"
  started=$(date +%s)
  if ctest --test-dir "$root/build" --output-on-failure -L e2e; then
    echo "=== run $run passed in $(( $(date +%s) - started )) s"
  else
    echo "=== run $run FAILED after $(( $(date +%s) - started )) s"
    failed=$((failed + 1))
  fi
done
echo
if [ $failed -eq 0 ]; then
  echo "All $runs loaded runs passed."
else
  echo "$failed of $runs loaded runs failed."
fi
[ $failed -eq 0 ]
