#include "platform/file_layer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "base/exit_reasons.h"
#include "platform/run_context.h"
#include "tests/fixture/harness.h"

namespace {

// A memory disk that counts what the layer asks of its backends, and can
// make them fail as a real disk would.
struct CountingFileSystem : FileSystem {
  struct Backend : FileBackend {
    Backend(FileBackend* wrapped, CountingFileSystem& owner) : inner(wrapped), disk(owner) {}
    ~Backend() override { delete inner; }
    int64_t ReadAt(int64_t offset, uint8_t* bytes, int64_t count) override {
      ++disk.reads;
      if (disk.readErrno) return -disk.readErrno;
      return inner->ReadAt(offset, bytes, count);
    }
    int Append(const uint8_t* bytes, int64_t count) override {
      ++disk.appends;
      if (disk.appendErrno) return disk.appendErrno;
      return inner->Append(bytes, count);
    }
    int64_t Size() override { return inner->Size(); }
    int Close() override { return inner->Close(); }
    FileBackend* inner;
    CountingFileSystem& disk;
  };

  uint32_t Attributes(std::string_view name) override { return memory.Attributes(name); }
  FileBackend* OpenRead(std::string_view name, int* error) override {
    FileBackend* inner = memory.OpenRead(name, error);
    return inner ? new Backend(inner, *this) : nullptr;
  }
  FileBackend* Create(std::string_view name, int* error) override {
    FileBackend* inner = memory.Create(name, error);
    return inner ? new Backend(inner, *this) : nullptr;
  }
  bool SameFile(std::string_view a, std::string_view b) override { return memory.SameFile(a, b); }

  MemoryFileSystem memory;
  int reads = 0;
  int appends = 0;
  int readErrno = 0;
  int appendErrno = 0;
};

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
  void SetUp() override {
    SetFaultPlan(FaultPlan{});
    StartRun(Platform{&disk, nullptr, nullptr});
  }
  void TearDown() override { SetFaultPlan(FaultPlan{}); }

  void OpenInput(int64_t size) {
    disk.memory.Put("IN", Pattern(size));
    ASSERT_TRUE(OpenExisting(file, MakeShortString("IN")));
    disk.reads = 0;
  }

  // Reads `count` bytes at the position and checks them against the pattern.
  void ExpectPattern(int32_t count) {
    int32_t at = FilePosition(file);
    std::string got(static_cast<size_t>(count), '\0');
    ASSERT_TRUE(TryRead(file, got.data(), count));
    EXPECT_EQ(got, Pattern(at + count).substr(static_cast<size_t>(at)));
    EXPECT_EQ(FilePosition(file), at + count);
  }

  CountingFileSystem disk;
  PhonebookFile file;
};

TEST_F(FileLayerTest, SmallReadsAndSeeksInsideTheBufferCostOneBackendRead) {
  OpenInput(3 * kFileBufferSize);
  for (int32_t at : {0, 2, 4000, 100, kFileBufferSize - 8}) {
    Seek(file, at);
    ExpectPattern(8);
  }
  EXPECT_EQ(disk.reads, 1);

  // A seek outside the buffer drops it: the next read fills it anew there.
  Seek(file, 2 * kFileBufferSize + 5);
  ExpectPattern(4);
  EXPECT_EQ(disk.reads, 2);
  Seek(file, 10);
  ExpectPattern(4);
  EXPECT_EQ(disk.reads, 3);
}

TEST_F(FileLayerTest, ReadsAcrossTheBufferEndAndLargerThanTheBuffer) {
  OpenInput(3 * kFileBufferSize);
  ExpectPattern(1);
  Seek(file, kFileBufferSize - 3);
  ExpectPattern(10);  // 3 bytes from the buffer, the rest from a refill
  EXPECT_EQ(disk.reads, 2);

  Seek(file, 7);
  ExpectPattern(2 * kFileBufferSize + 100);
  EXPECT_LE(disk.reads, 4);
}

// The merge copies, and the labels print the note of, the record just read:
// going back into it after a refill must not read it from the disk again.
TEST_F(FileLayerTest, ARefillKeepsTheBytesJustBehindThePosition) {
  OpenInput(3 * kFileBufferSize);
  ExpectPattern(1);
  Seek(file, kFileBufferSize - 100);
  ExpectPattern(200);  // crosses the buffer's end
  Seek(file, kFileBufferSize - kFileLookBehind);
  ExpectPattern(kFileLookBehind + 500);
  EXPECT_EQ(disk.reads, 2);

  // The next refill moves the kept bytes rather than reading them again.
  Seek(file, 2 * kFileBufferSize - 10);
  ExpectPattern(20);
  Seek(file, 2 * kFileBufferSize - kFileLookBehind);
  ExpectPattern(kFileLookBehind + 10);
  EXPECT_EQ(disk.reads, 3);
}

TEST_F(FileLayerTest, ShortReadIsError100AndMovesPastWhatWasDelivered) {
  OpenInput(10);
  Seek(file, 6);
  uint8_t bytes[8] = {};
  EXPECT_EQ(RunTimeErrorOf([&] { BlockRead(file, bytes, 8); }), kReadError);
  EXPECT_EQ(bytes[3], PatternByte(9));
  EXPECT_EQ(FilePosition(file), 10);
  EXPECT_TRUE(AtEnd(file));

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
  Seek(file, 5000);
  EXPECT_TRUE(AtEnd(file));
  EXPECT_EQ(RunTimeErrorOf([&] { Seek(file, -1); }), kSeekError);
  EXPECT_EQ(FilePosition(file), 5000);

  PhonebookFile empty;
  disk.memory.Put("EMPTY", "");
  ASSERT_TRUE(OpenExisting(empty, MakeShortString("EMPTY")));
  EXPECT_TRUE(AtEnd(empty));
}

