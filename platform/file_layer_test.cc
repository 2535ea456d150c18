#include "platform/file_layer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>
#include <string>

#include "base/failure.h"
#include "platform/atomic_output.h"
#include "platform/run_context.h"
#include "tests/fixture/failing_disk.h"
#include "tests/fixture/harness.h"

namespace {

// Byte i of the test file, a hash of i, so bytes from a wrong place show.
uint8_t PatternByte(int64_t i) {
  return static_cast<uint8_t>((static_cast<uint64_t>(i) * 2654435761u) >> 16);
}

std::string Pattern(int64_t size) {
  std::string bytes(static_cast<size_t>(size), '\0');
  for (int64_t i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(PatternByte(i));
  return bytes;
}

class FileLayerTest : public ::testing::Test {
 protected:
  void SetUp() override { StartRun(Platform{}); }

  void OpenInput(int64_t size) {
    disk.memory.Put("IN", Pattern(size));
    ASSERT_EQ(OpenExisting(disk, file, "IN"), 0);
  }

  // Reads `count` bytes at the position and checks them against the pattern.
  void ExpectPattern(int64_t count) {
    int64_t at = FilePosition(file);
    std::string got(static_cast<size_t>(count), '\0');
    ASSERT_TRUE(TryRead(file, got.data(), count));
    EXPECT_EQ(got, Pattern(at + count).substr(static_cast<size_t>(at)));
    EXPECT_EQ(FilePosition(file), at + count);
  }

  // A view at the position holds the pattern's bytes there.
  void ExpectView(int64_t count) {
    int64_t at = FilePosition(file);
    ByteSpan view = ViewBytes(file, count);
    ASSERT_EQ(static_cast<int64_t>(view.size()), count);
    EXPECT_EQ(std::string(view.begin(), view.end()), Pattern(at + count).substr(static_cast<size_t>(at)));
  }

  FailingDisk disk;
  OutputSet outputs;
  PhonebookFile file;
};

// Reads and views anywhere, back and forth, across the buffer's end and
// larger than it, deliver the file's bytes from their place.
TEST_F(FileLayerTest, ReadsAndViewsDeliverTheBytesOfTheirPlace) {
  const int64_t size = 3 * kFileBufferSize;
  OpenInput(size);
  for (int64_t at : {int64_t{0}, int64_t{2}, int64_t{4000}, int64_t{100}, kFileBufferSize - 8,
                     2 * kFileBufferSize + 5, int64_t{10}, kFileBufferSize - 3}) {
    Seek(file, at);
    ExpectPattern(10);
    Seek(file, at);
    ExpectView(10);
  }
  Seek(file, 7);
  ExpectPattern(2 * kFileBufferSize + 100);
  // A record's six largest items are always seen whole, wherever they begin.
  for (int64_t at : {int64_t{1}, kFileBufferSize - 1000, size - kMaxView}) {
    Seek(file, at);
    ExpectView(kMaxView);
  }
}

TEST_F(FileLayerTest, ReadingARangeInPiecesHandsOnEveryByteOnce) {
  OpenInput(kFileBufferSize + 5000);
  for (int64_t piece : {int64_t{80}, int64_t{4096}, kWriteBlock}) {
    std::string got;
    ReadInPieces(file, 3, kFileBufferSize + 4000, piece, [&](ByteSpan bytes) {
      EXPECT_LE(static_cast<int64_t>(bytes.size()), piece);
      got.append(bytes.begin(), bytes.end());
    });
    EXPECT_EQ(got, Pattern(kFileBufferSize + 4003).substr(3));
    EXPECT_EQ(FilePosition(file), kFileBufferSize + 4003);
  }
  // A range past the end hands on its whole pieces, then ends with error 100.
  std::string got;
  EXPECT_EQ(RunTimeErrorOf([&] {
              ReadInPieces(file, 0, kFileBufferSize + 6000, 4096,
                           [&](ByteSpan bytes) { got.append(bytes.begin(), bytes.end()); });
            }),
            kReadError);
  EXPECT_EQ(got.size() % 4096, 0u);
  EXPECT_EQ(got, Pattern(static_cast<int64_t>(got.size())));
}

// A read aside gives the bytes of its place, in the buffer, past it and
// across its end, and leaves the position and the buffer's view as they were.
TEST_F(FileLayerTest, AReadAsideLeavesThePositionAndTheBufferAlone) {
  const int64_t size = 3 * kFileBufferSize;
  OpenInput(size);
  Seek(file, 100);
  ByteSpan before = PeekBytes(file, 64);
  for (int64_t at : {int64_t{0}, int64_t{150}, kFileBufferSize - 20, 2 * kFileBufferSize}) {
    std::string got(50000, '\0');
    ReadAside(file, at, reinterpret_cast<uint8_t*>(got.data()), 50000);
    EXPECT_EQ(got, Pattern(at + 50000).substr(static_cast<size_t>(at)));
    EXPECT_EQ(FilePosition(file), 100);
    EXPECT_EQ(PeekBytes(file, 64).data(), before.data());
  }
  uint8_t past[8];
  EXPECT_EQ(RunTimeErrorOf([&] { ReadAside(file, size - 4, past, 8); }), kReadError);
}

TEST_F(FileLayerTest, ShortReadIsError100AndTheTolerantFormsGiveWhatThereIs) {
  OpenInput(10);
  Seek(file, 6);
  uint8_t bytes[8] = {};
  EXPECT_EQ(RunTimeErrorOf([&] { BlockRead(file, bytes, 8); }), kReadError);
  EXPECT_TRUE(AtEnd(file));
  Seek(file, 6);
  EXPECT_EQ(RunTimeErrorOf([&] { ViewBytes(file, 8); }), kReadError);
  Seek(file, 6);
  EXPECT_EQ(TryViewBytes(file, 8).size(), 4u);
  EXPECT_EQ(FilePosition(file), 10);
  EXPECT_FALSE(TryRead(file, bytes, 1));
  EXPECT_EQ(FilePosition(file), 10);
}

TEST_F(FileLayerTest, EndOfFileIsThePositionAtOrBeyondTheSize) {
  OpenInput(10);
  EXPECT_FALSE(AtEnd(file));
  Seek(file, 9);
  EXPECT_FALSE(AtEnd(file));
  Seek(file, 10);
  EXPECT_TRUE(AtEnd(file));
  Seek(file, int64_t{5} << 32);
  EXPECT_TRUE(AtEnd(file));
  EXPECT_EQ(FilePosition(file), int64_t{5} << 32);
  EXPECT_EQ(RunTimeErrorOf([&] { Seek(file, -1); }), kSeekError);

  PhonebookFile empty;
  disk.memory.Put("EMPTY", "");
  ASSERT_EQ(OpenExisting(disk, empty, "EMPTY"), 0);
  EXPECT_TRUE(AtEnd(empty));
}

TEST_F(FileLayerTest, WritesAreAllPresentAfterCloseInTheirOrder) {
  ASSERT_EQ(CreateFile(disk, outputs, file, "OUT"), 0);
  std::string expected;
  for (int i = 0; i < 1000; ++i) {
    std::string piece = std::to_string(i) + ",";
    BlockWrite(file, piece.data(), static_cast<int64_t>(piece.size()));
    expected += piece;
  }
  std::string large = Pattern(kWriteBlock + 10);
  BlockWrite(file, large.data(), static_cast<int64_t>(large.size()));
  expected += large;
  std::memcpy(ReserveWrite(file, 3), "mid", 3);
  expected += "mid";
  BlockWrite(file, "end", 3);
  expected += "end";
  EXPECT_EQ(FilePosition(file), static_cast<int64_t>(expected.size()));
  CloseFile(file);
  EXPECT_EQ(disk.memory.Find("OUT"), nullptr);  // pending until the commit
  CommitOutputFiles(outputs);
  EXPECT_EQ(disk.memory.Get("OUT"), expected);
}

// An output takes its name only when committed: one that an unwinding job
// leaves open is dropped, as is one closed but never committed, and the
// file of that name stays as it was.
TEST_F(FileLayerTest, AnOutputLeftOpenByAnUnwindingJobLeavesTheOldFile) {
  disk.memory.Put("OUT", "the old file");
  {
    PhonebookFile output;
    ASSERT_EQ(CreateFile(disk, outputs, output, "OUT"), 0);
    BlockWrite(output, "written so far", 14);
    EXPECT_EQ(disk.memory.Get("OUT"), "the old file");
  }
  EXPECT_EQ(disk.memory.Get("OUT"), "the old file");
  PhonebookFile output;
  ASSERT_EQ(CreateFile(disk, outputs, output, "OUT"), 0);
  BlockWrite(output, "closed", 6);
  CloseFile(output);
  AbandonOutputs(outputs);
  CommitOutputFiles(outputs);
  EXPECT_EQ(disk.memory.Get("OUT"), "the old file");
}

// The disk's k-th operation of a kind fails, or moves half its bytes: each
// is the run-time error of its kind where the file layer meets it. Reads
// come 10 bytes at a time, so each read of 10 bytes reaches the disk; a
// write of a whole block goes to it at once.
TEST(FaultPlanTest, TheKthOperationOfTheDiskFailsWithItsRunTimeError) {
  struct Case {
    DiskOperation operation;
    bool shortTransfer;
    int code;
  };
  const Case cases[] = {
      {DiskOperation::kRead, false, kReadError},   {DiskOperation::kRead, true, kReadError},
      {DiskOperation::kWrite, false, kWriteError}, {DiskOperation::kWrite, true, kWriteError},
      {DiskOperation::kClose, false, kWriteError},
  };
  const std::string block = Pattern(kWriteBlock);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.operation) * 10 + c.shortTransfer);
    FailingDisk disk;
    OutputSet outputs;
    StartRun(Platform{});
    disk.memory.Put("IN", Pattern(100));
    PhonebookFile input, output;
    ASSERT_EQ(OpenExisting(disk, input, "IN"), 0);
    ASSERT_EQ(CreateFile(disk, outputs, output, "OUT"), 0);
    disk.Plan(FaultPlan{c.operation, 2, c.shortTransfer, c.operation == DiskOperation::kRead ? 10 : 0});
    uint8_t bytes[10] = {};
    int codes[2] = {};
    for (int k = 0; k < 2; ++k) {
      codes[k] = RunTimeErrorOf([&] {
        switch (c.operation) {
          case DiskOperation::kRead: BlockRead(input, bytes, 10); break;
          case DiskOperation::kWrite: BlockWrite(output, block.data(), kWriteBlock); break;
          default:
            CloseFile(k == 0 ? input : output);
            CommitOutputFiles(outputs);
            break;
        }
      });
    }
    EXPECT_EQ(codes[0], 0);
    EXPECT_EQ(codes[1], c.code);
    if (c.operation == DiskOperation::kWrite) {
      CloseFile(output);
      CommitOutputFiles(outputs);
      // A short transfer writes half of its bytes, then fails.
      EXPECT_EQ(disk.memory.Get("OUT"), block + (c.shortTransfer ? block.substr(0, kWriteBlock / 2) : ""));
    }
    if (c.operation == DiskOperation::kClose) {
      // An output whose close failed does not take its name.
      EXPECT_EQ(disk.memory.Find("OUT"), nullptr);
    }
  }
}

