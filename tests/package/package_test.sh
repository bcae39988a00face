#!/bin/sh
# package_test.sh WINE-TEST-SH LOADER WINESERVER PREFIX SYSDIR CPACK BUILD_DIR
#
# Makes the build's zip with cpack, checks what it holds, unpacks it into
# C:\vmzimrdh of a Wine prefix of its own (registration must not touch the
# prefix of the other tests), registers the unpacked DLL with the prefix's
# regsvr32 of the build's bitness (SYSDIR: system32 or syswow64), runs the
# unpacked rdhtool.exe demo through the registered class, and checks that
# after unregistering the class is gone for it.
set -u

script=$1 loader=$2 wineserver=$3 prefix=$4 sysdir=$5 cpack=$6 build=$7
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

scratch=$(mktemp -d) || exit 1
rm -rf "$prefix"
cleanup() {
  if [ -d "$prefix" ]; then
    sh "$script" cleanup "$loader" "$wineserver" "$prefix" >/dev/null
  fi
  rm -rf "$prefix" "$prefix".* "$scratch"
}
trap cleanup EXIT

"$cpack" -G ZIP -B "$scratch" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; echo "FAILED: cpack" >&2; exit 1; }
zip=$(ls "$scratch"/vmzimrdh-*-windows-*.zip 2>/dev/null | head -n 1)
[ -n "$zip" ] || { echo "FAILED: no zip made" >&2; exit 1; }
top=$(basename "$zip" .zip)

# What the zip holds: these, and no test program or second DLL.
unzip -Z1 "$zip" >"$scratch/list"
for file in bin/vmzimrdh.dll bin/vmzimrdh.tlb bin/rdhtool.exe include/vmzimrdh.h INSTALL.txt \
            share/doc/vmzimrdh/README.md share/doc/vmzimrdh/com.md share/doc/vmzimrdh/tool.md \
            share/doc/vmzimrdh/LICENSE share/doc/vmzimrdh/THIRD-PARTY.txt; do
  grep -qx "$top/$file" "$scratch/list" || fail "the zip lacks $file"
done
unexpected=$(grep -v -e '/$' -e "^$top/INSTALL.txt$" -e "^$top/bin/vmzimrdh.dll$" -e "^$top/bin/vmzimrdh.tlb$" \
  -e "^$top/bin/rdhtool.exe$" -e "^$top/include/vmzimrdh.h$" -e "^$top/share/doc/vmzimrdh/[a-z_]*\.md$" \
  -e "^$top/share/doc/vmzimrdh/README.md$" -e "^$top/share/doc/vmzimrdh/LICENSE$" \
  -e "^$top/share/doc/vmzimrdh/THIRD-PARTY.txt$" "$scratch/list")
[ -z "$unexpected" ] || fail "the zip also holds: $unexpected"

sh "$script" setup "$loader" "$wineserver" "$prefix" >/dev/null || { echo "FAILED: Wine prefix" >&2; exit 1; }
unzip -q "$zip" -d "$prefix/drive_c/vmzimrdh" || { echo "FAILED: unzip" >&2; exit 1; }
grep -q "regsvr32" "$prefix/drive_c/vmzimrdh/$top/INSTALL.txt" || fail "INSTALL.txt does not say how to register"
bin="C:\\vmzimrdh\\$top\\bin"

run() {  # run PROGRAM ARGS...: its output in $scratch/output, its exit code returned
  sh "$script" run "$loader" "$wineserver" "$prefix" "$@" >"$scratch/output" 2>&1
}
run "C:\\windows\\$sysdir\\regsvr32.exe" /s "$bin\\vmzimrdh.dll" || fail "regsvr32 of the unpacked DLL failed"
if run "$bin\\rdhtool.exe" demo; then
  grep -q "Key change" "$scratch/output" || fail "the demo ran without its key change: $(cat "$scratch/output")"
else
  fail "rdhtool.exe demo with the registered DLL failed: $(cat "$scratch/output")"
fi
run "C:\\windows\\$sysdir\\regsvr32.exe" /u /s "$bin\\vmzimrdh.dll" || fail "regsvr32 /u failed"
run "$bin\\rdhtool.exe" demo && fail "rdhtool.exe still found the class after regsvr32 /u"
grep -q "not registered" "$scratch/output" || fail "after regsvr32 /u: $(cat "$scratch/output")"

[ "$failures" -eq 0 ] || exit 1
echo "package test: $top passed"
