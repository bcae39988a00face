#!/bin/bash
# HBCI4Java, an independent client, against the component's standard RDH key
# files, both ways:
#   - files that rdhtool converted (RDH-2 and RDH-10 headers, an ASCII and an
#     umlaut passphrase) open in HBCI4Java with the contact data and key
#     numbers that the component holds; HBCI4Java's INI-letter hash, its
#     signature over a message and its decryption of a session key that
#     EncryptSessionKey made agree with rdhtool's iniletter, sign (over the
#     message's RIPEMD-160 digest) and encrypt;
#   - files that HBCI4Java's own writer saved (profiles 2 and 10) and a file
#     of two accounts that it merged open in the component, sign there as in
#     HBCI4Java and convert to a native file that signs the same;
#   - a file of 2048-bit keys that HBCI4Java wrote is refused clearly.
#   hbci4java_test.sh RDHTOOL CLIENT-SOURCE HBCI4JAVA-JAR WORKDIR
set -euo pipefail
rdhtool=$1 client_source=$2 jar=$3 work=$4

fail() { echo "FAILED: $*" >&2; exit 1; }
for program in java javac python3 openssl; do
  command -v "$program" >/dev/null || fail "$program is missing (make test installs default-jdk-headless)"
done
[ -f "$jar" ] || fail "$jar is missing (make test installs libhbci4j-core-java)"

rm -rf "$work" && mkdir -p "$work/classes" && cd "$work"
javac -d classes -cp "$jar" "$client_source"
# HBCI4Java takes the passphrase's bytes in the JVM's default charset.
client() { java -Dfile.encoding=ISO-8859-1 -cp "$jar:classes" StandardFileClient "$@"; }
json() { python3 -c "import json,sys; v=json.load(sys.stdin); print($1)"; }
value() { grep "^$1=" <<<"$2" | cut -d= -f2-; }
expect() { [ "$2" == "$3" ] || fail "$1: expected '$2', got '$3'"; }

printf 'ascii-pass\n' > ascii.pw
printf 'Grüße vom Käsehändler\n' > umlaut.pw

# A user's native key file with contact data, active keys and bank keys
# (the bank keys carry the user's moduli, so that HBCI4Java can decrypt
# what the component encrypts for "the bank").
make_user() {  # FILE USERID CUSTOMERID
  "$rdhtool" create "$1" --new-passphrase-file ascii.pw >/dev/null
  "$rdhtool" set "$1" CountryCode=280 BankCode=10020030 UserID="$2" CustomerID="$3" \
    BankUserID=BANK7 CommunicationsAddress=hbci.example.com --passphrase-file ascii.pw >/dev/null
  "$rdhtool" activate "$1" 129 --passphrase-file ascii.pw --no-backup >/dev/null
  "$rdhtool" activate "$1" 134 --passphrase-file ascii.pw --no-backup >/dev/null
  local keys
  keys=$("$rdhtool" info "$1" --modulus --json --passphrase-file ascii.pw)
  for pair in "145 129" "150 134"; do
    set -- "$1" $pair
    local modulus
    modulus=$(json "[k['modulus'] for k in v['keys'] if k['keyId']==$3][0]" <<<"$keys")
    "$rdhtool" import "$1" "$2" 3 4 "$modulus" --passphrase-file ascii.pw --force --no-backup \
      >/dev/null
  done
}
make_user user.rdh Schmidt 4711
make_user other.rdh Meier 0815

message=$(printf 'HNHBK:1:3+000000000123+300+0+1' | xxd -p | tr -d '\n')
digest=$(python3 -c "import hashlib; print(hashlib.new('ripemd160', bytes.fromhex('$message')).hexdigest().upper())")
component_signature() {  # SMID PASSFILE
  "$rdhtool" sign "$1" "$digest" --mode ISO9796 --passphrase-file "$2" --json | json "v['signature']"
}
java_signature() { value signature "$(client sign "$1" "$2" "$message")"; }

