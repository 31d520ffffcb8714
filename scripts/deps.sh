#!/usr/bin/env bash
# Installs the Debian packages Klaxor needs to build and test, only those
# that are missing. Usage: scripts/deps.sh [extra-package ...]
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-private-dev qt6-serialport-dev qt6-qpa-plugins
          qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n locales
          xvfb xauth trayer desktop-file-utils appstream man-db dbus dbus-x11 dunst libphonenumber-dev
          libmosquitto-dev mosquitto mosquitto-clients openssl python3-gammu libre-dev libssl-dev kamailio kamailio-tls-modules baresip-core
          systemd "$@")  # systemd-analyze, which checks and rates the units offline
missing=()
for p in "${packages[@]}"; do
  # Installed, or installed with triggers pending while another install runs.
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -Eq "install ok (installed|triggers-pending|triggers-awaited)" ||
    missing+=("$p")
done
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The locales of the catalogues, for the tests that run the programs in them.
want=()
for l in de_DE fr_FR; do
  locale -a 2>/dev/null | grep -qix "$l.utf-\?8" || want+=("$l.UTF-8")
done
if [ ${#want[@]} -gt 0 ]; then
  echo "Generating locales: ${want[*]}"
  for l in "${want[@]}"; do
    $sudo sed -i "s/^# *\($l UTF-8\)/\1/" /etc/locale.gen
    grep -q "^$l UTF-8" /etc/locale.gen || echo "$l UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
  done
  $sudo locale-gen >/dev/null
fi
