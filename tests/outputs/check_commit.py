"""How both programs put their outputs in place, as the disk shows it: a
replaced file or card keeps its mode; each file is synced, renamed, then its
folder synced, and nothing syncs the whole file system; a signal that
arrives from the first rename on no longer fails the run, one before it
leaves every output as it was.

usage: check_commit.py NUMBRIX NUMBRIX_EXPORT SCRATCH_DIR"""
import os
import re
import shutil
import stat
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "export"))
import phonebooks  # noqa: E402

numbrix, exporter, scratch = sys.argv[1:4]
RENAMES = "rename,renameat,renameat2"


def book(*names):
    return phonebooks.phonebook([phonebooks.record(index=n, name=n + b" NAME", fields={9: n.lower() + b"@x.org"})
                                 for n in names])


def fresh(name):
    """An empty folder of the scratch folder, with the two phonebooks the
    runs read and the old outputs they replace."""
    top = os.path.join(scratch, name)
    shutil.rmtree(top, ignore_errors=True)
    os.makedirs(os.path.join(top, "out"))
    for file, names in (("A.ADR", (b"ANNA", b"BERT")), ("B.ADR", (b"CORA",)), ("out/OUT.ADR", (b"OLD",))):
        with open(os.path.join(top, file), "wb") as f:
            f.write(book(*names))
    with open(os.path.join(top, "out", "out.vcf"), "w") as f:
        f.write("old\n")
    return top


def run(args, cwd, mask=0o022, tracer=()):
    def child():
        os.umask(mask)
    return subprocess.run([*tracer, *args], cwd=cwd, capture_output=True, preexec_fn=child)


# The runs that replace an output in out/: the merge, the case change, the
# export's -o file and its PDF, and a vdir synced a second time.
RUNS = {
    "merge": ([numbrix, "A.ADR", "B.ADR", "out/OUT.ADR"], "out/OUT.ADR"),
    "case change": ([numbrix, "A.ADR", "out/OUT.ADR", "/CL"], "out/OUT.ADR"),
    "export -o": ([exporter, "-o", "out/out.vcf", "A.ADR"], "out/out.vcf"),
    "vdir": ([exporter, "-q", "--vdir", "out/cards", "A.ADR"], "out/cards"),
}


def prepare(top, name):
    """The state before the run: for the vdir, cards made under umask 077,
    then one changed and one removed by hand."""
    if name != "vdir":
        return
    done = run([exporter, "-q", "--vdir", "out/cards", "A.ADR"], top, mask=0o077)
    assert done.returncode == 0, done.stderr
    cards = sorted(c for c in os.listdir(os.path.join(top, "out/cards")) if c.endswith(".vcf"))
    with open(os.path.join(top, "out/cards", cards[0]), "a") as f:
        f.write("NOTE:changed by hand\r\n")
    os.remove(os.path.join(top, "out/cards", cards[1]))


def snapshot(top):
    """Every file under out/ with its bytes and mode."""
    files = {}
    for folder, _, names in os.walk(os.path.join(top, "out")):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, top)] = (f.read(), stat.S_IMODE(os.stat(path).st_mode))
    return files


def check_kept_modes():
    """A replaced output keeps its mode under another umask; a new card
    takes the umask's."""
    for name, (args, output) in RUNS.items():
        top = fresh("modes-" + name.replace(" ", "-"))
        prepare(top, name)
        if name != "vdir":
            os.chmod(os.path.join(top, output), 0o600)
        before = snapshot(top)
        done = run(args, top)
        assert done.returncode == 0, (name, done.stderr)
        after = snapshot(top)
        changed = [path for path in after if before.get(path, (None,))[0] != after[path][0]]
        assert changed, name
        for path in changed:
            expected = before[path][1] if path in before else 0o644
            assert after[path][1] == expected, (name, path, oct(after[path][1]))


def traced(args, cwd, *options):
    return run(args, cwd, tracer=("strace", "-f", "-o", os.devnull, *options))


def check_commit_order():
    """fsync of the output, its rename, then the fsync of its folder; no
    sync of the file system."""
    for name, (args, output) in RUNS.items():
        top = fresh("order-" + name.replace(" ", "-"))
        prepare(top, name)
        log = os.path.join(top, "strace.log")
        done = run(args, top, tracer=("strace", "-f", "-y", "-o", log, "-e",
                                      "trace=fsync,fdatasync,sync,syncfs," + RENAMES))
        assert done.returncode == 0, (name, done.stderr)
        calls = [line.split(None, 1)[1] for line in open(log) if "(" in line and "+++" not in line]
        assert not [c for c in calls if c.startswith(("sync(", "syncfs("))], (name, calls)
        renames = [i for i, c in enumerate(calls) if re.match(r"rename(at2?)?\(", c)]
        assert renames, (name, calls)
        folder = os.path.realpath(os.path.join(top, output if name == "vdir" else os.path.dirname(output)))
        synced = [i for i, c in enumerate(calls) if c.startswith("fsync(") and f"<{folder}>)" in c]
        assert synced and synced[-1] > renames[-1], (name, folder, calls)
        assert [i for i, c in enumerate(calls) if c.startswith(("fsync(", "fdatasync(")) and i < renames[0]], name


def check_signals():
    """SIGTERM at the first rename: the run ends 0 with its output in place.
    SIGTERM at the first fsync: 143, every output as it was, nothing left."""
    for name, (args, output) in RUNS.items():
        wanted_top = fresh("wanted")
        prepare(wanted_top, name)
        assert run(args, wanted_top).returncode == 0
        wanted = snapshot(wanted_top)
        for syscall, code in ((RENAMES, 0), ("fsync", 143)):
            top = fresh("signal-" + name.replace(" ", "-"))
            prepare(top, name)
            before = snapshot(top)
            done = traced(args, top, "-e", f"inject={syscall}:signal=SIGTERM:when=1")
            assert done.returncode == code, (name, syscall, done.returncode, done.stderr)
            after = snapshot(top)
            if code == 0:
                # The cards' folder keeps its phonebook's path: only names are compared there.
                assert sorted(after) == sorted(wanted), (name, sorted(after))
                assert name == "vdir" or after[output][0] == wanted[output][0], name
            else:
                assert after == before, (name, syscall)


def strace_works():
    if not shutil.which("strace"):
        return "strace is not installed"
    if subprocess.run(["strace", "-o", os.devnull, "true"], capture_output=True).returncode != 0:
        return "strace may not trace here"
    return None


os.makedirs(scratch, exist_ok=True)
check_kept_modes()
why = strace_works()
if why:
    print(f"skipped: {why}; the commit's order and held signals are not checked")
    sys.exit(77)
check_commit_order()
check_signals()
