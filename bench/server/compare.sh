#!/usr/bin/env bash
# Runs lumenfold-loadbot against a fresh local server twice: once as the first server ran (one
# thread, every move to everyone) and once with the defaults (every core, interest management), and
# prints both reports. Loopback only; each run is bounded by the tool's own --warmup and --seconds.
#
#   bench/server/compare.sh 1000            # all near the start, the worst case
#   bench/server/compare.sh 5000 --spread   # spread over the map's land
# Extra arguments go to the load tool. TOOL_THREADS sets its threads (default 6).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=${LUMENFOLD_BUILD_DIR:-$root/build}/bin
bots=${1:?usage: compare.sh BOTS [load tool options]}
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

run() {
  local label=$1; shift
  local port=$((40000 + RANDOM % 20000))
  # The bots all come from 127.0.0.1, a local bot farm: the limits per address would refuse most.
  "$bin/lumenfold-server" --port "$port" --max-players $((bots + 100)) --db "$scratch/$port.db" --exempt 127.0.0.1 "$@" \
    > "$scratch/server.log" 2>&1 &
  local pid=$!
  sleep 0.5
  echo "=== $label (lumenfold-server $*)"
  "$bin/lumenfold-loadbot" --server "127.0.0.1:$port" --server-pid "$pid" --bots "$bots" \
    --threads "${TOOL_THREADS:-6}" "${tool_args[@]}" || echo "(the load tool failed)"
  kill -INT "$pid"
  wait "$pid" || echo "(the server exited with status $?)"
}

tool_args=("$@")
run "one thread, every move to everyone" --threads 1 --interest off
run "defaults: every core, interest management"
