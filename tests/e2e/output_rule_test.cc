// The rule of every output both programs write: a run that ends with
// anything but 0 leaves each output it was asked to write as it was (never
// replaced, never cut, no stray file beside it); a run that ends with 0 has
// written every byte and put it in place. Devices, FIFOs and the targets of
// links are written where they stand.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixture/failing_disk.h"
#include "tests/fixture/harness.h"
#include "tests/fixture/phonebook_builder.h"
#include "tests/fixture/process.h"
#include "tests/fixture/sparse_phonebook.h"

namespace {

namespace fs = std::filesystem;

const std::string kExport = NUMBRIX_EXPORT;
const std::string kOld = "the file that was there\n";

// The record numbered `i`, every third with a note; `extra` lengthens its street.
FixtureRecord Numbered(int i, const std::string& extra = "") {
  FixtureRecord r = Person("P" + std::to_string(100000 + i), i % 3 == 0 ? "call after six" : "");
  for (auto& [tag, text] : r.fields)
    if (tag == 10) text += extra;
  return r;
}

std::string Book(int first, int count) {
  std::vector<FixtureRecord> records;
  for (int i = first; i < first + count; ++i) records.push_back(Numbered(i));
  return BuildPhonebook(records);
}

// What `dir` holds, by name: a file's bytes (its size past 1 MiB), a
// link's target, or the kind.
std::map<std::string, std::string> Contents(const std::string& dir) {
  std::map<std::string, std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename();
    if (entry.is_symlink()) {
      names[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file() && entry.file_size() > (1u << 20)) {
      names[name] = std::to_string(entry.file_size()) + " bytes";
    } else if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      names[name] = std::string(std::istreambuf_iterator<char>(in), {});
    } else {
      names[name] = entry.is_directory() ? "a folder" : "a special file";
    }
  }
  return names;
}

// `program` run in `dir`; standard output to `output` when given, else
// captured; the descriptors `closed` closed at its start.
ProcessResult RunIn(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                    const std::string& output = "", const std::vector<int>& closed = {}) {
  ProcessOptions options;
  options.program = program;
  options.args = args;
  options.directory = dir;
  options.output = output;
  options.closedDescriptors = closed;
  return RunCaptured(options);
}

// A failure at every point of the output, the last buffer included, in
// the memory disk: the old output stays unless the whole one fits.
TEST(OutputRule, AFullDiskAtAnyByteOfTheOutputKeepsTheOldOne) {
  const std::string a = Book(0, 3000), b = Book(5000, 200);
  for (const std::string words : {"A.ADR B.ADR C.ADR", "A.ADR C.ADR /CU"}) {
    SCOPED_TRACE(words);
    FailingDisk clean;
    clean.memory.Put("A.ADR", a);
    clean.memory.Put("B.ADR", b);
    ASSERT_EQ(RunInProcess(words, clean).exitCode, 0);
    const std::string whole = clean.memory.Get("C.ADR");
    const int64_t size = static_cast<int64_t>(whole.size());
    ASSERT_GT(size, 2 * 128 * 1024) << "the output is to fill several buffers";
    std::vector<int64_t> points = {0, 1, size - 1, size};
    for (int64_t p = 4096; p < size; p += size / 37) points.push_back(p);
    for (int64_t past : points) {
      FailingDisk disk;
      disk.memory.Put("A.ADR", a);
      disk.memory.Put("B.ADR", b);
      disk.memory.Put("C.ADR", kOld);
      disk.failingName = "C.ADR";
      disk.writeErrno = ENOSPC;
      disk.writesFailPast = past;
      const RunResult run = RunInProcess(words, disk);
      EXPECT_EQ(run.exitCode, past >= size ? 0 : 101) << "full past byte " << past;
      EXPECT_EQ(disk.memory.Get("C.ADR"), past >= size ? whole : kOld) << "full past byte " << past;
    }
  }
}

