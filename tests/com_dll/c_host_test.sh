#!/bin/sh
# c_host_test.sh WINE-TEST-SH LOADER WINESERVER PREFIX FOLDER C-HOST RDHTOOL DLL
#
# The C host (tests/com_host/c_host.c, built with mingw) signs through the
# DLL it loads by path, in C:\FOLDER of the run's prefix, the passphrase on
# its standard input (redirected by cmd.exe), and prints the signature that
# rdhtool.exe computes with the same key file.
set -u

passphrase='C host passphrase'
. "$(dirname "$0")/c_host_key_file.sh"
run "$rdhtool" --library "$dir\\vmzimrdh.dll" sign "$dir\\keys.rdh" "$digest" \
  --passphrase-file "$dir\\passphrase.txt" || { cat "$work/output"; exit 1; }
expected=$(grep -o '[0-9A-F]\{192\}' "$work/output" | head -n 1)
[ -n "$expected" ] || { echo "FAILED: rdhtool printed no signature: $(cat "$work/output")"; exit 1; }

run 'C:\windows\system32\cmd.exe' /c \
  "$dir\\c_host.exe $dir\\vmzimrdh.dll $dir\\keys.rdh $digest < $dir\\passphrase.txt"
printed=$(cat "$work/output")
if [ "$status" -ne 0 ] || [ "$printed" != "$expected" ]; then
  printf 'FAILED: the C host printed (exit code %s):\n%s\nexpected %s\n' "$status" "$printed" "$expected"
  exit 1
fi
echo "the C host signed: $printed"