// A read that fails is its run-time error in every form, the tolerant ones
// included: only the end of the file reads as nothing.
TEST_F(FileLayerTest, DiskFailuresBecomeTheProgramsErrorCodes) {
  disk.memory.Put("IN", Pattern(100));
  disk.failingName = "IN";
  ASSERT_EQ(OpenExisting(disk, file, "IN"), 0);
  disk.readErrno = EIO;
  uint8_t bytes[4];
  EXPECT_EQ(RunTimeErrorOf([&] { BlockRead(file, bytes, 4); }), kHardwareFault);
  EXPECT_EQ(RunTimeErrorOf([&] { TryRead(file, bytes, 4); }), kHardwareFault);
  EXPECT_EQ(RunTimeErrorOf([&] { TryViewBytes(file, 4); }), kHardwareFault);
  disk.readErrno = EBADF;
  EXPECT_EQ(RunTimeErrorOf([&] { TryRead(file, bytes, 4); }), kReadError);
  disk.readErrno = 0;

  // An output whose last block cannot be written does not take its name.
  disk.memory.Put("OUT", "the old file");
  disk.failingName = "OUT";
  for (auto [error, code] : {std::pair{EROFS, kWriteProtected}, std::pair{ENOSPC, kWriteError}}) {
    PhonebookFile output;
    ASSERT_EQ(CreateFile(disk, outputs, output, "OUT"), 0);
    BlockWrite(output, "abc", 3);
    disk.writeErrno = error;
    EXPECT_EQ(RunTimeErrorOf([&] { CloseFile(output); }), code);
    CommitOutputFiles(outputs);
    disk.writeErrno = 0;
    EXPECT_EQ(disk.memory.Get("OUT"), "the old file");
  }

  EXPECT_EQ(OpenExisting(disk, file, "MISSING"), ENOENT);
}

