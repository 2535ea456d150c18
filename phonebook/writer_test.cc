#include "phonebook/writer.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/driver.h"
#include "platform/report_stream.h"
#include "tests/fixture/failing_disk.h"
#include "tests/fixture/harness.h"

namespace {

// A run's surroundings without the driver: files in memory, stdout captured.
class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenStandardOutput(run, run.report);
  }
  FileName Name(const char* name) { return {MakeShortString(name), name}; }
  void Open(PhonebookFile& file, const char* name, const std::string& bytes) {
    files.Put(name, bytes);
    ASSERT_EQ(OpenExisting(disk, file, name), 0);
  }
  // The exit code the call ends the run with, or -1 when it returns.
  template <typename Call>
  int ExitCode(Call call) {
    bool returned = false;
    int code = ExitCodeOf(run, [&] {
      call();
      returned = true;
    });
    FlushStream(run.report);
    return returned ? -1 : code;
  }

  FailingDisk disk;
  MemoryFileSystem& files = disk.memory;
  OutputSet outputs;
  CapturedOutput out;
  RecordingConsole console;
  ::Run& run = StartRun(Platform{&console, &out});
};

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

// Ranges of every size around the write block, and ranges copied one after
// another, land in the output as the succession of the copied bytes.
TEST_F(WriterTest, CopyBytesCopiesTheRangeWhole) {
  const std::string source = Pattern(3 * kWriteBlock);
  const int64_t start = 300;
  for (int64_t count : {int64_t{0}, int64_t{1}, int64_t{4097}, kWriteBlock - 1, kWriteBlock,
                        kWriteBlock + 1, 2 * kWriteBlock + 17}) {
    SCOPED_TRACE(count);
    PhonebookFile input, output;
    Open(input, "IN.ADR", source);
    OpenPhonebookOutput(disk, outputs, Name("OUT.ADR"), output);
    CopyBytes(input, output, start, count);
    EXPECT_EQ(FilePosition(input), start + count);
    CopyBytes(input, output, 0, 5);
    CloseFile(output);
    CommitOutputFiles(outputs);
    EXPECT_EQ(files.Get("OUT.ADR"), source.substr(start, static_cast<size_t>(count)) + source.substr(0, 5));
  }
}

// A range past the end of the source copies its whole blocks, then ends
// with error 100: no byte of the piece the file cannot hold is written.
TEST_F(WriterTest, CopyBytesPastTheSourceEndEndsWithError100) {
  PhonebookFile input, output;
  Open(input, "IN.ADR", Pattern(kWriteBlock + 5000));
  OpenPhonebookOutput(disk, outputs, Name("OUT.ADR"), output);
  EXPECT_EQ(ExitCode([&] { CopyBytes(input, output, 0, kWriteBlock + 6000); }), 100);
  EXPECT_EQ(out.bytes, "Runtime error 100 at CopyBytes.\r\n");
  CloseFile(output);
  CommitOutputFiles(outputs);
  EXPECT_EQ(files.Get("OUT.ADR"), Pattern(kWriteBlock));
}

// The copy is larger than a write block, so the disk is written during it.
TEST_F(WriterTest, CopyBytesWriteFailureEndsWithWriteError) {
  PhonebookFile input, output;
  Open(input, "IN.ADR", Pattern(2 * kWriteBlock + 100));
  OpenPhonebookOutput(disk, outputs, Name("OUT.ADR"), output);
  disk.Plan({DiskOperation::kWrite, 1, true});
  EXPECT_EQ(ExitCode([&] { CopyBytes(input, output, 0, 2 * kWriteBlock + 100); }), 101);
  EXPECT_EQ(out.bytes, "Runtime error 101 at CopyBytes.\r\n");
}

TEST_F(WriterTest, AnItemGoesOutAsItWasReadAndMayBeChangedThere) {
  // Contents of 0 bytes (the length field alone), a few, and the largest
  // item the format allows.
  for (size_t content : {size_t{0}, size_t{5}, size_t{65533}}) {
    SCOPED_TRACE(content);
    std::string item = std::string(1, static_cast<char>((content + 2) & 0xFF)) +
                       static_cast<char>((content + 2) >> 8) + Pattern(content);
    PhonebookFile input, output;
    Open(input, "IN.ADR", "XYZ" + item + "TAIL");
    OpenPhonebookOutput(disk, outputs, Name("OUT.ADR"), output);
    Seek(input, 3);
    uint16_t length = 0;
    uint8_t* copy = CopyItem(input, output, length);
    EXPECT_EQ(length, content + 2);
    EXPECT_EQ(FilePosition(input), static_cast<int64_t>(3 + item.size()));
    if (content > 0) copy[2] = 'X';
    CloseFile(output);
    CommitOutputFiles(outputs);
    if (content > 0) item[2] = 'X';
    EXPECT_EQ(files.Get("OUT.ADR"), item);
  }
}

TEST_F(WriterTest, AnItemCutByTheEndOfTheFileEndsBeforeAnyWrite) {
  PhonebookFile input, output;
  Open(input, "IN.ADR", std::string("\x0A\x00" "ABCDE", 7));  // 10 bytes claimed, 7 there
  OpenPhonebookOutput(disk, outputs, Name("OUT.ADR"), output);
  uint16_t length = 0;
  EXPECT_EQ(ExitCode([&] { CopyItem(input, output, length); }), 100);
  EXPECT_EQ(out.bytes, "Runtime error 100 at ReadWholeItem.\r\n");
  CloseFile(output);
  CommitOutputFiles(outputs);
  EXPECT_EQ(files.Get("OUT.ADR"), "");
}

TEST_F(WriterTest, OutputIsCreatedEmptyOrRefused) {
  files.Put("OLD.ADR", "old contents");
  {
    PhonebookFile output;
    OpenPhonebookOutput(disk, outputs, Name("OLD.ADR"), output);
    CloseFile(output);
    CommitOutputFiles(outputs);
  }
  EXPECT_EQ(files.Get("OLD.ADR"), "");

  files.readOnly.push_back("LOCKED.ADR");
  PhonebookFile locked;
  EXPECT_EQ(ExitCode([&] { OpenPhonebookOutput(disk, outputs, Name("LOCKED.ADR"), locked); }), 1);
  EXPECT_NE(out.bytes.find("ERROR: cannot open output file LOCKED.ADR"), std::string::npos);
}

}  // namespace
