#!/bin/sh
# user_registration_test.sh WINE-TEST-SH LOADER WINESERVER PREFIX SYSDIR PLATFORM DLL
#
# Registration for the calling user alone (regsvr32 /n /i:user, which calls
# DllInstall), in a fresh prefix of its own: the class, both ProgIDs, the
# type library and its interfaces must land under HKEY_CURRENT_USER\Software\
# Classes (the prefix's user.reg) and nothing of them in the machine's keys
# (system.reg); regsvr32 /u /n /i:user removes them again. LOADER, SYSDIR
# and PLATFORM as for registration_test.sh.
set -u

script=$1 loader=$2 wineserver=$3 prefix=$4 sysdir=$5 platform=$6 dll=$7

clsid='{BE3C7C6D-B921-43D5-8CC2-3AAC9F5D7CFD}'
libid='{80CD855A-FBF6-4E3A-8418-8D35D676A061}'
interfaces='{50BAACE9-D978-4108-AA9B-CAFCA7AEBAD9} {AA6C1936-23E6-45F8-A2CE-066F1B5B56F9}
{E1E1A2D2-DC7B-4FA4-8C9F-99E154AFE97B}'
other_platform=win32
[ "$platform" = win32 ] && other_platform=win64
. "$(dirname "$0")/own_prefix.sh"

output="$prefix.output"
regsvr32() {  # regsvr32 ARGS...: silent, exit 0
  sh "$script" run "$loader" "$wineserver" "$prefix" "C:\\windows\\$sysdir\\regsvr32.exe" /s "$@" \
    >"$output" 2>&1 || fail "regsvr32 $* failed: $(cat "$output")"
}
reg() {  # reg ARGS...: the prefix's reg.exe, its output dropped
  sh "$script" run "$loader" "$wineserver" "$prefix" "C:\\windows\\$sysdir\\reg.exe" "$@" \
    >"$output" 2>&1 || fail "reg $* failed: $(cat "$output")"
}

# The keys of a registry file (user.reg or system.reg) below Software\Classes,
# one a line, with single backslashes and in lower case (key names are
# case-insensitive), a 32-bit module's Wow6432Node\ left out. The server writes the files when it stops; the next
# Wine process starts a new one.
keys() {
  WINEPREFIX=$prefix "$wineserver" -k </dev/null >/dev/null 2>&1
  WINEPREFIX=$prefix "$wineserver" -w </dev/null >/dev/null 2>&1
  sed -n 's/^\[\(.*\)\] [0-9]*$/\1/p' "$prefix/$1" | sed 's/\\\\/\\/g' |
    sed -n 's/^software\\classes\\//Ip' | sed 's/^wow6432node\\//I' | tr 'A-Z' 'a-z'
}
lower() { printf '%s\n' "$1" | tr 'A-Z' 'a-z'; }
holds() {  # holds KEYS KEY: KEY is one of KEYS
  printf '%s\n' "$1" | grep -qxF "$(lower "$2")"
}
# Every key that names one of the component's identifiers.
ours() {
  printf '%s\n' "$1" | grep -i -e "$clsid" -e "$libid" -e 'velmont\.zimsecurityrdh' \
    $(for iid in $interfaces; do printf ' -e %s' "$iid"; done)
}

mkdir -p "$prefix/drive_c/user" && cp "$dll" "$prefix/drive_c/user/vmzimrdh.dll" ||
  die "cannot copy the module into the prefix"
path='C:\user\vmzimrdh.dll'
version="TypeLib\\$libid\\1.0"
registered="CLSID\\$clsid
CLSID\\$clsid\\InprocServer32
CLSID\\$clsid\\ProgID
CLSID\\$clsid\\VersionIndependentProgID
Velmont.ZIMSecurityRDH.1
Velmont.ZIMSecurityRDH.1\\CLSID
Velmont.ZIMSecurityRDH
Velmont.ZIMSecurityRDH\\CLSID
$version
$version\\409\\$platform
$version\\FLAGS
$version\\HELPDIR
$(for iid in $interfaces; do printf 'Interface\\%s\nInterface\\%s\\TypeLib\n' "$iid" "$iid"; done)"

# The command line "user" in any case registers for the user: everything
# there, nothing of it for the machine.
regsvr32 /n /i:User "$path"
user=$(keys user.reg)
printf '%s\n' "$registered" | while IFS= read -r key; do
  holds "$user" "$key" || fail "user.reg lacks Software\\Classes\\$key"
done
machine=$(ours "$(keys system.reg)")
[ -z "$machine" ] || fail "system.reg holds after a registration for the user: $machine"
grep -qiF "\"ThreadingModel\"=\"Apartment\"" "$prefix/user.reg" || fail "user.reg lacks the threading model"
grep -qF '@="C:\\user\\vmzimrdh.dll"' "$prefix/user.reg" || fail "user.reg does not name the module"

# While the module of the other platform is registered for the user too,
# unregistering this one keeps the type library's shared keys: the version
# and the interfaces.
reg add "HKCU\\Software\\Classes\\$version\\409\\$other_platform" /ve /d 'C:\other\vmzimrdh.dll' /f
regsvr32 /u /n /i:user "$path"
user=$(keys user.reg)
for key in "CLSID\\$clsid" Velmont.ZIMSecurityRDH.1 Velmont.ZIMSecurityRDH "$version\\409\\$platform"; do
  holds "$user" "$key" && fail "Software\\Classes\\$key is still in user.reg"
done
for key in "$version\\409\\$other_platform" $(for iid in $interfaces; do echo "Interface\\$iid"; done); do
  holds "$user" "$key" || fail "unregistering one platform removed Software\\Classes\\$key"
done

# With the other platform gone, unregistering removes every key it wrote.
regsvr32 /n /i:user "$path"
reg delete "HKCU\\Software\\Classes\\$version\\409\\$other_platform" /f
regsvr32 /u /n /i:user "$path"
left=$(ours "$(keys user.reg)")
[ -z "$left" ] || fail "user.reg still holds after unregistration: $left"

# Without "user", DllInstall registers and unregisters for the machine.
regsvr32 /n /i "$path"
machine=$(keys system.reg)
holds "$machine" "CLSID\\$clsid\\InprocServer32" || fail "regsvr32 /n /i did not register the class"
[ -n "$(ours "$machine")" ] || fail "the component's keys in system.reg were not recognised"
[ -z "$(ours "$(keys user.reg)")" ] || fail "regsvr32 /n /i wrote the user's keys"
regsvr32 /u /n /i "$path"
holds "$(keys system.reg)" "CLSID\\$clsid" && fail "regsvr32 /u /n /i left the class"

[ "$failures" -eq 0 ] && echo "registration for the user: all checks passed"
exit "$failures"
