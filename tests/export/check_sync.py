"""A vdir kept in step with a phonebook that changes, on its own and
through a real CardDAV server (Debian's radicale, started here on
127.0.0.1) with a real sync client (vdirsyncer) and address book (khard).

usage: check_sync.py CHECK NUMBRIX_EXPORT SCRATCH_DIR
CHECK is vdir or carddav; exit 77 when a tool is missing."""
import json
import os
import re
import shutil
import socket
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import phonebooks  # noqa: E402

SKIP = 77


def need(*tools):
    for tool in tools:
        if not shutil.which(tool):
            print(f"skipped: {tool} is not installed")
            sys.exit(SKIP)


def run(*args, env=None):
    return subprocess.run([str(a) for a in args], capture_output=True, env=env)


def person(index, first, last, phone, more=None):
    fields = {1: index, 2: first, 3: last, 4: phone}
    fields.update(more or {})
    return dict(index=index, name=first + b" " + last, phone=phone, fields=fields)


MARY = person(b"ADAMS", b"Mary", b"Adams", b"555-0101")
TOM = person(b"BAKER", b"Tom", b"Baker", b"555-0102")
LI = person(b"CHEN", b"Li", b"Chen", b"555-0103")
# Two records of one index and name heading: told apart by the counter.
SMITH1 = person(b"SMITH", b"John", b"Smith", b"555-0104")
SMITH2 = person(b"SMITH", b"John", b"Smith", b"555-0105", {10: b"2 Elm Road"})
ZOE = person(b"ABBOT", b"Zoe", b"Abbot", b"555-0100")


def write_book(path, people):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(phonebooks.phonebook(phonebooks.record(**p) for p in people))


def edited(people):
    """A record added at the front, Tom Baker removed, Li Chen's phone changed."""
    li = dict(LI, phone=b"555-0199", fields={**LI["fields"], 4: b"555-0199"})
    return [ZOE] + [li if p is LI else p for p in people if p is not TOM]


def cards_of(folder):
    """{file name: (bytes, mtime_ns)} of the .vcf files."""
    return {n: (open(os.path.join(folder, n), "rb").read(), os.stat(os.path.join(folder, n)).st_mtime_ns)
            for n in sorted(os.listdir(folder)) if n.endswith(".vcf")}


def uid_of(card):
    return next(l[4:] for l in card.decode().split("\r\n") if l.startswith("UID:"))


def export(binary, *args, code=0):
    done = run(binary, *args)
    assert done.returncode == code, (args, done.returncode, done.stderr)
    return done.stderr.decode()


