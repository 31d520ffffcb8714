#!/usr/bin/env bash
# notifybus.sh dunst|empty PROGRAM [ARGS...]: runs PROGRAM on a private
# session bus of its own.
#   dunst: Debian's dunst on an Xvfb screen, started by the bus at the first
#          call to org.freedesktop.Notifications, with tests/support/dunstrc.
#   empty: a bus with no service and no service folders: nothing to start.
# NOTIFYBUS_SCREEN: the Xvfb screen for dunst (default 1024x768x24).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mode=$1
shift
need=(dbus-run-session dbus-daemon dbus-monitor)
[ "$mode" = dunst ] && need+=(dunst dunstctl xvfb-run)
for tool in "${need[@]}"; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/deps.sh installs it)"; exit 1; }
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/klaxor-bus.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
# The bus, and the dunst it starts, see only this.
export HOME=$tmp XDG_CONFIG_HOME=$tmp/config XDG_RUNTIME_DIR=$tmp/run KLAXOR_TEST_BUS=$mode KLAXOR_TEST_TMP=$tmp
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/dunst"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS
if [ "$mode" = empty ]; then
  dbus-run-session --config-file="$here/empty-session.conf" -- "$@"
else
  sed "s|@DMENU@|$here/dunst-menu.sh|" "$here/dunstrc" >"$XDG_CONFIG_HOME/dunst/dunstrc"
  xvfb-run -a -s "-screen 0 ${NOTIFYBUS_SCREEN:-1024x768x24} -nolisten tcp" dbus-run-session -- "$@"
fi
