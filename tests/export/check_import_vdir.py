"""numbrix-import --vdir: what an address book did to the folder that
numbrix-export --vdir syncs comes home to the phonebook, and the next
export finds nothing to do.

usage: check_import_vdir.py NUMBRIX_EXPORT NUMBRIX_IMPORT SCRATCH_DIR"""
import fcntl
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_sync import LI, MARY, SMITH1, TOM, ZOE, cards_of, phone_edit, write_book  # noqa: E402


def run(*args):
    return subprocess.run([str(a) for a in args], capture_output=True, timeout=60)


def expect(done, code, said=None):
    assert done.returncode == code, (done.args, done.returncode, done.stderr)
    if said is not None:
        assert said in done.stderr.decode(), (done.args, done.stderr, said)
    return done


def card_of(cards, text):
    return os.path.join(cards, next(n for n, (b, _) in cards_of(cards).items() if text in b))


# A contact made on the phone: vCard 4.0 as another program writes it.
NEW_CARD = (b"BEGIN:VCARD\r\nVERSION:4.0\r\nPRODID:-//Phone//EN\r\nUID:urn:uuid:5f2c-ab\r\n"
            b"N:Carter;Ann;;;\r\nFN:Ann Carter\r\nTEL;TYPE=cell:555-0177\r\nEND:VCARD\r\n")


def peak_rss(scratch, *args):
    """The run's peak resident memory in MB, and its exit status, as
    /usr/bin/time reports it (a child of this process would start from
    this process's high-water mark)."""
    report = os.path.join(scratch, "rss")
    done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report, *[str(a) for a in args]],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return int(open(report).read().split()[-1]) / 1024, done.returncode


def check_memory(export, importer, scratch):
    """A phonebook of 52 MB (800 records, each with a 65 KB note) is read a
    record at a time, never held whole: the import's memory (about 19 MB of
    fixed buffers) stays far below the file's size, from a folder and from
    a vCard file alike."""
    if not os.access("/usr/bin/time", os.X_OK):
        print("skipped the import's memory: /usr/bin/time is not installed")
        return
    import phonebooks
    book, cards = os.path.join(scratch, "big", "BIG.ADR"), os.path.join(scratch, "big-cards")
    os.makedirs(os.path.dirname(book))
    with open(book, "wb") as f:
        f.write(phonebooks.phonebook(phonebooks.record(b"P%04d" % i, b"Name %04d" % i, b"555-%04d" % i,
                                                       {2: b"Name", 3: b"%04d" % i}, b"n" * 65000)
                                     for i in range(800)))
    expect(run(export, "--vdir", cards, book), 0)
    vcf = os.path.join(scratch, "big", "all.vcf")
    with open(vcf, "wb") as f:
        f.write(run(export, "-f", "vcard", book).stdout)
    for args in (["--vdir", cards, book], ["-o", os.path.join(scratch, "big", "OUT.ADR"), vcf, book]):
        mb, code = peak_rss(scratch, importer, *args)
        assert code == 0 and (mb < 36 or os.environ.get("NUMBRIX_SANITIZED")), (args, code, mb)
    assert open(os.path.join(scratch, "big", "OUT.ADR"), "rb").read() == open(book, "rb").read()


def check_other_state_damaged(export, importer, scratch):
    """Another book's state in the folder that cannot be used (damaged, a
    FIFO) does not stop this book's import: its edits come home, and the
    cards no state holds are left alone, as they may be that book's."""
    home, work = (os.path.join(scratch, "two", n) for n in ("HOME.ADR", "WORK.ADR"))
    cards = os.path.join(scratch, "two-cards")
    write_book(home, [MARY, LI])
    write_book(work, [TOM])
    expect(run(export, "--vdir", cards, home), 0)
    expect(run(export, "--vdir", cards, work), 0)
    with open(os.path.join(cards, "ann-carter.vcf"), "wb") as f:
        f.write(NEW_CARD)
    other = os.path.join(cards, ".numbrix-state-WORK.ADR")
    numbers = [b"555-0103", b"555-0109", b"555-0188"]
    damages = ((lambda: open(other, "r+b").write(b"garbage"), "not a sync state this program can use"),
               (lambda: (os.remove(other), os.mkfifo(other)), "not a regular file"))
    for turn, (damage, said) in enumerate(damages):
        damage()
        phone_edit(card_of(cards, b"FN:Li Chen"), numbers[turn], numbers[turn + 1])
        done = expect(run(importer, "--no-backup", "--vdir", cards, home), 3, f"numbrix-import: {other}: {said}")
        text = done.stderr.decode()
        assert "1 card no sync state holds left alone while that state cannot be used" in text, text
        assert "1 changed, 0 added, 0 removed, 1 unchanged" in text, text
        assert numbers[turn + 1] in run(export, "-f", "csv", home).stdout
    assert os.path.exists(os.path.join(cards, "ann-carter.vcf"))


