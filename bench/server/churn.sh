#!/usr/bin/env bash
# The server's resident memory empty, with 3,000 players walking spread over the map (or
# PLAYERS), and after they have all left and the server has had two turns of its trim timer:
# the memory players took must come back. Loopback only. SERVER_ARGS go to the server.
#
#   bench/server/churn.sh          # 3,000 players
#   bench/server/churn.sh 1000
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=${LUMENFOLD_BUILD_DIR:-$root/build}/bin
players=${1:-3000}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
port=$((40000 + RANDOM % 20000))
rss() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }

"$bin/lumenfold-server" --port "$port" --max-players $((players + 100)) --db "$scratch/world.db" \
  --exempt 127.0.0.1 ${SERVER_ARGS:-} > "$scratch/server.log" 2>&1 &
server=$!
sleep 2
empty=$(rss "$server")
"$bin/lumenfold-loadbot" --server "127.0.0.1:$port" --server-pid "$server" --bots "$players" --spread \
  --check 10 --threads "${TOOL_THREADS:-6}" --warmup 3 --seconds 10 > "$scratch/load.out" 2> /dev/null || true
playing=$(sed -n 's/.*server resident memory \([0-9]*\) kB once warm.*/\1/p' "$scratch/load.out")
grep -E "^bots|p99" "$scratch/load.out" || true
sleep 12
left=$(rss "$server")
kill -INT "$server"; wait "$server" || true
echo "server resident memory: empty ${empty} kB, with $players players ${playing:-?} kB, after they left ${left} kB ($(awk -v a="$left" -v b="$empty" 'BEGIN {printf "%.2f", a / b}')x empty)"
