"""Round trip: a phonebook of hard texts exported in every format and read
back with the parsers address books and scripts use gives every field, the
note and the headings exactly as decoded text.

usage: check_roundtrip.py NUMBRIX_EXPORT SCRATCH_DIR"""
import csv
import io
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import phonebooks  # noqa: E402
from phonebooks import EXTRA, FIELD_NAMES  # noqa: E402

SKIP = 77
try:
    import gi
    import ldif
    import vobject
    gi.require_version("EBookContacts", "1.2")
    from gi.repository import EBookContacts
except (ImportError, ValueError) as missing:
    print(f"skipped: {missing}")
    sys.exit(SKIP)

EXACT_VCARD = {"First Name", "Last Name", "Company", "EMail", "Street", "City", "State", "Zip"}
LDIF_ATTRIBUTES = {"givenName": "First Name", "o": "Company", "mail": "EMail", "street": "Street",
                   "l": "City", "st": "State", "postalCode": "Zip"}


def export(binary, fmt, path, *extra):
    with open(path, "wb") as out:
        done = subprocess.run([binary, "-f", fmt, *extra, path_phonebook], stdout=out,
                              stderr=subprocess.PIPE)
    assert done.returncode == 0, (fmt, done.returncode, done.stderr)
    return done.stderr.decode()


def text(value):
    if isinstance(value, list):
        value = ",".join(value)
    return value.replace("\r\n", "\n")


def take_own_fields(got, prop):
    """The fields and headings a card names by their own properties
    (X-NUMBRIX-NOTES ...), and the note's text after the Notes field that
    NOTE begins with; `prop` gives a property's first value."""
    for name in FIELD_NAMES + ["Index Heading", "Name Heading", "Phone Heading"]:
        if name not in EXACT_VCARD:
            field = "Notes" if name == "Notes Field" else name
            got[name] = prop("X-NUMBRIX-" + field.upper().replace(" ", "-"))
    note, notes = prop("NOTE"), got["Notes Field"]
    if notes:
        assert note.startswith(notes), (note, notes)
        note = note[len(notes) + 1:] if note != notes else ""
    got["Note Text"] = note


def from_vcard(path):
    with open(path, encoding="utf-8", newline="") as f:
        cards = list(vobject.readComponents(io.StringIO(f.read()), allowQP=True))
    records = []
    for card in cards:
        got = {name: "" for name in FIELD_NAMES + EXTRA}

        def prop(name):
            entries = card.contents.get(name.lower())
            return text(entries[0].value) if entries else ""

        n, adr = card.n.value, card.contents.get("adr")
        got["First Name"], got["Last Name"] = text(n.given), text(n.family)
        got["Company"] = text(card.org.value) if "org" in card.contents else ""
        got["EMail"] = prop("EMAIL")
        if adr:
            a = adr[0].value
            got["Street"], got["City"], got["State"], got["Zip"] = (
                text(a.street), text(a.city), text(a.region), text(a.code))
        take_own_fields(got, prop)
        assert card.fn.value, "every card has a formatted name"
        records.append(got)
    return records


def from_vcard21(path):
    """Evolution's parser, which reads 2.1 as it is written: a comma is
    text (python3-vobject cuts a 2.1 value at its first one)."""
    with open(path, encoding="utf-8", newline="") as f:
        cards = ["BEGIN:VCARD" + c for c in f.read().split("BEGIN:VCARD")[1:]]
    records = []
    for card in cards:
        got = {name: "" for name in FIELD_NAMES + EXTRA}
        props = {}  # the first of each name: its values
        for a in EBookContacts.VCard.new_from_string(card).get_attributes():
            props.setdefault(a.get_name().upper(), [text(v) for v in a.get_values()])

        def first(name):
            return ";".join(props.get(name, []))
        n = props["N"]
        got["First Name"], got["Last Name"] = n[1], n[0]
        got["Company"], got["EMail"] = first("ORG"), first("EMAIL")
        if "ADR" in props:
            a = props["ADR"]
            got["Street"], got["City"], got["State"], got["Zip"] = a[2], a[3], a[4], a[5]
        take_own_fields(got, first)
        assert first("FN"), "every card has a formatted name"
        records.append(got)
    return records


def unfold21(data):
    """2.1 as its standard unfolds it: a soft break of a quoted-printable
    value taken out, and a line break before a blank, the blank kept."""
    lines, out, qp = data.split(b"\r\n"), [], False
    for line in lines:
        if out and (qp and out[-1].endswith(b"=")):
            out[-1] = out[-1][:-1] + line
        elif out and line[:1] in (b" ", b"\t"):
            out[-1] += line
        else:
            out.append(line)
            qp = b"QUOTED-PRINTABLE" in line.split(b":", 1)[0]
    return b"\r\n".join(out)