def check_earlier_writer(export, importer, scratch):
    """A folder the writer of earlier releases made (earlier_vdir/, cards
    with no HOME type, 4.0 UIDs with no VALUE) syncs cleanly: nothing
    rewritten for the new form alone, an edit on the phone brought home, a
    record changed in the phonebook rewritten in the new form, no conflict."""
    earlier = os.path.join(os.path.dirname(os.path.abspath(__file__)), "earlier_vdir")
    for fmt, form in (("vcard", b"TEL;TYPE=HOME,VOICE:555-0172\r\n"), ("vcard4", b"UID;VALUE=text:")):
        cards, home = os.path.join(scratch, fmt, "cards"), os.path.join(scratch, fmt, "PHONE.ADR")
        shutil.copytree(os.path.join(earlier, fmt), cards)
        shutil.copy(os.path.join(earlier, "PHONE.ADR"), home)
        before = cards_of(cards)
        expect(run(export, "-f", fmt, "--vdir", cards, home), 0, ": 0 added, 0 changed, 0 removed, 12 unchanged\n")
        assert cards_of(cards) == before
        phone_edit(card_of(cards, b"FN:Mary Adams"), b"555-0142", b"555-0199")
        book = open(home, "rb").read()
        with open(home, "wb") as f:
            f.write(book.replace(b"555-0171", b"555-0172"))  # Rosa Garcia's number and phone heading
        done = expect(run(export, "-f", fmt, "--vdir", cards, home), 0,
                      ": 0 added, 1 changed, 0 removed, 10 unchanged; 1 edited in the address book")
        assert b"conflict" not in done.stderr, done.stderr
        assert form in open(card_of(cards, b"FN:Rosa Garcia"), "rb").read()
        expect(run(importer, "--no-backup", "--vdir", cards, home), 0, "1 changed, 0 added, 0 removed, 11 unchanged")
        listing = run(export, "-f", "csv", home).stdout.decode()
        assert "555-0199" in listing and "555-0142" not in listing and "555-0172" in listing, listing
        expect(run(export, "-f", fmt, "--vdir", cards, home), 0, ": 0 added, 0 changed, 0 removed, 12 unchanged\n")


