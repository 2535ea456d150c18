// Disks that fail under a job: a write-protected disk (run-time error 150)
// and a hardware fault (162), in-process on a disk that fails part way, and
// a real read-only mount for the output a job cannot create.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fixture/expected_output.h"
#include "tests/fixture/failing_disk.h"
#include "tests/fixture/harness.h"
#include "tests/fixture/phonebook_builder.h"
#include "tests/fixture/process.h"

namespace {

// Some 300 KB: several buffers of the file layer, so that a failure can
// come in the middle of a job. The record R02000 has a 60 KB note: a bad
// sector inside it is met by the reads that copy or print a record whole,
// and those are checked.
const std::string& Phonebook() {
  static const std::string bytes = [] {
    std::vector<FixtureRecord> records;
    char index[16];
    for (int i = 0; i < 4000; ++i) {
      std::snprintf(index, sizeof index, "R%05d", i);
      records.push_back(Person(index, i % 2 == 0 ? "a note that runs on for a line" : ""));
    }
    records[2000].note = std::string(60000, 'n');
    return BuildPhonebook(records);
  }();
  return bytes;
}

// Where the bad sector begins: inside the long note.
int64_t BadSector() {
  const std::string& book = Phonebook();
  return static_cast<int64_t>(ItemOffset(book, RecordOffsets(book)[2000], 5) + 30000);
}

const std::string& Other() {
  static const std::string bytes = BuildPhonebook({Person("AARON", "x"), Person("ZED", "")});
  return bytes;
}

struct DiskFault {
  const char* words;
  const char* output;  // the phonebook the job writes
  const char* failing;
  int error;
  int code;
};

constexpr int64_t kFailAt = 100000;

// A bad sector under any job's input is the hardware fault, never damage:
// only the end of the file reads as nothing.
const DiskFault kDiskFaults[] = {
    {"A.ADR B.ADR C.ADR", "C.ADR", "C.ADR", EROFS, 150},
    {"A.ADR /CU", "A.NEW", "A.NEW", EROFS, 150},
    {"A.ADR /CI", "A.NEW", "A.ADR", EIO, 162},
    {"A.ADR B.ADR C.ADR", "C.ADR", "A.ADR", EIO, 162},
    {"B.ADR A.ADR C.ADR", "C.ADR", "A.ADR", EIO, 162},
    {"A.ADR", nullptr, "A.ADR", EIO, 162},
    {"A.ADR /LN", nullptr, "A.ADR", EIO, 162},
    {"A.ADR /DC", nullptr, "A.ADR", EIO, 162},
};

RunResult RunOn(FailingDisk& disk, const char* words) {
  disk.memory.Put("A.ADR", Phonebook());
  disk.memory.Put("B.ADR", Other());
  return RunInProcess(words, disk);
}

TEST(DiskErrors, AFailingDiskEndsTheJobWithItsRunTimeError) {
  for (const DiskFault& fault : kDiskFaults) {
    SCOPED_TRACE(std::string(fault.words) + ", " + fault.failing + " failing with errno " + std::to_string(fault.error));
    FailingDisk clean;
    const RunResult whole = RunOn(clean, fault.words);
    ASSERT_EQ(whole.exitCode, 0) << whole.out;
    const std::string wholeOutput = fault.output ? clean.memory.Get(fault.output) : "";

    FailingDisk disk;
    disk.failingName = fault.failing;
    (fault.error == EIO ? disk.readErrno : disk.writeErrno) = fault.error;
    (fault.error == EIO ? disk.readsFailFrom : disk.writesFailPast) = fault.error == EIO ? BadSector() : kFailAt;
    const RunResult run = RunOn(disk, fault.words);
    EXPECT_EQ(run.exitCode, fault.code) << run.out;
    const std::string line = "Runtime error " + std::to_string(fault.code) + " at ";
    const size_t at = run.out.rfind(line);
    ASSERT_NE(at, std::string::npos) << run.out;
    EXPECT_TRUE(EndsWith(run.out, ".\r\n"));
    EXPECT_EQ(run.out.find("\r\n", at), run.out.size() - 2) << run.out;
    EXPECT_TRUE(StartsWith(whole.out, run.out.substr(0, at))) << "what was shown before the error is not the job's beginning";

    // An output the job could not finish is dropped: no file of its name.
    if (fault.output) {
      EXPECT_FALSE(disk.memory.Find(fault.output)) << fault.output;
    }
    EXPECT_EQ(disk.memory.Get("A.ADR"), Phonebook());
    EXPECT_EQ(disk.memory.Get("B.ADR"), Other());
  }
}

// A real write-protected disk: a read-only bind mount of the phonebooks'
// directory (root only). The output cannot be created there; the job says
// so in its error box and the disk is as it was.
TEST(DiskErrors, AnOutputOnAReadOnlyMountIsNotCreated) {
  ScratchDir dir;
  dir.Write("A.ADR", Phonebook());
  dir.Write("B.ADR", Other());
  const std::string mounted = dir.path + "/ro";
  ASSERT_EQ(mkdir(mounted.c_str(), 0755), 0);
  // Unmounted before the scratch directory goes, however the test ends.
  struct Unmount {
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    std::string path;
  } unmount{mounted};
  if (mount(dir.path.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
      mount(nullptr, mounted.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    GTEST_SKIP() << "no mount here: " << std::strerror(errno);
  }
  struct Job {
    std::vector<std::string> words;
    std::string title;
    std::string output;
  };
  const Job jobs[] = {
      {{"A.ADR", "B.ADR", "C.ADR"}, "Merging A.ADR and B.ADR into C.ADR", "C.ADR"},
      {{"A.ADR", "/CU"}, "Changing case of text fields for A.ADR", "A.NEW"},
  };
  for (const Job& job : jobs) {
    SCOPED_TRACE(job.title);
    ProcessOptions options;
    options.args = job.words;
    options.directory = mounted;
    options.output = dir.path + "/out";  // beside the mount, not in it
    EXPECT_EQ(RunProcess(options), 1);
    EXPECT_EQ(dir.Read("out"), Box(job.title) + ErrorBlock("cannot open output file " + job.output));
    EXPECT_FALSE(dir.Exists(job.output));
  }
  EXPECT_EQ(dir.Read("A.ADR"), Phonebook());
}

}  // namespace
