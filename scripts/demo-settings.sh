#!/usr/bin/env bash
# Writes the settings of the run.sh demonstration into FOLDER/Klaxor.conf,
# with Com1 on the simulated modem's DEVICE.
#
# Short delays so the whole cycle fits in a minute: call-out 10 s, page 3 s,
# grace 0.25 min (15 s); the modem set up and caller ID on, and the page
# keys the caller's number. Every other setting keeps its default; "switch"
# marks the store as complete, so every key start-up reads is written here.
# Usage: scripts/demo-settings.sh FOLDER DEVICE
set -euo pipefail
[ $# -eq 2 ] || { sed -n '2,9s/^# \{0,1\}//p' "$0" >&2; exit 2; }
mkdir -p "$1"
cat > "$1/Klaxor.conf" <<CONF
[Startup]
baudrate=1200
comm=1
callout=10
pagesecs=3
grace=0.25
number=5551234
method=3
init=AT&F E1 V1 Q0 X4 &D2 S0=0
callerid=1
switch=1

[Ports]
com1=$2
CONF
