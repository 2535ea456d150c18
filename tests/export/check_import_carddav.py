"""The daily round of both programs through a real CardDAV server (radicale,
started here on 127.0.0.1) and sync client (vdirsyncer, configured as the
README says): a home folder that the phonebook syncs and a second folder
standing for a phone, both synced with the server. What the phone does
(khard and a client of its own) comes home, and what it added stays.

usage: check_import_carddav.py NUMBRIX_EXPORT NUMBRIX_IMPORT SCRATCH_DIR
exit 77 when a tool is missing."""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_sync import LI, MARY, SMITH1, TOM, cards_of, make_addressbook, need, start_radicale, write_book  # noqa: E402

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")


def run(*args, code=0, stdin=None, env=None):
    done = subprocess.run([str(a) for a in args], capture_output=True, timeout=120, input=stdin, env=env)
    assert done.returncode == code, (args, done.returncode, done.stdout, done.stderr)
    return done.stderr.decode()


def readme_config():
    """The README's vdirsyncer configuration, as its text stands."""
    text = open(README).read()
    lead = "with a `~/.config/vdirsyncer/config` such as\n\n```\n"
    assert lead in text, "the README's vdirsyncer configuration is gone"
    return text.split(lead, 1)[1].split("```", 1)[0]


def vdirsyncer(scratch, port, pairs):
    """sync(PAIR) for pairs of (name, folder, address book), in the README's
    configuration with only its places, server and password made local."""
    block = readme_config()
    general, pair = block.split("\n[pair dos]\n")
    places = {'status_path = "~/.local/share/vdirsyncer/status/"': f'status_path = "{scratch}/status/"'}
    text = general
    for line, now in places.items():
        assert line in text, (line, block)
        text = text.replace(line, now)
    for name, folder, book in pairs:
        lines = {'path = "~/.contacts/dos/"': f'path = "{folder}/"',
                 'url = "https://dav.example.org/me/contacts/"': f'url = "http://127.0.0.1:{port}/test/{book}/"',
                 'username = "me"': 'username = "test"',
                 'password.fetch = ["command", "pass", "dav"]': 'password = "x"'}
        one = ("\n[pair dos]\n" + pair).replace("[pair dos]", f"[pair {name}]").replace("dos_", name + "_")
        for line, now in lines.items():
            assert one.count(line) == 1, (line, block)
            one = one.replace(line, now)
        text += one
    config = os.path.join(scratch, "vdirsyncer.conf")
    with open(config, "w") as f:
        f.write(text)
    env = dict(os.environ, HOME=scratch, XDG_CONFIG_HOME=scratch)

    def sync(name, code=0, settles=False):
        run("vdirsyncer", "-c", config, "discover", name, env=env)
        done = subprocess.run(["vdirsyncer", "-c", config, "sync", name], capture_output=True, env=env, timeout=120)
        log = done.stdout.decode() + done.stderr.decode()
        assert done.returncode == code and ("conflict" in log.lower()) == (code != 0 or settles), (name, log)
        return log
    return sync


def moved(log):
    return sum(log.count(w) for w in ("uploading", "updating", "Deleting item"))


def khard(scratch, phone):
    """khard on the phone's folder: khard(ARGS..., stdin=TEXT)."""
    conf = os.path.join(scratch, "khard.conf")
    with open(conf, "w") as f:
        f.write(f"[addressbooks]\n[[phone]]\npath = {phone}\n[general]\neditor = /bin/true\n"
                "merge_editor = /bin/true\n")
    env = dict(os.environ, HOME=scratch)
    return lambda *args, stdin=b"": run("khard", "-c", conf, *args, stdin=stdin, env=env)


def phone_edit(path, old, new, add=()):
    """The card as the phone's own client writes it again: its PRODID and
    REV, the other properties reversed, `old` made `new`, `add` added."""
    lines = [l for l in open(path, "rb").read().splitlines() if l]
    body = [l.replace(old, new) for l in lines if not l.startswith((b"BEGIN:", b"END:", b"VERSION:", b"PRODID:",
                                                                     b"REV:"))][::-1] + list(add)
    with open(path, "wb") as f:
        f.write(b"\r\n".join([b"BEGIN:VCARD", b"VERSION:3.0", b"PRODID:-//Phone//EN", b"REV:20261231T000000Z"]
                            + body + [b"END:VCARD", b""]))


