#!/usr/bin/env python3
"""Helpers of the Gwenhywfar tool test: reading the tools' answers, giving
AqBanking's user record the bank's public keys, a listener that captures
one HBCI message, and taking a captured RDH-1 message apart.

  modulus INFO_JSON KEY_ID           the modulus of rdhtool info --json --modulus
  showkey-modulus SHOWKEY_TEXT KEY   the modulus gct-tool showkey lists for a key id (hex)
  add-bank-keys USER_CONF INFO_JSON  the user keys 129/134 of the bank's file as the
                                     bank's signature and cipher key of the record
  listen PORT_FILE OUT [--hold]      accepts one connection on 127.0.0.1, stores the
                                     first HBCI message; --hold keeps the connection open
  crypt-parts MESSAGE                the session-key cryptogram and the enciphered body
  sign-parts PLAIN                   of the deciphered segments: the RIPEMD-160 of the
                                     signed part, the signature and the signature counter
"""
import hashlib
import json
import re
import socket
import sys
import time


def modulus(info_json, key_id):
    info = json.load(open(info_json))
    for key in info["keys"]:
        if key["keyId"] == int(key_id):
            return key["modulus"]
    raise SystemExit("no key %s" % key_id)


def showkey_modulus(text_file, key):
    text = open(text_file).read()
    block = text.split("Key %s\n" % key, 1)[1].split("-----", 1)[0]
    lines = block.split("Modulus", 1)[1].split("Exponent", 1)[0].splitlines()[1:]
    return "".join(lines).replace(" ", "").upper()


def add_bank_keys(user_conf, info_json):
    def group(name, key_id):
        return ('    %s {\n      char cryptAlgoId="rsa"\n      int  keySize="96"\n'
                '      int  keyNumber="1"\n      int  keyVersion="1"\n      rsa {\n'
                '        int  isPublic="1"\n        int  flags="0"\n        bin  n="%s"\n'
                '        bin  e="010001"\n      } #rsa\n    } #%s\n'
                % (name, modulus(info_json, key_id), name))
    conf = open(user_conf).read()
    keys = group("bankPubSignKey", 129) + group("bankPubCryptKey", 134)
    if "  } #backend" not in conf:
        raise SystemExit("no backend group in " + user_conf)
    open(user_conf, "w").write(conf.replace("  } #backend", keys + "  } #backend", 1))


def listen(port_file, out, hold):
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    server.settimeout(60)
    open(port_file, "w").write(str(server.getsockname()[1]))
    connection, _ = server.accept()
    connection.settimeout(30)
    data = b""
    while True:
        match = re.match(rb"HNHBK:1:3\+(\d{12})\+", data)
        if match and len(data) >= int(match.group(1)):
            break
        chunk = connection.recv(65536)
        if not chunk:
            break
        data += chunk
    open(out + ".part", "wb").write(data)
    import os
    os.replace(out + ".part", out)
    if hold:
        try:
            connection.recv(1)  # until the client goes
        except OSError:
            pass
    connection.close()


def binary_after(data, start, label):
    match = re.compile(rb"@(\d+)@").search(data, start)
    if not match:
        raise SystemExit("no binary field after " + label)
    begin = match.end()
    return data[begin:begin + int(match.group(1))]


def crypt_parts(message):
    data = open(message, "rb").read()
    head = data.index(b"HNVSK:")
    body = data.index(b"HNVSD:")
    print(binary_after(data, head, "HNVSK").hex().upper())
    print(binary_after(data, body, "HNVSD").hex().upper())


def segment_end(data, start):
    """The position of the apostrophe ending the segment at start (? escapes)."""
    i = start
    while True:
        if data[i:i + 1] == b"?":
            i += 2
            continue
        if data[i:i + 1] == b"@":
            match = re.compile(rb"@(\d+)@").match(data, i)
            if match:
                i = match.end() + int(match.group(1))
                continue
        if data[i:i + 1] == b"'":
            return i
        i += 1


def sign_parts(plain):
    data = open(plain, "rb").read()
    head = data.index(b"HNSHK:")
    tail = data.index(b"HNSHA:")
    signed = data[head:tail]
    print(hashlib.new("ripemd160", signed).hexdigest().upper())
    print(binary_after(data, tail, "HNSHA").hex().upper())
    # HNSHK:2:4+RDH:1+function+control reference+area+role+security id
    # details+security reference number (the signature counter)+...
    elements = data[head:segment_end(data, head)].split(b"+")
    if not elements[1].startswith(b"RDH:"):
        raise SystemExit("not an RDH signature head: %r" % elements[:2])
    print(int(elements[7]))


def main(argv):
    command = argv[1]
    if command == "modulus":
        print(modulus(argv[2], argv[3]))
    elif command == "showkey-modulus":
        print(showkey_modulus(argv[2], argv[3]))
    elif command == "add-bank-keys":
        add_bank_keys(argv[2], argv[3])
    elif command == "listen":
        listen(argv[2], argv[3], "--hold" in argv[4:])
    elif command == "crypt-parts":
        crypt_parts(argv[2])
    elif command == "sign-parts":
        sign_parts(argv[2])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
