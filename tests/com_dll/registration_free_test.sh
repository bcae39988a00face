#!/bin/sh
# registration_free_test.sh WINE-TEST-SH LOADER WINESERVER PREFIX SYSDIR DLL MANIFEST HOST RDHTOOL DIGEST
#
# Activation without registration, in a fresh prefix of its own where
# nothing is registered: the host program (its application manifest
# embedded) lies in C:\app beside vmzimrdh.dll and the component manifest
# MANIFEST, and must create the class and sign early and late bound. The
# same host beside the DLL without the component manifest must not find the
# class: the manifest is what makes it work. rdhtool.exe makes the key file,
# loading the DLL by path.
set -u

script=$1 loader=$2 wineserver=$3 prefix=$4 sysdir=$5 dll=$6 manifest=$7 host=$8 rdhtool=$9
shift 9
digest=$1
clsid='{BE3C7C6D-B921-43D5-8CC2-3AAC9F5D7CFD}'
. "$(dirname "$0")/own_prefix.sh"

output="$prefix.output"
run() {  # run PROGRAM ARGS...: output in $output without CRs, exit code returned
  sh "$script" run "$loader" "$wineserver" "$prefix" "$@" >"$output.raw" 2>&1
  status=$?
  tr -d '\r' <"$output.raw" >"$output"
  return "$status"
}

drive="$prefix/drive_c"
mkdir -p "$drive/app" "$drive/bare" || die "cannot make the program folders"
manifest_name=$(basename "$manifest")
cp "$dll" "$host" "$drive/app/" && cp "$manifest" "$drive/app/$manifest_name" &&
  cp "$dll" "$host" "$drive/bare/" || die "cannot copy the programs into the prefix"
host_name=$(basename "$host")
printf '%s\n' 'registration-free passphrase' >"$drive/app/passphrase"

run "$rdhtool" --library 'C:\app\vmzimrdh.dll' create 'C:\app\keys.rdh' \
  --new-passphrase-file 'C:\app\passphrase' || die "rdhtool create failed: $(cat "$output")"
run "$rdhtool" --library 'C:\app\vmzimrdh.dll' activate 'C:\app\keys.rdh' 129 \
  --passphrase-file 'C:\app\passphrase' || die "rdhtool activate failed: $(cat "$output")"

run "C:\\windows\\$sysdir\\reg.exe" query "HKCR\\CLSID\\$clsid" &&
  die "the class is registered in the prefix; the test would prove nothing"

if run "C:\\app\\$host_name" 'C:\app\keys.rdh' 'C:\app\passphrase' "$digest"; then
  grep -q '^FAIL' "$output" && fail "the host passed with failed checks: $(cat "$output")"
else
  fail "the host beside the component manifest failed: $(cat "$output")"
fi
grep -q '^ok   late bound: signs as the early-bound call did$' "$output" ||
  fail "the host did not sign late bound: $(cat "$output")"

run "C:\\bare\\$host_name" 'C:\app\keys.rdh' 'C:\app\passphrase' "$digest" &&
  fail "the host found the class without the component manifest: $(cat "$output")"

[ "$failures" -eq 0 ] && echo "registration-free activation: all checks passed"
exit "$failures"
