#!/usr/bin/env python3
"""Searches a running process's memory for texts, as root reads it through /proc/PID/mem.

Usage: process_memory.py [--window N] PID TEXT...
Each text is looked for in cp1251, UTF-8 and UTF-16 (little-endian), in every mapping the
process can have written (writable or anonymous). With --window N, every run of N characters of
a text counts, so that a copy whose first character was overwritten by a terminator, or whose
tail was reused, is found too. Prints one line for each place found: the text's position among
the arguments, the encoding, the address, how many characters of the text are there and the
mapping's name; exits 1 when anything was found, 0 when nothing was, and 2 when the memory could
not be read at all.
"""
import argparse
import sys


def forms_of(text):
    """The text's encodings, one entry for those that give the same bytes (ASCII)."""
    forms = {}
    for encoding in ("cp1251", "utf-8", "utf-16-le"):
        try:
            form = text.encode(encoding)
        except UnicodeEncodeError:
            continue
        same = next((name for name, bytes_ in forms.items() if bytes_ == form), None)
        if same:
            forms[f"{same}/{encoding}"] = forms.pop(same)
        else:
            forms[encoding] = form
    return forms


def windows_of(text, encoding, length):
    """Each run of `length` characters of the text, encoded, with the characters it stands for."""
    codec = encoding.split("/")[0]
    length = min(length, len(text)) if length else len(text)
    return {text[i:i + length].encode(codec) for i in range(len(text) - length + 1)}


def writable_regions(pid):
    with open(f"/proc/{pid}/maps") as maps:
        for line in maps:
            fields = line.split(maxsplit=5)
            start, end = (int(part, 16) for part in fields[0].split("-"))
            name = fields[5].strip() if len(fields) > 5 else "[anonymous]"
            perms = fields[1]
            if name in ("[vvar]", "[vsyscall]", "[vdso]") or perms[0] != "r":
                continue
            if perms[1] == "w" or not name.startswith("/"):
                yield start, end, name


def places_in(chunk, windows, char_bytes):
    """Runs of the windows found in the chunk, as (offset, characters), overlapping ones merged."""
    hits = []
    for window in windows:
        at = chunk.find(window)
        while at >= 0:
            hits.append((at, at + len(window)))
            at = chunk.find(window, at + 1)
    hits.sort()
    merged = []
    for start, end in hits:
        if merged and start <= merged[-1][1]:
            merged[-1][1] = max(merged[-1][1], end)
        else:
            merged.append([start, end])
    return [(start, (end - start) // char_bytes) for start, end in merged]


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--window", type=int, default=0)
    parser.add_argument("pid", type=int)
    parser.add_argument("texts", nargs="+")
    args = parser.parse_args()
    needles = []
    for index, text in enumerate(args.texts, 1):
        for encoding, form in forms_of(text).items():
            char_bytes = len(form) // len(text) if encoding == "utf-16-le" else 1
            needles.append((index, encoding, windows_of(text, encoding, args.window), char_bytes))
    found = 0
    read_any = False
    with open(f"/proc/{args.pid}/mem", "rb", buffering=0) as memory:
        for start, end, name in writable_regions(args.pid):
            try:
                memory.seek(start)
                chunk = memory.read(end - start)
            except OSError:
                continue
            read_any = True
            for index, encoding, windows, char_bytes in needles:
                for offset, characters in places_in(chunk, windows, char_bytes):
                    found += 1
                    print(f"text {index} in {encoding} at {start + offset:#x}, "
                          f"{characters} characters, {name}")
    if not read_any:
        print("no mapping of the process could be read", file=sys.stderr)
        return 2
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
