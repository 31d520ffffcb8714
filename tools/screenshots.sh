#!/usr/bin/env bash
# Saves PNG screenshots of Klaxor's real windows: the splash, the main window
# ready, counting down and with log lines selected, the settings dialog
# (alone and on the screen beside the main window), two message boxes,
# About and Help, and the tray icon in each state in a tray host (trayer)
# started after it, and the desktop notifications of a call and of a failed
# page under dunst. Three sets: the default theme at scale 1 (OUTDIR), a
# dark palette (OUTDIR/dark) and scale 2 (OUTDIR/scale2). Runs under Xvfb on
# a simulated modem and a store of its own, in the locale's language
# (LANG=de_DE.UTF-8 tools/screenshots.sh).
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
# The plugins (SIP, call monitor, push) where the build leaves them, so the
# tray's tooltip shows the lines and not a plugin missing.
export KLAXOR_PLUGIN_PATH=${KLAXOR_PLUGIN_PATH:-$(realpath -m "$build/src")}

# shots [ENV=VALUE ...] -- ARGS...: one set, on a screen of its own.
shots() {
  local env=()
  while [ "$1" != -- ]; do env+=("$1"); shift; done
  shift
  if command -v xvfb-run >/dev/null; then
    # Twice the pixels for scale 2, so the windows have the same room.
    local screen="1280x1024x24"
    [[ " ${env[*]-} " == *" QT_SCALE_FACTOR=2 "* ]] && screen="2560x2048x24"
    # A session bus of its own with no notification service: the tray's
    # balloons, and nothing sent to the desktop this runs on.
    env "${env[@]}" tests/support/notifybus.sh empty \
      xvfb-run -a -s "-screen 0 $screen" "$build/tools/screenshots/klaxor-screenshots" "$@"
  else
    env "${env[@]}" QT_QPA_PLATFORM=offscreen tests/support/notifybus.sh empty "$build/tools/screenshots/klaxor-screenshots" "$@"
  fi
}
command -v xvfb-run >/dev/null ||
  echo "xvfb-run is not installed (scripts/deps.sh installs it); using Qt's offscreen platform." >&2
shots -- --tray --lines "$out"
# The desktop notifications, from dunst on a bus of its own.
NOTIFYBUS_SCREEN=1280x1024x24 tests/support/notifybus.sh dunst \
  "$build/tools/screenshots/klaxor-screenshots" --notifications "$out"
shots -- --dark --lines "$out/dark"
shots QT_SCALE_FACTOR=2 -- --lines "$out/scale2"
echo "Screenshots in $out, $out/dark and $out/scale2"
