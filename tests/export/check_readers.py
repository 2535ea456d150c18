"""The exports as real address books and tools read them, and the
program's failures as a user sees them.

usage: check_readers.py CHECK NUMBRIX_EXPORT SCRATCH_DIR SAMPLE_PHONEBOOK
CHECK is khard, abook, jq or errors; exit 77 when a tool is missing."""
import json
import os
import shutil
import signal
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import phonebooks  # noqa: E402

SKIP = 77


def need(tool):
    if not shutil.which(tool):
        print(f"skipped: {tool} is not installed")
        sys.exit(SKIP)


def run(*args, env=None, cwd=None):
    return subprocess.run(list(args), capture_output=True, env=env, cwd=cwd)


def with_extension(phone, extension):
    return phone + (" ext. " + extension if extension else "")


def contacts(sample):
    """name, phone, e-mail, company and contact persons [(person, phone)]
    of each sample record, from its fields."""
    with open(sample, "rb") as f:
        records = phonebooks.read_phonebook(f.read())
    people = []
    for r in records:
        e = phonebooks.expected(r)
        persons = [(e[f"Contact{k}"], with_extension(e[f"Phone{k}"], e[f"Extn{k}"])) for k in (1, 2, 3)
                   if e[f"Contact{k}"] and e[f"Phone{k}"]]
        people.append((phonebooks.formatted_name(e), with_extension(e["Phone"], e["Extn"]), e["EMail"],
                       e["Company"], persons, not e["First Name"] and not e["Last Name"]))
    assert len(people) >= 10
    assert [p for p in people if p[4]] and [p for p in people if p[5]], "a contact person and a company"
    return people


def check_khard(binary, scratch, sample):
    need("khard")
    # A record with no text makes no card (khard would list it by its UID).
    mine = os.path.join(scratch, "MINE.ADR")
    with open(mine, "wb") as f:
        f.write(phonebooks.phonebook([phonebooks.record(),
                                      phonebooks.record(index=b"LEE", fields={2: b"Ann", 3: b"Lee"})]))
    empty_at = phonebooks.read_phonebook(open(mine, "rb").read())[0]["offset"]
    for fmt in ("vcard", "vcard4"):
        vdir = os.path.join(scratch, fmt)
        shutil.rmtree(vdir, ignore_errors=True)
        done = run(binary, "-f", fmt, "--vdir", vdir, sample, mine)
        assert done.returncode == 0, done.stderr
        assert done.stderr.decode().startswith(
            f"numbrix-export: {mine}: warning: 1 record with no text skipped (the first at byte {empty_at})\n"), done
        config = os.path.join(scratch, f"khard-{fmt}.conf")
        with open(config, "w") as f:
            f.write(f"[addressbooks]\n[[numbrix]]\npath = {vdir}\n[general]\neditor = /bin/true\n"
                    "merge_editor = /bin/true\n[contact table]\ndisplay = formatted_name\n")
        env = dict(os.environ, HOME=scratch, XDG_CONFIG_HOME=scratch)
        listing = run("khard", "-c", config, "list", "--parsable", env=env)
        phones = run("khard", "-c", config, "phone", "--parsable", env=env)
        emails = run("khard", "-c", config, "email", "--parsable", env=env)
        for done in (listing, phones, emails):
            assert done.returncode == 0, done.stderr
        names = [line.split("\t")[1] for line in listing.stdout.decode().splitlines()]
        phone_lines = set(tuple(l.split("\t")[:3]) for l in phones.stdout.decode().splitlines())
        email_lines = set(tuple(l.split("\t")[:2]) for l in emails.stdout.decode().splitlines())
        people = contacts(sample)
        assert sorted(names) == sorted([p[0] for p in people] + ["Ann Lee"]), (fmt, names)
        for name, phone, email, company, persons, organisation in people:
            # A number is a work number on a company's card, else a home one.
            kind = "WORK, VOICE" if company else "HOME, VOICE"
            assert (phone, name, kind) in phone_lines, (fmt, name, phone, phone_lines)
            # A contact person's number is shown with the person's name first.
            for person, number in persons:
                shown = [t.split(", ")[0] for n, who, t in phone_lines if (n, who) == (number, name)]
                assert shown == [person], (fmt, name, person, phone_lines)
            if email:
                assert (email, name) in email_lines, (fmt, name, email)
            if organisation and fmt == "vcard4":
                shown = run("khard", "-c", config, "show", name, env=env).stdout.decode()
                assert "Kind: organisation" in shown, shown


def abook_records(text):
    records, current = [], None
    for line in text.splitlines():
        if line.startswith("[") and line[1:-1].isdigit():
            current = {}
            records.append(current)
        elif current is not None and "=" in line:
            key, _, value = line.partition("=")
            current[key] = value
    return records