// The same on a real small disk, as root: tmpfs of every size from too
// small to large enough, for both programs.
TEST(OutputRule, ASmallDiskOfAnySizeKeepsTheOldOutput) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  ScratchDir dir;
  dir.Write("A.ADR", Book(0, 3000));
  dir.Write("B.ADR", Book(5000, 200));
  const std::string disk = dir.path + "/DISK";
  ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
  struct Job {
    std::string program;
    std::vector<std::string> args;
    int failure;
  };
  const Job jobs[] = {{NumbrixPath(), {"A.ADR", "B.ADR", "DISK/C.OUT"}, 101},
                      {NumbrixPath(), {"A.ADR", "DISK/C.OUT", "/CU"}, 101},
                      {kExport, {"-f", "csv", "-o", "DISK/C.OUT", "A.ADR"}, 1}};
  for (const Job& job : jobs) {
    SCOPED_TRACE(job.args[job.args.size() - 2]);
    const ProcessResult whole = RunIn(job.program, job.args, dir.path);
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    const std::string expected = dir.Read("DISK/C.OUT");
    bool fitted = false;
    for (size_t kib = 64; !fitted && kib < 2048; kib += 24) {
      ASSERT_EQ(mount("numbrix-test", disk.c_str(), "tmpfs", 0, ("size=" + std::to_string(kib) + "k").c_str()), 0);
      dir.Write("DISK/C.OUT", kOld);
      const ProcessResult run = RunIn(job.program, job.args, dir.path);
      fitted = run.exitCode == 0;
      if (fitted) {
        EXPECT_EQ(dir.Read("DISK/C.OUT"), expected) << kib << " KiB";
      } else {
        EXPECT_EQ(run.exitCode, job.failure) << kib << " KiB: " << run.err;
      }
      EXPECT_EQ(Contents(disk).size(), 1u) << kib << " KiB";
      if (!fitted) {
        EXPECT_EQ(dir.Read("DISK/C.OUT"), kOld) << kib << " KiB";
      }
      umount2(disk.c_str(), MNT_DETACH);
    }
    EXPECT_TRUE(fitted);
  }
}