// The real disk: a typed name that does not exist finds the one entry of
// its directory that differs from it only in letter case.
TEST(PosixFileSystemTest, NamesFallBackToAUniqueMatchInAnotherCase) {
  ScratchDir dir;
  mkdir((dir.path + "/sub").c_str(), 0755);
  mkdir((dir.path + "/twice").c_str(), 0755);
  dir.Write("PHONEBOOK.ADR", "upper");
  dir.Write("sub/Phone.Adr", "mixed");
  dir.Write("twice/a.adr", "lower");
  dir.Write("twice/A.ADR", "upper");
  struct Case {
    std::string typed;
    std::string content;  // empty: does not open
  };
  const Case cases[] = {
      {"PHONEBOOK.ADR", "upper"}, {"phonebook.adr", "upper"}, {"Phonebook.Adr", "upper"},
      {"sub/PHONE.ADR", "mixed"}, {"twice/a.adr", "lower"},   {"twice/A.adr", ""},
      {"phonebook.ad", ""},
  };
  PosixFileSystem files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    int error = 0;
    std::unique_ptr<FileBackend> backend = files.OpenRead(dir.path + "/" + c.typed, &error);
    EXPECT_EQ(backend != nullptr, !c.content.empty());
    if (!backend) continue;
    uint8_t bytes[16] = {};
    int64_t n = backend->ReadAt(0, bytes, sizeof bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(n)), c.content);
    backend->Close();
  }
  EXPECT_EQ(files.Attributes(dir.path + "/SUB") & kDirectoryAttribute, kDirectoryAttribute);
  EXPECT_EQ(files.Attributes(dir.path + "/nothing"), 0u);
  int error = 0;
  EXPECT_EQ(files.OpenRead(dir.path + "/sub", &error), nullptr);
}

