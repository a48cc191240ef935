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

echo "demo: the ECR is simulated (tests/simecr on loopback TCP): no real receipt is issued"
# The configuration and the library's log stay in the build directory.
mkdir -p "$BUILD/run"
"$ROOT/scripts/run_with_simecr.sh" "$BUILD/tests/zep_simecr" "$ROOT/data/standin" \
  "$BUILD/examples/receipt_demo" --tcp @ECR@ "$BUILD/run"
