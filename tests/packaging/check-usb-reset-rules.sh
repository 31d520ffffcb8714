#!/usr/bin/env bash
# The USB reset rule gives the group klaxor the modems of the ModemManager
# rule, no more and no fewer.
set -euo pipefail
ids() { grep -o 'idVendor}=="[0-9a-f]*", ATTRS\?{idProduct}=="[0-9a-f]*"' "$1" | tr -d 'ATRS{}=", ' | sort; }
diff <(ids "$1") <(ids "$2")
grep -q '^ENV{DEVTYPE}!="usb_device", GOTO="klaxor_usb_reset_end"$' "$2"
! grep -v '^#' "$2" | grep 'ATTR{idVendor}' | grep -v 'GROUP="klaxor", MODE="0664"$'
