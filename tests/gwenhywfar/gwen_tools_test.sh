#!/usr/bin/env bash
# gwen_tools_test.sh BUILD_DIR VERIFIER PSID_WRITER TOKEN_OPENER
# The real tools against the built plugin: gct-tool and aqhbci-tool4 use
# the plugin folder of the build through a bind mount over Gwenhywfar's
# ct/ folder, in a private mount namespace (unshare -m, as root), with a
# scratch folder over the home directory (aqhbci-tool4 makes ~/.aqbanking
# even with -D). Nothing outside the scratch folder changes. VERIFIER checks
# an RDH-1 signature with Gwenhywfar's own ISO 9796-1 padding; PSID_WRITER
# writes a PSID key file of two contacts; TOKEN_OPENER opens a token through
# a plugin module loaded by its path. Exit 77:
# skipped (no private mount namespace here).
set -euo pipefail

build=$1
verifier=$(realpath "$2")
psid_writer=$(realpath "$3")
token_opener=$(realpath "$4")
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${VMZIM_GWEN_NAMESPACE:-}" ]; then
  if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
    echo "SKIP: needs root and unshare -m for a private mount namespace"
    exit 77
  fi
  export VMZIM_GWEN_NAMESPACE=1
  exec unshare -m bash "$0" "$@"
fi

scratch=$(mktemp -d)
trap 'cd /; [ -n "${VMZIM_KEEP_SCRATCH:-}" ] && echo "scratch kept: $scratch" || rm -rf "$scratch"' EXIT
mkdir "$scratch/home"
plugin_folder="$(pkg-config --variable=plugindir gwenhywfar)/ct"
mount --make-rprivate /
mount --bind "$build/plugins/gwenhywfar/ct" "$plugin_folder"
# The tools find the home directory by HOME, else by the user's entry.
export HOME=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
mount --bind "$scratch/home" "$HOME"
export VMZIMRDH_LIBRARY="$build/src/com/libvmzimrdh.so.1"
rdhtool="$build/tools/rdhtool/rdhtool"
support="python3 $here/gwen_test_support.py"
# Failures are counted in a file: checks also run in command substitutions.
failures=$scratch/failures
: > "$failures"

fail() {
  echo "FAIL: $*" | tee -a "$failures" >&2
}
expect_equal() {  # what expected actual
  if [ "$2" != "$3" ]; then fail "$1: expected [$2], got [$3]"; fi
}
expect_contains() {  # what file text
  if ! grep -qF -- "$3" "$2"; then
    fail "$1: [$3] missing in:"
    sed 's/^/    /' "$2" >&2
  fi
}
# Runs a tool with a time limit; its output goes to the file named first.
run() {
  local out=$1
  shift
  timeout 60 "$@" >"$out" 2>&1
}

cd "$scratch"
printf 'user secret\n' > user.pass
printf 'bank secret\n' > bank.pass
printf 'wrong secret\n' > wrong.pass
"$rdhtool" create user.rdh --new-passphrase-file user.pass >/dev/null
"$rdhtool" set user.rdh BankCode=12345678 UserID=user1 CustomerID=cust1 CountryCode=280 \
  CommunicationsAddress=127.0.0.1 --passphrase-file user.pass >/dev/null
"$rdhtool" create bank.rdh --new-passphrase-file bank.pass >/dev/null
"$rdhtool" info user.rdh --passphrase-file user.pass --json --modulus > user.json
"$rdhtool" info bank.rdh --passphrase-file bank.pass --json --modulus > bank.json
user="$scratch/user.rdh"
# AqBanking's pin file: PASSWORD_<token type>_<token name, escaped as
# Gwenhywfar escapes it> = "passphrase".
pin_name() {
  python3 -c 'import sys, re; print("PASSWORD_vmzimrdh_" + re.sub(rb"[^A-Za-z0-9 .,_*?-]", lambda m: b"%%%02X" % m.group()[0], sys.argv[1].encode()).decode())' "$1"
}
printf '%s = "user secret"\n' "$(pin_name "$user")" > pins
printf '%s = "wrong secret"\n' "$(pin_name "$user")" > wrong.pins

