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
bots=${1:?usage: compare.sh BOTS [load tool options]}
shift
source "$root/bench/server/runs.sh"

tool_args=("$@")
# A spread bot's first move is a leap from the start, which the server's checks hold back.
server_args=()
for arg in "$@"; do [ "$arg" = --spread ] && server_args=(--checks off); done
run "one thread, every move to everyone" --threads 1 --interest off "${server_args[@]}"
run "defaults: every core, interest management" "${server_args[@]}"
