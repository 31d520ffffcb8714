#!/usr/bin/env bash
# The rule file holds only the event guard, its label, and lines that tag
# one USB device by vendor and product ID for ModemManager to ignore; each
# device has a comment above it that names its source, and none comes twice.
set -euo pipefail
rules=$1
awk '
  function fail(why) { printf "%s:%d: %s\n", FILENAME, NR, why > "/dev/stderr"; bad = 1 }
  /^#/ { if ($0 ~ /usb\.ids|cdc-acm\.c/) sourced = 1; next }
  /^$/ { sourced = 0; next }
  /^ACTION!="add\|change\|move\|bind", GOTO="klaxor_voice_modems_end"$/ { guard = 1; next }
  /^LABEL="klaxor_voice_modems_end"$/ { label = 1; next }
  {
    if (!guard || label) fail("a rule outside the guard")
    if ($0 !~ /^SUBSYSTEMS=="usb", ATTRS\{idVendor\}=="[0-9a-f][0-9a-f][0-9a-f][0-9a-f]", ATTRS\{idProduct\}=="[0-9a-f][0-9a-f][0-9a-f][0-9a-f]", ENV\{ID_MM_DEVICE_IGNORE\}="1"$/)
      fail("not a ModemManager ignore rule for one USB vendor and product: " $0)
    if (!sourced) fail("no comment above names the source of this device")
    id = $0; sub(/^.*idVendor\}=="/, "", id); id = substr(id, 1, 4) ":" substr($0, index($0, "idProduct}==\"") + 13, 4)
    if (id in seen) fail("device " id " is listed twice")
    seen[id] = 1; n++
  }
  END {
    if (!guard || !label) fail("the ACTION guard or its label is missing")
    if (n == 0) fail("no device")
    exit bad
  }' "$rules"
