#!/bin/sh
# script_test.sh WINE-TEST-SH LOADER WINESERVER PREFIX SYSDIR SOURCE-DIR CASE FOLDER
#
# Runs a script client of the registered component under the prefix's own
# cscript (of the module's bitness) in C:\FOLDER, and fails unless it
# passed. CASE:
#   lifecycle LOCALE   lifecycle.vbs; LOCALE is the Wine process's locale
#                      (C.UTF-8: 0x0409; de_DE.UTF-8: a German system, 0x0407)
#   session FROM       session.js (JScript) on the key file that lifecycle
#                      left in C:\FROM
#   readme FROM        the README's signing script on that key file: it must
#                      print the signature that lifecycle.vbs computed
set -u

script=$1 loader=$2 wineserver=$3 prefix=$4 sysdir=$5 source=$6 case=$7 folder=$8
argument=${9:-}
work="$prefix/drive_c/$folder"
rm -rf "$work"
mkdir -p "$work" || exit 1

cscript() {  # cscript FILE ARGS...: output in $work/cscript.out, exit code kept
  file=$1
  shift
  sh "$script" run "$loader" "$wineserver" "$prefix" "C:\\windows\\$sysdir\\cscript.exe" //NoLogo \
    "C:\\$folder\\$file" "$@" >"$work/cscript.out"
}

take_key_file() {  # the key file, passphrase and signature made by lifecycle.vbs
  for file in life.rdh passphrase.txt signature.txt; do
    cp "$prefix/drive_c/$1/$file" "$work/$file" || exit 1
  done
}

passed() {  # passed NAME: the script's log, and its verdict
  cat "$work/$1.log" 2>/dev/null
  cat "$work/cscript.out"
  if [ "$2" -ne 0 ] || [ ! -f "$work/$1.passed" ]; then
    echo "$1 failed (exit code $2)" >&2
    exit 1
  fi
}

case "$case" in
  lifecycle)
    cp "$source/lifecycle.vbs" "$work/" || exit 1
    VMZIM_WINE_LOCALE=$argument
    export VMZIM_WINE_LOCALE
    case "$argument" in
      de_*) decimal=1,5 ;;
      *) decimal=1.5 ;;
    esac
    cscript lifecycle.vbs "C:\\$folder" "$decimal"
    passed lifecycle $?
    ;;
  session)
    take_key_file "$argument"
    cp "$source/session.js" "$work/" || exit 1
    cscript session.js "C:\\$folder"
    passed session $?
    ;;
  readme)
    take_key_file "$argument"
    cp "$source/readme_sign.vbs" "$work/sign.vbs" || exit 1
    cscript sign.vbs "C:\\$folder\\life.rdh" "C:\\$folder\\passphrase.txt" \
      0123456789ABCDEF0123456789ABCDEF01234567
    status=$?
    printed=$(tr -d '\r\n' <"$work/cscript.out")
    expected=$(cat "$work/signature.txt")
    if [ "$status" -ne 0 ] || [ "$printed" != "$expected" ]; then
      echo "the README script printed '$printed' (exit code $status), expected '$expected'" >&2
      exit 1
    fi
    echo "the README script signed: $printed"
    ;;
  *)
    echo "unknown case $case" >&2
    exit 2
    ;;
esac
