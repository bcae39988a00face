# Sourced by the tests that drive the C host (tests/com_host/c_host.c) under
# Wine, with their arguments WINE-TEST-SH LOADER WINESERVER PREFIX FOLDER
# C-HOST RDHTOOL DLL and the key file's passphrase in $passphrase: copies the
# host and the DLL into C:\FOLDER of the run's prefix, defines run, and makes
# C:\FOLDER\keys.rdh with rdhtool.exe, its user signature key 129 active.
script=$1 loader=$2 wineserver=$3 prefix=$4 folder=$5 host=$6 rdhtool=$7 dll=$8
digest=0123456789ABCDEF0123456789ABCDEF01234567
work="$prefix/drive_c/$folder"
dir="C:\\$folder"
rm -rf "$work"
mkdir -p "$work" && cp "$host" "$work/c_host.exe" && cp "$dll" "$work/vmzimrdh.dll" || exit 1
printf '%s\n' "$passphrase" >"$work/passphrase.txt"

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
