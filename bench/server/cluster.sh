#!/usr/bin/env bash
# One world on three servers of this machine against the same world on one: starts a throwaway
# nats-server and PostgreSQL in a scratch folder, three lumenfold-servers with --cluster, runs the
# load tool with the bots dealt to the three in turn (it tells the latency between bots on one
# server from that between bots on two), then the same bots against one server with its SQLite
# file. Prints both reports, and the CPU of NATS and of PostgreSQL over the cluster's run.
#
#   bench/server/cluster.sh 1000              # all near the start, the worst case
#   bench/server/cluster.sh 1000 --check 4    # extra arguments go to the load tool
# SERVER_THREADS sets each server's threads (default 2), TOOL_THREADS the tool's (default 6);
# ALONE=0 skips the run on one server.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bots=${1:?usage: cluster.sh BOTS [load tool options]}
shift
bin=${LUMENFOLD_BUILD_DIR:-$root/build}/bin
threads=${SERVER_THREADS:-2}
scratch=$(mktemp -d)
chmod 755 "$scratch"
pids=()
pg_bin=$(dirname "$(readlink -f "$(command -v initdb)")")
as_owner=()
[ "$(id -u)" = 0 ] && as_owner=(runuser -u nobody --)
cleanup() {
  for pid in "${pids[@]}"; do kill -INT "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -d "$scratch/pg" ] && "${as_owner[@]}" "$pg_bin/pg_ctl" -D "$scratch/pg" -m fast -w stop > /dev/null 2>&1 || true
  [ -n "${KEEP_SCRATCH:-}" ] && echo "kept $scratch" || rm -rf "$scratch"
}
trap cleanup EXIT

port() { echo $((20000 + RANDOM % 30000)); }
# Sums the user and system CPU ticks of the given processes.
ticks() {
  local sum=0 pid
  for pid in "$@"; do
    [ -r "/proc/$pid/stat" ] || continue
    read -r -a fields < <(sed 's/.*) //' "/proc/$pid/stat")
    sum=$((sum + fields[11] + fields[12]))
  done
  echo "$sum"
}

nats_port=$(port)
nats-server -a 127.0.0.1 -p "$nats_port" > "$scratch/nats.log" 2>&1 &
nats_pid=$!
pids+=("$nats_pid")
for _ in $(seq 50); do (echo > "/dev/tcp/127.0.0.1/$nats_port") 2>/dev/null && break; sleep 0.1; done

pg_port=$(port)
mkdir "$scratch/pg" "$scratch/sock"
[ "$(id -u)" = 0 ] && chown nobody "$scratch/pg" "$scratch/sock"
"${as_owner[@]}" "$pg_bin/initdb" -D "$scratch/pg" -A trust -U lumenfold > "$scratch/initdb.log"
"${as_owner[@]}" "$pg_bin/pg_ctl" -D "$scratch/pg" -l "$scratch/sock/pg.log" -w \
  -o "-p $pg_port -k $scratch/sock -c listen_addresses=127.0.0.1" start > /dev/null
"$pg_bin/createdb" -h 127.0.0.1 -p "$pg_port" -U lumenfold world
db="postgresql://lumenfold@127.0.0.1:$pg_port/world"
postmaster=$(head -1 "$scratch/pg/postmaster.pid")

addresses=() server_pids=()
for i in 1 2 3; do
  p=$(port)
  "$bin/lumenfold-server" --cluster "nats://127.0.0.1:$nats_port" --db "$db" --port "$p" --threads "$threads" \
    --max-players $((bots + 100)) --exempt 127.0.0.1 > "$scratch/server$i.log" 2>&1 &
  pids+=("$!")
  server_pids+=("$!")
  addresses+=("127.0.0.1:$p")
done
sleep 1.5
joined() { local IFS=,; echo "$*"; }

echo "=== three servers of one world, $threads threads each (NATS and PostgreSQL on this machine too)"
others_before=$(ticks "$nats_pid" "$postmaster" $(pgrep -P "$postmaster"))
nats_before=$(ticks "$nats_pid")
started=$(date +%s.%N)
"$bin/lumenfold-loadbot" --server "$(joined "${addresses[@]}")" --server-pid "$(joined "${server_pids[@]}")" \
  --bots "$bots" --threads "${TOOL_THREADS:-6}" "$@" || echo "(the load tool failed)"
elapsed=$(echo "$(date +%s.%N) - $started" | bc)
nats_after=$(ticks "$nats_pid")
others_after=$(ticks "$nats_pid" "$postmaster" $(pgrep -P "$postmaster"))
hz=$(getconf CLK_TCK)
echo "  over the whole run of the tool ($elapsed s, connecting and warming up included):"
echo "  nats-server CPU $(echo "scale=2; ($nats_after - $nats_before) / $hz / $elapsed" | bc) cores," \
  "PostgreSQL CPU $(echo "scale=2; ($others_after - $others_before - $nats_after + $nats_before) / $hz / $elapsed" | bc) cores"
for i in 1 2 3; do
  echo "  server $i refusals logged: $(grep -c 'Refused' "$scratch/server$i.log" || true)"
done
for pid in "${server_pids[@]}"; do kill -INT "$pid" 2>/dev/null; wait "$pid" || true; done

[ "${ALONE:-1}" = 0 ] && exit 0
echo "=== one server alone, $((threads * 3)) threads, with its SQLite file"
p=$(port)
"$bin/lumenfold-server" --db "$scratch/alone.db" --port "$p" --threads $((threads * 3)) \
  --max-players $((bots + 100)) --exempt 127.0.0.1 > "$scratch/alone.log" 2>&1 &
alone=$!
pids+=("$alone")
sleep 0.5
"$bin/lumenfold-loadbot" --server "127.0.0.1:$p" --server-pid "$alone" --bots "$bots" \
  --threads "${TOOL_THREADS:-6}" "$@" || echo "(the load tool failed)"