# A phone's photo of a contact: a JPEG's first bytes, as base64.
PHOTO = b"PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAAMCAgMCAgMDAwMEAwMEBQgFBQQEBQoHBwYIDAoMDAsKCwsNDhIQ"


def card(folder, text):
    return next(n for n, (b, _) in cards_of(folder).items() if text in b)


def book_csv(export, home):
    return subprocess.run([export, "-f", "csv", home], capture_output=True, check=True).stdout


def edit_book(export, importer, scratch, home, old, new):
    """The phonebook edited the way a user edits it in a spreadsheet."""
    csv = book_csv(export, home)
    assert csv.count(old) >= 1, (old, csv)
    path = os.path.join(scratch, "edit.csv")
    with open(path, "wb") as f:
        f.write(csv.replace(old, new))
    assert "1 changed" in run(importer, "--no-backup", path, home)


def main():
    export, importer, scratch = (os.path.abspath(a) for a in sys.argv[1:4])
    os.environ["PATH"] = os.path.dirname(importer) + os.pathsep + os.environ["PATH"]  # vdirsyncer's numbrix-import
    need("radicale", "vdirsyncer", "khard")
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    server, port = start_radicale(scratch)
    try:
        round_trip(export, importer, scratch, port)
    finally:
        server.terminate()
        server.wait(timeout=10)
    print("import carddav: ok")


