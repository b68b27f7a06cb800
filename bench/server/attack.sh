#!/usr/bin/env bash
# Runs 50 honest load-tool bots (from 127.0.0.1, which the server exempts as a local bot farm)
# against a fresh local server (--threads 2) with no attack, then under each attack of
# lumenfold-attackbot alone, then under all at once, and prints for each: honest bots accepted,
# their relay latency, the server's resident memory, and the log's size against its bound.
# The world holds 50,000 felled trees in every run, so that a greeting is large (about 1 MB).
#
#   bench/server/attack.sh                       # none, each attack, all
#   bench/server/attack.sh silent connect        # just these (each alone)
# BOTS (default 50), SECONDS (measured, default 10) and LOG_MB (the log's bound, default 20) may be set.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=${LUMENFOLD_BUILD_DIR:-$root/build}/bin
bots=${BOTS:-50}
seconds=${SECONDS_MEASURED:-10}
log_mb=${LOG_MB:-20}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(none silent reconnect keepalive greeting slow connect all)

# A world file with 50,000 felled trees, copied for each run.
sqlite3 "$scratch/world.db" "CREATE TABLE felled_trees (entity INTEGER NOT NULL UNIQUE CHECK (entity BETWEEN 1 AND 4294967295));
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) INSERT INTO felled_trees SELECT i FROM n;"

printf '%-10s %-10s %-10s %-10s %-12s %-14s %s\n' attack accepted p99_ms max_ms server_kB log_bytes attacker
for attack in "${cases[@]}"; do
  port=$((40000 + RANDOM % 20000))
  cp "$scratch/world.db" "$scratch/run.db"
  rm -f "$scratch/server.log" "$scratch/server.log.1"
  "$bin/lumenfold-server" --port "$port" --threads 2 --max-players 300 --db "$scratch/run.db" \
    --exempt 127.0.0.1 --log-file "$scratch/server.log" --log-max-mb "$log_mb" > "$scratch/stdout" 2>&1 &
  server=$!
  sleep 0.5
  attacker=""
  if [ "$attack" != none ]; then
    "$bin/lumenfold-attackbot" --server "127.0.0.1:$port" --attack "$attack" --seconds $((seconds + 12)) \
      > "$scratch/attack.out" 2>&1 &
    attacker=$!
    sleep 2
  fi
  "$bin/lumenfold-loadbot" --server "127.0.0.1:$port" --server-pid "$server" --bots "$bots" --threads 2 \
    --warmup 3 --seconds "$seconds" > "$scratch/load.out" 2> /dev/null || true
  [ -z "$attacker" ] || wait "$attacker" || true
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$server/status")
  kill -INT "$server"; wait "$server" || true
  accepted=$(sed -n 's/.*(accepted \([0-9]*\),.*/\1/p' "$scratch/load.out" | head -1)
  p99=$(sed -n 's/.*p99 \([0-9.]*\) ms.*/\1/p' "$scratch/load.out" | head -1)
  max=$(sed -n 's/.*max \([0-9.]*\) ms.*/\1/p' "$scratch/load.out" | head -1)
  logbytes=$( (cat "$scratch/server.log" "$scratch/server.log.1" 2> /dev/null || true) | wc -c)
  summary=$( [ -z "$attacker" ] && echo - || tr '\n' ';' < "$scratch/attack.out")
  printf '%-10s %-10s %-10s %-10s %-12s %-14s %s\n' "$attack" "${accepted:-?}/$bots" "${p99:-?}" "${max:-?}" \
    "$rss" "$logbytes/$((log_mb << 20))" "$summary"
  [ -z "${VERBOSE:-}" ] || { cat "$scratch/load.out"; tail -20 "$scratch/server.log"; }
done
