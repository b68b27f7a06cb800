#!/usr/bin/env bash
# What the server's checks of the world cost: the load tool against a fresh local server with
# every check, and then against one that takes what clients say on trust (--checks off), in one
# run, with bots that walk and lay roads. Prints both reports and the refusals each server logged
# (an honest bot is never refused). Loopback only; each run is bounded by the tool's own --seconds.
#
#   bench/server/checks.sh 1000                 # all near the start, a road from each every 5 s
#   bench/server/checks.sh 1000 --roads 1       # more roads
# Extra arguments go to the load tool. TOOL_THREADS sets its threads (default 6).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=${LUMENFOLD_BUILD_DIR:-$root/build}/bin
bots=${1:?usage: checks.sh BOTS [load tool options]}
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

run() {
  local label=$1; shift
  local port=$((40000 + RANDOM % 20000))
  "$bin/lumenfold-server" --port "$port" --max-players $((bots + 100)) --db "$scratch/$port.db" "$@" \
    > "$scratch/server.log" 2>&1 &
  local pid=$!
  sleep 0.5
  echo "=== $label (lumenfold-server $*)"
  "$bin/lumenfold-loadbot" --server "127.0.0.1:$port" --server-pid "$pid" --bots "$bots" \
    --threads "${TOOL_THREADS:-6}" --roads 5 "${tool_args[@]}" || echo "(the load tool failed)"
  kill -INT "$pid"
  wait "$pid" || echo "(the server exited with status $?)"
  echo "refusals logged: $(grep -c 'Refused' "$scratch/server.log" || true)"
}

tool_args=("$@")
run "every check"
run "no checks" --checks off