def from_csv(path):
    with open(path, "rb") as f:
        bom = f.read(3) == b"\xef\xbb\xbf"
    assert bom == path.endswith("--bom"), path
    with open(path, encoding="utf-8-sig", newline="") as f:
        rows = list(csv.reader(f))
    assert rows[0] == FIELD_NAMES + EXTRA + ["UID"], rows[0]
    records = []
    for row in rows[1:]:
        cells = unguarded(row)
        records.append({name: cells[i].replace("\r\n", "\n") for i, name in enumerate(FIELD_NAMES + EXTRA)})
    return records


def unguarded(cells):
    """A spreadsheet would run a cell that begins so as a formula: the
    quote before it guards it, in every CSV layout."""
    assert not [c for c in cells if c[:1] in ("=", "+", "-", "@", "\t", "\r", "\n")], cells
    return [c[1:] if c.startswith("'") else c for c in cells]


def importer_rows(path, first_columns):
    with open(path, encoding="utf-8", newline="") as f:
        rows = list(csv.DictReader(f))
    with open(path, encoding="utf-8", newline="") as f:
        header = next(csv.reader(f))
    assert header[:len(first_columns)] == first_columns, header
    return [dict(zip(row.keys(), (v.replace("\r\n", "\n") for v in unguarded(list(row.values())))))
            for row in rows]


def with_extension(phone, extension):
    return phone + (" ext. " + extension if extension else "")


# The labels Google gives kinds of numbers, which name no person.
GOOGLE_KINDS = {"work", "home", "mobile", "main", "other", "pager", "google voice", "telex", "fax", "work fax",
                "home fax", "other fax"}


class Made(str):
    """A heading no custom field says: the one the columns make for a new
    contact, or an empty one, which no custom field can say."""
    def __eq__(self, other):
        return other in ("", str(self))

    def __ne__(self, other):
        return not self == other

    __hash__ = str.__hash__


def split_back(value):
    """A number and its extension as numbrix-import splits them."""
    number, sep, extension = value.rpartition(" ext. ")
    return (number, extension) if sep else (value, "")


def from_google_csv(path):
    """The texts as numbrix-import takes them: a custom field says a text
    the other columns do not give back, and only such a one."""
    records = []
    for row in importer_rows(path, ["First Name", "Middle Name", "Last Name", "Name Prefix", "Name Suffix",
                                    "Organization Name", "Notes"]):
        got = {name: "" for name in FIELD_NAMES + EXTRA}
        for column, name in (("First Name", "First Name"), ("Last Name", "Last Name"),
                             ("Organization Name", "Company"), ("Notes", "Note Text"),
                             ("E-mail 1 - Value", "EMail"), ("Phone 2 - Value", "Fax"),
                             ("Phone 3 - Value", "Telex"), ("Address 1 - Street", "Street"),
                             ("Address 1 - City", "City"), ("Address 1 - Region", "State"),
                             ("Address 1 - Postal Code", "Zip"), ("Relation 1 - Value", "Contact1"),
                             ("Relation 2 - Value", "Contact2"), ("Relation 3 - Value", "Contact3")):
            got[name] = row[column]
        custom, k = {}, 1
        while f"Custom Field {k} - Label" in row:
            label, value = row[f"Custom Field {k} - Label"], row[f"Custom Field {k} - Value"]
            assert (label == "") == (value == ""), (label, value)
            if label:
                custom[label] = value
            k += 1
        # What the columns give back: the numbers split at " ext. ", a
        # contact person's when labelled with their name (the label is the
        # person's, Relation k names them); a new contact's headings.
        shown = dict(zip(("Phone", "Extn"), split_back(row["Phone 1 - Value"])))
        for n in (1, 2, 3):
            label = row[f"Phone {n + 3} - Label"]
            assert label == (got[f"Contact{n}"] if row[f"Phone {n + 3} - Value"] else ""), row
            if label and label.lower() not in GOOGLE_KINDS:
                shown[f"Phone{n}"], shown[f"Extn{n}"] = split_back(row[f"Phone {n + 3} - Value"])
        last = got["Last Name"] or got["Company"]
        shown["Index Heading"] = Made("".join(c.upper() if c.isascii() else c for c in last))
        shown["Name Heading"] = Made(" ".join(x for x in (got["First Name"], got["Last Name"]) if x) or got["Company"])
        shown["Phone Heading"] = Made(shown["Phone"])
        for label, value in custom.items():
            assert str(shown.get(label)) != value, f"a custom field says what the columns give: {label}: {value!r}"
        got.update(shown)
        got.update(custom)
        records.append(got)
    return records


def from_outlook_csv(path):
    records = []
    for row in importer_rows(path, ["First Name", "Middle Name", "Last Name", "Title", "Suffix", "Company"]):
        got = {name: row.get(name, "") for name in FIELD_NAMES + EXTRA}
        got["Note Text"], got["EMail"], got["Telex"] = row["Notes"], row["E-mail Address"], row["Telex"]
        place = "Business" if row["Company"] else "Home"
        for field, column in (("Street", "Street"), ("City", "City"), ("State", "State"),
                              ("Zip", "Postal Code"), ("Fax", "Fax")):
            got[field] = row[f"{place} {column}"]
        assert row[f"{place} Phone"] == (with_extension(got["Phone"], got["Extn"]) if got["Phone"] else ""), row
        records.append(got)
    return records


