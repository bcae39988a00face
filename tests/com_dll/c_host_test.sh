#!/bin/sh
# c_host_test.sh WINE-TEST-SH LOADER WINESERVER PREFIX FOLDER C-HOST RDHTOOL DLL
#
# The C host (tests/com_host/c_host.c, built with mingw) signs through the
# DLL it loads by path, in C:\FOLDER of the run's prefix, the passphrase on
# its standard input (redirected by cmd.exe), and prints the signature that
# rdhtool.exe computes with the same key file.
set -u

script=$1 loader=$2 wineserver=$3 prefix=$4 folder=$5 host=$6 rdhtool=$7 dll=$8
digest=0123456789ABCDEF0123456789ABCDEF01234567
work="$prefix/drive_c/$folder"
rm -rf "$work"
mkdir -p "$work" && cp "$host" "$work/c_host.exe" && cp "$dll" "$work/vmzimrdh.dll" || exit 1
printf '%s\n' 'C host passphrase' >"$work/passphrase.txt"
dir="C:\\$folder"

run() {  # run PROGRAM ARGS...: output (without CRs) in $work/output, exit code returned
  sh "$script" run "$loader" "$wineserver" "$prefix" "$@" >"$work/output.raw" 2>&1
  status=$?
  tr -d '\r' <"$work/output.raw" >"$work/output"
  return "$status"
}
run "$rdhtool" --library "$dir\\vmzimrdh.dll" create "$dir\\keys.rdh" \
  --new-passphrase-file "$dir\\passphrase.txt" || { cat "$work/output"; exit 1; }
run "$rdhtool" --library "$dir\\vmzimrdh.dll" activate "$dir\\keys.rdh" 129 \
  --passphrase-file "$dir\\passphrase.txt" || { cat "$work/output"; exit 1; }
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