TEST_F(FileLayerTest, WritesAreBufferedAndAllPresentAfterClose) {
  ASSERT_TRUE(CreateFile(file, MakeShortString("OUT")));
  std::string expected;
  for (int i = 0; i < 1000; ++i) {
    std::string piece = std::to_string(i) + ",";
    BlockWrite(file, piece.data(), static_cast<int32_t>(piece.size()));
    expected += piece;
  }
  EXPECT_EQ(disk.appends, 0);
  std::string large = Pattern(kFileBufferSize + 10);
  BlockWrite(file, large.data(), static_cast<int32_t>(large.size()));
  expected += large;
  BlockWrite(file, "end", 3);
  expected += "end";
  EXPECT_EQ(FilePosition(file), static_cast<int32_t>(expected.size()));
  CloseFile(file);
  EXPECT_EQ(disk.appends, 3);  // the small writes, the large one, the tail
  EXPECT_EQ(disk.memory.Get("OUT"), expected);
}

TEST_F(FileLayerTest, AnOutputLeftOpenByAnUnwindingJobKeepsItsBytes) {
  {
    PhonebookFile output;
    ASSERT_TRUE(CreateFile(output, MakeShortString("OUT")));
    BlockWrite(output, "written so far", 14);
  }
  EXPECT_EQ(disk.memory.Get("OUT"), "written so far");
  ReleaseOpenFiles();  // finds nothing left to release
  EXPECT_EQ(disk.memory.Get("OUT"), "written so far");
}

TEST_F(FileLayerTest, FaultPlanFailsTheKthOperationOfItsKind) {
  struct Case {
    IoOperation operation;
    bool shortTransfer;
    int code;
  };
  const Case cases[] = {
      {IoOperation::kRead, false, kReadError},     {IoOperation::kRead, true, kReadError},
      {IoOperation::kWrite, false, kWriteError},   {IoOperation::kWrite, true, kWriteError},
      {IoOperation::kSeek, false, kSeekError},     {IoOperation::kPosition, false, kSeekError},
      {IoOperation::kClose, false, kWriteError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.operation) * 10 + c.shortTransfer);
    disk.memory.Put("IN", Pattern(100));
    PhonebookFile input, output;
    ASSERT_TRUE(OpenExisting(input, MakeShortString("IN")));
    ASSERT_TRUE(CreateFile(output, MakeShortString("OUT")));
    SetFaultPlan(FaultPlan{c.operation, 2, c.shortTransfer});
    uint8_t bytes[10];
    int codes[2] = {};
    int32_t moved[2] = {};
    for (int k = 0; k < 2; ++k) {
      codes[k] = RunTimeErrorOf([&] {
        switch (c.operation) {
          case IoOperation::kRead: BlockRead(input, bytes, 10); break;
          case IoOperation::kWrite: BlockWrite(output, bytes, 10); break;
          case IoOperation::kSeek: Seek(input, 20 + k); break;
          case IoOperation::kPosition: FilePosition(input); break;
          default: CloseFile(k == 0 ? input : output); break;
        }
      });
      if (c.operation == IoOperation::kRead) moved[k] = static_cast<int32_t>(input.pos) - 10 * k;
      if (c.operation == IoOperation::kWrite) moved[k] = static_cast<int32_t>(output.pos) - 10 * k;
    }
    EXPECT_EQ(codes[0], 0);
    EXPECT_EQ(codes[1], c.code);
    EXPECT_EQ(OperationCount(c.operation), 2);
    if (c.operation == IoOperation::kRead || c.operation == IoOperation::kWrite) {
      EXPECT_EQ(moved[1], c.shortTransfer ? 5 : 0);
    }
    if (c.operation == IoOperation::kSeek) {
      EXPECT_EQ(FilePosition(input), 20);
    }
    SetFaultPlan(FaultPlan{});
  }
}

TEST_F(FileLayerTest, DiskFailuresBecomeTheProgramsErrorCodes) {
  disk.memory.Put("IN", Pattern(100));
  ASSERT_TRUE(OpenExisting(file, MakeShortString("IN")));
  disk.readErrno = EIO;
  uint8_t bytes[4];
  EXPECT_EQ(RunTimeErrorOf([&] { BlockRead(file, bytes, 4); }), kHardwareFault);

  for (auto [error, code] : {std::pair{EROFS, kWriteProtected}, std::pair{ENOSPC, kWriteError}}) {
    PhonebookFile output;
    ASSERT_TRUE(CreateFile(output, MakeShortString("OUT")));
    BlockWrite(output, "abc", 3);
    disk.appendErrno = error;
    EXPECT_EQ(RunTimeErrorOf([&] { CloseFile(output); }), code);
    disk.appendErrno = 0;
  }

  EXPECT_FALSE(OpenExisting(file, MakeShortString("MISSING")));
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
    FileBackend* backend = files.OpenRead(dir.path + "/" + c.typed, &error);
    EXPECT_EQ(backend != nullptr, !c.content.empty());
    if (!backend) continue;
    uint8_t bytes[16] = {};
    int64_t n = backend->ReadAt(0, bytes, sizeof bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(n)), c.content);
    backend->Close();
    delete backend;
  }
  EXPECT_EQ(files.Attributes(dir.path + "/SUB") & kDirectoryAttribute, kDirectoryAttribute);
  EXPECT_EQ(files.Attributes(dir.path + "/nothing"), 0u);
  int error = 0;
  EXPECT_EQ(files.OpenRead(dir.path + "/sub", &error), nullptr);
}

}  // namespace