echo "=== gct-tool showuser and showkey list the contact and the keys"
run showuser.txt gct-tool showuser -t vmzimrdh -n "$user" < user.pass || fail "showuser failed"
for line in "Service        : 12345678" "User Id        : user1" "Customer Id    : cust1" \
            "Address        : 127.0.0.1" "Sign Key Id    : 65665" "Decipher Key Id: 65670"; do
  expect_contains showuser showuser.txt "$line"
done
run showkey.txt gct-tool showkey -t vmzimrdh -n "$user" < user.pass || fail "showkey failed"
expect_equal "modulus of 129" "$($support modulus user.json 129)" "$($support showkey-modulus showkey.txt 00010081)"
expect_equal "modulus of 134" "$($support modulus user.json 134)" "$($support showkey-modulus showkey.txt 00010086)"
expect_contains showkey showkey.txt "Sign Cnt   : 1"
expect_contains showkey showkey.txt "bank cipher key (150), empty"

echo "=== a PSID file of two contacts gives two contexts"
"$psid_writer" "$scratch/two.psd"
printf 'Geheim-123\n' > psid.pass
psid="$scratch/two.psd?UserName=Meier"
run psid-user.txt gct-tool showuser -t vmzimrdh -n "$psid" < psid.pass || { fail "showuser of the PSID file failed"; cat psid-user.txt; }
expect_equal "contexts of the PSID file" "Context 1
Context 2" "$(grep '^Context' psid-user.txt)"
expect_equal "users of the PSID file" "User Id        : kunde1
User Id        : kunde2" "$(grep '^User Id' psid-user.txt)"
run psid-key.txt gct-tool showkey -t vmzimrdh -n "$psid" < psid.pass || fail "showkey of the PSID file failed"
"$rdhtool" info "$psid&ContactIndex=2" --passphrase-file psid.pass --json --modulus > psid2.json
expect_equal "modulus of contact 2's key 129" "$($support modulus psid2.json 129)" \
  "$($support showkey-modulus psid-key.txt 00020081)"

echo "=== aqhbci-tool4 adduser and iniletter: the hash rdhtool iniletter prints"
aq="aqhbci-tool4 -D $scratch/aq -n"
port_file=$scratch/port
$support listen "$port_file" first.msg &
listener=$!
while [ ! -s "$port_file" ]; do sleep 0.1; done
port=$(cat "$port_file")
run adduser.txt $aq -P pins adduser -N Tester -t vmzimrdh -n "$user" --context=1 \
  -s "hbci://127.0.0.1:$port" --rdhtype=1 || { fail "adduser failed"; cat adduser.txt; }
run iniletter.txt $aq -P pins iniletter -u 1 || fail "iniletter failed"
ours=$("$rdhtool" iniletter user.rdh --passphrase-file user.pass | tr -d ' \n')
theirs=$(sed -n '/Hash/,/confirm/p' iniletter.txt | grep -E '^ +([0-9A-F]{2} )+[0-9A-F]{2}$' | tr -d ' \n')
if [ -z "$theirs" ] || [[ "$ours" != *"$theirs"* ]]; then
  fail "INI letter hash [$theirs] is not in rdhtool's INI letter"
fi

echo "=== aqhbci-tool4 sendkeys: a signed and encrypted key message"
$support add-bank-keys "$scratch"/aq/settings6/users/00000001.conf bank.json
run sendkeys.txt $aq -P pins sendkeys -u 1 || true  # the listener answers nothing
wait $listener || fail "the listener got no message"
check_message() {  # MESSAGE: prints the signature counter
  local message=$1
  local parts cryptogram body session
  mapfile -t parts < <($support crypt-parts "$message")
  # The cryptogram as a number: a leading zero byte may be left out.
  cryptogram=$(printf '%192s' "${parts[0]}" | tr ' ' 0)
  body=${parts[1]}
  session=$("$rdhtool" decrypt bank.rdh "$cryptogram" --passphrase-file bank.pass | tr -d ' \n')
  expect_equal "session key length" 32 "${#session}"
  python3 -c 'import sys; sys.stdout.buffer.write(bytes.fromhex(sys.argv[1]))' "$body" | openssl enc -d -des-ede-cbc -nopad -K "$session" \
    -iv 0000000000000000 > "$message.plain"
  python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); open(sys.argv[1],"wb").write(d[:len(d)-d[-1]])' "$message.plain"
  local signed
  mapfile -t signed < <($support sign-parts "$message.plain")
  "$verifier" "$($support modulus user.json 129)" "${signed[0]}" "${signed[1]}" \
    || fail "the signature of $message does not verify with the user's public key"
  echo "${signed[2]}"
}
first=$(check_message first.msg)
echo "first message: signature counter $first"

