#!/usr/bin/env bash
# Installs what is missing, builds and runs every test through CTest (the ci
# workflow preset: the dev build with warnings as errors, in build-ci); builds
# the Debian package and checks it (scripts/package.sh); then the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer
# with leak checking (build-asan), and each libFuzzer target for a short,
# fixed time (clang, build-fuzz). FUZZ_SECONDS sets that time (0 skips the
# fuzz pass, and clang is then not needed).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/checks.sh
jobs=$(nproc)
CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs} CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$jobs} \
  cmake --workflow --preset ci

# The Debian package, checked with lintian; as root (CI) also installed,
# run and removed again.
echo "== Package (build-package)"
package_args=()
[ "$(id -u)" -eq 0 ] && package_args=(--install)
scripts/package.sh "${package_args[@]}"

echo "== Sanitizer pass (build-asan)"
scripts/build.sh asan
ctest --preset asan -j"$jobs"

seconds=${FUZZ_SECONDS:-20}
[ "$seconds" -gt 0 ] || exit 0
echo "== Fuzz pass (build-fuzz, ${seconds} s each)"
scripts/deps.sh clang libclang-rt-14-dev
scripts/build.sh fuzz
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
exit $status
