#!/usr/bin/env bash
# Installs the build into a temporary prefix and has systemd check the
# server's unit there: it must parse without a single complaint, start the
# installed program, and keep its exposure (systemd-analyze security) low.
# Usage: systemd_unit.sh BUILD_DIR. Exits 77 (skipped) without systemd-analyze.
set -euo pipefail
build=$1
if ! command -v systemd-analyze >/dev/null; then
  echo "skipped: systemd-analyze is not installed (it comes with systemd)"
  exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/usr" >"$tmp/install.log"
unit="$tmp/usr/lib/systemd/system/lumenfold-server.service"
[ -f "$unit" ] || { echo "cmake --install put no unit at $unit"; exit 1; }
grep -q "^ExecStart=$tmp/usr/bin/lumenfold-server " "$unit" || { echo "the unit does not start $tmp/usr/bin/lumenfold-server:"; grep ExecStart "$unit"; exit 1; }
# verify reports a key it does not know or a value it cannot parse, and goes on with status 0.
out=$(systemd-analyze verify --man=no "$unit" 2>&1) || { echo "$out"; exit 1; }
[ -z "$out" ] || { echo "systemd-analyze verify complains:"; echo "$out"; exit 1; }
for option in DynamicUser=yes StateDirectory=lumenfold ProtectSystem=strict; do
  grep -qx "$option" "$unit" || { echo "the unit lacks $option"; exit 1; }
done
systemd-analyze security --offline=true --threshold=20 "$unit" >"$tmp/security.log" 2>&1 ||
  { tail -5 "$tmp/security.log"; echo "the unit is more exposed than 2.0 of 10"; exit 1; }
grep "Overall exposure" "$tmp/security.log"
