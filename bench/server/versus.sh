#!/usr/bin/env bash
# Runs lumenfold-loadbot against two server programs in turn, ROUNDS times, each on a fresh world
# file, so that a change to the server is measured against the build before it in one run on one
# machine: interleaving spreads whatever else the machine does over both.
#
#   bench/server/versus.sh OLD_SERVER_BINARY 1000 --check 4
# ROUNDS (default 4) sets the rounds, TOOL_THREADS the tool's threads (default 6), CORES a taskset
# list that both the server and the tool are held to (say 10-14, with everything else moved off).
# Only this build's server is given --exempt 127.0.0.1: an older one may not know the option.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
old=${1:?usage: versus.sh OLD_SERVER BOTS [load tool options]}
bots=${2:?usage: versus.sh OLD_SERVER BOTS [load tool options]}
shift 2
bin=${LUMENFOLD_BUILD_DIR:-$root/build}/bin
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
pin=()
[ -n "${CORES:-}" ] && pin=(taskset -c "$CORES")

for round in $(seq "${ROUNDS:-4}"); do
  for which in before after; do
    if [ "$which" = before ]; then server=("$old"); else server=("$bin/lumenfold-server" --exempt 127.0.0.1); fi
    port=$((40000 + RANDOM % 20000))
    "${pin[@]}" "${server[@]}" --port "$port" --max-players $((bots + 100)) --db "$scratch/$which$round.db" \
      > "$scratch/$which$round.log" 2>&1 &
    pid=$!
    sleep 0.7
    echo "=== round $round, $which (${server[*]})"
    "${pin[@]}" "$bin/lumenfold-loadbot" --server "127.0.0.1:$port" --server-pid "$pid" --bots "$bots" \
      --threads "${TOOL_THREADS:-6}" "$@" || echo "(the load tool failed)"
    kill -INT "$pid"
    wait "$pid" || echo "(the server exited with status $?)"
  done
done
