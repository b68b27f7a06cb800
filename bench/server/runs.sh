# Shared by compare.sh and checks.sh: `run LABEL [server options]` starts a fresh local server with a
# world file in $scratch, runs the load tool against it with $bots bots and the options in
# tool_args, stops the server and says how many refusals it logged. The caller sets root, bots and
# tool_args.
bin=${LUMENFOLD_BUILD_DIR:-$root/build}/bin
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
  # A port another program took, say: the server's own words, and on to the next run.
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "(the server did not start: $(tail -n 1 "$scratch/server.log"))"
    wait "$pid" || true
    return 0
  fi
  "$bin/lumenfold-loadbot" --server "127.0.0.1:$port" --server-pid "$pid" --bots "$bots" \
    --threads "${TOOL_THREADS:-6}" "${tool_args[@]}" || echo "(the load tool failed)"
  kill -INT "$pid"
  wait "$pid" || echo "(the server exited with status $?)"
  echo "refusals logged: $(grep -c 'Refused' "$scratch/server.log" || true)"
  grep 'Refused' "$scratch/server.log" | head -n 5 || true
}
