#!/usr/bin/env bash
# Runs a caller against a simulated ECR of its own on loopback TCP:
#   run_with_simecr.sh SIMECR DATA_DIR PROGRAM ARGS...
# Each "@ECR@" among ARGS becomes 127.0.0.1:PORT. Fails when the program
# fails or the simulated ECR saw the protocol broken.
set -euo pipefail
sim=$1 data=$2
shift 2
work=$(mktemp -d /tmp/zep_run.XXXXXX)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
"$sim" --tcp 0 --data "$data" >"$work/out" 2>"$work/err" &
pid=$!
port=""
for _ in $(seq 1 100); do
  if read -r kind _ p <"$work/out" 2>/dev/null && [ "$kind" = tcp ]; then port=$p; break; fi
  sleep 0.1
done
[ -n "$port" ] || { echo "the simulated ECR did not start:"; cat "$work/err"; exit 1; }
args=()
for a in "$@"; do args+=("${a//@ECR@/127.0.0.1:$port}"); done
"${args[@]}"
kill "$pid"
wait "$pid" || true
pid=""
if grep -q violation "$work/err"; then
  echo "the simulated ECR saw the protocol broken:"
  cat "$work/err"
  exit 1
fi
