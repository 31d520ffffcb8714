#!/bin/sh
# A power-cycle command for the tests: a new simulated modem comes up and
# takes over the link, on a new pty (the old one still holds its own), as a
# power-cycled stick comes back under a new name; then the wedged one (its
# pid in PIDFILE) is killed.
# revive-modem.sh PIDFILE LINK MODEMSIM
set -eu
pidfile=$1 link=$2 sim=$3
wedged=$(cat "$pidfile")
before=$(readlink "$link" || true)
setsid "$sim" --link "$link" --quit-after 120 </dev/null >/dev/null 2>&1 &
echo $! >"$pidfile"
tries=0
while [ "$(readlink "$link" || true)" = "$before" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 100 ]; then
    echo "no modem came back"
    exit 1
  fi
  sleep 0.1
done
kill -KILL "$wedged" 2>/dev/null || true
echo "modem back at $(readlink "$link")"
