#!/usr/bin/env bash
# What keeping and serving the figures costs: runs lumenfold-loadbot against a fresh local server
# without --metrics and with it (scraped every second meanwhile, fifteen times as often as a usual
# Prometheus), in turns, ROUNDS times (default 2), the first of each pair changing, and prints each
# report. Compare the server's CPU per delivered move and the relay latency between the runs.
# Loopback only; the scraper is curl.
#
#   bench/server/metrics.sh 1000          # all near the start
# Extra arguments go to the load tool. TOOL_THREADS sets its threads (default 6).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bots=${1:?usage: metrics.sh BOTS [load tool options]}
shift
source "$root/bench/server/runs.sh"
tool_args=("$@")

scraper() {
  local port=$1
  while sleep 1; do curl -s -o /dev/null "http://127.0.0.1:$port/metrics" || true; done
}

without() { run "round $round: no figures"; }
with() {
  local metrics_port=$((20000 + RANDOM % 10000))
  scraper "$metrics_port" &
  local scraper_pid=$!
  run "round $round: figures kept, scraped every second" --metrics "127.0.0.1:$metrics_port"
  kill "$scraper_pid"
  wait "$scraper_pid" 2>/dev/null || true
}

# Which goes first changes from round to round, so that a machine growing busier or quieter
# during the runs favours neither.
for round in $(seq "${ROUNDS:-2}"); do
  if ((round % 2)); then without; with; else with; without; fi
done