def from_jsonl(path):
    with open(path, encoding="utf-8") as f:
        return [{k: v for k, v in json.loads(line).items() if k in FIELD_NAMES + EXTRA} for line in f]


def from_ldif(path):
    with open(path, "rb") as f:
        # Only SAFE-STRINGs go as they are; all else is base64.
        for line in f.read().split(b"\n"):
            if b": " in line and not line.startswith(b" ") and b":: " not in line:
                value = line.split(b": ", 1)[1]
                assert value.isascii() and value[:1] not in (b" ", b":", b"<"), line
    with open(path, "rb") as f:
        parser = ldif.LDIFRecordList(f)
        parser.parse()
    records = []
    for dn, entry in parser.all_records:
        got = {name: "" for name in FIELD_NAMES + EXTRA}
        for attribute, name in LDIF_ATTRIBUTES.items():
            if attribute in entry:
                got[name] = entry[attribute][0].decode()
        for value in entry.get("description", []):
            label, _, rest = value.decode().partition(": ")
            assert label in got, label
            got[label] = rest
        records.append(got)
    return records


def main():
    global path_phonebook
    binary, scratch = sys.argv[1], sys.argv[2]
    os.makedirs(scratch, exist_ok=True)
    path_phonebook = os.path.join(scratch, "HARD.ADR")
    want = phonebooks.write_hard_phonebook(path_phonebook)
    controls = phonebooks.control_bytes(phonebooks.hard_records())
    global empty_at
    with open(path_phonebook, "rb") as f:
        empty_at, = [r["offset"] for r in phonebooks.read_phonebook(f.read()) if not phonebooks.has_text(r)]
    readers = [("vcard", from_vcard, []), ("vcard4", from_vcard, []), ("vcard21", from_vcard21, []),
               ("vcard", from_vcard, ["--no-fold"]), ("csv", from_csv, ["--bom"]),
               ("csv", from_csv, []), ("google-csv", from_google_csv, []),
               ("outlook-csv", from_outlook_csv, []), ("jsonl", from_jsonl, []), ("ldif", from_ldif, [])]
    failures = 0
    for fmt, reader, extra in readers:
        path = os.path.join(scratch, f"out-{fmt}{''.join(extra)}")
        warning = export(binary, fmt, path, *extra)
        # Each control byte once, however often the format writes its text;
        # the record with no text skipped, said once.
        assert warning == (f"numbrix-export: {path_phonebook}: warning: 1 record with no text skipped (the first "
                           f"at byte {empty_at})\n"
                           f"numbrix-export: {path_phonebook}: warning: {controls} control bytes written as U+FFFD\n"), \
            (fmt, warning)
        got = reader(path)
        if len(got) != len(want):
            print(f"{fmt}: {len(got)} records, want {len(want)}")
            failures += 1
            continue
        for i, (g, w) in enumerate(zip(got, want)):
            for name in FIELD_NAMES + EXTRA:
                if g.get(name) != w[name]:
                    failures += 1
                    print(f"{fmt} {' '.join(extra)} record {i} {name}:\n  got  {g.get(name)!r}\n  want {w[name]!r}")
    export(binary, "vcard21", os.path.join(scratch, "out-vcard21--qp-fold"), "--qp-fold")
    for name in ("out-vcard", "out-vcard4", "out-vcard21", "out-vcard--no-fold", "out-vcard21--qp-fold"):
        with open(os.path.join(scratch, name), "rb") as f:
            data = f.read()
        assert b"\n" not in data.replace(b"\r\n", b""), f"{name}: a line end other than CR LF"
        lines = data.split(b"\r\n")
        if name in ("out-vcard--no-fold", "out-vcard21"):
            # 2.1 unfolded by default: no soft break, no line goes on another.
            assert data == unfold21(data), f"{name}: a folded line"
            assert not [line for line in lines if line[:1] == b" "], f"{name}: a folded line"
            continue
        if name.endswith("--qp-fold"):
            # Unfolded as 2.1 has it, the same card as without the option;
            # a soft break within 76 octets, a plain value's only before its blanks.
            with open(os.path.join(scratch, "out-vcard21"), "rb") as f:
                assert unfold21(data) == f.read(), "--qp-fold: not the unfolded card"
            assert [line for line in lines if line.endswith(b"=")], "--qp-fold made no soft break"
            assert [line for line in lines if line[:1] == b" "], "--qp-fold folded no plain value"
            # ... past it only after a head that fills the line alone.
            long = [line.partition(b"QUOTED-PRINTABLE:") for line in lines if line.endswith(b"=") and len(line) > 76]
            assert not [line for line in long if not line[1] or len(line[2]) > 4], long
            continue
        for line in lines:
            assert len(line) <= 75, line
            line.decode("utf-8")  # no fold splits a character
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
