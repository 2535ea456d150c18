#!/usr/bin/env python3
"""List a phonebook as a user would script it: index, name and phone headings.

A plain reader of the format, for bench/run.sh to time beside numbrix: the
header block is stepped over by its length, then each record's six items
are read by their lengths (headings cut at 255 bytes, as the listing shows
them) and one line per record is written, with the note mark when the
record has a note.

    list_phonebook.py PHONE.ADR > listing.txt
"""
import struct
import sys


def records(data):
    (header,) = struct.unpack_from("<i", data, 0)
    pos = header
    while pos + 4 <= len(data):
        (length,) = struct.unpack_from("<i", data, pos)
        if length < 20:
            raise SystemExit(f"damaged at byte {pos}")
        items = []
        at = pos + 4
        for _ in range(6):
            (n,) = struct.unpack_from("<H", data, at)
            items.append(data[at + 2:at + n])
            at += n
        yield items
        pos += length


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    out = sys.stdout.buffer
    for index, name, phone, _, note, _ in records(data):
        index, name, phone = index[:255], name[:255], phone[:255]
        mark = b"\xf0" if len(note) > 6 else b" "
        out.write(mark + index + b" " * max(16 - len(index), 2) + name + b" " * max(42 - len(name), 2) + phone + b"\r\n")


main()
