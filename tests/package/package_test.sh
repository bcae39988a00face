#!/bin/sh
# package_test.sh WINE-TEST-SH LOADER WINESERVER PREFIX SYSDIR CPACK BUILD_DIR OBJDUMP WINE64
#
# Makes the build's zip with cpack and checks what it holds (no debug
# sections in its binaries, whose debug information stays beside the build
# tree's), then follows its INSTALL.txt to the letter in a Wine prefix of its
# own: the commands of each way of installing, of "Trying it" and of
# "Uninstalling", each run as written by a 64-bit cmd.exe (WINE64 is the
# 64-bit loader), in C:\downloads where the zip lies. Only the tar line,
# which Wine lacks, is carried out by the test: the zip unpacked with unzip
# into the folder the line names. Under Wine, COM does not read the user's
# classes, so the per-user way is checked in the registry files and the trial
# runs after the machine-wide way.
set -u

script=$1 loader=$2 wineserver=$3 prefix=$4 sysdir=$5 cpack=$6 build=$7 objdump=$8 wine64=$9
clsid='{BE3C7C6D-B921-43D5-8CC2-3AAC9F5D7CFD}'
libid='{80CD855A-FBF6-4E3A-8418-8D35D676A061}'
failures=0
fail() {  # printf, not echo: the texts hold backslashes
  printf 'FAILED: %s\n' "$*" >&2
  failures=$((failures + 1))
}
die() {
  printf 'FAILED: %s\n' "$*" >&2
  exit 1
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
  { cat "$scratch/cpack.log"; die "cpack"; }
zip=$(ls "$scratch"/vmzimrdh-*-windows-*.zip 2>/dev/null | head -n 1)
[ -n "$zip" ] || die "no zip made"
top=$(basename "$zip" .zip)

# What the zip holds: these, and no test program, second DLL or debug file.
unzip -Z1 "$zip" >"$scratch/list"
doc="share/doc/vmzimrdh"
for file in bin/vmzimrdh.dll bin/vmzimrdh.tlb bin/Velmont.vmzimrdh.manifest bin/rdhtool.exe \
            include/vmzimrdh.h INSTALL.txt $doc/README.md $doc/windows.md $doc/tool.md $doc/sign.vbs \
            $doc/LICENSE $doc/THIRD-PARTY.txt; do
  grep -qx "$top/$file" "$scratch/list" || fail "the zip lacks $file"
done
unexpected=$(grep -v -e '/$' -e "^$top/INSTALL.txt$" -e "^$top/bin/vmzimrdh.dll$" -e "^$top/bin/vmzimrdh.tlb$" \
  -e "^$top/bin/Velmont.vmzimrdh.manifest$" -e "^$top/bin/rdhtool.exe$" -e "^$top/include/vmzimrdh.h$" \
  -e "^$top/$doc/[a-z_]*\.md$" -e "^$top/$doc/README.md$" -e "^$top/$doc/sign.vbs$" \
  -e "^$top/$doc/LICENSE$" -e "^$top/$doc/THIRD-PARTY.txt$" "$scratch/list")
[ -z "$unexpected" ] || fail "the zip also holds: $unexpected"

# Its binaries have no debug sections; the build tree keeps them apart.
unzip -q "$zip" -d "$scratch/unpacked" || die "unzip"
for binary in vmzimrdh.dll rdhtool.exe; do
  sections=$("$objdump" -h "$scratch/unpacked/$top/bin/$binary") || die "objdump of $binary"
  printf '%s\n' "$sections" | grep -q ' \.debug_' && fail "the zip's $binary has debug sections"
  printf '%s\n' "$sections" | grep -q ' \.gnu_debuglink ' || fail "the zip's $binary has no debug link"
done
"$objdump" -h "$build/src/com/vmzimrdh.dll.debug" | grep -q ' \.debug_info ' ||
  fail "the build tree's vmzimrdh.dll.debug has no debug information"

sh "$script" setup "$loader" "$wineserver" "$prefix" >/dev/null || die "Wine prefix"
mkdir -p "$prefix/drive_c/downloads" && cp "$zip" "$prefix/drive_c/downloads/" || die "zip into the prefix"
tr -d '\r' <"$scratch/unpacked/$top/INSTALL.txt" >"$scratch/INSTALL.txt"

# commands FIRST-LINE: the commands (lines "    > ...") of the part of
# INSTALL.txt that starts with the line FIRST-LINE, up to the first text
# after them.
commands() {
  FIRST=$1 awk '
    $0 == ENVIRON["FIRST"] { inside = 1; next }
    inside && /^    > / { print substr($0, 7); seen = 1; next }
    inside && seen && /^[^ ]/ { exit }' "$scratch/INSTALL.txt"
}
# The parts, each found by its first line.
per_user_part="Installing for yourself (the first way: no administrator needed)"
machine_part="Installing for every user (the second way: as administrator)"
trial_part="Trying it"
per_user_removal="If you installed it for yourself:"
machine_removal="If you installed it for every user (as administrator):"

run_cmd() {  # run_cmd BATCH-NAME: C:\downloads\BATCH-NAME.cmd by cmd.exe; output in $scratch/output
  sh "$script" run "$wine64" "$wineserver" "$prefix" 'C:\windows\system32\cmd.exe' /c \
    "C:\\downloads\\$1.cmd" >"$scratch/output.raw" 2>&1
  status=$?
  tr -d '\r' <"$scratch/output.raw" >"$scratch/output"
  return "$status"
}
# batch NAME SETTINGS COMMANDS: a batch file that starts in C:\downloads,
# makes the settings, then runs the commands, stopping at the first failure.
batch() {
  {
    printf '@echo off\r\ncd /d C:\\downloads\r\n'
    printf '%s\n' "$2" "$3" | grep -v '^$' | while IFS= read -r line; do
      printf '%s\r\nif errorlevel 1 exit /b 1\r\n' "$line"
    done
  } >"$prefix/drive_c/downloads/$1.cmd"
}
# follow NAME PART: the part's commands as written, its tar line carried out
# here. The settings ("set ...") also open the batch after the tar line.
follow() {
  part_commands=$(commands "$2")
  [ -n "$part_commands" ] || { fail "INSTALL.txt has no commands under \"$2\""; return 1; }
  settings=$(printf '%s\n' "$part_commands" | grep '^set ')
  before=$(printf '%s\n' "$part_commands" | sed '/^tar /,$d')
  tar_line=$(printf '%s\n' "$part_commands" | grep '^tar ')
  after=$(printf '%s\n' "$part_commands" | sed '1,/^tar /d')
  [ -n "$tar_line" ] || after=
  batch "$1-before" "" "$before"
  run_cmd "$1-before" || { fail "$2: $(cat "$scratch/output")"; return 1; }
  if [ -n "$tar_line" ]; then
    case "$tar_line" in
      "tar -xf $top.zip -C \""*\") folder=${tar_line#tar -xf $top.zip -C \"}; folder=${folder%\"} ;;
      *) fail "$2: the tar line does not unpack $top.zip: $tar_line"; return 1 ;;
    esac
    batch "$1-folder" "$settings" "echo $folder"
    run_cmd "$1-folder" || { fail "$2: $(cat "$scratch/output")"; return 1; }
    windows_folder=$(tail -n 1 "$scratch/output")
    unix_folder="$prefix/drive_c/$(printf '%s' "${windows_folder#C:\\}" | tr '\\' /)"
    [ -d "$unix_folder" ] || { fail "$2: the folder $windows_folder does not exist for tar"; return 1; }
    unzip -q "$zip" -d "$unix_folder" || { fail "$2: unzip into $windows_folder"; return 1; }
    batch "$1-after" "$settings" "$after"
    run_cmd "$1-after" || { fail "$2: $(cat "$scratch/output")"; return 1; }
  fi
  return 0
}
keys() {  # keys FILE: the keys of user.reg or system.reg, once the server has written them
  WINEPREFIX=$prefix "$wineserver" -k </dev/null >/dev/null 2>&1
  WINEPREFIX=$prefix "$wineserver" -w </dev/null >/dev/null 2>&1
  sed -n 's/^\[\(.*\)\] [0-9]*$/\1/p' "$prefix/$1" | sed 's/\\\\/\\/g'
}
class_in() { keys "$1" | grep -qi "^Software\\\\Classes\\\\\\(Wow6432Node\\\\\\)\\{0,1\\}CLSID\\\\$clsid$"; }

# The first way: registered for the user alone, then removed again.
if follow per-user "$per_user_part"; then
  class_in user.reg || fail "installed for yourself, the class is not in user.reg"
  class_in system.reg && fail "installed for yourself, the class is in system.reg"
  grep -qF "$top\\\\bin\\\\vmzimrdh.dll" "$prefix/user.reg" || fail "user.reg does not name the unpacked DLL"
fi
if follow per-user-removal "$per_user_removal"; then
  class_in user.reg && fail "uninstalled for yourself, the class is still in user.reg"
  keys user.reg | grep -qi "$libid" && fail "uninstalled for yourself, the type library is still in user.reg"
  [ -d "$prefix/drive_c/users" ] && find "$prefix/drive_c/users" -maxdepth 5 -name "$top" | grep -q . &&
    fail "uninstalled for yourself, the folder is still there"
fi

# The second way, and the trial through the class registered by it.
if follow machine "$machine_part"; then
  class_in system.reg || fail "installed for every user, the class is not in system.reg"
  settings=$(commands "$machine_part" | grep '^set ')
  batch trial "$settings" "$(commands "$trial_part")"
  if run_cmd trial; then
    grep -qx '[0-9A-F]\{192\}' "$scratch/output" || fail "the example script printed no signature: $(cat "$scratch/output")"
  else
    fail "trying it failed: $(cat "$scratch/output")"
  fi
  batch demo "$settings" '"%VMZIMRDH%\bin\rdhtool.exe" demo'
  if run_cmd demo; then
    grep -q "Key change" "$scratch/output" || fail "the demo ran without its key change: $(cat "$scratch/output")"
  else
    fail "rdhtool.exe demo with the registered DLL failed: $(cat "$scratch/output")"
  fi
fi
if follow machine-removal "$machine_removal"; then
  class_in system.reg && fail "uninstalled for every user, the class is still in system.reg"
  # What INSTALL.txt says stays behind.
  keys system.reg | grep -qi "^Software\\\\Classes\\\\\\(Wow6432Node\\\\\\)\\{0,1\\}TypeLib\\\\$libid\\\\1\.0$" ||
    fail "uninstalled for every user, the type library's keys are gone, unlike INSTALL.txt says"
  [ -n "$(find "$prefix/drive_c" -maxdepth 3 -name "$top" -path '*Program Files*')" ] &&
    fail "uninstalled for every user, the folder is still there"
fi

[ "$failures" -eq 0 ] || exit 1
echo "package test: $top passed"
