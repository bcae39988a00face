#!/usr/bin/env bash
# install-locale.sh LOCALE...
# Makes each glibc locale (such as de_DE.UTF-8) available when it is not yet:
# the Windows tests run a Wine process under LC_ALL=de_DE.UTF-8 to be a
# client on a German system, and Wine takes its locale from glibc's. As
# root it enables the locale in /etc/locale.gen and runs locale-gen; as any
# other user it names the missing locales and fails.
set -euo pipefail

available() {  # glibc lists de_DE.UTF-8 as de_DE.utf8
  local name=${1/.UTF-8/.utf8}
  locale -a 2>/dev/null | grep -qx "$name"
}

missing=()
for wanted in "$@"; do
  available "$wanted" || missing+=("$wanted")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Missing locales: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Enable them in /etc/locale.gen and run locale-gen as root." >&2
  exit 1
fi
for wanted in "${missing[@]}"; do
  line="$wanted ${wanted#*.}"
  if grep -q "^# *$line\$" /etc/locale.gen; then
    sed -i "s/^# *$line\$/$line/" /etc/locale.gen
  elif ! grep -qx "$line" /etc/locale.gen; then
    echo "$line" >>/etc/locale.gen
  fi
done
locale-gen
