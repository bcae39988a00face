#!/usr/bin/env bash
# install-packages.sh PACKAGE...
# Installs the Debian packages of the list that are not installed yet. Does
# nothing (and asks no package server) when all are present. As root it
# enables the i386 architecture when an :i386 package is wanted, updates the
# package lists once and installs the missing packages; as any other user it
# names the missing packages and fails.
set -euo pipefail

installed() {
  dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null | grep -q '^ii'
}

missing=()
for package in "$@"; do
  installed "$package" || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Missing packages: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Install them as root (apt-get install ${missing[*]}) and run make again." >&2
  exit 1
fi

for package in "${missing[@]}"; do
  if [[ $package == *:i386 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
    break
  fi
done

export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y "${missing[@]}"
