#!/usr/bin/env bash
# Builds the library, the simulated ECR and the receipt demo, serves the
# simulated ECR on loopback TCP, runs one receipt against it and stops it.
#
#   scripts/demo.sh            (build directory: $ZEP_BUILD_ROOT/demo, default build/demo;
#                               parallel jobs: $ZEP_JOBS, default every CPU)
#
# The same demo drives a real ECR, and there it issues a real fiscal receipt
# with a real card payment:
#   <build>/examples/receipt_demo --tcp HOST:PORT CONFIG_DIR
#   <build>/examples/receipt_demo --serial DEVICE CONFIG_DIR
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${ZEP_BUILD_ROOT:-$ROOT/build}/demo
JOBS=${ZEP_JOBS:-$(nproc 2>/dev/null || echo 4)}
. "$ROOT/scripts/ensure_packages.sh"

cmake -S "$ROOT" -B "$BUILD" -DZEP_PROTOCOL_DATA_DIR="$ROOT/data/standin" >/dev/null
cmake --build "$BUILD" -j"$JOBS" --target ZepLinkDLL simecr_main receipt_demo

WORK=$(mktemp -d /tmp/zep_demo.XXXXXX)
SIM_PID=""
cleanup() {
  if [ -n "$SIM_PID" ]; then
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# The simulated ECR prints "tcp 127.0.0.1 PORT" once it listens.
"$BUILD/tests/zep_simecr" --tcp 0 --data "$ROOT/data/standin" >"$WORK/sim.out" 2>"$WORK/sim.err" &
SIM_PID=$!
PORT=""
for _ in $(seq 1 50); do
  if read -r kind host port <"$WORK/sim.out" 2>/dev/null && [ "$kind" = tcp ]; then
    PORT=$port
    break
  fi
  sleep 0.1
done
if [ -z "$PORT" ]; then
  echo "demo: the simulated ECR did not start" >&2
  cat "$WORK/sim.err" >&2
  exit 1
fi

echo "demo: the ECR is simulated (tests/simecr on 127.0.0.1:$PORT): no real receipt is issued"
# The configuration and the library's log stay in the build directory.
mkdir -p "$BUILD/run"
"$BUILD/examples/receipt_demo" --tcp "127.0.0.1:$PORT" "$BUILD/run"
