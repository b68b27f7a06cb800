#!/usr/bin/env bash
# What the server's checks of the world cost: the load tool against a fresh local server with
# every check, and then against one that takes what clients say on trust (--checks off), in one
# run, with bots that walk, lay roads and chop the trees near them. Prints both reports and the refusals each server logged
# (an honest bot is never refused). Loopback only; each run is bounded by the tool's own --seconds.
#
#   bench/server/checks.sh 1000                 # all within 1,000 units of the start (its nearest
#                                               # trees are 700 away), a road from each every 5 s,
#                                               # chopping started or stopped every 3 s
#   bench/server/checks.sh 1000 --roads 1       # more roads
# Extra arguments go to the load tool. TOOL_THREADS sets its threads (default 6).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bots=${1:?usage: checks.sh BOTS [load tool options]}
shift
source "$root/bench/server/runs.sh"

tool_args=(--roam 1000 --roads 5 --chop 3 "$@")
run "every check"
run "no checks" --checks off
