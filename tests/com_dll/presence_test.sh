#!/bin/sh
# presence_test.sh WINE-TEST-SH LOADER WINESERVER PREFIX FOLDER C-HOST RDHTOOL DLL
#
# The presence check of the Windows DLL on the system's files. Under Wine the
# Unix side can remove, rename or replace a key file that a Windows process
# holds open (as another machine can on a shared folder). The C host
# (tests/com_host/c_host.c) authenticates and signs, waits while this script
# changes the file, then signs twice more and lets a second object
# authenticate the file that the first one held. The second signature must
# fail with ERROR_NOT_READY (0x80070015) when the name no longer leads to the
# open file; the third then comes from memory, and the held file, wherever it
# went, is free for the second object: the first one closed it.
set -u

passphrase='presence passphrase'
. "$(dirname "$0")/c_host_key_file.sh"
ok=0x00000000 gone=0x80070015
failures=0

# case | change of the held keys.rdh, in the case's folder | second signature |
# the file the first object held, by its name afterwards | its Authenticate by
# a second object after the third signature. The copies keep the original's
# times and size (cp -p), so only the file's identity tells them apart.
# Unchanged, the file stays held: a second object is refused it.
cases='unchanged|:|0x00000000|keys.rdh|0x80070020
removed|rm keys.rdh|0x80070015||
renamed away|mv keys.rdh moved.rdh|0x80070015|moved.rdh|0x00000000
replaced by a copy|cp -p keys.rdh copy.rdh && mv copy.rdh keys.rdh|0x80070015||
replaced by a copy, the original kept|mv keys.rdh kept.rdh && cp -p kept.rdh keys.rdh|0x80070015|kept.rdh|0x00000000'

n=0
while IFS='|' read -r name change second held authenticate; do
  n=$((n + 1))
  case_dir="$work/case$n" case_win="$dir\\case$n"
  mkdir -p "$case_dir" && cp "$work/keys.rdh" "$case_dir/keys.rdh" || exit 1
  held_arg=
  [ -n "$held" ] && held_arg="$case_win\\$held"
  sh "$script" run "$loader" "$wineserver" "$prefix" 'C:\windows\system32\cmd.exe' /c \
    "$dir\\c_host.exe $dir\\vmzimrdh.dll $case_win\\keys.rdh $digest $case_win\\ready $case_win\\go $held_arg < $dir\\passphrase.txt" \
    >"$case_dir/output.raw" 2>&1 &
  pid=$!
  waited=0
  while [ ! -e "$case_dir/ready" ] && kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 1200 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  changed=no
  if [ -e "$case_dir/ready" ]; then
    (cd "$case_dir" && eval "$change") && changed=yes
    : >"$case_dir/go"
  fi
  wait "$pid"
  status=$?
  printed=$(tr -d '\r' <"$case_dir/output.raw")
  expected=$(printf '%s\n%s\n%s' "$second" "$ok" "$authenticate")
  got=$(printf '%s\n' "$printed" | sed -n '2,4p')
  [ -n "$held" ] || expected=$(printf '%s\n%s' "$second" "$ok")
  if [ "$status" -ne 0 ] || [ "$changed" != yes ] || [ "$got" != "$expected" ]; then
    printf 'FAILED: %s (exit code %s, changed: %s): the host printed\n%s\nexpected after the signature\n%s\n' \
      "$name" "$status" "$changed" "$printed" "$expected"
    failures=$((failures + 1))
  else
    printf '%s: %s\n' "$name" "$(printf '%s' "$got" | tr '\n' ' ')"
  fi
done <<END
$cases
END
[ "$failures" -eq 0 ]
