#!/usr/bin/env bash
# Installs what is missing, builds and runs every test through CTest (the ci
# presets: the dev build with warnings as errors and Debian's compiler and
# linker flags, in build-ci); makes the Debian package from that same build
# and checks it (scripts/package.sh --tree build-ci); then the whole suite
# again under AddressSanitizer and UndefinedBehaviorSanitizer with leak
# checking (build-asan), and each libFuzzer target for a short, fixed time
# (clang, build-fuzz); the three trees build at once. FUZZ_SECONDS sets that time
# (0 skips the fuzz pass, and clang is then not needed); KLAXOR_TEST_JOBS
# how many tests run at once. Compiles go through ccache (its cache in
# ~/.cache/ccache unless CCACHE_DIR says otherwise), unless a compiler
# launcher is set already.
#
# scripts/test.sh --stress N [--cores LIST] instead builds only the ci tree
# and runs its suite N times in a row, with stress-ng keeping the cores busy
# beside it (two workers a core), reports each run's failures and exits
# non-zero if any run failed. --cores (a taskset list, e.g. 0,1) pins both
# to those cores. A suite that passes only on a quiet machine fails here.
set -euo pipefail
cd "$(dirname "$0")/.."
stress_runs=""
cores=""
while [ $# -gt 0 ]; do
  case $1 in
    --stress) stress_runs=${2:?--stress needs a count}; shift 2 ;;
    --cores) cores=${2:?--cores needs a list}; shift 2 ;;
    *) echo "usage: scripts/test.sh [--stress N [--cores LIST]]" >&2; exit 2 ;;
  esac
done
[ -z "$cores" ] || [ -n "$stress_runs" ] || { echo "--cores goes with --stress" >&2; exit 2; }
[ -z "$stress_runs" ] || FUZZ_SECONDS=0
seconds=${FUZZ_SECONDS:-20}
# One install for the whole run, the fuzz pass's compiler with it.
extra=(ccache dpkg-dev)
[ -n "$stress_runs" ] && extra+=(stress-ng)
[ "$seconds" -gt 0 ] && extra+=(clang libclang-rt-14-dev)
scripts/deps.sh "${extra[@]}"
jobs=$(nproc)
pin=()
if [ -n "$cores" ]; then
  pin=(taskset -c "$cores")
  jobs=$("${pin[@]}" nproc)
fi
# Most tests wait on real programs, a pty or the disk far more than they
# compute (the whole suite keeps two cores about a fifth busy), so CTest runs
# several a core; KLAXOR_TEST_JOBS sets how many at once.
test_jobs=${KLAXOR_TEST_JOBS:-$((jobs * 3 + 2 > 32 ? 32 : jobs * 3 + 2))}
logs=build-logs
mkdir -p "$logs"
# Each pass says when it ends, counted from the start.
passed() { echo "== $1: done at ${SECONDS} s"; }
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}
if [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
  # Hits across clones in other folders; the tests' precompiled headers too.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros}
fi

# The stress run: the ci tree alone, its suite N times under load.
if [ -n "$stress_runs" ]; then
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  ldflags=$(dpkg-buildflags --get LDFLAGS)
  cmake --preset ci -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
    -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" >/dev/null
  cmake --build --preset ci
  passed "Build (build-ci)"
  workers=$((jobs * 2))
  "${pin[@]}" stress-ng --cpu "$workers" --timeout 0 --quiet > /dev/null 2>&1 &
  stressor=$!
  trap 'kill "$stressor" 2>/dev/null; wait "$stressor" 2>/dev/null || true' EXIT
  echo "== stress-ng: $workers workers on ${cores:-all $jobs cores}; ctest -j$test_jobs"
  failed_runs=0
  for run in $(seq 1 "$stress_runs"); do
    start=$SECONDS
    if "${pin[@]}" ctest --preset ci -j"$test_jobs" > "$logs/stress-$run.log" 2>&1; then
      echo "== Run $run of $stress_runs: passed ($((SECONDS - start)) s)"
    else
      failed_runs=$((failed_runs + 1))
      echo "== Run $run of $stress_runs: FAILED ($((SECONDS - start)) s); see $logs/stress-$run.log"
      sed -n '/tests failed out of/,$p' "$logs/stress-$run.log"
    fi
  done
  echo "== $failed_runs of $stress_runs runs failed (uptime: $(uptime))"
  [ "$failed_runs" -eq 0 ]
  exit
fi

# The source checks and the three trees at once: one tree alone keeps only a
# few cores busy (its links and Qt's moc wait on what they need), and no
# test starts before all are built. The load limit keeps the three from
# running three times the cores' compiles on a machine of many.
export BUILD_LOAD=${BUILD_LOAD:-$((jobs + jobs / 2 + 1))}
scripts/checks.sh > "$logs/checks.log" 2>&1 &
checks=$!
scripts/build.sh asan > "$logs/asan.log" 2>&1 &
asan=$!
fuzz=""
if [ "$seconds" -gt 0 ]; then
  scripts/build.sh fuzz > "$logs/fuzz.log" 2>&1 &
  fuzz=$!
fi
# The package is made from the tree the tests ran on: Debian's flags
# (hardening: stack protector, fortify, relro, now, PIE) are its flags.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake --preset ci -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags"
cmake --build --preset ci -- -l "$BUILD_LOAD"
passed "Build (build-ci)"
# A job that failed: its output, and the run ends.
await() {
  local pid=$1 what=$2 log=$3
  if ! wait "$pid"; then
    tail -n 60 "$log" >&2
    echo "$what failed; see $log" >&2
    exit 1
  fi
}
await "$checks" "The source checks" "$logs/checks.log"
cat "$logs/checks.log"
passed "Source checks"
await "$asan" "The sanitizer tree's build" "$logs/asan.log"
passed "Build (build-asan)"
[ -z "$fuzz" ] || { await "$fuzz" "The fuzz tree's build" "$logs/fuzz.log"; passed "Build (build-fuzz)"; }

ctest --preset ci -j"$test_jobs"
passed "Tests (build-ci)"

# The Debian package, checked with lintian; as root (CI) also installed,
# run and removed again.
echo "== Package (from build-ci)"
package_args=(--tree build-ci)
[ "$(id -u)" -eq 0 ] && package_args+=(--install)
scripts/package.sh "${package_args[@]}"
passed "Package"

echo "== Sanitizer pass (build-asan)"
ctest --preset asan -j"$test_jobs"
passed "Tests (build-asan)"

[ "$seconds" -gt 0 ] || exit 0
echo "== Fuzz pass (build-fuzz, ${seconds} s each)"
targets=(fuzz_dialogue fuzz_store)
pids=()
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  # New finds go to the build folder; the checked-in corpus only seeds.
  mkdir -p "build-fuzz/corpus/$name" "build-fuzz/artifacts/$name"
  ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
    "build-fuzz/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="build-fuzz/artifacts/$name/" \
      "build-fuzz/corpus/$name" "fuzz/corpus/$name" > "build-fuzz/$target.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    status=1
    target=${targets[$i]}
    echo "$target failed; see build-fuzz/$target.log and build-fuzz/artifacts/${target#fuzz_}/" >&2
    tail -n 30 "build-fuzz/$target.log" >&2
  fi
done
grep -h "stat::number_of_executed_units" build-fuzz/fuzz_*.log || true
passed "Fuzz"
exit $status
