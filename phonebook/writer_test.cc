#include "phonebook/writer.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/driver.h"
#include "platform/report_stream.h"
#include "tests/fixture/harness.h"

namespace {

// A run's surroundings without the driver: files in memory, stdout captured.
class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartRun(Platform{&files, &console, &out});
    OpenStandardOutput(ReportStream());
    SetFaultPlan({});
  }
  void TearDown() override {
    ReleaseOpenFiles();
    SetFaultPlan({});
  }
  FileName Name(const char* name) { return {MakeShortString(name), MakeShortString(name)}; }
  void Open(PhonebookFile& file, const char* name, const std::string& bytes) {
    files.Put(name, bytes);
    ASSERT_TRUE(OpenExisting(file, MakeShortString(name)));
  }
  // The exit code the call ends the run with, or -1 when it returns.
  template <typename Call>
  int ExitCode(Call call) {
    bool returned = false;
    int code = ExitCodeOf([&] {
      call();
      returned = true;
    });
    FlushStream(ReportStream());
    return returned ? -1 : code;
  }

  MemoryFileSystem files;
  CapturedOutput out;
  RecordingConsole console;
};

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

TEST_F(WriterTest, CopyBytesMovesWholeChunksAndOneOfTheRest) {
  struct Case {
    int32_t count;
    int64_t chunks;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {4095, 1}, {4096, 1}, {4097, 2}, {8192, 2}, {8193, 3}};
  const std::string source = Pattern(9000);
  const int32_t start = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    PhonebookFile input, output;
    Open(input, "IN.ADR", source);
    OpenPhonebookOutput(Name("OUT.ADR"), output);
    SetFaultPlan({});
    CopyBytes(input, output, start, c.count);
    EXPECT_EQ(OperationCount(IoOperation::kRead), c.chunks);
    EXPECT_EQ(OperationCount(IoOperation::kWrite), c.chunks);
    EXPECT_EQ(FilePosition(input), start + c.count);
    // A second copy lands right after the first: the output is the
    // succession of the copied ranges.
    CopyBytes(input, output, 0, 5);
    CloseFile(output);
    EXPECT_EQ(files.Get("OUT.ADR"), source.substr(start, c.count) + source.substr(0, 5));
  }
}

TEST_F(WriterTest, CopyBytesPastTheSourceEndStopsBeforeTheShortChunk) {
  PhonebookFile input, output;
  Open(input, "IN.ADR", Pattern(5000));
  OpenPhonebookOutput(Name("OUT.ADR"), output);
  EXPECT_EQ(ExitCode([&] { CopyBytes(input, output, 0, 6000); }), 100);
  EXPECT_EQ(out.bytes, "Runtime error 100 at CopyBytes.\r\n");
  ReleaseOpenFiles();
  EXPECT_EQ(files.Get("OUT.ADR"), Pattern(4096));
}

TEST_F(WriterTest, CopyBytesWriteFailureEndsWithWriteError) {
  PhonebookFile input, output;
  Open(input, "IN.ADR", Pattern(100));
  OpenPhonebookOutput(Name("OUT.ADR"), output);
  SetFaultPlan({IoOperation::kWrite, 1, true});
  EXPECT_EQ(ExitCode([&] { CopyBytes(input, output, 0, 100); }), 101);
  EXPECT_EQ(out.bytes, "Runtime error 101 at CopyBytes.\r\n");
}

TEST_F(WriterTest, WholeItemGoesBackOutAsItWasRead) {
  // Contents of 0 bytes (the length field alone), a few, and the largest
  // item the format allows.
  for (size_t content : {size_t{0}, size_t{5}, size_t{65533}}) {
    SCOPED_TRACE(content);
    std::string item = std::string(1, static_cast<char>((content + 2) & 0xFF)) +
                       static_cast<char>((content + 2) >> 8) + Pattern(content);
    PhonebookFile input, output;
    Open(input, "IN.ADR", "XYZ" + item + "TAIL");
    OpenPhonebookOutput(Name("OUT.ADR"), output);
    Seek(input, 3);
    static ItemBuffer buffer;
    uint16_t length = 0;
    ReadWholeItem(input, buffer, length);
    EXPECT_EQ(length, content + 2);
    EXPECT_EQ(FilePosition(input), static_cast<int32_t>(3 + item.size()));
    WriteWholeItem(output, buffer, length);
    CloseFile(output);
    EXPECT_EQ(files.Get("OUT.ADR"), item);
  }
}

TEST_F(WriterTest, WholeItemCutByTheEndOfTheFileEndsBeforeAnyWrite) {
  PhonebookFile input, output;
  Open(input, "IN.ADR", std::string("\x0A\x00" "ABCDE", 7));  // 10 bytes claimed, 7 there
  OpenPhonebookOutput(Name("OUT.ADR"), output);
  static ItemBuffer buffer;
  uint16_t length = 0;
  EXPECT_EQ(ExitCode([&] {
              ReadWholeItem(input, buffer, length);
              WriteWholeItem(output, buffer, length);
            }),
            100);
  EXPECT_EQ(out.bytes, "Runtime error 100 at ReadWholeItem.\r\n");
  ReleaseOpenFiles();
  EXPECT_EQ(files.Get("OUT.ADR"), "");
}

TEST_F(WriterTest, WholeItemWithoutItsLengthFieldGivesZero) {
  PhonebookFile input;
  Open(input, "IN.ADR", "ABCDEF");
  Seek(input, 5);  // one byte of a length field left
  static ItemBuffer buffer;
  uint16_t length = 99;
  ReadWholeItem(input, buffer, length);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(FilePosition(input), 4);  // 2 bytes before where the failed read left it
}

TEST_F(WriterTest, OutputIsCreatedEmptyOrRefused) {
  files.Put("OLD.ADR", "old contents");
  {
    PhonebookFile output;
    OpenPhonebookOutput(Name("OLD.ADR"), output);
    CloseFile(output);
  }
  EXPECT_EQ(files.Get("OLD.ADR"), "");

  files.readOnly.push_back("LOCKED.ADR");
  PhonebookFile locked;
  EXPECT_EQ(ExitCode([&] { OpenPhonebookOutput(Name("LOCKED.ADR"), locked); }), 1);
  EXPECT_NE(out.bytes.find("ERROR: cannot open output file LOCKED.ADR"), std::string::npos);
}

}  // namespace