// Only a regular file opens as an input: a FIFO (with or without a writer,
// and the open never blocks), a device and a directory are refused.
TEST(PosixFileSystemTest, OnlyARegularFileOpensForReading) {
  ScratchDir dir;
  const std::string fifo = dir.path + "/F.ADR";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  mkdir((dir.path + "/D").c_str(), 0755);
  PosixFileSystem files;
  struct Case {
    std::string name;
    int error;
  };
  for (const Case& c : {Case{fifo, kNotRegularFile}, Case{"/dev/zero", kNotRegularFile},
                        Case{"/dev/null", kNotRegularFile}, Case{dir.path + "/D", EISDIR}}) {
    SCOPED_TRACE(c.name);
    int error = 0;
    EXPECT_EQ(files.OpenRead(c.name, &error), nullptr);
    EXPECT_EQ(error, c.error);
  }
  // With a writer holding the FIFO open it is refused all the same.
  int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  int error = 0;
  EXPECT_EQ(files.OpenRead(fifo, &error), nullptr);
  EXPECT_EQ(error, kNotRegularFile);
  close(writer);
}

// Positions past 4 GiB reach their bytes: a sparse file with a few bytes at
// its end, read through the file layer.
TEST(PosixFileSystemTest, PositionsPastFourGibibytesReachTheirBytes) {
  ScratchDir dir;
  const std::string name = dir.path + "/BIG";
  const int64_t at = (int64_t{5} << 30) + 7;
  int fd = open(name.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, "far", 3, at), 3);
  close(fd);
  PosixFileSystem files;
  StartRun(Platform{});
  PhonebookFile file;
  ASSERT_EQ(OpenExisting(files, file, name), 0);
  EXPECT_EQ(FileSize(file), at + 3);
  Seek(file, at - 2);
  ByteSpan view = ViewBytes(file, 5);
  EXPECT_EQ(std::string(view.begin(), view.end()), std::string("\0\0far", 5));
  EXPECT_TRUE(AtEnd(file));
  CloseFile(file);
}