def round_trip(export, importer, scratch, port):
    home, cards, phone = (os.path.join(scratch, n) for n in ("book/PHONE.ADR", "home", "phone"))
    make_addressbook(port, "contacts")
    os.makedirs(phone)
    sync = vdirsyncer(scratch, port, [("home", cards, "contacts"), ("phone", phone, "contacts")])
    write_book(home, [MARY, TOM, LI, SMITH1])
    assert run(export, "--vdir", cards, home).endswith(": 4 added, 0 changed, 0 removed, 0 unchanged\n")
    assert sync("home").count("uploading") == 4
    sync("phone")
    assert len(cards_of(phone)) == 4

    # On the phone: khard gives Mary a birthday and a second number, a
    # client of its own writes Li's card again with a new number, Tom is
    # deleted and Ann Carter added.
    k = khard(scratch, phone)
    yaml = subprocess.run(["khard", "-c", os.path.join(scratch, "khard.conf"), "show", "--format", "yaml", "Mary"],
                          capture_output=True, check=True, env=dict(os.environ, HOME=scratch)).stdout.decode()
    assert "\nPhone:\n" in yaml and "\nBirthday:" in yaml, yaml
    yaml = yaml.replace("\nBirthday:", "\nBirthday: 1970-05-17").replace("\nPhone:\n", "\nPhone:\n    cell: 555-0666\n")
    with open(os.path.join(scratch, "mary.yaml"), "w") as f:
        f.write(yaml)
    k("edit", "-i", os.path.join(scratch, "mary.yaml"), "Mary", stdin=b"y\n")
    # ... and the phone's client gives her a photo.
    phone_edit(os.path.join(phone, card(phone, b"FN:Mary Adams")), b"", b"", add=[PHOTO])
    phone_edit(os.path.join(phone, card(phone, b"FN:Li Chen")), b"555-0103", b"555-0133")
    k("remove", "--force", "Baker")
    with open(os.path.join(scratch, "ann.yaml"), "w") as f:
        f.write("First name: Ann\nLast name: Carter\nPhone:\n    cell: 555-0177\n")
    k("new", "-a", "phone", "-i", os.path.join(scratch, "ann.yaml"))
    mary, ann = card(phone, b"FN:Mary Adams"), card(phone, b"FN:Ann Carter")
    assert b"BDAY" in cards_of(phone)[mary][0] and b"555-0666" in cards_of(phone)[mary][0]
    sync("phone")
    sync("home")
    assert sorted(cards_of(cards)) == sorted(cards_of(phone))

    # Home: the phonebook takes the edits, the new record and the deletion.
    book_before = open(home, "rb").read()
    said = run(importer, "--vdir", cards, home)
    assert said.endswith(": 1 changed, 1 added, 1 removed, 2 unchanged\n"), said
    assert "Mary Adams: no field takes BDAY, PHOTO, TEL; they stay in the address book only" in said, said
    assert open(os.path.join(scratch, "book", "PHONE.BAK"), "rb").read() == book_before
    rows = book_csv(export, home).decode().splitlines()[1:]
    assert [r.split(",")[1:3] for r in rows] == [["Mary", "Adams"], ["Ann", "Carter"], ["Li", "Chen"],
                                                  ["John", "Smith"]], rows
    assert "555-0133" in rows[2] and "555-0177" in rows[1] and not any("555-0666" in r for r in rows), rows
    # Export and sync again: nothing moves, and the phone keeps what it added.
    said = run(export, "--vdir", cards, home)
    assert said.endswith(": 0 added, 0 changed, 0 removed, 4 unchanged\n"), said
    phone_cards = cards_of(phone)
    assert moved(sync("home")) == 0 and moved(sync("phone")) == 0
    assert cards_of(phone) == phone_cards and ann in phone_cards
    assert b"BDAY:1970-05-17" in phone_cards[mary][0] and b"555-0666" in phone_cards[mary][0]

    # A phonebook edit of Mary reaches the phone with her birthday, her photo and her
    # second number.
    edit_book(export, importer, scratch, home, b"555-0101", b"555-0202")
    said = run(export, "--vdir", cards, home)
    assert said.endswith(": 0 added, 1 changed, 0 removed, 3 unchanged\n"), said
    assert sync("home").count("updating") == 1
    assert sync("phone").count("updating") == 1
    text = cards_of(phone)[mary][0]
    assert b"555-0202" in text and b"555-0101" not in text, text
    assert b"BDAY:1970-05-17" in text and b"TEL;TYPE=cell:555-0666" in text and PHOTO in text, text
    said = run(importer, "--vdir", cards, home)
    assert said.endswith(": 0 changed, 0 added, 0 removed, 4 unchanged: nothing to write\n"), said

    # Li changed on both sides: a conflict named on both programs, and
    # neither side touched.
    edit_book(export, importer, scratch, home, b"555-0133", b"555-0144")
    phone_edit(os.path.join(phone, card(phone, b"FN:Li Chen")), b"555-0133", b"555-0155")
    sync("phone")
    sync("home")
    book_now, cards_now, li = open(home, "rb").read(), cards_of(cards), card(cards, b"FN:Li Chen")
    conflict = f"conflict: {cards}/{li}: changed in the phonebook and in the address book; both left as they are"
    assert "numbrix-import: " + conflict in run(importer, "--vdir", cards, home, code=3)
    assert "numbrix-export: " + conflict in run(export, "--vdir", cards, home, code=3)
    assert open(home, "rb").read() == book_now and cards_of(cards) == cards_now
    assert moved(sync("home")) == 0 and moved(sync("phone")) == 0
    assert b"555-0155" in cards_of(phone)[li][0] and b"555-0144" in book_csv(export, home)

    # Mary edited on the phone after the home sync and in the phonebook
    # before the export: vdirsyncer meets both and numbrix-import --settle
    # leaves both as they are, named, until one side says what the other
    # does. (Li's conflict stands still.)
    phone_edit(os.path.join(phone, mary), b"555-0202", b"555-0303")
    sync("phone")
    edit_book(export, importer, scratch, home, b"555-0202", b"555-0404")
    assert ": 0 added, 1 changed, 0 removed, 2 unchanged; 1 conflict" in run(export, "--vdir", cards, home, code=3)
    ours = cards_of(cards)[mary][0]
    for _ in range(2):
        log = sync("home", code=1)
        assert "numbrix-import: conflict: " in log and mary[:-4] in log, log
        assert cards_of(cards)[mary][0] == ours and b"555-0404" in ours
    assert run(importer, "--vdir", cards, home, code=3).endswith(": nothing to write\n")
    assert b"555-0404" in book_csv(export, home)
    # Settled in the phonebook: the next round moves nothing more.
    edit_book(export, importer, scratch, home, b"555-0404", b"555-0303")
    assert ": 0 added, 1 changed, 0 removed, 2 unchanged; 1 conflict" in run(export, "--vdir", cards, home, code=3)
    assert "same content on both sides" in sync("home", settles=True)
    assert b"555-0303" in cards_of(cards)[mary][0] and moved(sync("home")) == 0 and moved(sync("phone")) == 0
    said = run(importer, "--vdir", cards, home, code=3)
    assert ": 0 changed, 0 added, 0 removed, 3 unchanged; 1 conflict" in said, said


if __name__ == "__main__":
    main()