echo "=== the signature counter goes up across runs and after a killed run"
next_message() {  # NAME [--hold]
  rm -f "$port_file"
  $support listen "$port_file" "$1.msg" ${2:-} &
  listener=$!
  while [ ! -s "$port_file" ]; do sleep 0.1; done
  sed -i "s|127.0.0.1%3A[0-9]*|127.0.0.1%3A$(cat "$port_file")|" "$scratch"/aq/settings6/users/00000001.conf
}
next_message second
run sendkeys2.txt $aq -P pins sendkeys -u 1 || true
wait $listener || fail "the listener got no second message"
second=$(check_message second.msg)
next_message killed --hold
# The tool itself (no timeout between), killed once its message is out.
$aq -P pins sendkeys -u 1 > killed.txt 2>&1 &
tool=$!
for _ in $(seq 300); do [ -s killed.msg ] && break; sleep 0.1; done
kill -KILL $tool 2>/dev/null || fail "the killed run had ended by itself"
wait $tool 2>/dev/null || true
wait $listener || fail "the listener got no message of the killed run"
# AqBanking's own lock of the user record stays behind a killed process.
find "$scratch/aq" -name '*.lck*' -delete
killed=$(check_message killed.msg)
next_message third
run sendkeys3.txt $aq -P pins sendkeys -u 1 || true
wait $listener || fail "the listener got no third message"
third=$(check_message third.msg)
echo "counters: $first $second $killed $third"
if ! [ "$first" -lt "$second" ] || ! [ "$second" -lt "$killed" ] || ! [ "$killed" -lt "$third" ]; then
  fail "signature counters do not increase: $first $second $killed $third"
fi
expect_equal "counter file mode" 600 "$(stat -c %a user.rdh.signature-counter)"

echo "=== gct-tool changepin: rdhtool opens with the new passphrase only"
printf 'user secret\nnew secret\nnew secret\n' > changepin.in
run changepin.txt gct-tool changepin -t vmzimrdh -n "$user" < changepin.in || fail "changepin failed"
printf 'new secret\n' > new.pass
"$rdhtool" info user.rdh --passphrase-file new.pass >/dev/null || fail "the new passphrase does not open"
if "$rdhtool" info user.rdh --passphrase-file user.pass >/dev/null 2>&1; then
  fail "the old passphrase still opens"
fi

echo "=== gct-tool create and aqhbci-tool4 createkeys: a new native key file and its user keys"
printf 'fresh secret\nfresh secret\n' > create.in
printf 'fresh secret\n' > fresh.pass
run create.txt gct-tool create -t vmzimrdh -n "$scratch/new.rdh" < create.in || { fail "create failed"; cat create.txt; }
expect_equal "new key file's layout" VMRDH210 "$(head -c 8 new.rdh)"
expect_equal "new key file's mode" 600 "$(stat -c %a new.rdh)"
expect_equal "files of the new key file" new.rdh "$(ls | grep '^new\.rdh')"
"$rdhtool" set new.rdh BankCode=87654321 UserID=user2 CustomerID=cust2 --passphrase-file fresh.pass >/dev/null
printf '%s = "fresh secret"\n' "$(pin_name "$scratch/new.rdh")" > new.pins
run adduser2.txt $aq -P new.pins adduser -N New -t vmzimrdh -n "$scratch/new.rdh" --context=1 \
  -s hbci://127.0.0.1:1 --rdhtype=1 || { fail "adduser of the new file failed"; cat adduser2.txt; }