# Files the component wrote, read by HBCI4Java.
for row in "2 ascii" "10 umlaut"; do
  set -- $row
  profile=$1 pw=$2.pw file=rdh$1.key
  "$rdhtool" convert user.rdh "$file" --layout standard --profile "$profile" \
    --passphrase-file ascii.pw --new-passphrase-file "$pw" >/dev/null
  expect "$file mode" 600 "$(stat -c %a "$file")"
  "$rdhtool" info "$file" --passphrase-file "$pw" | grep -q "^Layout    standard RDH-$profile " ||
    fail "$file: info does not name the layout and profile"
  shown=$(client show "$file" "$pw")
  for pair in profile=1 country=DE blz=10020030 userid=Schmidt customerid=4711 \
      host=hbci.example.com sigkey=1/1 enckey=1/1 instsigkey=3/4 instenckey=3/4 instkeyname=BANK7; do
    expect "$file ${pair%%=*}" "${pair#*=}" "$(value "${pair%%=*}" "$shown")"
  done
  letter_hash=$("$rdhtool" iniletter "$file" --json --passphrase-file "$pw" |
    json "[k['hash'] for k in v['keys'] if k['keyId']==129][0]")
  expect "$file INI-letter hash" "$letter_hash" "$(value inihash "$shown")"
  expect "$file signature" "$(component_signature "$file" "$pw")" "$(java_signature "$file" "$pw")"
  # (HBCI4Java loses a session key whose first byte is zero: it takes the
  # RSA result through BigInteger.toByteArray.)
  session_key=F0112233445566778899AABBCCDDEEFF
  cryptogram=$("$rdhtool" encrypt "$file" "$session_key" --passphrase-file "$pw" --json |
    json "v['cryptogram']")
  # A message of whole blocks, encrypted by openssl under the session key
  # (two-key triple DES, CBC, zero IV, as HBCI encrypts messages).
  plain=$(printf '%s' 'HNHBK:1:3+standard key file test' | od -An -tx1 | tr -d ' \n')
  encrypted=$(printf '%s' 'HNHBK:1:3+standard key file test' |
    openssl enc -des-ede-cbc -nopad -K "$session_key" -iv 0000000000000000 | od -An -tx1 | tr -d ' \n')
  expect "$file session key" decrypted \
    "$(client decrypt "$file" "$pw" "$cryptogram" "$encrypted" "$plain")"
done

# Files HBCI4Java wrote, read by the component.
native_signature=$(component_signature user.rdh ascii.pw)
for profile in 2 10; do
  file=java$profile.key
  cp rdh2.key "$file"
  client resave "$file" ascii.pw "$profile"
  expect "$file signature in HBCI4Java" "$native_signature" "$(java_signature "$file" ascii.pw)"
  expect "$file signature" "$native_signature" "$(component_signature "$file" ascii.pw)"
  "$rdhtool" convert "$file" "back$profile.rdh" --passphrase-file ascii.pw >/dev/null
  expect "$file as native" "$native_signature" "$(component_signature "back$profile.rdh" ascii.pw)"
  user=$("$rdhtool" get "back$profile.rdh" UserID --passphrase-file ascii.pw)
  expect "$file UserID" Schmidt "$user"
done

# Two accounts, merged by HBCI4Java's writer: two contacts.
"$rdhtool" convert other.rdh other.key --layout standard --passphrase-file ascii.pw >/dev/null
client merge java2.key ascii.pw other.key ascii.pw two.key
contacts=$("$rdhtool" info two.key --json --passphrase-file ascii.pw | json "len(v['contacts'])")
expect "two.key contacts" 2 "$contacts"
expect "two.key second contact" Meier \
  "$("$rdhtool" get 'two.key?ContactIndex=2' UserID --passphrase-file ascii.pw)"
expect "two.key second signature" "$(component_signature other.rdh ascii.pw)" \
  "$(component_signature 'two.key?ContactIndex=2' ascii.pw)"
expect "two.key second in HBCI4Java" Meier "$(value userid "$(client show two.key ascii.pw 1)")"

# A medium of 2048-bit keys (as RDH-2 media are) is refused with a clear
# error and left as it was.
client grow java2.key ascii.pw large.key
cp large.key large.before
if output=$("$rdhtool" info large.key --passphrase-file ascii.pw 2>&1); then
  fail "a file of 2048-bit keys opened"
fi
grep -q "RSA-768 keys only" <<<"$output" || fail "no clear error for 2048-bit keys: $output"
cmp -s large.key large.before || fail "refusing large.key changed it"

echo "HBCI4Java and the component agree on every standard key file"