// -o writes a FIFO and a device as they stand and a link's target, and
// refuses a link loop; numbrix refuses the loop too.
TEST(OutputRule, DevicesFifosAndLinksAreWrittenWhereTheyStand) {
  ScratchDir dir;
  dir.Write("A.ADR", Book(0, 20));
  dir.Write("B.ADR", Book(100, 2));
  const std::string vcards = RunIn(kExport, {"A.ADR"}, dir.path).out;
  ASSERT_FALSE(vcards.empty());

  dir.Write("real.vcf", kOld);
  ASSERT_EQ(symlink("real.vcf", (dir.path + "/link.vcf").c_str()), 0);
  EXPECT_EQ(RunIn(kExport, {"-o", "link.vcf", "A.ADR"}, dir.path).exitCode, 0);
  EXPECT_EQ(dir.Read("real.vcf"), vcards);
  EXPECT_EQ(fs::read_symlink(dir.path + "/link.vcf"), "real.vcf");

  const std::string fifo = dir.path + "/pipe.vcf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::string read;
  std::thread reader([&] {
    std::ifstream in(fifo, std::ios::binary);
    read.assign(std::istreambuf_iterator<char>(in), {});
  });
  EXPECT_EQ(RunIn(kExport, {"-o", "pipe.vcf", "A.ADR"}, dir.path).exitCode, 0);
  reader.join();
  EXPECT_EQ(read, vcards);
  struct stat st {};
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  ASSERT_EQ(symlink("loop2", (dir.path + "/loop1").c_str()), 0);
  ASSERT_EQ(symlink("loop1", (dir.path + "/loop2").c_str()), 0);
  const ProcessResult exported = RunIn(kExport, {"-o", "loop1", "A.ADR"}, dir.path);
  EXPECT_EQ(exported.exitCode, 1);
  EXPECT_NE(exported.err.find("loop1: cannot open output file"), std::string::npos) << exported.err;
  const ProcessResult merged = RunIn(NumbrixPath(), {"A.ADR", "B.ADR", "loop1"}, dir.path);
  EXPECT_EQ(merged.exitCode, 1);
  EXPECT_NE(merged.out.find("cannot open output file"), std::string::npos) << merged.out;
  EXPECT_EQ(fs::read_symlink(dir.path + "/loop1"), "loop2");

  if (geteuid() == 0) {
    const std::string node = dir.path + "/null";
    ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    EXPECT_EQ(RunIn(kExport, {"-o", "null", "A.ADR"}, dir.path).exitCode, 0);
    ASSERT_EQ(lstat(node.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  } else {
    std::printf("skipped (a device node needs root): -o onto a device\n");
    chmod(dir.Write("locked.vcf", kOld).c_str(), 0444);
    const ProcessResult locked = RunIn(kExport, {"-o", "locked.vcf", "A.ADR"}, dir.path);
    EXPECT_EQ(locked.exitCode, 1);
    EXPECT_NE(locked.err.find("Permission denied"), std::string::npos) << locked.err;
    EXPECT_EQ(dir.Read("locked.vcf"), kOld);
  }
}

// A link that only the kernel can follow, as /dev/stdout is on a pipe,
// reaches the pipe: the bytes go into it and the link stays.
TEST(OutputRule, ANameOfStandardOutputIsWrittenThroughIt) {
  ScratchDir dir;
  dir.Write("A.ADR", Book(0, 20));
  const std::string vcards = RunIn(kExport, {"A.ADR"}, dir.path).out;
  ASSERT_EQ(symlink("/proc/self/fd/1", (dir.path + "/stdout").c_str()), 0);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::string read;
  std::thread reader([&] {
    char block[4096];
    for (ssize_t n; (n = ::read(ends[0], block, sizeof block)) > 0;) read.append(block, static_cast<size_t>(n));
  });
  ProcessOptions options;
  options.program = kExport;
  options.args = {"-o", "stdout", "A.ADR"};
  options.directory = dir.path;
  options.outputFd = ends[1];
  options.error = dir.path + "/err";
  EXPECT_EQ(RunProcess(options), 0) << dir.Read("err");
  close(ends[1]);
  reader.join();
  close(ends[0]);
  EXPECT_EQ(read, vcards);
  EXPECT_EQ(fs::read_symlink(dir.path + "/stdout"), "/proc/self/fd/1");

  // Standard output on a file opened to append to it: the export goes on
  // after what the file held, and the file stays the one the shell opened.
  dir.Write("log", "keep\n");
  const int log = open((dir.path + "/log").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(log, 0);
  options.outputFd = log;
  EXPECT_EQ(RunProcess(options), 0) << dir.Read("err");
  close(log);
  EXPECT_EQ(dir.Read("log"), "keep\n" + vcards);
}

// An output name that cannot name a file is refused before any phonebook
// is read.
TEST(OutputRule, AnOutputNameThatCannotBeAFileIsRefusedFirst) {
  ScratchDir dir;
  dir.Write("A.ADR", Book(0, 5));
  ASSERT_EQ(mkdir((dir.path + "/sub").c_str(), 0755), 0);
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {{"-o", "", "A.ADR", "MISSING.ADR"}, 2, "numbrix-export: the output file name is empty: ''\n"},
      {{"-o", "sub", "A.ADR", "MISSING.ADR"}, 1, "numbrix-export: sub: cannot open output file: Is a directory\n"},
      {{"-f", "labels", "--sheet", "a4-3x7", "-o", "sub", "MISSING.ADR"},
       1,
       "numbrix-export: sub: cannot open output file: Is a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const ProcessResult run = RunIn(kExport, c.args, dir.path);
    EXPECT_EQ(run.exitCode, c.code);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), c.message);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(Contents(dir.path + "/sub").size(), 0u);
}

// A descriptor 0-2 closed at the start takes nothing of an output; a report
// with no standard output to go to is a failed write, while a merge still
// writes its phonebook.
TEST(OutputRule, ClosedStandardDescriptorsTakeNoOutput) {
  ScratchDir dir;
  FixtureRecord odd = Numbered(1);
  odd.fields.push_back({4, "a bell \x07 here"});
  dir.Write("CTRL.ADR", BuildPhonebook({odd, Numbered(2)}));
  dir.Write("B.ADR", Book(100, 2));

  const ProcessResult plain = RunIn(kExport, {"-f", "jsonl", "CTRL.ADR"}, dir.path);
  ASSERT_NE(plain.err.find("warning"), std::string::npos) << "the fixture is to make a warning";
  EXPECT_EQ(RunIn(kExport, {"-f", "jsonl", "-o", "c.jsonl", "CTRL.ADR"}, dir.path, "", {2}).exitCode, 0);
  EXPECT_EQ(dir.Read("c.jsonl"), plain.out);
  const ProcessResult nowhere = RunIn(kExport, {"-f", "jsonl", "CTRL.ADR"}, dir.path, "", {1});
  EXPECT_EQ(nowhere.exitCode, 1);
  EXPECT_EQ(nowhere.err, "numbrix-export: standard output: Bad file descriptor\n");
  for (const char* list : {"--help", "--version", "--format=list"}) {
    SCOPED_TRACE(list);
    const ProcessResult text = RunIn(kExport, {list}, dir.path, "", {1});
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_EQ(text.err, "numbrix-export: standard output: Bad file descriptor\n");
  }

  for (const std::string job : {"", "/D", "/L"}) {
    SCOPED_TRACE(job);
    std::vector<std::string> words = {"CTRL.ADR"};
    if (!job.empty()) words.push_back(job);
    const ProcessResult report = RunIn(NumbrixPath(), words, dir.path, "", {1});
    EXPECT_EQ(report.exitCode, 101);
    EXPECT_EQ(report.err, "numbrix: Runtime error 101 at report stream.\n");
  }
  const ProcessResult merged = RunIn(NumbrixPath(), {"CTRL.ADR", "B.ADR", "M.ADR"}, dir.path, "", {1});
  EXPECT_EQ(merged.exitCode, 0) << merged.err;
  EXPECT_EQ(dir.Read("M.ADR").size(), dir.Read("CTRL.ADR").size() + dir.Read("B.ADR").size() -
                                           BuildPhonebook({}).size());
}

// Every program checks that standard output took its text before it ends
// with 0, and says so on standard error when it did not.
TEST(OutputRule, AStandardOutputThatFailsIsNoSuccess) {
  ScratchDir dir;
  const std::pair<std::string, std::vector<std::string>> runs[] = {
      {kExport, {"--help"}}, {kExport, {"--version"}}, {kExport, {"--sheet", "list"}},
      {kExport, {"--codepage", "list"}}, {NumbrixPath(), {"--version"}}};
  for (const auto& [program, args] : runs) {
    SCOPED_TRACE(args[0]);
    const ProcessResult run = RunIn(program, args, dir.path, "/dev/full");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(": write error: No space left on device\n"), std::string::npos) << run.err;
  }
}

// SIGKILL cannot be caught: the output is an unnamed file until it is
// whole, so a killed run leaves nothing behind at any point.
TEST(OutputRule, AKilledRunLeavesNoStrayFile) {
  ScratchDir dir;
  WriteSparse(dir.path + "/BIG.ADR", {PlainBlock(BuildPhonebook({})), PlainBlock(BuildRecord(Numbered(1))),
                                      PaddedRecord(Numbered(2), uint64_t{1} << 30),
                                      PlainBlock(BuildRecord(Numbered(3)))});
  std::string many = BuildPhonebook({});
  for (int i = 0; i < 60000; ++i) many += BuildRecord(Numbered(i, std::string(300, 'x')));
  dir.Write("MANY.ADR", many);
  dir.Write("B.ADR", Book(100, 2));
  dir.Write("C.ADR", kOld);
  const auto before = Contents(dir.path);
  const std::vector<std::string> jobs[] = {{"BIG.ADR", "B.ADR", "C.ADR"},
                                           {"BIG.ADR", "C.ADR", "/CU"},
                                           {"-f", "vcard21", "-o", "C.ADR", "MANY.ADR"}};
  for (const std::vector<std::string>& job : jobs) {
    for (int64_t point : {int64_t{1}, int64_t{1} << 20, int64_t{8} << 20}) {
      SCOPED_TRACE(job[1] + " killed past byte " + std::to_string(point));
      ProcessOptions options;
      options.program = job[0] == "-f" ? kExport : NumbrixPath();
      options.args = job;
      options.directory = dir.path;
      options.output = options.error = "/dev/null";
      Process process = StartProcess(options);
      while (process.Poll() < 0 && OutputBeingWritten(process.pid, dir.path) < point) {
      }
      process.Signal(SIGKILL);
      ASSERT_EQ(process.Wait(), 128 + SIGKILL) << "the job ended before the kill";
      EXPECT_EQ(Contents(dir.path), before);
    }
  }
}

// A card that cannot take its name stops the commit of a vdir that exists:
// the run says how many cards it had replaced, each of them whole, and
// leaves every other name as it was.
TEST(OutputRule, AVdirCommitThatStopsSaysHowManyCardsItReplaced) {
  ScratchDir dir;
  dir.Write("A.ADR", Book(0, 12));
  ASSERT_EQ(RunIn(kExport, {"--vdir", "fresh", "A.ADR"}, dir.path).exitCode, 0);
  std::map<std::string, std::string> fresh;
  for (const auto& [name, bytes] : Contents(dir.path + "/fresh"))
    if (name[0] != '.') fresh[name] = bytes;
  ASSERT_EQ(fresh.size(), 12u);
  const std::string planted = std::next(fresh.begin(), 5)->first;
  ASSERT_EQ(mkdir((dir.path + "/cards").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir.path + "/cards/" + planted).c_str(), 0755), 0);
  dir.Write("cards/" + planted + "/keep", kOld);

  const ProcessResult run = RunIn(kExport, {"--vdir", "cards", "A.ADR"}, dir.path);
  EXPECT_EQ(run.exitCode, 1);
  int replaced = 0;
  for (const auto& [name, bytes] : Contents(dir.path + "/cards")) {
    if (name == planted) {
      EXPECT_EQ(bytes, "a folder");
    } else if (name[0] == '.') {
      EXPECT_NE(bytes, "a folder") << "the staging folder is left: " << name;
    } else {
      EXPECT_EQ(bytes, fresh[name]) << name;
      ++replaced;
    }
  }
  EXPECT_EQ(dir.Read("cards/" + planted + "/keep"), kOld);
  const std::string lead = "numbrix-export: cards/" + planted + ": Is a directory; ";
  EXPECT_EQ(run.err, lead + (replaced == 0 ? "no card was replaced\n"
                                           : std::to_string(replaced) +
                                                 " of the 12 cards were replaced before it stopped, "
                                                 "the others are as they were\n"));
}