// The names in a directory, the temporary files of outputs included.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// An output takes its name only when closed: written through a symbolic
// link to the link's target, keeping the replaced file's permissions; one
// abandoned leaves the old file and no temporary file.
TEST(PosixFileSystemTest, AnOutputTakesItsNameOnlyWhenClosed) {
  ScratchDir dir;
  PosixFileSystem files;
  const std::string out = dir.Write("OUT.ADR", "old bytes");
  chmod(out.c_str(), 0640);
  symlink("OUT.ADR", (dir.path + "/LINK.ADR").c_str());
  const std::vector<std::string> before = Entries(dir.path);

  int error = 0;
  CleanupRegistry cleanup;
  std::unique_ptr<FileBackend> abandoned = files.Create(dir.path + "/LINK.ADR", cleanup, &error);
  ASSERT_NE(abandoned, nullptr);
  EXPECT_EQ(abandoned->Append(reinterpret_cast<const uint8_t*>("new"), 3), 0);
  EXPECT_EQ(dir.Read("OUT.ADR"), "old bytes");
  EXPECT_EQ(Entries(dir.path), before);  // an unnamed file until it is whole
  abandoned->Abandon();
  EXPECT_EQ(Entries(dir.path), before);
  EXPECT_EQ(dir.Read("OUT.ADR"), "old bytes");

  std::unique_ptr<FileBackend> finished = files.Create(dir.path + "/LINK.ADR", cleanup, &error);
  ASSERT_NE(finished, nullptr);
  EXPECT_EQ(finished->Append(reinterpret_cast<const uint8_t*>("new"), 3), 0);
  EXPECT_EQ(finished->Close(), 0);
  EXPECT_EQ(Entries(dir.path), before);
  EXPECT_EQ(dir.Read("OUT.ADR"), "new");
  struct stat st {};
  ASSERT_EQ(lstat((dir.path + "/LINK.ADR").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // A device is written as it stands; a directory is refused.
  std::unique_ptr<FileBackend> device = files.Create("/dev/null", cleanup, &error);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->Close(), 0);
  EXPECT_EQ(files.Create(dir.path, cleanup, &error), nullptr);
  EXPECT_EQ(error, EISDIR);
}

// What a signal handler removes of the run's open outputs leaves the file
// of the output's name as it was.
TEST(PosixFileSystemTest, RemoveUnfinishedOutputsLeavesTheOldFile) {
  ScratchDir dir;
  dir.Write("OUT.ADR", "old bytes");
  const std::vector<std::string> before = Entries(dir.path);
  PosixFileSystem files;
  OutputSet outputs;
  PhonebookFile output;
  ASSERT_EQ(CreateFile(files, outputs, output, dir.path + "/OUT.ADR"), 0);
  BlockWrite(output, "new", 3);
  CloseFile(output);
  RemoveUnfinishedOutputs(outputs.cleanup);
  EXPECT_EQ(Entries(dir.path), before);
  EXPECT_EQ(dir.Read("OUT.ADR"), "old bytes");
  AbandonOutputs(outputs);
  EXPECT_EQ(Entries(dir.path), before);
}

}  // namespace