def main():
    export, importer, scratch = (os.path.abspath(a) for a in sys.argv[1:4])
    shutil.rmtree(scratch, ignore_errors=True)
    check_earlier_writer(export, importer, os.path.join(scratch, "earlier"))
    home, cards = os.path.join(scratch, "home", "PHONE.ADR"), os.path.join(scratch, "cards")
    write_book(home, [ZOE, MARY, TOM, LI, SMITH1])
    expect(run(export, "--vdir", cards, home), 0)
    # No state of this book: refused, nothing written.
    other = os.path.join(scratch, "home", "OTHER.ADR")
    shutil.copy(home, other)
    expect(run(importer, "--vdir", cards, other), 2, "holds no sync state of book OTHER.ADR")
    # ... and one renamed is told its way: the old name, as the export is.
    expect(run(importer, "--vdir", cards, other), 2, "if it is the phonebook of book PHONE.ADR renamed, "
                                                     "give --book and that name")

    # The phone rewrites Li Chen's card in its own form with a new number,
    # deletes Tom Baker's and makes Ann Carter's.
    phone_edit(card_of(cards, b"FN:Li Chen"), b"555-0103", b"555-0133")
    os.remove(card_of(cards, b"FN:Tom Baker"))
    with open(os.path.join(cards, "ann-carter.vcf"), "wb") as f:
        f.write(NEW_CARD)
    # A FIFO among the cards is left alone, never waited on.
    fifo = os.path.join(cards, "pipe.vcf")
    os.mkfifo(fifo)
    expect(run(importer, "--vdir", cards, "--dry-run", home), 0, f"{fifo}: not a card that can be read; left alone")
    os.remove(fifo)
    before_cards = cards_of(cards)
    before_book = open(home, "rb").read()

    # A dry run prints the plan and writes nothing.
    done = expect(run(importer, "--vdir", cards, "--dry-run", home), 0,
                  "1 changed, 1 added, 1 removed, 3 unchanged (a dry run: nothing written)")
    plan = done.stdout.decode()
    assert "555-0103" in plan and "555-0133" in plan and "Ann Carter: new contact" in plan, plan
    assert "Tom Baker: removed" in plan, plan
    assert open(home, "rb").read() == before_book and cards_of(cards) == before_cards
    assert not os.path.exists(os.path.join(scratch, "home", "PHONE.BAK"))

    state = os.path.join(cards, ".numbrix-state-PHONE.ADR")
    old_state = open(state, "rb").read()
    done = expect(run(importer, "--vdir", cards, home), 0, "1 changed, 1 added, 1 removed, 3 unchanged")
    assert open(os.path.join(scratch, "home", "PHONE.BAK"), "rb").read() == before_book
    # An import whose state never took its place (killed between the two)
    # is finished by the next: the phonebook agrees with the cards, Ann's
    # record is tied to her card, not made twice.
    imported = open(home, "rb").read()
    with open(state, "wb") as f:
        f.write(old_state)
    expect(run(importer, "--no-backup", "--vdir", cards, home), 0,
           "0 changed, 0 added, 0 removed, 4 unchanged: only the sync state written")
    assert open(home, "rb").read() == imported
    assert cards_of(cards) == before_cards  # the import writes no card
    listing = run(export, "-f", "csv", home).stdout.decode()
    names = [line.split(",")[0:4] for line in listing.splitlines()[1:]]
    text = "\n".join(listing.splitlines()[1:])
    assert "555-0133" in text and "555-0103" not in text and "Tom" not in text, listing
    # Ann Carter stands in the merge's order: after Adams and Abbot, before Chen.
    order = [line for line in listing.splitlines()[1:]]
    at = {who: next(i for i, l in enumerate(order) if who in l) for who in ("Abbot", "Adams", "Carter", "Chen", "Smith")}
    assert at["Abbot"] < at["Adams"] < at["Carter"] < at["Chen"] < at["Smith"], (order, names)

    # The next export writes nothing; the new contact keeps its own file and UID.
    expect(run(export, "--vdir", cards, home), 0, ": 0 added, 0 changed, 0 removed, 5 unchanged\n")
    assert cards_of(cards) == before_cards
    # ... and so does the next import.
    expect(run(importer, "--vdir", cards, home), 0, "0 changed, 0 added, 0 removed, 5 unchanged: nothing to write")

    # Ann's number changed on both sides: a conflict on both programs,
    # neither side changed.
    ann = os.path.join(cards, "ann-carter.vcf")
    with open(ann, "wb") as f:
        f.write(NEW_CARD.replace(b"555-0177", b"555-0178"))
    book = run(export, "-f", "csv", home)  # the phonebook edited through an import of a CSV
    csv = book.stdout.replace(b"555-0177", b"555-0179")
    edit = os.path.join(scratch, "edit.csv")
    with open(edit, "wb") as f:
        f.write(csv)
    expect(run(importer, "--no-backup", edit, home), 0, "1 changed")
    book_now, cards_now = open(home, "rb").read(), cards_of(cards)
    conflict = f"conflict: {ann}: changed in the phonebook and in the address book; both left as they are"
    expect(run(importer, "--vdir", cards, home), 3, "numbrix-import: " + conflict)
    expect(run(export, "--vdir", cards, home), 3, "numbrix-export: " + conflict)
    assert open(home, "rb").read() == book_now and cards_of(cards) == cards_now
    # Settled by the card saying what the phonebook does: agreed on both programs.
    with open(ann, "wb") as f:
        f.write(NEW_CARD.replace(b"555-0177", b"555-0179"))
    expect(run(importer, "--vdir", cards, home), 0, "0 changed, 0 added, 0 removed, 5 unchanged")
    assert open(home, "rb").read() == book_now
    expect(run(export, "--vdir", cards, home), 0, ": 0 added, 0 changed, 0 removed, 5 unchanged\n")

    # A name changed on the phone moves the record to its new place (its
    # headings made anew) and the card keeps its file and UID.
    zoe = card_of(cards, b"FN:Zoe Abbot")
    phone_edit(zoe, b"Abbot", b"Young")
    expect(run(importer, "--no-backup", "--vdir", cards, home), 0, "1 changed, 0 added, 0 removed, 4 unchanged")
    order = run(export, "-f", "csv", home).stdout.decode().splitlines()[1:]
    assert "Young" in order[-1] and not any("Abbot" in l for l in order), order
    expect(run(export, "--vdir", cards, home), 0, ": 0 added, 0 changed, 0 removed, 5 unchanged\n")
    assert os.path.exists(zoe)

    # A folder emptied (a wiped phone) removes no record; a run holding the
    # folder's lock refuses the import.
    book_now = open(home, "rb").read()
    for name in cards_of(cards):
        os.remove(os.path.join(cards, name))
    expect(run(importer, "--vdir", cards, home), 3, "5 of the 5 records of")
    assert open(home, "rb").read() == book_now
    expect(run(importer, "--force-delete", "--no-backup", "--vdir", cards, home), 0, "0 changed, 0 added, 5 removed")
    assert len(run(export, "-f", "csv", home).stdout.decode().splitlines()) == 1
    with open(os.path.join(cards, ".numbrix-lock"), "rb") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        expect(run(importer, "--vdir", cards, home), 2, "another numbrix-export or numbrix-import is syncing")
    # Usage: --vdir takes the phonebook alone.
    expect(run(importer, "--vdir", cards, edit, home), 2, "--vdir takes one phonebook")
    check_memory(export, importer, scratch)
    check_other_state_damaged(export, importer, scratch)
    print("import vdir: ok")


if __name__ == "__main__":
    main()
