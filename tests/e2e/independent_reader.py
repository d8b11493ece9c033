#!/usr/bin/python3
"""An independent reader of the store, written from ARCHITECTURE.md ("The stored format") alone,
with PyNaCl and hashlib: opens one list with its password and prints its keys as "n=key" lines
(UTF-8).

    independent_reader.py <store-file> <list-name> <password>          print the keys
    independent_reader.py --forms <store-file> <list-name> <password>  print, hex-encoded, every
        byte string a copy must not hold: the password and each set key, plain and as the value
        cipher leaves them
    independent_reader.py --record <store-file> <list-name> <password> print the record's write
        counter and, for the password and each set key, "name count time machine-index"

Ends with status 3 when the password does not open the list (its key check differs), 4 when the
list is damaged (a record that does not open or read although the check matched, or a value of
the per-value form that does not open), 5 when the list is not sealed."""
import hashlib
import sqlite3
import sys

from nacl import bindings, pwhash

BASE_MULTIPLIER, BASE_ADDEND, KEY_CEILING, KEY_STEP = 40503, 27191, 977, 61
M32 = 0xFFFFFFFF
MAX_OPS, MAX_MEMORY = 40, 256 << 20


class Damaged(Exception):
    pass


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
        raise Damaged("bad padding")
    return padded[:end]


def master_key(password, header):
    opslimit = int.from_bytes(header[2:10], "little")
    memlimit = int.from_bytes(header[10:18], "little")
    if header[1] != pwhash.argon2id.ALG or not (1 <= opslimit <= MAX_OPS) or \
            not (8192 <= memlimit <= MAX_MEMORY):
        raise Damaged("header out of bounds")
    return pwhash.argon2id.kdf(32, password, header[18:34], opslimit=opslimit, memlimit=memlimit)


def subkey(master, number):
    """crypto_kdf_derive_from_key(32, number, "ZvRecord", master), spelt out as BLAKE2b."""
    return hashlib.blake2b(b"", digest_size=32, key=master,
                           salt=number.to_bytes(8, "little") + bytes(8),
                           person=b"ZvRecord" + bytes(8)).digest()


class Reader:
    def __init__(self, content):
        self.content, self.at = content, 0

    def byte(self):
        if self.at >= len(self.content):
            raise Damaged("content cut short")
        self.at += 1
        return self.content[self.at - 1]

    def varint(self):
        value = 0
        for shift in range(0, 70, 7):
            byte = self.byte()
            value |= (byte & 0x7F) << shift
            if not byte & 0x80:
                if (byte == 0 and shift) or value >= 1 << 64:
                    raise Damaged("number badly spelt")
                return value
        raise Damaged("number too long")

    def value(self, machines):
        length = self.varint()
        if length > 255 or self.at + length > len(self.content):
            raise Damaged("length out of bounds")
        data = self.content[self.at:self.at + length]
        self.at += length
        count, time, machine = self.varint(), 0, None
        if count:
            time, machine = self.varint(), self.byte()
            if machine >= machines:
                raise Damaged("machine index out of bounds")
        return data, count, time, machine


def open_record(record, fold, password):
    """The stored password and keys (as the value cipher leaves them) with their stamps, and the
    counter; None for a wrong password."""
    if len(record) < 98 + 256 + 16 or (len(record) - 98 - 16) % 256 or record[0] != 3:
        raise Damaged("not a record")
    header, counter, nonce = record[:66], record[66:74], record[74:98]
    master = master_key(password, header)
    record_key, check_key = subkey(master, 1), subkey(master, 2)
    check = hashlib.blake2b(header[:50], digest_size=16, key=check_key).digest()
    if check != header[50:66]:
        return None
    try:
        padded = bindings.crypto_aead_xchacha20poly1305_ietf_decrypt(
            record[98:], header + counter + fold, nonce, record_key)
    except Exception as error:
        raise Damaged("the record does not open") from error
    reader = Reader(unpad(padded))
    if reader.byte() != 1:
        raise Damaged("unknown layout")
    machines = reader.byte()
    reader.at += 16 * machines
    values = [reader.value(machines) for _ in range(41)]
    if reader.at != len(reader.content):
        raise Damaged("bytes left over")
    return values, int.from_bytes(counter, "little")


def open_sealed_values(values, password):
    header = values["SEAL"]
    if len(header) != 50 or header[0] != 1:
        raise Damaged("not a seal")
    key = master_key(password, header)

    def open_value(name):
        sealed = values.get(name, b"")
        padded = bindings.crypto_aead_xchacha20poly1305_ietf_decrypt(
            sealed[24:], header[34:50] + name.encode("ascii"), sealed[:24], key)
        return unpad(padded)

    try:
        stored_pass = open_value("PASS")
    except Exception:
        return None
    try:
        keys = [open_value(f"K{n}") for n in range(1, 41)]
    except Exception as error:
        raise Damaged("a value does not open") from error
    return [(stored_pass, 0, 0, None)] + [(key, 0, 0, None) for key in keys], 0


def main(argv):
    mode = argv[1] if argv[1:2] in (["--forms"], ["--record"]) else None
    if mode:
        argv = argv[1:]
    path, list_name, password_text = argv[1], argv[2], argv[3]
    password = password_text.encode("cp1251")
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    wanted = list_name.upper()
    found = [(list_id, bytes(fold)) for list_id, name, fold in
             db.execute("SELECT id, name, fold FROM lists").fetchall()
             if bytes(name).decode("cp1251").upper() == wanted]
    if not found:
        return 5
    list_id, fold = found[0]
    values = {name: bytes(data) for name, data in db.execute(
        "SELECT name, data FROM list_values WHERE list_id = ?", (list_id,)).fetchall()}
    try:
        if "RECORD" in values:
            opened = open_record(values["RECORD"], fold, password)
        elif "SEAL" in values:
            opened = open_sealed_values(values, password)
        else:
            return 5
        if opened is None:
            return 3
        stored, counter = opened
        if transform(password, stored[0][0], True) != password:
            raise Damaged("the stored password is not this one")
    except Damaged as damage:
        print(f"the list is damaged: {damage}", file=sys.stderr)
        return 4
    keys = {n: transform(password, stored[n][0], True) for n in range(1, 41)}
    if mode == "--forms":
        secrets = [password, stored[0][0]]
        for plain in keys.values():
            if plain:
                secrets += [plain, transform(password, plain, False)]
        for secret in secrets:
            print(secret.hex())
    elif mode == "--record":
        print(f"counter={counter}")
        for n, (data, count, time, machine) in enumerate(stored):
            if count or (n and data):
                print(f"{'pass' if n == 0 else f'k{n}'} {count} {time} {machine}")
    else:
        for n in range(1, 41):
            print(f"{n}={keys[n].decode('cp1251')}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
