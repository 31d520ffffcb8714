#!/usr/bin/env bash
# The benchmark suite: builds klaxor, the simulator and the floor program,
# measures them (CPU time, and instructions under callgrind) and writes
# bench/RESULTS.md; exits non-zero on a missed target.
# Usage: bench/run.sh [--smoke] [--no-build] [--build-dir DIR] [--keep]
#   --smoke  one short cycle of every part (the test suite runs this); writes no results
set -euo pipefail
cd "$(dirname "$0")/.."
build=1
args=()
dir=${BUILD_DIR:-build}
while [ $# -gt 0 ]; do
  case "$1" in
    --no-build) build=0 ;;
    --build-dir) dir=$2; shift ;;
    *) args+=("$1") ;;
  esac
  shift
done
if [ "$build" = 1 ]; then
  scripts/deps.sh python3 valgrind x11-utils stress-ng mosquitto mosquitto-clients
  BUILD_DIR=$dir scripts/build.sh -DKLAXOR_BENCH=ON
fi
exec python3 bench/bench.py --build-dir "$dir" "${args[@]}"
