#!/bin/sh
# check-imports.sh OBJDUMP FILE...
# Fails when a Windows executable or DLL imports a DLL that is not part of
# Windows itself: the component and its tests must run with nothing
# installed beside them (no compiler runtime, no libgcrypt DLL).
set -u
objdump=$1
shift
status=0
for file in "$@"; do
  dlls=$("$objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' | tr -d '\r')
  if [ -z "$dlls" ]; then
    echo "$file: no import table found" >&2
    status=1
    continue
  fi
  for dll in $dlls; do
    case $(printf '%s' "$dll" | tr 'A-Z' 'a-z') in
      kernel32.dll | user32.dll | advapi32.dll | msvcrt.dll | ole32.dll | oleaut32.dll | \
      ws2_32.dll | bcrypt.dll | shlwapi.dll | shell32.dll | rpcrt4.dll | gdi32.dll | \
      crypt32.dll | version.dll | api-ms-win-*.dll)
        ;;
      *)
        echo "$file: imports $dll, which Windows does not ship" >&2
        status=1
        ;;
    esac
  done
  echo "$(basename "$file"): $(echo $dlls)"
done
exit $status
