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


def contacts(sample):
    """name, phones and e-mail of each sample record, from its fields."""
    with open(sample, "rb") as f:
        records = phonebooks.read_phonebook(f.read())
    people = []
    for r in records:
        e = phonebooks.expected(r)
        name = " ".join(x for x in (e["First Name"], e["Last Name"]) if x) or e["Company"]
        phone = e["Phone"] + (" ext. " + e["Extn"] if e["Extn"] else "")
        people.append((name, phone, e["EMail"]))
    assert len(people) >= 10
    return people


def check_khard(binary, scratch, sample):
    need("khard")
    for fmt in ("vcard", "vcard4"):
        vdir = os.path.join(scratch, fmt)
        shutil.rmtree(vdir, ignore_errors=True)
        done = run(binary, "-f", fmt, "--vdir", vdir, sample)
        assert done.returncode == 0, done.stderr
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
        phone_lines = set(tuple(l.split("\t")[:2]) for l in phones.stdout.decode().splitlines())
        email_lines = set(tuple(l.split("\t")[:2]) for l in emails.stdout.decode().splitlines())
        people = contacts(sample)
        assert sorted(names) == sorted(p[0] for p in people), (fmt, names)
        for name, phone, email in people:
            assert (phone, name) in phone_lines, (fmt, name, phone, phone_lines)
            if email:
                assert (email, name) in email_lines, (fmt, name, email)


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
        for record, (name, phone, email) in zip(got, people):
            assert record.get("name") == name, (fmt, record, name)
            assert record.get("workphone") == phone, (fmt, record, phone)
            assert record.get("email", "") == email, (fmt, record, email)


def check_jq(binary, scratch, sample):
    need("jq")
    hard = os.path.join(scratch, "HARD.ADR")
    want = phonebooks.write_hard_phonebook(hard)
    export = os.path.join(scratch, "hard.jsonl")
    with open(export, "wb") as out:
        assert subprocess.run([binary, "-f", "jsonl", hard], stdout=out,
                              stderr=subprocess.DEVNULL).returncode == 0
    done = run("jq", "-c", "[.Note, .Street, .[\"Index Heading\"], .offset]", export)
    assert done.returncode == 0, done.stderr
    rows = [json.loads(line) for line in done.stdout.decode().splitlines()]
    assert [r[:3] for r in rows] == [[w["Note"], w["Street"], w["Index Heading"]] for w in want]
    with open(hard, "rb") as f:
        assert [r[3] for r in rows] == [r["offset"] for r in phonebooks.read_phonebook(f.read())]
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
    cases = {
        "DAMAGED.ADR": (bytes(damaged), f"DAMAGED.ADR: damaged at byte {offsets[3]}"),
        "CUT.ADR": (good[:offsets[5] + 40], f"CUT.ADR: damaged at byte {offsets[5]}"),
        "NOTES.TXT": (b"Shopping list\r\nbread, milk\r\n" * 20, "NOTES.TXT: not a phonebook"),
        "EMPTY.ADR": (b"", "EMPTY.ADR: not a phonebook"),
    }
    for name, (data, message) in cases.items():
        with open(os.path.join(scratch, name), "wb") as f:
            f.write(data)
        for fmt in ("vcard", "csv", "ldif"):
            out = os.path.join(scratch, "out-" + fmt)
            expect_failure([binary, "-f", fmt, "-o", out, sample, name], 1, message, scratch)
            assert not os.path.exists(out), out
            assert not [f for f in os.listdir(scratch) if f.startswith(".out-")], "temporary left"
    # A vdir gets its files only when every phonebook was read: a folder
    # the run made is gone again, one that was there is left as it was.
    vdir = os.path.join(scratch, "cards")
    expect_failure([binary, "--vdir", vdir, sample, "DAMAGED.ADR"], 1, "damaged at byte", scratch)
    assert not os.path.exists(vdir), os.listdir(vdir)
    os.mkdir(vdir)
    expect_failure([binary, "--vdir", vdir, sample, "DAMAGED.ADR"], 1, "damaged at byte", scratch)
    assert os.listdir(vdir) == [], os.listdir(vdir)
    # Two phonebooks of one name give the same UIDs: refused, not one card
    # written over another.
    os.makedirs(os.path.join(scratch, "other"), exist_ok=True)
    twin = os.path.join(scratch, "other", os.path.basename(sample))
    with open(sample, "rb") as src, open(twin, "wb") as dst:
        dst.write(src.read())
    expect_failure([binary, "--vdir", vdir, sample, twin], 1, "two contacts have this UID", scratch)
    assert os.listdir(vdir) == [], os.listdir(vdir)
    # A failed export leaves an existing output as it was.
    kept = os.path.join(scratch, "kept.vcf")
    with open(kept, "w") as f:
        f.write("old\n")
    expect_failure([binary, "-o", kept, "CUT.ADR"], 1, "damaged at byte", scratch)
    assert open(kept).read() == "old\n"
    # A finished export replaces it and keeps its permissions.
    os.chmod(kept, 0o600)
    done = run(binary, "-o", kept, sample, cwd=scratch)
    assert done.returncode == 0, done.stderr
    assert open(kept).read().startswith("BEGIN:VCARD")
    assert stat.S_IMODE(os.stat(kept).st_mode) == 0o600, oct(os.stat(kept).st_mode)
    expect_failure([binary, "MISSING.ADR"], 1, "MISSING.ADR: No such file or directory", scratch)
    expect_failure([binary, scratch], 1, "is a directory", scratch)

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
                          (["-f", "pdf", sample], "unknown format 'pdf'"),
                          (["--codepage", "4711", sample], "unknown code page '4711'"),
                          (["--key", "Shoe Size", sample], "unknown field 'Shoe Size'"),
                          (["-f", "csv", "--vdir", "v", sample], "--vdir writes vCard formats only"),
                          (["-f"], "this option needs an argument: '-f'"),
                          (["-o", sample, sample], "the output would replace the phonebook"),
                          ([], "no phonebook given")):
        done = expect_failure([binary, *args], 2, message, scratch)
        assert usage in done.stderr.decode(), done.stderr
        assert done.stdout == b""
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
    assert [r["Index"] for r in indexes("--notes-only")] == [r["Index"] for r in every if r["Note"]]
    # The options combine: a record must pass the range and have a note.
    assert [r["Index"] for r in indexes("--from", "c", "--to", "m", "--notes-only")] == [
        r["Index"] for r in every if "C" <= r["Index"][:8].upper() <= "M\xff" and r["Note"]]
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
    assert done.returncode == 2 and b"--from holds a character that code page 437 has not: '\xe2\x82\xac'" in done.stderr, done
    # Only code pages read a byte at a time are taken, and listed.
    listed = run(binary, "--codepage", "list")
    assert listed.returncode == 0, listed
    pages = listed.stdout.decode().split()
    assert {"437", "850", "866"} <= set(pages) and not {"932", "1258"} & set(pages), pages
    for page in ("932", "936", "949", "950", "1258"):
        done = run(binary, "--codepage", page, hard)
        assert done.returncode == 2 and done.stdout == b"", (page, done)
        assert f"code page {page} cannot be read a byte at a time".encode() in done.stderr, done.stderr


def main():
    check, binary, scratch, sample = sys.argv[1:5]
    binary, sample = os.path.abspath(binary), os.path.abspath(sample)
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    {"khard": check_khard, "abook": check_abook, "jq": check_jq, "errors": check_errors,
     "selection": check_selection}[check](binary, scratch, sample)
    print(f"{check}: ok")


if __name__ == "__main__":
    main()
