#!/bin/sh
# The Unix modes that the Windows files leave under Wine, which maps a DACL
# to the mode: new files and a replaced private file give others nothing, a
# replaced file that others could read stays readable to them, a copy of a
# private file over one that others could read is private, a new folder is
# the owner's alone, nothing else is left in the folder. (Wine maps an entry for the user to the owner's
# and the group's bits alike, so a DACL cannot say 0600 there: the group's
# bits are not looked at.)
#   windows_rights_test.sh TESTS.EXE RUN...   (RUN: the command that runs a Windows program)
set -u
exe=$1
shift
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
printf '[RDH]\r\nA=1\r\n' > "$folder/private.ini"
chmod 600 "$folder/private.ini"
printf '[RDH]\r\nA=1\r\n' > "$folder/shared.ini"
chmod 644 "$folder/shared.ini"
printf 'an older backup' > "$folder/shared.ini.bak"
chmod 644 "$folder/shared.ini.bak"

VMZIM_RIGHTS_FOLDER="Z:$(printf '%s' "$folder" | tr / '\\')"
export VMZIM_RIGHTS_FOLDER
"$@" "$exe" --gtest_also_run_disabled_tests --gtest_filter=WindowsRightsChild.DISABLED_ReplacesAndCreates \
  || { echo "the Windows program failed"; exit 1; }

failed=0
# expect_others FILE PATTERN: the owner reads and writes, and the permission
# digit of others matches PATTERN.
expect_others() {
  mode=$(stat -c %a "$folder/$1" 2>/dev/null || echo missing)
  case $mode in
    [67]?$2) ;;
    *) echo "$1: mode $mode, expected the owner's rw and $2 for others"; failed=1 ;;
  esac
}
expect_others private.ini 0
expect_others shared.ini '[4-7]'
expect_others new.ini 0
expect_others new.rdh 0
expect_others shared.ini.bak 0
expect_others seed.ini 0
expect_others demo 0
grep -q 'A=2' "$folder/shared.ini.bak" || { echo "shared.ini.bak is no copy of private.ini"; failed=1; }
grep -q 'A=2' "$folder/private.ini" || { echo "private.ini was not replaced"; failed=1; }
names=$(cd "$folder" && ls -A | tr '\n' ' ')
if [ "$names" != "demo new.ini new.rdh private.ini seed.ini shared.ini shared.ini.bak " ]; then
  echo "left in the folder: $names"
  failed=1
fi
[ $failed -eq 0 ] && echo "modes kept and private"
exit $failed
