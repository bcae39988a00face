#!/bin/sh
# registration_test.sh WINE-TEST-SH LOADER WINESERVER PREFIX SYSDIR PLATFORM DLL BARE-DLL TLB
#
# Self-registration of vmzimrdh.dll with the prefix's own regsvr32 and reg,
# in a prefix of its own (the test moves and unregisters modules, which the
# other Wine tests must not see). LOADER is the Wine loader of the module's
# bitness, SYSDIR the prefix folder of that bitness's programs (system32 or
# syswow64), PLATFORM the type library's platform key (win64 or win32),
# BARE-DLL the module built without its type-library resource.
set -u

script=$1 loader=$2 wineserver=$3 prefix=$4 sysdir=$5 platform=$6
dll=$7 bare_dll=$8 tlb=$9

clsid='{BE3C7C6D-B921-43D5-8CC2-3AAC9F5D7CFD}'
libid='{80CD855A-FBF6-4E3A-8418-8D35D676A061}'
description='Velmont VMZIM ZIMSecurityRDH Class'
. "$(dirname "$0")/own_prefix.sh"

output="$prefix.output"
# run PROGRAM ARGS...: a program of the prefix; its output, without CRs, is
# in $output and its exit code is the function's.
run_status() {
  program=$1
  shift
  sh "$script" run "$loader" "$wineserver" "$prefix" "C:\\windows\\$sysdir\\$program" "$@" >"$output.raw"
  status=$?
  tr -d '\r' <"$output.raw" >"$output"
  return "$status"
}
run() {  # run PROGRAM ARGS...: prints the output
  run_status "$@"
  cat "$output"
}

regsvr32() {  # regsvr32 [/u] PATH: silent, exit 0
  if run_status regsvr32.exe "$@" /s; then
    [ -s "$output" ] && fail "regsvr32 $* printed: $(cat "$output")"
  else
    fail "regsvr32 $* failed with exit code $status: $(cat "$output")"
  fi
}

# reg query KEY /s
query() { run reg.exe query "$1" /s; }
default() { run reg.exe query "$1" /ve | sed -n 's/^    (Default)    REG_SZ    //p'; }
absent() { run_status reg.exe query "$1" && fail "$1 is still registered"; }

expect() {  # expect WHAT ACTUAL EXPECTED
  [ "$2" = "$3" ] || fail "$1: got
$2
expected
$3"
}

drive="$prefix/drive_c"
install() {  # install FOLDER FILE NAME: a copy of FILE as C:\FOLDER\NAME
  mkdir -p "$drive/$1" && cp "$2" "$drive/$1/$3" || die "cannot copy $2 to C:\\$1\\$3"
}
install registered "$dll" vmzimrdh.dll
path='C:\registered\vmzimrdh.dll'

# Registration writes exactly the class's keys and values.
regsvr32 "$path"
for progid in Velmont.ZIMSecurityRDH.1 Velmont.ZIMSecurityRDH; do
  expect "$progid" "$(query "HKCR\\$progid")" "
HKEY_CLASSES_ROOT\\$progid
    (Default)    REG_SZ    $description

HKEY_CLASSES_ROOT\\$progid\\CLSID
    (Default)    REG_SZ    $clsid"
done
expect "class key" "$(query "HKCR\\CLSID\\$clsid")" "
HKEY_CLASSES_ROOT\\CLSID\\$clsid
    (Default)    REG_SZ    $description

HKEY_CLASSES_ROOT\\CLSID\\$clsid\\InprocServer32
    (Default)    REG_SZ    $path
    ThreadingModel    REG_SZ    Apartment

HKEY_CLASSES_ROOT\\CLSID\\$clsid\\ProgID
    (Default)    REG_SZ    Velmont.ZIMSecurityRDH.1

HKEY_CLASSES_ROOT\\CLSID\\$clsid\\VersionIndependentProgID
    (Default)    REG_SZ    Velmont.ZIMSecurityRDH"
typelib="HKCR\\TypeLib\\$libid\\1.0"
expect "type library" "$(default "$typelib\\409\\$platform")" "$path"
expect "help directory" "$(default "$typelib\\HELPDIR")" 'C:\registered\'
expect "type library name" "$(default "$typelib")" 'Velmont VMZIM RDH Security Component'

# Unregistration deletes the whole class tree, a key added by hand
# included, succeeds a second time, and keeps the type library.
run reg.exe add "HKCR\\CLSID\\$clsid\\Added\\Below" /ve /d x /f >/dev/null
regsvr32 /u "$path"
regsvr32 /u "$path"
absent "HKCR\\Velmont.ZIMSecurityRDH.1"
absent "HKCR\\Velmont.ZIMSecurityRDH"
absent "HKCR\\CLSID\\$clsid"
expect "type library after unregistration" "$(default "$typelib\\409\\$platform")" "$path"

# A module moved to another folder registers its new path.
mkdir -p "$drive/moved" && mv "$drive/registered/vmzimrdh.dll" "$drive/moved/vmzimrdh.dll" ||
  die "cannot move the module to C:\\moved"
regsvr32 'C:\moved\vmzimrdh.dll'
expect "moved module" "$(default "HKCR\\CLSID\\$clsid\\InprocServer32")" 'C:\moved\vmzimrdh.dll'
expect "moved type library" "$(default "$typelib\\409\\$platform")" 'C:\moved\vmzimrdh.dll'

# Without its type-library resource the module registers the .tlb beside
# it; with neither, registration fails.
install bare "$bare_dll" rdh.dll
install bare "$tlb" rdh.tlb
regsvr32 'C:\bare\rdh.dll'
expect "type library file" "$(default "$typelib\\409\\$platform")" 'C:\bare\rdh.tlb'
expect "its help directory" "$(default "$typelib\\HELPDIR")" 'C:\bare\'
install lonely "$bare_dll" rdh.dll
run_status regsvr32.exe /s 'C:\lonely\rdh.dll' && fail "a module without any type library registered"

# Leaves the class registered as the first module had it.
regsvr32 'C:\moved\vmzimrdh.dll'
[ "$failures" -eq 0 ] && echo "registration: all checks passed"
exit "$failures"
