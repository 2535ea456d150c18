"""Phonebooks for the export tests, written byte by byte, and the texts an
export must give back for them (decoded from code page 437)."""
import struct

# The names of the texts in CSV, JSON and LDIF: field 15 is "Notes Field",
# the record's note "Note Text".
FIELD_NAMES = ["Index", "First Name", "Last Name", "Phone", "Extn", "Company", "Telex",
               "Fax", "EMail", "Street", "Num", "Zip", "City", "State", "Notes Field", "Contact1",
               "Phone1", "Extn1", "Contact2", "Phone2", "Extn2", "Contact3", "Phone3", "Extn3"]
EXTRA = ["Note Text", "Index Heading", "Name Heading", "Phone Heading"]


def item(content):
    return struct.pack("<H", len(content) + 2) + content


def record(index=b"", name=b"", phone=b"", fields=None, note=None):
    address = b"L" + b"".join(bytes([tag]) + text + b"\0" for tag, text in sorted((fields or {}).items()))
    note_item = item(b"\0" * 6 + note) if note is not None else item(b"\0" * 6)
    body = item(index) + item(name) + item(phone) + item(b"") + note_item + item(address)
    return struct.pack("<i", 4 + len(body) + 4) + body + b"\0" * 4


def phonebook(records):
    header = b"NBX-TEST-HEADER\x01\x02"
    return struct.pack("<i", 4 + len(header)) + header + b"".join(records)


def decoded(raw):
    """The text as the export decodes it: CP437, controls (but TAB, CR, LF)
    as U+FFFD, every line break one LF."""
    text = "".join("\ufffd" if (ord(c) < 32 and c not in "\t\r\n") or ord(c) == 127 else c
                   for c in raw.decode("cp437"))
    return text.replace("\r\n", "\n").replace("\r", "\n")


def expected(rec):
    """{column: text} for one record description (a dict of record() args)."""
    fields = rec.get("fields", {})
    out = {FIELD_NAMES[f - 1]: decoded(fields.get(f, b"")) for f in range(1, 25)}
    out["Note Text"] = decoded(rec.get("note") or b"")
    out["Index Heading"] = decoded(rec.get("index", b""))
    out["Name Heading"] = decoded(rec.get("name", b""))
    out["Phone Heading"] = decoded(rec.get("phone", b""))
    return out


ALL = bytes(range(32, 256))


def hard_records():
    """Every byte value 32..255, line breaks, quotes and the characters each
    format escapes, at the start, the middle and the end of texts."""
    recs = []
    rotated = {f: ALL[f * 9 % 224:] + ALL[:f * 9 % 224] for f in range(1, 25)}
    recs.append(dict(index=ALL[:200], name=ALL[30:], phone=ALL[::-1], fields=rotated,
                     note=ALL + b"\r\n" + ALL[::-1] + b"\r\n"))
    starts = [b"=SUM(A1)", b"+49 30 123", b"-5", b"@home", b"'quoted", b" lead space",
              b";semi", b",comma", b"\\back\\slash", b'"quote"', b":colon", b"<angle",
              b"trail ", b"   ", b"a\rb", b"\tTab", b"x=y;z,w\\v", b"\r\rtwo breaks",
              b"end\\", b"=0D=0A", b"\x82l\x8ave", b"multi\rline\rstreet", b"2", b"last"]
    recs.append(dict(index=b"=INDEX", name=b"Name; with, specials\\", phone=b"+1 (555)",
                     fields={f: starts[f - 1] for f in range(1, 25)},
                     note=b"first line\r\nsecond; line, with \\ and \"\r\n\r\nafter an empty line"))
    long_text = (b"0123456789 \x81\x82\x83 abcdefghij " * 40)[:1000]
    recs.append(dict(index=b"LONG", fields={2: long_text, 3: b"Long", 10: long_text + b"\r" + long_text,
                                            16: long_text[::-1], 9: b"long@example.com"},
                     note=long_text * 5))
    recs.append(dict())  # nothing at all
    recs.append(dict(index=b"CTRL", fields={2: b"ctl\x01\x1b\x7fend", 3: b"Tab\there", 15: b"Notes field"},
                     note=b"note text"))
    recs.append(dict(index=b"NOTES", fields={15: b"Notes only"}))
    recs.append(dict(index=b"NOTETXT", fields={6: b"Company only"}, note=b"note only\r\n"))
    # Blanks and LDIF's special first bytes around texts that have an
    # attribute of their own.
    recs.append(dict(index=b"BLANKS", fields={2: b"\tFirst", 3: b" Last", 6: b"Co\t", 9: b"<mail",
                                              10: b":street", 13: b"\t", 14: b" "}))
    return recs


def control_bytes(recs):
    """How many bytes of the records the export replaces by U+FFFD."""
    texts = [r.get(k, b"") or b"" for r in recs for k in ("index", "name", "phone", "note")]
    texts += [t for r in recs for t in r.get("fields", {}).values()]
    return sum(1 for t in texts for b in t if (b < 32 and b not in (9, 10, 13)) or b == 127)


def has_text(rec):
    """A record the export gives: one with a text not blank. The export
    skips the others, with a warning."""
    texts = [rec.get(k) or b"" for k in ("index", "name", "phone", "note")] + list(rec.get("fields", {}).values())
    return any(t.strip(b" \t\r\n") for t in texts)


def write_hard_phonebook(path):
    """The hard records in a phonebook, and what an export gives for each
    it does not skip."""
    recs = hard_records()
    with open(path, "wb") as f:
        f.write(phonebook(record(**r) for r in recs))
    return [expected(r) for r in recs if has_text(r)]


def read_phonebook(data):
    """The records of a well-formed phonebook as expected() gives them."""
    pos = struct.unpack_from("<i", data, 0)[0]
    out = []
    while pos + 4 <= len(data):
        length = struct.unpack_from("<i", data, pos)[0]
        at, items = pos + 4, []
        for _ in range(6):
            n = struct.unpack_from("<H", data, at)[0]
            items.append(data[at + 2:at + n])
            at += n
        fields, content = {}, items[5]
        tag, k = (content[1] if len(content) > 1 else 0), 2
        while k < len(content):
            end = content.find(b"\0", k)
            end = len(content) if end < 0 else end
            if 1 <= tag <= 24:
                fields[tag] = content[k:end]
            tag = content[end + 1] if end + 1 < len(content) else 0
            k = end + 2
        note = items[4][6:] if len(items[4]) > 6 else b""
        out.append(dict(index=items[0], name=items[1], phone=items[2], fields=fields, note=note,
                        offset=pos))
        pos += length
    return out


def formatted_name(e):
    """The name a card shows for expected() texts: the name heading when it
    holds first and last name word for word with more words; else first
    and last name; else the company."""
    words, first, last = e["Name Heading"].split(), e["First Name"].split(), e["Last Name"].split()

    def has(run):
        return any(words[i:i + len(run)] == run for i in range(len(words)))
    if first and last and len(words) > len(first) + len(last) and has(first) and has(last):
        return " ".join(words)
    return " ".join(x for x in (e["First Name"], e["Last Name"]) if x) or e["Company"]