def check_vdir(binary, scratch):
    home, work = os.path.join(scratch, "home", "PHONE.ADR"), os.path.join(scratch, "work", "PHONE.ADR")
    people = [MARY, TOM, LI, SMITH1, SMITH2]
    write_book(home, people)
    cards = os.path.join(scratch, "cards")
    said = export(binary, "--vdir", cards, home)
    assert said == f"numbrix-export: {cards}: 5 added, 0 changed, 0 removed, 0 unchanged\n", said
    first = cards_of(cards)
    # Each file is named by its card's UID; the second John Smith has the counter.
    assert [n[:-4] for n in first] == [uid_of(c) for c, _ in first.values()]
    assert sorted(n.count("-") for n in first) == [2, 2, 2, 2, 3], list(first)
    # The stream formats carry the same UIDs, and a selection does not change them.
    lines = run(binary, "-f", "jsonl", home).stdout.decode().splitlines()
    assert sorted(json.loads(l)["uid"] + ".vcf" for l in lines) == list(first)
    picked = run(binary, "-f", "jsonl", "--from", "SMITH", home).stdout.decode().splitlines()
    assert [json.loads(l)["uid"] for l in picked] == [json.loads(l)["uid"] for l in lines[3:]]
    # Two index headings whose 64-bit keys are one (found by a search of
    # about 2^32 keys) never share a UID.
    collide = os.path.join(scratch, "collide", "C.ADR")
    write_book(collide, [dict(index=i, name=b"", phone=b"", fields={1: i})
                         for i in (b"A7DC6FA34E0EE14F", b"F4938C048907853D")])
    uids = [json.loads(l)["uid"] for l in run(binary, "-f", "jsonl", collide).stdout.decode().splitlines()]
    assert len(set(uids)) == 2, uids

    # A folder of earlier releases (a marker, cards named by the record's
    # offset) is taken over: its cards kept, the offset-named ones gone.
    os.remove(os.path.join(cards, ".numbrix-state-PHONE.ADR"))
    with open(os.path.join(cards, ".numbrix-export-PHONE.ADR"), "w") as f:
        f.write(os.path.realpath(home) + "\n")
    for old in ("numbrix-PHONE.ADR-36.vcf", "numbrix-PHONE.ADR-227.vcf"):
        with open(os.path.join(cards, old), "wb") as f:
            f.write(b"BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + old[:-4].encode() + b"\r\nEND:VCARD\r\n")
    said = export(binary, "--vdir", cards, home)
    assert said.endswith(": 0 added, 0 changed, 2 removed, 5 unchanged\n"), said
    assert cards_of(cards) == first and not os.path.exists(os.path.join(cards, ".numbrix-export-PHONE.ADR"))
    # Files that are not this phonebook's cards are never touched.
    with open(os.path.join(cards, "mine.vcf"), "wb") as f:
        f.write(b"BEGIN:VCARD\r\nVERSION:3.0\r\nUID:mine\r\nFN:Mine\r\nEND:VCARD\r\n")
    write_book(work, [MARY])
    # Another phonebook of the same name would remove 4 of the 5 cards: the
    # guard removes none and says so (exit 3) ...
    said = export(binary, "--vdir", cards, work, code=3)
    assert "4 of the 5 cards of PHONE.ADR would be removed (more than half); none removed" in said, said
    assert cards_of(cards) == {**first, "mine.vcf": cards_of(cards)["mine.vcf"]}
    # ... and so does a selection that takes nothing.
    said = export(binary, "--vdir", cards, "--from", "X", home, code=3)
    assert "(the run took no record of it); none removed" in said, said
    # A second run while one holds the folder's lock is refused.
    import fcntl
    with open(os.path.join(cards, ".numbrix-lock")) as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        said = export(binary, "--vdir", cards, home, code=2)
        assert "another numbrix-export or numbrix-import is syncing this folder" in said, said
    said = export(binary, "--vdir", cards, "--book", "work", work)
    assert said.endswith(": 1 added, 0 changed, 0 removed, 0 unchanged\n"), said
    for name in os.listdir(cards):
        os.utime(os.path.join(cards, name), ns=(10**18, 10**18))
    before = cards_of(cards)

    write_book(home, edited(people))
    # A dry run names each card's step and writes nothing.
    state = open(os.path.join(cards, ".numbrix-state-PHONE.ADR"), "rb").read()
    done = run(binary, "--vdir", cards, "--dry-run", home)
    steps = sorted(l.split(" ")[0] for l in done.stdout.decode().splitlines())
    assert done.returncode == 0 and steps == ["add", "change", "remove"], (done.stdout, done.stderr)
    assert cards_of(cards) == before
    assert open(os.path.join(cards, ".numbrix-state-PHONE.ADR"), "rb").read() == state
    said = export(binary, "--vdir", cards, home)
    assert said.endswith(": 1 added, 1 changed, 1 removed, 3 unchanged\n"), said
    after = cards_of(cards)
    gone, new = set(before) - set(after), set(after) - set(before)
    changed = {n for n in set(before) & set(after) if before[n] != after[n]}
    assert [b"FN:Tom Baker" in before[n][0] for n in gone] == [True], gone
    assert [b"FN:Zoe Abbot" in after[n][0] for n in new] == [True], new
    assert [b"555-0199" in after[n][0] for n in changed] == [True], changed
    assert after["mine.vcf"] == before["mine.vcf"]
    assert [n for n in after if n.startswith("numbrix-WORK-")] != []
    # Again, nothing to do: no card written, none touched; --quiet says nothing.
    assert export(binary, "--vdir", cards, "--quiet", home) == ""
    assert cards_of(cards) == after
    # A phonebook that moved to another folder takes its cards along.
    moved = os.path.join(scratch, "moved", "PHONE.ADR")
    os.renames(home, moved)
    said = export(binary, "--vdir", cards, moved)
    assert said.endswith(": 0 added, 0 changed, 0 removed, 5 unchanged\n"), said
    os.renames(moved, home)
    # So does one renamed, with --book its old name.
    renamed = os.path.join(scratch, "home", "OTHER.ADR")
    os.rename(home, renamed)
    said = export(binary, "--vdir", cards, "--book", "PHONE.ADR", renamed)
    assert said.endswith(": 0 added, 0 changed, 0 removed, 5 unchanged\n"), said
    os.rename(renamed, home)

    for args, message in ((["-f", "vcard21", "--vdir", cards, home], "refuse 2.1"),
                          (["--vdir", cards, home, work], "have one book name, PHONE.ADR"),
                          (["--book", "a", "--book", "b", home], "more --book names than phonebooks"),
                          (["--dry-run", home], "--dry-run and --force-delete are for --vdir")):
        said = export(binary, *args, code=2)
        assert message in said, said
    assert cards_of(cards) == after
    check_both_ways(binary, cards, home, edited(people))
    check_empty_record(binary, scratch)
    check_killed_commit(binary, scratch)
    check_unreachable_holder(binary, scratch)
    check_renamed_book(binary, scratch)
    check_hostile_files(binary, scratch)


def check_empty_record(binary, scratch):
    """A record with no text makes no card, with a warning; the card an
    earlier run made for it (here of its phone, since cleared) stays as it
    was, neither written again nor removed."""
    book, cards = os.path.join(scratch, "empty", "MINE.ADR"), os.path.join(scratch, "empty-cards")
    write_book(book, [MARY, dict(fields={4: b"555-0110"})])
    said = export(binary, "--vdir", cards, book)
    assert said.endswith(": 2 added, 0 changed, 0 removed, 0 unchanged\n"), said
    for name in os.listdir(cards):
        os.utime(os.path.join(cards, name), ns=(10**18, 10**18))
    before = cards_of(cards)
    write_book(book, [MARY, dict(), TOM])
    empty_at = phonebooks.read_phonebook(open(book, "rb").read())[1]["offset"]
    warned = f"numbrix-export: {book}: warning: 1 record with no text skipped (the first at byte {empty_at})\n"
    for again in range(2):
        said = export(binary, "--vdir", cards, book)
        assert said == warned + f"numbrix-export: {cards}: {1 - again} added, 0 changed, 0 removed, " \
                                f"{1 + again} unchanged\n", said
        after = cards_of(cards)
        assert {n: after[n] for n in before} == before and len(after) == 3, after
    # A folder made afresh gets no card of it.
    fresh = os.path.join(scratch, "empty-fresh")
    assert export(binary, "--vdir", fresh, book) == warned + f"numbrix-export: {fresh}: 2 added, 0 changed, " \
                                                             "0 removed, 0 unchanged\n"


def phone_edit(path, old, new, extra=b""):
    """The card as an address book writes it again: its own PRODID and REV,
    the properties in another order, `old` made `new`, `extra` added."""
    lines = [l for l in open(path, "rb").read().split(b"\r\n") if l]
    body = [l.replace(old, new) for l in lines[2:-1]][::-1]
    with open(path, "wb") as f:
        f.write(b"\r\n".join([b"BEGIN:VCARD", b"VERSION:3.0", b"PRODID:-//Phone//EN", b"REV:20261231T000000Z"]
                            + body + ([extra] if extra else []) + [b"END:VCARD", b""]))


def check_both_ways(binary, cards, home, people):
    """Edits on the address book's side are kept and counted, an edit on
    both sides is a conflict, a case change keeps every UID."""
    card = next(n for n, (b, _) in cards_of(cards).items() if b"FN:Mary Adams" in b)
    path = os.path.join(cards, card)
    phone_edit(path, b"555-0101", b"555-0111")
    edited_card = open(path, "rb").read()
    said = export(binary, "--vdir", cards, home)
    assert said.endswith("; 1 edited in the address book: numbrix-import brings them home\n"), said
    assert open(path, "rb").read() == edited_card
    # The phonebook edits Mary too: a conflict, named, and neither side changes.
    mary = dict(MARY, fields={**MARY["fields"], 8: b"mary@example.org"})
    book = [mary if p is MARY else p for p in people]
    write_book(home, book)
    done = run(binary, "--vdir", cards, home)
    assert done.returncode == 3 and f"conflict: {path}: changed in the phonebook and in the address book" \
        in done.stderr.decode(), done.stderr
    assert open(path, "rb").read() == edited_card
    # Taken over afresh (no state), the phonebook's edit reaches the card and
    # the PHOTO added on the phone stays.
    phone_edit(path, b"555-0111", b"555-0101", b"PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQ")
    os.remove(os.path.join(cards, ".numbrix-state-PHONE.ADR"))
    said = export(binary, "--vdir", cards, home)
    text = open(path, "rb").read()
    assert b"TEL;TYPE=FAX:mary@example.org" in text and b"PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQ" in text, text
    assert said.endswith(": 0 added, 1 changed, 0 removed, 4 unchanged\n"), said
    # A case change of the headings gives no contact a new UID.
    uids = sorted(uid_of(b) for n, (b, _) in cards_of(cards).items() if n.startswith("numbrix-PHONE"))
    lower = [dict(p, index=p["index"].lower(), name=p["name"].upper()) for p in book]
    write_book(home, lower)
    said = export(binary, "--vdir", cards, home)
    assert ": 0 added, 5 changed, 0 removed, 0 unchanged" in said, said
    assert sorted(uid_of(b) for n, (b, _) in cards_of(cards).items() if n.startswith("numbrix-PHONE")) == uids
    write_book(home, book)
    export(binary, "--vdir", cards, home)
    # So does numbrix's own case change put in the phonebook's place.
    numbrix = os.path.join(os.path.dirname(binary), "numbrix")
    changed = os.path.join(os.path.dirname(home), "NEW.ADR")
    assert run(numbrix, home, changed, "/CU2").returncode == 0
    os.replace(changed, home)
    said = export(binary, "--vdir", cards, home)
    assert ": 0 added, 5 changed, 0 removed, 0 unchanged" in said, said
    assert sorted(uid_of(b) for n, (b, _) in cards_of(cards).items() if n.startswith("numbrix-PHONE")) == uids
    # A card deleted in the address book is not made again, and a dry run
    # into a folder that is not there makes nothing.
    tom = next(n for n, (b, _) in cards_of(cards).items() if b"FN:Li Chen" in b)
    os.remove(os.path.join(cards, tom))
    said = export(binary, "--vdir", cards, home)
    assert said.endswith("; 1 deleted in the address book, not made again\n"), said
    assert not os.path.exists(os.path.join(cards, tom))
    nowhere = os.path.join(cards + "-none", "sub")
    done = run(binary, "--vdir", nowhere, "--dry-run", home)
    assert done.returncode == 0 and done.stdout.decode().count("add ") == 5, done
    assert not os.path.exists(os.path.dirname(nowhere))


def check_unreachable_holder(binary, scratch):
    """A folder of earlier versions whose marker names a phonebook that
    cannot be reached (a disk not mounted, its mount point there and empty
    or gone) is never taken over, and the advice given adds no second copy
    of a contact."""
    book, cards = os.path.join(scratch, "holder", "PHONE.ADR"), os.path.join(scratch, "holder-cards")
    write_book(book, [MARY, TOM])
    os.makedirs(cards)
    os.makedirs(os.path.join(scratch, "mount-point"))
    marker = os.path.join(cards, ".numbrix-export-PHONE.ADR")
    with open(os.path.join(cards, "numbrix-PHONE.ADR-36.vcf"), "wb") as f:
        f.write(b"BEGIN:VCARD\r\nVERSION:3.0\r\nUID:numbrix-PHONE.ADR-36\r\nEND:VCARD\r\n")
    for holder in ("not-mounted/disk/PHONE.ADR", "mount-point/PHONE.ADR"):
        with open(marker, "w") as f:
            f.write(os.path.join(scratch, holder) + "\n")
        before = cards_of(cards)
        said = export(binary, "--vdir", cards, book, code=2)
        assert "cannot be reached" in said and f"remove {marker} and run again" in said and "--book" not in said, \
            (holder, said)
        assert cards_of(cards) == before and os.path.exists(marker)
    # Followed, the advice takes the cards over.
    os.remove(marker)
    said = export(binary, "--vdir", cards, book)
    assert said.endswith(": 2 added, 0 changed, 1 removed, 0 unchanged\n"), said


def check_renamed_book(binary, scratch):
    """A phonebook renamed is not taken for a new book: its cards would be
    made twice. The refusal names both ways out; --book settles it."""
    cards, old = os.path.join(scratch, "renamed"), os.path.join(scratch, "books", "OLD.ADR")
    people = [person(b"P%02d" % i, b"First%02d" % i, b"Last%02d" % i, b"555-01%02d" % i) for i in range(12)]
    write_book(old, people)
    export(binary, "--vdir", cards, old)
    before = cards_of(cards)
    new = os.path.join(scratch, "books", "NEW.ADR")
    os.rename(old, new)
    advice = (f"numbrix-export: {cards}: holds the cards of book OLD.ADR, and NEW.ADR, new to this folder, holds "
              "the same contacts (12 of 12); nothing written. If NEW.ADR is OLD.ADR renamed (or a copy that takes "
              "its place), give --book OLD.ADR to sync it with those cards; to keep both books' cards side by side, "
              "give --book NEW.ADR\n")
    for extra in ([], ["--dry-run"]):
        done = run(binary, "--vdir", cards, *extra, new)
        assert (done.returncode, done.stderr.decode(), done.stdout) == (2, advice, b""), done
    assert cards_of(cards) == before
    assert sorted(os.listdir(cards)) == sorted([*before, ".numbrix-lock", ".numbrix-state-OLD.ADR"])
    said = export(binary, "--vdir", cards, "--book", "OLD.ADR", new)
    assert said.endswith(": 0 added, 0 changed, 0 removed, 12 unchanged\n"), said
    # A copy beside the first (both files there) is refused alike: the
    # program cannot tell a copy meant to replace it from one meant to grow
    # apart, and guessing either way makes twelve cards twice or none.
    copy = os.path.join(scratch, "books", "COPY.ADR")
    shutil.copyfile(new, copy)
    assert "give --book OLD.ADR" in export(binary, "--vdir", cards, copy, code=2)
    assert "and COPY.ADR, new" in export(binary, "--vdir", cards, "--book", "OLD.ADR", new, copy, code=2)
    # A book of other contacts, or one that shares half of them, is new.
    other = os.path.join(scratch, "books", "HALF.ADR")
    write_book(other, people[:6] + [person(b"Q%02d" % i, b"Q", b"Q%02d" % i, b"1") for i in range(6)])
    assert export(binary, "--vdir", cards, other).endswith(": 12 added, 0 changed, 0 removed, 0 unchanged\n")
    # Named by --book, the same contacts go in beside the old ones.
    said = export(binary, "--vdir", cards, "--book", "NEW.ADR", new)
    assert said.endswith(": 12 added, 0 changed, 0 removed, 0 unchanged\n"), said
    assert len(cards_of(cards)) == 36


def check_hostile_files(binary, scratch):
    """A FIFO as a card or as the state, or a state past its size limit,
    never hangs the run nor is read whole: a card that cannot be read is
    never run over, a state that is refused leaves the folder as it was."""
    book, cards = os.path.join(scratch, "hostile", "PHONE.ADR"), os.path.join(scratch, "hostile-cards")
    write_book(book, [MARY, TOM])
    export(binary, "--vdir", cards, book)
    mary = next(n for n, (b, _) in cards_of(cards).items() if b"FN:Mary Adams" in b)
    os.remove(os.path.join(cards, mary))
    os.mkfifo(os.path.join(cards, mary))
    # Unchanged in the phonebook, a card that cannot be read is named, as
    # the import names it, not counted an edit the import brings home.
    done = subprocess.run([binary, "--vdir", cards, book], capture_output=True, timeout=20)
    assert done.returncode == 3 and done.stderr.decode() == \
        f"numbrix-export: conflict: {cards}/{mary}: cannot be read; both left as they are\n" \
        f"numbrix-export: {cards}: 0 added, 0 changed, 0 removed, 1 unchanged; 1 conflict, left as they are " \
        "on both sides\n", done
    write_book(book, [dict(MARY, phone=b"555-0999", fields={**MARY["fields"], 4: b"555-0999"}), TOM])
    done = subprocess.run([binary, "--vdir", cards, book], capture_output=True, timeout=20)
    assert done.returncode == 3 and b"conflict: " + os.path.join(cards, mary).encode() in done.stderr, done
    assert stat.S_ISFIFO(os.stat(os.path.join(cards, mary)).st_mode)
    # Standard error's reader gone (2>&1 | head -1): the sync ends whole.
    os.remove(os.path.join(cards, mary))
    child = subprocess.Popen([binary, "--vdir", cards, book], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    child.stderr.close()
    assert child.wait(timeout=20) == 3  # Mary deleted there, changed here: a conflict
    assert sorted(n for n in os.listdir(cards) if n.startswith(".")) == [".numbrix-lock", ".numbrix-state-PHONE.ADR"]
    # A card past the file size limit (ulimit -f): the write fails, named
    # in its folder, and the folder stays as it was.
    import resource
    tom = next(n for n, (b, _) in cards_of(cards).items() if b"FN:Tom Baker" in b)
    before = cards_of(cards)
    write_book(book, [dict(TOM, fields={**TOM["fields"], 15: b"long note " * 300})])
    done = subprocess.run([binary, "--vdir", cards, book], capture_output=True, timeout=20,
                          preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (2048, 2048)))
    assert done.returncode == 1 and done.stderr == f"numbrix-export: {cards}/{tom}: File too large\n".encode(), done
    assert cards_of(cards) == before and sorted(n for n in os.listdir(cards) if n.startswith(".")) == \
        [".numbrix-lock", ".numbrix-state-PHONE.ADR"]
    state = os.path.join(cards, ".numbrix-state-PHONE.ADR")
    for make in (lambda: os.mkfifo(state), lambda: open(state, "wb").truncate(3 << 30)):  # noqa: E731
        os.remove(state)
        make()
        done = subprocess.run([binary, "--vdir", cards, book], capture_output=True, timeout=20)
        assert done.returncode == 2, done
        assert b"not a regular file" in done.stderr or b"larger than a sync state can be" in done.stderr, done


def check_killed_commit(binary, scratch):
    """A run killed (SIGKILL) among its renames: the next one clears its
    staging, finds the cards already placed agreed and writes the rest."""
    if not shutil.which("strace") or run("strace", "-o", os.devnull, "true").returncode != 0:
        print("skipped the killed commit: strace cannot trace here")
        return
    book, cards = os.path.join(scratch, "killed", "K.ADR"), os.path.join(scratch, "killed-cards")
    people = [person(b"P%02d" % i, b"First", b"Last%02d" % i, b"555-01%02d" % i) for i in range(20)]
    write_book(book, people)
    export(binary, "--vdir", cards, book)
    write_book(book, [dict(p, fields={**p["fields"], 4: b"556-0000"}) for p in people])
    done = run("strace", "-f", "-o", os.devnull, "-e", "inject=rename,renameat,renameat2:signal=SIGKILL:when=8",
               binary, "--vdir", cards, book)
    assert done.returncode == -9 or done.returncode == 137, done
    placed = sum(b"556-0000" in c for c, _ in cards_of(cards).values())
    assert 0 < placed < 20 and [n for n in os.listdir(cards) if len(n) == 15], (placed, os.listdir(cards))
    said = export(binary, "--vdir", cards, book)
    assert said.endswith(f": 0 added, {20 - placed} changed, 0 removed, {placed} unchanged\n"), said
    assert sorted(os.listdir(cards))[:2] == [".numbrix-lock", ".numbrix-state-K.ADR"], os.listdir(cards)
    assert all(b"556-0000" in c for c, _ in cards_of(cards).values())


def start_radicale(scratch):
    """The server on a port the system picks (port 0), read back from its
    log, so that tests running side by side never meet on one port."""
    config, log = os.path.join(scratch, "radicale.conf"), os.path.join(scratch, "radicale.log")
    with open(config, "w") as f:
        f.write("[server]\nhosts = 127.0.0.1:0\n[auth]\ntype = none\n"
                f"[storage]\nfilesystem_folder = {scratch}/server\n[web]\ntype = none\n"
                "[logging]\nlevel = info\n")
    server = subprocess.Popen(["radicale", "--config", config], stdout=subprocess.DEVNULL,
                              stderr=open(log, "wb"), env=dict(os.environ, HOME=scratch, XDG_CONFIG_HOME=scratch))
    for _ in range(400):
        text = open(log, errors="replace").read()
        found = re.search(r"Listening on '\[?127\.0\.0\.1\]?:(\d+)'", text)
        if found and "server ready" in text:
            return server, int(found.group(1))
        if server.poll() is not None:
            break
        time.sleep(0.05)
    server.kill()
    server.wait()
    raise AssertionError("radicale did not start: " + open(log, errors="replace").read())


def make_addressbook(port, name):
    body = ('<?xml version="1.0"?><mkcol xmlns="DAV:" xmlns:C="urn:ietf:params:xml:ns:carddav">'
            "<set><prop><resourcetype><collection/><C:addressbook/></resourcetype></prop></set></mkcol>")
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall((f"MKCOL /test/{name}/ HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                   "Authorization: Basic dGVzdDp4\r\nContent-Type: application/xml\r\n"
                   f"Content-Length: {len(body)}\r\nConnection: close\r\n\r\n{body}").encode())
        reply = s.recv(4096).decode()
    assert reply.split(" ")[1] == "201", reply


def vdirsyncer(scratch, port, pairs):
    """sync(PAIR) for pairs of (name, local folder, address book)."""
    config = os.path.join(scratch, "vdirsyncer.conf")
    with open(config, "w") as f:
        f.write(f'[general]\nstatus_path = "{scratch}/status/"\n')
        for name, folder, book in pairs:
            # As the README gives it: numbrix-import settles a card whose
            # two copies say the same, whatever their bytes.
            f.write(f'[pair {name}]\na = "{name}_local"\nb = "{name}_server"\ncollections = null\n'
                    'conflict_resolution = ["command", "numbrix-import", "--settle"]\n'
                    f'[storage {name}_local]\ntype = "filesystem"\npath = "{folder}"\nfileext = ".vcf"\n'
                    f'[storage {name}_server]\ntype = "carddav"\nurl = "http://127.0.0.1:{port}/test/{book}/"\n'
                    'username = "test"\npassword = "x"\n')
    env = dict(os.environ, HOME=scratch, XDG_CONFIG_HOME=scratch)

    def sync(pair, stop_after=None):
        """Discover and sync; with stop_after, kill the sync at that many uploads."""
        for command in (["discover", pair], ["sync", pair]):
            if stop_after and command[0] == "sync":
                return killed(["vdirsyncer", "-c", config, *command], env, stop_after)
            done = run("vdirsyncer", "-c", config, *command, env=env)
            assert done.returncode == 0, (command, done.stdout, done.stderr)
        return done.stdout.decode() + done.stderr.decode()
    return sync


def killed(command, env, uploads):
    """The command killed (SIGKILL) once it has said `uploading` that often."""
    child = subprocess.Popen(command, env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT)
    seen = 0
    for line in child.stdout:
        seen += b"uploading" in line
        if seen >= uploads:
            child.kill()
            break
    child.wait()
    return seen


def check_carddav(binary, scratch):
    need("radicale", "vdirsyncer", "khard")
    formats = ("vcard", "vcard4")
    server, port = start_radicale(scratch)
    try:
        pairs = []
        for fmt in formats:
            make_addressbook(port, fmt)
            os.makedirs(os.path.join(scratch, "back-" + fmt))
            pairs += [("up_" + fmt, os.path.join(scratch, "cards-" + fmt), fmt),
                      ("back_" + fmt, os.path.join(scratch, "back-" + fmt), fmt)]
        sync = vdirsyncer(scratch, port, pairs)
        for fmt in formats:
            book, cards = os.path.join(scratch, fmt, "PHONE.ADR"), os.path.join(scratch, "cards-" + fmt)
            people = [MARY, TOM, LI, SMITH1, SMITH2]
            write_book(book, people)
            export(binary, "-f", fmt, "--vdir", cards, book)
            log = sync("up_" + fmt)
            assert log.count("uploading") == 5, (fmt, log)
            write_book(book, edited(people))
            export(binary, "-f", fmt, "--vdir", cards, book)
            log = sync("up_" + fmt)
            # Only what changed travels: one new card, one update, one deletion.
            assert (log.count("uploading"), log.count("updating"), log.count("Deleting item")) == (1, 1, 1), log
            sync("back_" + fmt)
        check_interrupted_first_sync(binary, scratch, port)
    finally:
        server.terminate()
        server.wait(timeout=10)
    for fmt in formats:
        read_back(os.path.join(scratch, "back-" + fmt), scratch)


def check_interrupted_first_sync(binary, scratch, port):
    """A first sync of a few hundred cards killed part-way heals on the
    next round: no conflict left, and the cards the server wrote again in
    its own form are no edits to the export."""
    book, cards = os.path.join(scratch, "many", "PHONE.ADR"), os.path.join(scratch, "cards-many")
    # Groups (item1.TEL with its X-ABLABEL) and long folded notes: what a
    # server is most apt to write again in its own form.
    people = [person(b"P%03d" % i, b"First%03d" % i, b"Last%03d" % i, b"555-%04d" % i,
                     {6: b"Company %d" % i, 16: b"Assistant %d" % i, 17: b"555-9%03d" % i,
                      15: b"A note long enough to be folded by every writer of cards, %d times over" % i}
                     if i % 3 == 0 else None) for i in range(300)]
    write_book(book, people)
    export(binary, "--vdir", cards, book)
    make_addressbook(port, "many")
    sync = vdirsyncer(scratch, port, [("many", cards, "many")])
    assert sync("many", stop_after=100) >= 100
    sync("many")  # settles what the killed one left (exit 0)
    log = sync("many")
    assert "conflict" not in log.lower() and "uploading" not in log and "updating" not in log, log
    said = export(binary, "--vdir", cards, book)
    assert said.endswith(": 0 added, 0 changed, 0 removed, 300 unchanged\n"), said


def read_back(back, scratch):
    """The server's cards, as vobject and khard read them: each contact
    once, the edit there, the removed one gone."""
    import vobject
    got = [vobject.readOne(open(os.path.join(back, n), encoding="utf-8").read())
           for n in sorted(os.listdir(back)) if n.endswith(".vcf")]
    names = sorted(c.fn.value for c in got)
    assert names == ["John Smith", "John Smith", "Li Chen", "Mary Adams", "Zoe Abbot"], (back, names)
    assert len({c.uid.value for c in got}) == 5
    phones = {c.fn.value + " " + t.value for c in got for t in c.contents.get("tel", [])}
    assert {"Li Chen 555-0199", "John Smith 555-0104", "John Smith 555-0105"} <= phones, (back, phones)
    assert not any("555-0103" in p for p in phones), (back, phones)

    khard_conf = os.path.join(scratch, "khard.conf")
    with open(khard_conf, "w") as f:
        f.write(f"[addressbooks]\n[[server]]\npath = {back}\n[general]\neditor = /bin/true\n"
                "merge_editor = /bin/true\n[contact table]\ndisplay = formatted_name\n")
    listing = run("khard", "-c", khard_conf, "list", "--parsable", env=dict(os.environ, HOME=scratch))
    assert listing.returncode == 0, listing.stderr
    assert sorted(l.split("\t")[1] for l in listing.stdout.decode().splitlines()) == names, listing.stdout


def main():
    check, binary, scratch = sys.argv[1:4]
    binary, scratch = os.path.abspath(binary), os.path.abspath(scratch)
    os.environ["PATH"] = os.path.dirname(binary) + os.pathsep + os.environ["PATH"]  # vdirsyncer's numbrix-import
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    {"vdir": check_vdir, "carddav": check_carddav}[check](binary, scratch)
    print(f"{check}: ok")


if __name__ == "__main__":
    main()
