#!/usr/bin/env bash
# Builds and runs every test: a normal build with warnings as errors, a build
# with AddressSanitizer and UndefinedBehaviorSanitizer, a ThreadSanitizer run
# of the concurrency tests and, when clang is there, the fuzz targets.
#
#   scripts/test.sh    (build directories under $ZEP_BUILD_ROOT, default build;
#                       parallel jobs: $ZEP_JOBS, default every CPU)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${ZEP_BUILD_ROOT:-$ROOT/build}
JOBS=${ZEP_JOBS:-$(nproc 2>/dev/null || echo 4)}

. "$ROOT/scripts/ensure_packages.sh"

COMMON=(-DZEP_PROTOCOL_DATA_DIR="$ROOT/data/standin")

run() {
  local dir=$1; shift
  local filter=$1; shift
  cmake -S "$ROOT" -B "$dir" "${COMMON[@]}" "$@" >/dev/null
  cmake --build "$dir" -j"$JOBS"
  if [ -n "$filter" ]; then
    ctest --test-dir "$dir" -j"$JOBS" --output-on-failure --timeout 300 -R "$filter"
  else
    ctest --test-dir "$dir" -j"$JOBS" --output-on-failure --timeout 300
  fi
}

echo "== normal build (warnings are errors)"
run "$BUILD/ci-release" "" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEP_WERROR=ON -DZEP_BUILD_BENCH=ON
echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
run "$BUILD/ci-asan" "" -DCMAKE_BUILD_TYPE=Debug -DZEP_SANITIZE=ON
echo "== ThreadSanitizer (concurrency tests)"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  run "$BUILD/ci-tsan" "Concurren" -DCMAKE_BUILD_TYPE=Debug -DZEP_TSAN=ON
if command -v clang++ >/dev/null; then
  echo "== fuzz targets (bounded time)"
  run "$BUILD/ci-fuzz" "^fuzz_" -DCMAKE_BUILD_TYPE=Debug -DZEP_BUILD_FUZZ=ON -DZEP_BUILD_TESTS=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
fi
echo "== all tests passed"
