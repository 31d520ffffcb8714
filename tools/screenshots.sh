#!/usr/bin/env bash
# Saves PNG screenshots of Klaxor's real windows: the splash, the main window
# ready and counting down, the settings dialog, About and Help. Runs under
# Xvfb on a simulated modem and a store of its own.
# Usage: tools/screenshots.sh [OUTDIR]   (default build/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
out=${1:-$build/screenshots}

scripts/build.sh >/dev/null
tmp=$(mktemp -d "${TMPDIR:-/tmp}/klaxor-shots.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
# The user's settings stay out of reach even if something opens the default store.
export XDG_CONFIG_HOME=$tmp/config XDG_STATE_HOME=$tmp/state XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

if command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tools/screenshots/klaxor-screenshots" "$out"
else
  echo "xvfb-run is not installed (scripts/deps.sh installs it); using Qt's offscreen platform." >&2
  QT_QPA_PLATFORM=offscreen "$build/tools/screenshots/klaxor-screenshots" "$out"
fi
echo "Screenshots in $out"
