#!/usr/bin/env bash
# Configures and builds one of the CMake presets (dev, ci, release, asan,
# fuzz; default dev) into its folder, or into $BUILD_DIR when set. Extra
# arguments go to cmake's configure step. The ci preset is dev with warnings
# as errors. BUILD_LOAD, when set, starts no further compile while the
# system's load is above it (for builds beside each other). BUILD_TARGETS,
# when set, builds only those targets (names separated by spaces).
# Usage: scripts/build.sh [preset] [-DOPTION=VALUE ...]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=dev
if [ $# -gt 0 ] && [[ $1 != -* ]]; then preset=$1; shift; fi
args=(--preset "$preset")
[ -n "${BUILD_DIR:-}" ] && args+=(-B "$BUILD_DIR")
dir=${BUILD_DIR:-build}
case $preset in dev) dir=${BUILD_DIR:-build} ;; ci) dir=${BUILD_DIR:-build-ci} ;; release) dir=${BUILD_DIR:-build-release} ;;
  asan) dir=${BUILD_DIR:-build-asan} ;; fuzz) dir=${BUILD_DIR:-build-fuzz} ;; esac

# A folder configured by hand with another generator or compiler would make
# cmake refuse the preset: start that folder's cache afresh.
cache=$dir/CMakeCache.txt
if [ -f "$cache" ]; then
  want_cxx=$(cmake --preset "$preset" -N 2>/dev/null | sed -n 's/^ *CMAKE_CXX_COMPILER="\(.*\)"/\1/p')
  if ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$cache" ||
     { [ -n "$want_cxx" ] && ! grep -q "^CMAKE_CXX_COMPILER:[A-Z]*=.*$want_cxx\$" "$cache"; }; then
    echo "build.sh: $dir was configured another way; configuring it afresh."
    rm -rf "$cache" "$dir/CMakeFiles"
  fi
fi
cmake "${args[@]}" "$@" >/dev/null
ninja_args=()
[ -n "${BUILD_LOAD:-}" ] && ninja_args=(-- -l "$BUILD_LOAD")
targets=()
if [ -n "${BUILD_TARGETS:-}" ]; then
  read -r -a names <<< "$BUILD_TARGETS"
  targets=(--target "${names[@]}")
fi
if [ -n "${BUILD_DIR:-}" ]; then
  # A build preset names its own folder; build the one asked for.
  [ "$preset" = fuzz ] && [ ${#targets[@]} -eq 0 ] && targets=(--target fuzz_dialogue fuzz_store klaxor klaxord klaxorpush klaxormqtt klaxorphonenumber klaxor-modemsim)
  cmake --build "$dir" -j"$(nproc)" "${targets[@]}" "${ninja_args[@]}"
else
  cmake --build --preset "$preset" -j"$(nproc)" "${targets[@]}" "${ninja_args[@]}"
fi
