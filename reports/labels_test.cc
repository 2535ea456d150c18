// PrintNote on its own: where it leaves the phonebook, and a note item that
// runs past the end of the file.
#include "reports/labels.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/report_stream.h"
#include "driver/driver.h"
#include "tests/fixture/harness.h"
#include "tests/fixture/phonebook_builder.h"

namespace {

struct NoteRun {
  int exitCode = 0;
  int64_t endPosition = -1;
  std::string out;
};

// Writes the note of the phonebook's first record, the phonebook cut to
// `keep` bytes, with the note place as ReadRecord would have found it.
NoteRun RunPrintNote(const std::string& book, size_t keep) {
  MemoryFileSystem files;
  files.Put("P.ADR", book.substr(0, keep));
  CapturedOutput out;
  RecordingConsole console;
  ::Run& program = StartRun(Platform{&console, &out});
  OpenStandardOutput(program, program.report);

  static PhonebookFile file;
  EXPECT_EQ(OpenExisting(files, file, "P.ADR"), 0);
  size_t record = RecordOffsets(book)[0];
  PhoneRecord phone;
  phone.notePos = static_cast<int64_t>(ItemOffset(book, record, 5));
  phone.noteLen = static_cast<int32_t>(ItemOffset(book, record, 6) - ItemOffset(book, record, 5));

  NoteRun run;
  run.exitCode = ExitCodeOf(program, [&] {
    PrintNote(program, phone, file);
    FlushStream(program.report);
  });
  run.endPosition = FilePosition(file);
  CloseFile(file);
  run.out = out.bytes;
  return run;
}

std::string NoteBook(const std::string& text) {
  FixtureRecord r;
  r.note = text;
  r.fields = {{3, "Lee"}, {10, "Road"}};
  return BuildPhonebook({r});
}

TEST(PrintNote, LeavesTheFileAtTheEndOfTheNoteItem) {
  std::string text = std::string(150, 'n');
  std::string book = NoteBook(text);
  NoteRun run = RunPrintNote(book, book.size());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.endPosition, static_cast<int64_t>(ItemOffset(book, RecordOffsets(book)[0], 6)));
  EXPECT_EQ(run.out, text + "\r\n\r\n\xAE END NOTE FIELD.\r\n");
}

TEST(PrintNote, NotePastTheEndOfTheFileIsReadError100) {
  std::string text = std::string(80, 'a') + std::string(20, 'b');
  std::string book = NoteBook(text);
  size_t notePos = ItemOffset(book, RecordOffsets(book)[0], 5);
  // The second chunk finds 10 of its 20 bytes: the first chunk is out.
  NoteRun run = RunPrintNote(book, notePos + 8 + 90);
  EXPECT_EQ(run.exitCode, 100);
  EXPECT_EQ(run.out, std::string(80, 'a') + "Runtime error 100 at PrintNote.\r\n");
}

}  // namespace