run createkeys.txt $aq -P new.pins createkeys -u 2 || { fail "createkeys failed"; cat createkeys.txt; }
"$rdhtool" info new.rdh --passphrase-file fresh.pass --json --modulus > new.json
python3 -c 'import json, sys; keys = {k["keyId"]: k["status"] for k in json.load(open(sys.argv[1]))["keys"]}; sys.exit(0 if keys[129] == 7 and keys[134] == 7 else 1)' new.json \
  || fail "createkeys did not make the inactive user keys 129 and 134"
if "$rdhtool" info new.rdh --passphrase-file wrong.pass >/dev/null 2>&1; then
  fail "the new key file opens with a wrong passphrase"
fi
# An active key is the one the bank knows: createkeys must not replace it.
"$rdhtool" activate new.rdh 129 --passphrase-file fresh.pass >/dev/null
before=$($support modulus new.json 129)
run createkeys2.txt $aq -P new.pins createkeys -u 2 && fail "createkeys replaced an active key"
expect_contains "createkeys over an active key" createkeys2.txt "is active; a key change"
"$rdhtool" info new.rdh --passphrase-file fresh.pass --json --modulus > new.json
expect_equal "the active key" "$before" "$($support modulus new.json 129)"

echo "=== a wrong passphrase and a damaged file give Gwenhywfar's codes"
printf '%s = "new secret"\n' "$(pin_name "$user")" > pins
run wrong.txt $aq -P wrong.pins adduser -N Wrong -t vmzimrdh -n "$user" --context=1 \
  -s hbci://127.0.0.1:1 && fail "adduser with a wrong passphrase succeeded"
expect_contains "wrong passphrase" wrong.txt "Could not open token ($(printf '%d' -70))"
expect_contains "wrong passphrase" wrong.txt "wrong passphrase for the key file"
head -c 300 user.rdh > damaged.rdh
printf '%s = "new secret"\n' "$(pin_name "$scratch/damaged.rdh")" > damaged.pins
run damaged.txt $aq -P damaged.pins adduser -N Damaged -t vmzimrdh -n "$scratch/damaged.rdh" \
  --context=1 -s hbci://127.0.0.1:1 && fail "adduser on a damaged file succeeded"
expect_contains "damaged file" damaged.txt "Could not open token ($(printf '%d' -101))"

echo "=== cmake --install: the plugin and its descriptor, side by side, work installed"
cmake --install "$build" --prefix "$scratch/prefix" > install.txt 2>&1 || { fail "cmake --install failed"; cat install.txt; }
installed=$(find "$scratch/prefix" -name vmzimrdh.so -print -quit)
if [ -z "$installed" ] || [ ! -f "$(dirname "$installed")/vmzimrdh.xml" ]; then
  fail "the plugin and its descriptor are not installed side by side under the prefix"
else
  mount --bind "$(dirname "$installed")" "$plugin_folder"
  component=$(find "$scratch/prefix" -name libvmzimrdh.so.1 -print -quit)
  (VMZIMRDH_LIBRARY=$component run installed.txt gct-tool showuser -t vmzimrdh -n "$user" < new.pass) \
    || { fail "the installed plugin does not open the key file"; cat installed.txt; }
  expect_contains "installed plugin" installed.txt "User Id        : user1"
  # Without VMZIMRDH_LIBRARY, the installed plugin, loaded from its real
  # path in the prefix, finds the component installed beside it.
  (unset VMZIMRDH_LIBRARY; "$token_opener" "$installed" "$user" < new.pass > opened.txt 2>&1) \
    || { fail "the installed plugin does not find the installed component"; cat opened.txt; }
  expect_contains "installed plugin without VMZIMRDH_LIBRARY" opened.txt "User Id: user1"
fi

if [ -s "$failures" ]; then
  echo "$(wc -l < "$failures") failures"
  exit 1
fi
echo "all Gwenhywfar tool checks passed"