// Where unnamed files cannot be linked (here: no /proc, in a mount
// namespace of the run's own, as root) the output is a hidden named file,
// which the same rule removes.
TEST(OutputRule, WithoutUnnamedFilesAHiddenNamedOneKeepsTheRule) {
  if (geteuid() != 0 || access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "needs root and unshare";
  if (kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer reads the stack's bounds from /proc; without it, it reports "
                    "stack errors that are not there";
  }
  ScratchDir dir;
  dir.Write("A.ADR", Book(0, 50));
  dir.Write("B.ADR", Book(100, 5));
  const ProcessResult whole = RunIn(NumbrixPath(), {"A.ADR", "B.ADR", "C.ADR"}, dir.path);
  ASSERT_EQ(whole.exitCode, 0);
  const std::string merged = dir.Read("C.ADR");
  const auto withoutProc = [&](const std::string& output) {
    return RunIn("/usr/bin/unshare",
                 {"-m", "--propagation", "private", "sh", "-c", "umount -l /proc && exec \"$0\" \"$@\"",
                  NumbrixPath(), "A.ADR", "B.ADR", "C.ADR"},
                 dir.path, output);
  };
  dir.Write("C.ADR", kOld);
  const auto before = Contents(dir.path);
  EXPECT_EQ(withoutProc("/dev/full").exitCode, 101);
  EXPECT_EQ(Contents(dir.path), before);
  EXPECT_EQ(withoutProc("").exitCode, 0);
  auto after = before;
  after["C.ADR"] = merged;
  EXPECT_EQ(Contents(dir.path), after);
}

}  // namespace
