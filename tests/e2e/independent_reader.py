#!/usr/bin/python3
"""An independent reader of the store, written from ARCHITECTURE.md ("The stored format") alone,
with PyNaCl: opens one list with its password and prints its keys as "n=key" lines (UTF-8).

    independent_reader.py <store-file> <list-name> <password>          print the keys
    independent_reader.py --forms <store-file> <list-name> <password>  print, hex-encoded, every
        byte string a copy must not hold: the password and each set key, plain and as the value
        cipher leaves them

Ends with status 3 when the password does not open the list's "pass", 4 when another value
does not open, 5 when the list is not sealed."""
import sqlite3
import sys

from nacl import bindings, pwhash

BASE_MULTIPLIER, BASE_ADDEND, KEY_CEILING, KEY_STEP = 40503, 27191, 977, 61
M32 = 0xFFFFFFFF


def cipher_values(password):
    total = sum(password)
    initial = total
    if initial > KEY_CEILING:
        initial -= ((initial - KEY_CEILING + KEY_STEP - 1) // KEY_STEP) * KEY_STEP
    return initial, (BASE_MULTIPLIER + total) & M32, (BASE_ADDEND + total) & M32


def transform(password, text, decipher):
    k, multiplier, addend = cipher_values(password)
    out = bytearray()
    for byte in text:
        result = byte ^ ((k >> 4) & 0xFF)
        out.append(result)
        cipher_byte = byte if decipher else result
        k = ((k + cipher_byte) * multiplier + addend) & M32
    return bytes(out)


def unpad(padded):
    end = len(padded) - 1
    while end >= 0 and padded[end] == 0:
        end -= 1
    if end < 0 or padded[end] != 0x80:
        raise ValueError("bad padding")
    return padded[:end]


def main(argv):
    forms = argv[1:2] == ["--forms"]
    if forms:
        argv = argv[1:]
    path, list_name, password_text = argv[1], argv[2], argv[3]
    password = password_text.encode("cp1251")
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    folded = list_name.encode("cp1251").upper()  # the picker's names here are ASCII
    rows = db.execute(
        "SELECT v.name, v.data FROM list_values v JOIN lists l ON l.id = v.list_id "
        "WHERE l.fold = ?", (folded,)).fetchall()
    values = {name: bytes(data) for name, data in rows}
    if "SEAL" not in values:
        return 5
    header = values["SEAL"]
    assert len(header) == 50 and header[0] == 1 and header[1] == pwhash.argon2id.ALG
    opslimit = int.from_bytes(header[2:10], "little")
    memlimit = int.from_bytes(header[10:18], "little")
    salt, list_id = header[18:34], header[34:50]
    key = pwhash.argon2id.kdf(32, password, salt, opslimit=opslimit, memlimit=memlimit)

    def open_value(name):
        sealed = values.get(name, b"")
        nonce, cipher = sealed[:24], sealed[24:]
        padded = bindings.crypto_aead_xchacha20poly1305_ietf_decrypt(
            cipher, list_id + name.encode("ascii"), nonce, key)
        return unpad(padded)

    try:
        stored_pass = open_value("PASS")
    except Exception:
        return 3
    if transform(password, stored_pass, True) != password:
        return 3
    keys = {}
    for n in range(1, 41):
        try:
            keys[n] = transform(password, open_value(f"K{n}"), True)
        except Exception:
            print(f"k{n} does not open", file=sys.stderr)
            return 4
    if forms:
        secrets = [password, stored_pass]
        for plain in keys.values():
            if plain:
                secrets += [plain, transform(password, plain, False)]
        for secret in secrets:
            print(secret.hex())
        return 0
    for n in range(1, 41):
        print(f"{n}={keys[n].decode('cp1251')}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
