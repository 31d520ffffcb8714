#!/usr/bin/env bash
# Builds Klaxor and starts it. Where no modem is set up it shows the whole
# cycle against the modem simulator instead: a call, the countdown, the page
# and the grace period, within a minute, with the simulator's printout here.
#
# Usage: scripts/run.sh [--demo | --modem]
#   --demo   always use the simulator (your own settings are never touched)
#   --modem  always run Klaxor with your own settings and modem
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { sed -n '2,9s/^# \{0,1\}//p' "$0"; }
mode=auto
for arg in "$@"; do
  case $arg in
    --demo) mode=demo ;;
    --modem) mode=modem ;;
    -h|--help) usage; exit 0 ;;
    *) echo "run.sh: unknown option $arg" >&2; usage >&2; exit 2 ;;
  esac
done

scripts/deps.sh
# Only what runs here: the programs, their plugins and the simulator (the
# translations come with the programs); scripts/test.sh builds the rest.
BUILD_TARGETS="klaxor klaxord klaxorpush klaxorphonenumber klaxormqtt klaxor-modemsim" scripts/build.sh
build=${BUILD_DIR:-build}
klaxor=$build/src/klaxor
modemsim=$build/tools/modemsim/klaxor-modemsim

store="${XDG_CONFIG_HOME:-$HOME/.config}/Klaxor/Klaxor.conf"
real_modem_hint="To run Klaxor against a real modem instead: map it in $store ([Ports] com1=/dev/ttyACM0; see Help, \"Connecting a modem on Linux\") and run scripts/run.sh --modem."

# Devices the user's store maps in its [Ports] group, one a line.
mapped_devices() {
  [ -f "$store" ] || return 0
  awk -F= '/^\[/ { ports = ($0 == "[Ports]") ; next }
           ports && $1 ~ /^[ \t]*com[1-4][ \t]*$/ { v = $2; gsub(/^[ \t]+|[ \t]+$/, "", v); if (v != "") print v }' "$store"
}

# The store's port number ("comm" in [Startup]), 1 when unset.
stored_port() {
  awk -F= '/^\[/ { st = ($0 == "[Startup]"); next }
           st && $1 ~ /^[ \t]*comm[ \t]*$/ { v = $2; gsub(/[^0-9]/, "", v); print v; exit }' "$store" 2>/dev/null | grep . || echo 1
}

# A modem counts as set up when the user's store names a device that is
# there: a [Ports] mapping, or an unmapped Com port whose ttyS has a UART
# (the kernel lists ttyS0-3 anyway). A USB serial device with no store
# entry is only mentioned: Klaxor would not look at it.
if [ "$mode" = auto ]; then
  mode=demo
  while IFS= read -r dev; do
    if [ -c "$dev" ]; then mode=modem; break; fi
    echo "Your settings map a port to $dev, which is not there; showing the demonstration (--modem runs Klaxor anyway)."
  done < <(mapped_devices)
  if [ "$mode" = demo ] && [ -f "$store" ] && [ -z "$(mapped_devices)" ]; then
    n=$(stored_port)
    tty=ttyS$((n - 1))
    if [ -c "/dev/$tty" ] && [ "$(cat "/sys/class/tty/$tty/type" 2>/dev/null || echo 0)" != 0 ]; then mode=modem; fi
  fi
  if [ "$mode" = demo ]; then
    for dev in /dev/ttyACM0 /dev/ttyUSB0; do
      if [ -c "$dev" ]; then
        echo "Found $dev, perhaps a modem: add \"[Ports]\" and \"com1=$dev\" to $store (see Help), then run scripts/run.sh --modem."
      fi
    done
  fi
fi

headless=false
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  headless=true
  echo "No display (\$DISPLAY is empty): running Klaxor under xvfb-run, where its windows cannot be seen."
fi

if [ "$mode" = modem ]; then
  echo "Starting Klaxor with your settings ($store)."
  if $headless; then exec xvfb-run -a "$klaxor"; fi
  exec "$klaxor"
fi

# ---- The demonstration ----
tmp=$(mktemp -d "${TMPDIR:-/tmp}/klaxor-demo.XXXXXX")
link=$tmp/modem
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

scripts/demo-settings.sh "$tmp/config" "$link"

# The call comes about three seconds after the splash has handed over.
"$modemsim" --link "$link" --ring-once-after 7 --rings 2 --dial-delay 1500 --cid "5550100,JANE DOE" \
  > >(sed -u 's/^/[modem] /') 2>&1 &
sim_pid=$!
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
[ -e "$link" ] || { echo "The modem simulator did not start." >&2; exit 1; }

echo "Demonstration: Klaxor on a simulated modem ($link), with settings of its own in $tmp/config."
echo "A call from 5550100 (JANE DOE) comes in a few seconds; watch its caller in the log, the countdown, the page below, and the grace period. Quit with File > Exit."
echo "$real_modem_hint"

if $headless; then
  # Nobody can press Exit on an invisible screen: end after the cycle.
  echo "The demonstration ends by itself after 60 seconds."
  xvfb-run -a timeout 60 "$klaxor" --settings "$tmp/config" || true
else
  "$klaxor" --settings "$tmp/config" || true
fi