def check_abook(binary, scratch, sample):
    need("abook")
    for fmt, informat in (("vcard", "vcard"), ("vcard4", "vcard"), ("ldif", "ldif")):
        export = os.path.join(scratch, "sample." + fmt)
        with open(export, "wb") as out:
            assert subprocess.run([binary, "-f", fmt, sample], stdout=out).returncode == 0
        done = run("abook", "--convert", "--informat", informat, "--infile", export,
                   "--outformat", "abook", env=dict(os.environ, HOME=scratch))
        assert done.returncode == 0, done.stderr
        got = abook_records(done.stdout.decode())
        people = contacts(sample)
        assert len(got) == len(people), (fmt, len(got))
        for record, (name, phone, email, company, _, _) in zip(got, people):
            assert record.get("name") == name, (fmt, record, name)
            if company or fmt == "ldif":
                assert record.get("workphone") == phone, (fmt, record, phone)
            else:  # a HOME number (abook takes a 4.0 one only with a type it knows)
                assert record.get("phone") == phone, (fmt, record, phone)
            assert record.get("email", "") == email, (fmt, record, email)


def check_jq(binary, scratch, sample):
    need("jq")
    hard = os.path.join(scratch, "HARD.ADR")
    want = phonebooks.write_hard_phonebook(hard)
    export = os.path.join(scratch, "hard.jsonl")
    with open(export, "wb") as out:
        assert subprocess.run([binary, "-f", "jsonl", hard], stdout=out,
                              stderr=subprocess.DEVNULL).returncode == 0
    done = run("jq", "-c", "[.[\"Note Text\"], .Street, .[\"Index Heading\"], .offset]", export)
    assert done.returncode == 0, done.stderr
    rows = [json.loads(line) for line in done.stdout.decode().splitlines()]
    assert [r[:3] for r in rows] == [[w["Note Text"], w["Street"], w["Index Heading"]] for w in want]
    with open(hard, "rb") as f:
        assert [r[3] for r in rows] == [r["offset"] for r in phonebooks.read_phonebook(f.read())
                                        if phonebooks.has_text(r)]
    # A file name that is not UTF-8 still gives lines of valid JSON.
    latin = os.path.join(os.fsencode(scratch), b"\xe4ddress.adr")
    shutil.copyfile(hard, latin)
    done = subprocess.run([binary, "-f", "jsonl", latin], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    assert done.returncode == 0
    names = {json.loads(line)["phonebook"] for line in done.stdout.decode("utf-8").splitlines()}
    assert [n.endswith("/\ufffdddress.adr") for n in names] == [True], names


def expect_failure(args, code, message, scratch):
    done = run(*args, cwd=scratch)
    err = done.stderr.decode()
    assert done.returncode == code, (args, done.returncode, err)
    assert message in err, (args, err)
    assert err.startswith("numbrix-export: "), err
    return done


def check_errors(binary, scratch, sample):
    with open(sample, "rb") as f:
        good = f.read()
    offsets = [r["offset"] for r in phonebooks.read_phonebook(good)]
    damaged = bytearray(good)
    damaged[offsets[3]:offsets[3] + 4] = (7).to_bytes(4, "little")
    # The words numbrix says each in, and the way on past it.
    past = "; --skip-damaged exports the records that are whole\n"
    cases = {
        "DAMAGED.ADR": (bytes(damaged), f"DAMAGED.ADR is damaged at byte {offsets[3]}{past}"),
        "CUT.ADR": (good[:offsets[5] + 40], f"CUT.ADR is cut short in the record at byte {offsets[5]}{past}"),
        "NOTES.TXT": (b"Shopping list\r\nbread, milk\r\n" * 20,
                      f"NOTES.TXT has a header block that runs past the end of the file{past}"),
        "MINUS.TXT": (b"\xff\xff\xff\xffnot a phonebook\r\n", f"MINUS.TXT has a damaged header block{past}"),
    }
    for name, (data, message) in cases.items():
        with open(os.path.join(scratch, name), "wb") as f:
            f.write(data)
        for fmt in ("vcard", "csv", "ldif"):
            out = os.path.join(scratch, "out-" + fmt)
            expect_failure([binary, "-f", fmt, "-o", out, sample, name], 1, message, scratch)
            assert not os.path.exists(out), out
            assert not [f for f in os.listdir(scratch) if f.startswith(".out-")], "temporary left"
    # A file too short to hold a header block is an empty phonebook, as
    # numbrix lists it: no contacts, a warning, and the other books' contacts.
    whole = run(binary, "-f", "jsonl", sample, cwd=scratch).stdout
    for name, data in (("EMPTY.ADR", b""), ("TWO.ADR", b"\x04\x00")):
        with open(os.path.join(scratch, name), "wb") as f:
            f.write(data)
        for args, expected in ((["-f", "jsonl", name], b""), (["-f", "jsonl", sample, name], whole)):
            done = run(binary, *args, cwd=scratch)
            assert done.returncode == 0, (args, done.stderr)
            assert done.stdout == expected, (args, done.stdout[:200])
            assert done.stderr.decode() == f"numbrix-export: warning: {name} holds no records\n", done.stderr
        out = os.path.join(scratch, "empty.vcf")
        done = run(binary, "-o", out, name, cwd=scratch)
        assert done.returncode == 0 and open(out, "rb").read() == b"", done.stderr
    # A vdir gets its files only when every phonebook was read: a folder
    # the run made is gone again, one that was there is left as it was.
    vdir = os.path.join(scratch, "cards")
    expect_failure([binary, "--vdir", vdir, sample, "DAMAGED.ADR"], 1, "damaged at byte", scratch)
    assert not os.path.exists(vdir), os.listdir(vdir)
    os.mkdir(vdir)
    expect_failure([binary, "--vdir", vdir, sample, "DAMAGED.ADR"], 1, "damaged at byte", scratch)
    # Its lock file alone stays: removed, another run's lock could be lost.
    assert os.listdir(vdir) == [".numbrix-lock"], os.listdir(vdir)
    # Two phonebooks of one name would give the same UIDs: refused, not one
    # card written over another.
    os.makedirs(os.path.join(scratch, "other"), exist_ok=True)
    twin = os.path.join(scratch, "other", os.path.basename(sample))
    with open(sample, "rb") as src, open(twin, "wb") as dst:
        dst.write(src.read())
    expect_failure([binary, "--vdir", vdir, sample, twin], 2, "have one book name, PHONE.ADR", scratch)
    assert os.listdir(vdir) == [".numbrix-lock"], os.listdir(vdir)
    # A failed export leaves an existing output as it was.
    kept = os.path.join(scratch, "kept.vcf")
    with open(kept, "w") as f:
        f.write("old\n")
    expect_failure([binary, "-o", kept, "CUT.ADR"], 1, "cut short in the record at byte", scratch)
    assert open(kept).read() == "old\n"
    # A finished export replaces it and keeps its permissions.
    os.chmod(kept, 0o600)
    done = run(binary, "-o", kept, sample, cwd=scratch)
    assert done.returncode == 0, done.stderr
    assert open(kept).read().startswith("BEGIN:VCARD")
    assert stat.S_IMODE(os.stat(kept).st_mode) == 0o600, oct(os.stat(kept).st_mode)
    expect_failure([binary, "MISSING.ADR"], 1, "MISSING.ADR: No such file or directory", scratch)
    expect_failure([binary, scratch], 1, "is a directory", scratch)
    # A name's control bytes reach standard error escaped (ESC, BEL, C1 as a
    # byte or in UTF-8); its other characters as they are.
    expect_failure([binary, b"A\x1b]52;c;aGk=\x07\x1b[2J\xc2\x9b\x9b\xe2\x80\x9c.ADR"], 1,
                   "numbrix-export: A\\x1B]52;c;aGk=\\x07\\x1B[2J\\xC2\\x9B\\x9B\u201c.ADR: No such file or directory\n",
                   scratch)
    # An input that cannot be opened is refused for the system's own reason.
    if shutil.which("strace"):
        for error, words in (("EMFILE", "Too many open files"), ("EIO", "Input/output error")):
            done = run("strace", "-f", "-o", os.devnull, "-P", sample, "-e", "trace=openat",
                       "-e", f"inject=openat:error={error}", binary, sample, cwd=scratch)
            assert done.returncode == 1, done
            assert done.stderr.decode().endswith(f"{sample}: {words}\n"), done.stderr
    else:
        print("strace is not installed: the open errors are not checked")

    expect_failure([binary, "-o", "/nonexistent/dir/out.vcf", sample], 1,
                   "/nonexistent/dir/out.vcf: cannot create a file in /nonexistent/dir/", scratch)
    if os.geteuid() != 0:
        locked = os.path.join(scratch, "locked")
        os.mkdir(locked)
        os.chmod(locked, stat.S_IRUSR | stat.S_IXUSR)
        expect_failure([binary, "-o", os.path.join(locked, "x.vcf"), sample], 1,
                       "Permission denied", scratch)
    usage = "Usage: numbrix-export [OPTION]... PHONEBOOK..."
    for args, message in ((["--frobnicate", sample], "unknown option '--frobnicate'"),
                          (["-x", sample], "unknown option '-x'"),
                          (["--skip-damaged=1", sample], "this option takes no argument: '--skip-damaged=1'"),
                          (["--help=1", sample], "this option takes no argument: '--help=1'"),
                          (["-f", "pdf", sample], "unknown format 'pdf' (a .pdf file is --format labels); "
                                                  "--format takes vcard, vcard3, vcard4, vcard21, csv, google-csv, "
                                                  "outlook-csv, jsonl, ldif or labels\n"),
                          (["-o", "out.PDF", sample], "a .pdf output is a label sheet, which needs --sheet SHEET"),
                          (["--codepage", "4711", sample], "unknown code page '4711'"),
                          (["--key", "Shoe Size", sample], "unknown field 'Shoe Size'"),
                          (["-f", "csv", "--vdir", "v", sample], "--vdir writes vCard formats only"),
                          (["-f", "vcard21", "--qp-fold", "--no-fold", sample],
                           "--qp-fold and --no-fold exclude each other"),
                          (["-o", "", sample], "the output file name is empty: ''"),
                          (["--vdir", "", sample], "the --vdir folder name is empty: ''"),
                          (["-f"], "this option needs an argument: '-f'"),
                          (["-o", sample, sample], "the output would replace the phonebook"),
                          ([], "no phonebook given")):
        done = expect_failure([binary, *args], 2, message, scratch)
        assert usage in done.stderr.decode(), done.stderr
        assert done.stdout == b""
    # An option the format does not use is said, and the export made.
    for args, said in ((["--bom"], ["--bom is for the CSV formats; vcard is written without it"]),
                       (["--bom", "-f", "vcard4"], ["--bom is for the CSV formats; vcard4 is written without it"]),
                       (["--no-fold", "-f", "csv"], ["--no-fold is for the vCard formats; csv has no lines to fold"]),
                       (["--bom", "--no-fold", "-f", "jsonl"],
                        ["--bom is for the CSV formats; jsonl is written without it",
                         "--no-fold is for the vCard formats; jsonl has no lines to fold"]),
                       (["--qp-fold"], ["--qp-fold is for vcard21; vcard is written without it"]),
                       (["--qp-fold", "--no-fold", "-f", "csv"],
                        ["--no-fold is for the vCard formats; csv has no lines to fold",
                         "--qp-fold is for vcard21; csv is written without it"]),
                       (["--bom", "-f", "google-csv"], []), (["--no-fold", "-f", "vcard21"], []),
                       (["--qp-fold", "-f", "vcard21"], [])):
        done = run(binary, *args, sample, cwd=scratch)
        assert done.returncode == 0, (args, done.stderr)
        assert done.stderr.decode().splitlines() == [f"numbrix-export: warning: {w}" for w in said], done.stderr
        assert done.stdout, args
    # An output that is a phonebook read under another letter case or
    # through a link is refused, the phonebook left as it was.
    book = os.path.join(scratch, "PHONE.ADR")
    shutil.copyfile(sample, book)
    if not os.path.lexists(os.path.join(scratch, "LINK.ADR")):
        os.symlink("PHONE.ADR", os.path.join(scratch, "LINK.ADR"))
    for args in (["-o", "PHONE.ADR", "phone.adr"], ["-o", "phone.adr", "PHONE.ADR"], ["-o", "LINK.ADR", "phone.adr"],
                 ["--sheet", "a4-3x7", "-o", "PHONE.ADR", "phone.adr"]):
        done = expect_failure([binary, *args], 2, "the output would replace the phonebook", scratch)
        assert usage in done.stderr.decode(), done.stderr
        assert open(book, "rb").read() == open(sample, "rb").read(), args
    done = run(binary, "--help")
    assert done.returncode == 0 and done.stdout.startswith(usage.encode()), done
    done = run(binary, "--version")
    assert done.returncode == 0 and done.stdout.startswith(b"numbrix-export (NUMBRIX) "), done

    # An interrupted export removes its temporary file and leaves no output.
    big = os.path.join(scratch, "BIG.ADR")
    one = phonebooks.record(index=b"BIG", fields={2: b"x" * 400, 10: b"\x82" * 400}, note=b"n" * 400)
    with open(big, "wb") as f:
        f.write(phonebooks.phonebook([one] * 60000))
    target = os.path.join(scratch, "big.vcf")
    process = subprocess.Popen([binary, "-f", "vcard21", "-o", target, big], stderr=subprocess.PIPE)
    while process.poll() is None and writing(process.pid, scratch) < (1 << 20):
        time.sleep(0.0005)
    process.send_signal(signal.SIGINT)
    process.wait()
    assert process.returncode == 128 + signal.SIGINT, process.returncode
    assert not os.path.exists(target)
    assert not [n for n in os.listdir(scratch) if n.startswith(".")], "temporary left"
    # So does one into a vdir: its hidden folder and the folder it made go.
    cards = os.path.join(scratch, "interrupted")
    process = subprocess.Popen([binary, "--vdir", cards, big], stderr=subprocess.PIPE)
    def staged():
        try:
            return any(len(os.listdir(os.path.join(scratch, d))) > 100 for d in os.listdir(scratch)
                       if d.startswith(".interrupted."))
        except OSError:
            return False
    while process.poll() is None and not staged():
        time.sleep(0.0005)
    process.send_signal(signal.SIGTERM)
    process.wait()
    assert process.returncode == 128 + signal.SIGTERM, process.returncode
    assert not os.path.exists(cards), os.listdir(cards)
    assert not [n for n in os.listdir(scratch) if n.startswith(".")], "staging left"
    os.unlink(big)

    # -o writes what standard output gets, replacing an old file.
    plain = run(binary, sample).stdout
    with open(kept, "w") as f:
        f.write("old\n")
    assert run(binary, "-o", kept, sample).returncode == 0
    assert open(kept, "rb").read() == plain
    assert run(binary, "-o", "-", sample).stdout == plain


def writing(pid, folder):
    """The size of the largest file in `folder` that process `pid` has open
    for writing, named or not yet; -1 when none."""
    largest = -1
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            path = os.readlink(f"/proc/{pid}/fd/{fd}")
            with open(f"/proc/{pid}/fdinfo/{fd}") as info:
                flags = int(next(l for l in info if l.startswith("flags:")).split()[1], 8)
            if path.startswith(folder + "/") and flags & os.O_ACCMODE != os.O_RDONLY:
                largest = max(largest, os.stat(f"/proc/{pid}/fd/{fd}").st_size)
    except OSError:
        pass
    return largest


def check_selection(binary, scratch, sample):
    def indexes(*args):
        done = run(binary, "-f", "jsonl", *args, sample)
        assert done.returncode == 0, done.stderr
        return [json.loads(line) for line in done.stdout.decode().splitlines()]

    every = indexes()
    assert [r["Index"] for r in indexes("--from", "c", "--to", "m")] == [
        r["Index"] for r in every if "C" <= r["Index"][:8].upper() <= "M\xff"]
    assert [r["Index"] for r in indexes("--notes-only")] == [r["Index"] for r in every if r["Note Text"]]
    # The options combine: a record must pass the range and have a note.
    assert [r["Index"] for r in indexes("--from", "c", "--to", "m", "--notes-only")] == [
        r["Index"] for r in every if "C" <= r["Index"][:8].upper() <= "M\xff" and r["Note Text"]]
    by_city = indexes("--key", "city", "--from", "p")
    assert by_city and all(r["City"].upper() >= "P" for r in by_city)
    assert [r["Index"] for r in indexes("--key", "13", "--from", "p")] == [r["Index"] for r in by_city]
    # The code page decides what a byte above 127 is.
    hard = os.path.join(scratch, "CP.ADR")
    with open(hard, "wb") as f:
        f.write(phonebooks.phonebook([phonebooks.record(index=b"X", fields={2: b"\x9b\x86\xe1"})]))
    for page, text in (("437", "¢åß"), ("850", "øåß"), ("866", "ЫЖс")):
        done = run(binary, "-f", "jsonl", "--codepage", page, hard)
        assert json.loads(done.stdout)["First Name"] == text, (page, done.stdout)
        # A limit typed in UTF-8 is compared as the page's bytes.
        for key in ("--from", "--to"):
            done = run(binary, "-f", "jsonl", "--codepage", page, "--key", "first name", key, text, hard)
            assert done.returncode == 0 and json.loads(done.stdout)["Index Heading"] == "X", (page, key, done)
    with open(hard, "wb") as f:
        f.write(phonebooks.phonebook([phonebooks.record(index=b"LOPEZ", fields={1: b"LOPEZ", 3: b"L\xa2pez"}),
                                      phonebooks.record(index=b"LOPES", fields={1: b"LOPES", 3: b"Lopes"})]))
    done = run(binary, "-f", "jsonl", "--key", "last name", "--from", "López", "--to", "López", hard)
    assert [json.loads(line)["Index"] for line in done.stdout.decode().splitlines()] == ["LOPEZ"], done
    done = run(binary, "--from", "€", hard)
    assert done.returncode == 2 and b"--from holds a character that code page 437 has not (U+20AC): '\xe2\x82\xac'" in done.stderr, done
    check_repeated_headings(binary, scratch)
    check_format_names(binary, sample)
    check_names_choose_formats(binary, scratch, sample)
    # Only code pages read a byte at a time are taken, and listed.
    listed = run(binary, "--codepage", "list")
    assert listed.returncode == 0, listed
    pages = listed.stdout.decode().split()
    assert {"437", "850", "866"} <= set(pages) and not {"932", "1258"} & set(pages), pages
    for page in ("932", "936", "949", "950", "1258"):
        done = run(binary, "--codepage", page, hard)
        assert done.returncode == 2 and done.stdout == b"", (page, done)
        assert f"code page {page} cannot be read a byte at a time".encode() in done.stderr, done.stderr


def check_repeated_headings(binary, scratch):
    """An unsorted phonebook whose headings repeat: every record its own UID,
    the repeats numbered -2, -3 in file order, whatever is selected."""
    heads = [(b"SMITH", b"John"), (b"ADAMS", b"Mary"), (b"SMITH", b"John"), (b"BAKER", b"Tom"),
             (b"ADAMS", b"Mary"), (b"SMITH", b"John"), (b"SMITH", b"Johnny")]
    book = os.path.join(scratch, "REPEAT.ADR")
    with open(book, "wb") as f:
        f.write(phonebooks.phonebook([phonebooks.record(index=index, name=name, fields={1: index + b"%d" % i})
                                      for i, (index, name) in enumerate(heads)]))

    def uids(fmt, *args):
        done = run(binary, "-f", fmt, *args, book)
        assert done.returncode == 0 and not done.stderr, done
        if fmt == "jsonl":
            return {json.loads(line)["Index"]: json.loads(line)["uid"] for line in done.stdout.decode().splitlines()}
        return [line[4:] for line in done.stdout.decode().splitlines() if line.startswith("UID:")]

    every = uids("jsonl")
    assert list(every) == ["SMITH0", "ADAMS1", "SMITH2", "BAKER3", "ADAMS4", "SMITH5", "SMITH6"], every
    assert len(set(every.values())) == len(heads), every
    stems, ordinals = {}, []
    for index, uid in every.items():
        stem, _, ordinal = uid.rpartition("-") if uid[-2] == "-" else (uid, "", "1")
        stems.setdefault(heads[int(index[-1])], set()).add(stem)
        ordinals.append(int(ordinal))
    # One UID stem for each headings, its own.
    assert ordinals == [1, 1, 2, 1, 2, 3, 1] and all(len(s) == 1 for s in stems.values()), every
    assert len(set.union(*stems.values())) == len(stems), stems
    # A selection, another format: the same UIDs.
    assert uids("jsonl", "--from", "smith3") == {i: every[i] for i in ("SMITH5", "SMITH6")}
    assert uids("vcard") == list(every.values())


def check_format_names(binary, sample):
    """Every name --format list gives is taken by --format, and the help's
    --format lines name each format."""
    names = run(binary, "--format", "list").stdout.decode().split()
    assert names[:3] == ["vcard", "vcard3", "vcard4"] and names[-1] == "labels", names
    shown = run(binary, "--help").stdout.decode()
    shown = shown[shown.index("--format FORMAT") + 15:shown.index("--format list shows them")]
    words = set(shown.replace(",", " ").replace(";", " ").split())
    assert set(names) - {"vcard3"} <= words, (names, shown)
    for name in names[:-1]:
        done = run(binary, "-f", name, sample)
        assert done.returncode == 0 and done.stdout, (name, done.stderr)
        upper = run(binary, "-f", name.upper(), sample)
        assert (upper.returncode, upper.stdout) == (0, done.stdout), (name, upper.stderr)


def check_names_choose_formats(binary, scratch, sample):
    """Without --format the output's name chooses it, the letter case aside;
    a --format or --sheet its name contradicts wins, with a warning."""
    starts = {"vcard": b"BEGIN:VCARD\r\nVERSION:3.0\r\n", "vcard4": b"BEGIN:VCARD\r\nVERSION:4.0\r\n",
              "csv": b"Index,First Name,", "google-csv": b"First Name,Middle Name,", "jsonl": b'{"uid":"',
              "ldif": b"version: 1\n", "labels": b"%PDF-"}
    warned = "numbrix-export: warning: {} is written as {}, as {} says, not as {} as its name asks\n"
    labels = "numbrix-export: 12 labels made, 0 records skipped (nothing to put on a label)\n"
    for args, name, written, err in (
            ([], "out.vcf", "vcard", ""), ([], "out.CSV", "csv", ""), ([], "out.jsonl", "jsonl", ""),
            ([], "out.NDJson", "jsonl", ""), ([], "out.ldif", "ldif", ""), ([], "out.txt", "vcard", ""),
            ([], "out", "vcard", ""), (["--sheet", "a4-3x7"], "out.Pdf", "labels", labels),
            (["-f", "vcard4"], "out.VCF", "vcard4", ""), (["-f", "google-csv"], "out.csv", "google-csv", ""),
            (["-f", "csv"], "out.vcf", "csv", warned.format("out.vcf", "csv", "--format", "vcard")),
            (["-f", "vcard"], "out.pdf", "vcard", warned.format("out.pdf", "vcard", "--format", "labels")),
            (["--sheet", "a4-3x7"], "out.csv", "labels",
             warned.format("out.csv", "labels", "--sheet", "csv") + labels)):
        path = os.path.join(scratch, name)
        done = run(binary, *args, "-o", name, sample, cwd=scratch)
        assert (done.returncode, done.stderr.decode()) == (0, err), (args, name, done)
        with open(path, "rb") as f:
            assert f.read().startswith(starts[written]), (args, name)
        os.remove(path)


def check_cards(binary, scratch, sample):
    """What a card shows: the name as the heading has it, organisations,
    contact persons with their numbers, WORK only for a company."""
    try:
        import vobject
    except ImportError as missing:
        print(f"skipped: {missing}")
        sys.exit(SKIP)
    rec = phonebooks.record
    # (record, FN, N as family;given;additional;prefix;suffix)
    names = [
        (rec(name=b"Dr. Alan Hughes", fields={2: b"Alan", 3: b"Hughes"}), "Dr. Alan Hughes", "Hughes;Alan;;Dr.;"),
        (rec(name=b"Alan Hughes Jr.", fields={2: b"Alan", 3: b"Hughes"}), "Alan Hughes Jr.", "Hughes;Alan;;;Jr."),
        (rec(name=b"Prof. Dr. Alan B. Hughes MD", fields={2: b"Alan", 3: b"Hughes"}),
         "Prof. Dr. Alan B. Hughes MD", "Hughes;Alan;B.;Prof. Dr.;MD"),
        (rec(name=b"Hughes, Alan (Dr.)", fields={2: b"Alan", 3: b"Hughes"}), "Hughes, Alan (Dr.)",
         "Hughes;Alan;;;(Dr.)"),
        (rec(name=b"  Mary Ann  van Dyke ", fields={2: b"Mary Ann", 3: b"van Dyke"}), "Mary Ann van Dyke",
         "van Dyke;Mary Ann;;;"),
        (rec(name=b"Hughes, Alan", fields={2: b"Alan", 3: b"Hughes"}), "Alan Hughes", "Hughes;Alan;;;"),
        (rec(name=b"Dr. A. Hughes", fields={2: b"Alan", 3: b"Hughes"}), "Alan Hughes", "Hughes;Alan;;;"),
        (rec(name=b"Baker & Sons", fields={2: b"Tom", 3: b"Baker", 6: b"Baker & Sons"}), "Tom Baker", "Baker;Tom;;;"),
        (rec(name=b"Dr. Hughes", fields={3: b"Hughes"}), "Hughes", "Hughes;;;;"),
    ]
    book = os.path.join(scratch, "CARDS.ADR")
    with open(book, "wb") as f:
        f.write(phonebooks.phonebook(r for r, _, _ in names))
    for fmt in ("vcard21", "vcard", "vcard4"):
        done = run(binary, "-f", fmt, book)
        assert done.returncode == 0, done.stderr
        # python3-vobject reads a 2.1 comma as a 3.0 list's: Evolution reads 2.1.
        if fmt == "vcard21":
            shown = [(c.get_property("full-name"), c.get_property("name")) for c in evolution_contacts(done.stdout.decode())]
            shown = [(f, ";".join((v.family, v.given, v.additional, v.prefixes, v.suffixes))) for f, v in shown]
        else:
            cards = list(vobject.readComponents(done.stdout.decode()))
            shown = [(c.fn.value, ";".join(str(x) for x in (c.n.value.family, c.n.value.given, c.n.value.additional,
                                                           c.n.value.prefix, c.n.value.suffix))) for c in cards]
        assert shown == [(fn, n) for _, fn, n in names], (fmt, shown)

    company = {6: b"Northwind Traders"}
    people = {2: b"Sarah", 3: b"Evans", 4: b"555-0163", 9: b"sarah@example.com", 10: b"3 Willow Lane",
              16: b"Mark Evans", 17: b"555-0164", 18: b"12", 19: b"", 20: b"555-0165", 22: b"Jo Ruiz"}
    with open(book, "wb") as f:
        f.write(phonebooks.phonebook([rec(fields=people), rec(fields={**people, **company}),
                                      rec(fields={**company, 4: b"555-0150"})]))
    for fmt in ("vcard21", "vcard", "vcard4"):
        done = run(binary, "-f", fmt, book)
        assert done.returncode == 0, done.stderr
        text = done.stdout.decode()
        person, worker, firm = list(vobject.readComponents(text, allowQP=True))
        for card, work in ((person, False), (worker, True)):
            def types_of(p):  # 2.1 has bare types (;WORK;VOICE), the others TYPE=
                return sorted(x.upper() for x in p.params.get("TYPE", []) + p.singletonparams)
            tels = [(t.group, t.value, types_of(t)) for t in card.contents["tel"]]
            labels = {l.group: l.value for l in card.contents.get("x-ablabel", [])}
            # The card's own numbers WORK or HOME, a contact person's another person's.
            own = ["VOICE", "WORK"] if work else ["HOME", "VOICE"]
            other = ["X-EVOLUTION-ASSISTANT"]
            assert [(labels.get(g), v, t) for g, v, t in tels] == [
                (None, "555-0163", own), ("Mark Evans", "555-0164 ext. 12", other),
                (None, "555-0165", own)], (fmt, tels, labels)
            adr = card.contents["adr"][0]
            assert types_of(adr) == (["WORK"] if work else ["HOME"]), adr
            related = [r.value for r in card.contents.get("related", [])]
            assert related == (["Mark Evans", "Jo Ruiz"] if fmt == "vcard4" else []), (fmt, related)
            assert "kind" not in card.contents and "x-abshowas" not in card.contents, card
        uid = person.uid.value
        assert uid.startswith("numbrix-CARDS.ADR-") and person.email.value == "sarah@example.com", person
        if fmt == "vcard4":  # a UID that is no URI says so; EMAIL has no INTERNET type in 4.0
            assert f"\r\nUID;VALUE=text:{uid}\r\n" in text and "INTERNET" not in text, text
        for contact, work in zip(evolution_contacts(text), (False, True)):
            check_evolution(contact, fmt, work, uid if not work else None)
        assert firm.fn.value == "Northwind Traders", firm.fn.value
        shown = (firm.kind.value if fmt == "vcard4" else firm.contents["x-abshowas"][0].value)
        assert shown == ("org" if fmt == "vcard4" else "COMPANY"), (fmt, shown)
        assert "item1.X-ABLABEL" in text and "X-CONTACT" not in text.replace("X-NUMBRIX-CONTACT", ""), text
    check_cards21(binary, scratch, vobject)


def evolution_contacts(text):
    """The cards as Evolution's parser (evolution-data-server) reads them."""
    try:
        import gi
        gi.require_version("EBookContacts", "1.2")
        from gi.repository import EBookContacts
    except (ImportError, ValueError) as missing:
        print(f"skipped: {missing}")
        sys.exit(SKIP)
    return [EBookContacts.Contact.new_from_vcard("BEGIN:VCARD" + c) for c in text.split("BEGIN:VCARD")[1:]]


OWN_PHONES = ("home-phone", "home-phone-2", "business-phone", "business-phone-2", "other-phone", "primary-phone",
              "company-phone", "mobile-phone", "car-phone")


def check_evolution(contact, fmt, work, uid):
    """Evolution shows the card's own numbers as its own, HOME or WORK, the
    address likewise, and the contact person's number as another's."""
    shown = {p: contact.get_property(p) for p in OWN_PHONES if contact.get_property(p)}
    assert sorted(shown.values()) == ["555-0163", "555-0165"], (fmt, shown)
    assert contact.get_property("assistant-phone") == "555-0164 ext. 12", fmt
    assert shown[("business" if work else "home") + "-phone"] == "555-0163", (fmt, shown)
    place, other = ("address-work", "address-home") if work else ("address-home", "address-work")
    assert contact.get_property(place).street == "3 Willow Lane", fmt
    assert contact.get_property(other) is None, fmt
    if uid:
        assert contact.get_property("id") == uid and contact.get_property("email-1") == "sarah@example.com", fmt


def check_cards21(binary, scratch, vobject):
    """vCard 2.1 as its readers take it: no soft line break (python3-vobject
    fails on one unless told to take it, Evolution keeps it in the text), a
    long plain text unbroken (abook takes a folded one's first line), commas
    as they are (abook shows an escape's backslash)."""
    rec = phonebooks.record
    lines = b"Prefers e-mail to phone calls, never after six.\r\n" + b" ".join([b"Invoice quarterly, net 30 days."] * 4)
    plain = b"Call the office first, then the shop, then the yard, ask for Tom, Ann or Bo."
    org = b"THE ROYAL SOCIETY OF UPPER WALLOP AND DISTRICT BELL RINGERS AND TOWER KEEPERS"
    book = os.path.join(scratch, "CARDS21.ADR")
    with open(book, "wb") as f:
        f.write(phonebooks.phonebook([rec(fields={2: b"Ann", 3: b"Lee", 6: org}, note=lines),
                                      rec(fields={2: b"Bo", 3: b"Ray"}, note=plain)]))
    done = run(binary, "-f", "vcard21", book)
    assert done.returncode == 0, done.stderr
    text = done.stdout.decode()
    notes = [n.decode().replace("\r\n", "\n") for n in (lines, plain)]
    cards = list(vobject.readComponents(text))
    assert (cards[0].fn.value, cards[0].org.value) == ("Ann Lee", [org.decode()]), cards[0]
    shown = [c.get_property("note").replace("\r\n", "\n") for c in evolution_contacts(text)]
    assert shown == notes, shown
    assert evolution_contacts(text)[0].get_property("org") == org.decode()
    if shutil.which("abook"):  # abook reads no quoted-printable: the plain note
        path = os.path.join(scratch, "cards21.vcf")
        with open(path, "w") as f:
            f.write(text)
        got = run("abook", "--convert", "--informat", "vcard", "--infile", path, "--outformat", "abook",
                  env=dict(os.environ, HOME=scratch))
        assert got.returncode == 0, got.stderr
        record = abook_records(got.stdout.decode())[1]
        assert record["notes"] == notes[1], record


def main():
    check, binary, scratch, sample = sys.argv[1:5]
    binary, sample = os.path.abspath(binary), os.path.abspath(sample)
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    {"khard": check_khard, "abook": check_abook, "jq": check_jq, "errors": check_errors,
     "selection": check_selection, "cards": check_cards}[check](binary, scratch, sample)
    print(f"{check}: ok")


if __name__ == "__main__":
    main()
