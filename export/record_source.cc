// Glue to today's phonebook reader. The reader ends a run through
// FatalError or the run-time error report: a box or a line written to the
// report stream and a thrown ProgramExit. Here the report stream goes to a
// capture, and what it caught is translated into a SourceFailure, so that
// nothing of it reaches the export's own output.
#include "export/record_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/console_messages.h"
#include "app/report_stream.h"
#include "app/run_error.h"
#include "phonebook/address_fields.h"
#include "phonebook/walk.h"
#include "platform/platform.h"
#include "reports/selection.h"

namespace {

struct CaptureSink : OutputSink {
  bool IsCharDevice() override { return true; }  // every write lands here at once
  int Write(const uint8_t* bytes, size_t count) override {
    size_t n = std::min(count, sizeof text - 1 - used);
    std::memcpy(text + used, bytes, n);
    used += n;
    text[used] = 0;
    return 0;
  }
  char text[1024] = {};
  size_t used = 0;
};

[[noreturn]] void Fail(const char* format, const char* detail = "", long long number = 0) {
  SourceFailure failure{};
  std::snprintf(failure.message, sizeof failure.message, format, detail, number);
  throw failure;
}

// The reader's words, as the export says them.
[[noreturn]] void Translate(const char* captured) {
  if (const char* damaged = std::strstr(captured, "is damaged at byte ")) {
    Fail("%sdamaged at byte %lld", "", std::atoll(damaged + 19));
  }
  if (const char* error = std::strstr(captured, "Runtime error ")) {
    Fail("read error (code %.3s)", error + 14);
  }
  if (std::strstr(captured, "cannot open input file")) Fail("%s", std::strerror(ENOENT));
  if (const char* box = std::strstr(captured, "ERROR: ")) {
    const char* end = std::strstr(box, " \xB3");
    int length = end ? static_cast<int>(end - box - 7) : static_cast<int>(std::strlen(box + 7));
    SourceFailure failure{};
    std::snprintf(failure.message, sizeof failure.message, "%.*s", length, box + 7);
    throw failure;
  }
  Fail("could not be read");
}

ShortString Bound(std::string_view text, bool high) {
  ShortString bound = high ? OpenHighLimit() : ShortString{};
  size_t n = std::min<size_t>(text.size(), kLimitLength);
  for (size_t i = 0; i < n; ++i) bound.text[i] = UpperByte(static_cast<uint8_t>(text[i]));
  if (!high) bound.len = static_cast<uint8_t>(n);
  return bound;
}

RunOptions SelectionOptions(const RecordSelection& selection) {
  RunOptions options;
  if (!selection.from.empty()) options.rangeLow = Bound(selection.from, false);
  if (!selection.to.empty()) options.rangeHigh = Bound(selection.to, true);
  options.keyField = static_cast<int16_t>(selection.keyField);
  options.notesOnly = selection.notesOnly;
  return options;
}

// The six items' contents, read whole; item 4 is stepped over.
struct RecordItems {
  uint8_t content[kItemsPerRecord + 1][kMaxItemLength];
  int32_t length[kItemsPerRecord + 1];
};

void ReadItems(PhonebookFile& file, const PhoneRecord& record, RecordItems& items) {
  Seek(file, AddPosition(record.recordPos, LengthWidths[RecordKind]));
  for (int item = 1; item <= kItemsPerRecord; ++item) {
    int32_t content = ReadLength(file, ItemKind) - LengthWidths[ItemKind];
    items.length[item] = 0;
    if (item == 4) {
      Seek(file, AddPosition(FilePosition(file), content));
    } else if (content > 0 && BlockRead(file, items.content[item], content) == content) {
      items.length[item] = content;
    }
    CheckIO("ReadContacts");
  }
}

void FillContact(const RecordItems& items, Contact& contact) {
  auto span = [&items](int item) { return Bytes(items.content[item], static_cast<size_t>(items.length[item])); };
  contact.indexHeading = span(kIndexItem);
  contact.nameHeading = span(kNameItem);
  contact.phoneHeading = span(kPhoneHeadingItem);
  Bytes note = span(kNoteItem);
  constexpr size_t kLeadInRest = NoteLeadInLength - LengthWidths[ItemKind];
  contact.note = note.size() > kLeadInRest ? note.subspan(kLeadInRest) : Bytes{};
  SplitAddressFields(span(kAddressItem), contact.fields);
}

void Walk(PhonebookFile& file, const FileName& name, const RecordSelection& selection,
          ContactVisitor visit, void* context, Contact& contact) {
  static RecordItems items;
  static PhoneRecord record, selected;
  const RunOptions options = SelectionOptions(selection);
  OpenPhonebookInput(name, file);
  if (FileSize(file) == 0) Fail("not a phonebook: the file is empty");
  ReadRecordHeader(file, record);
  CheckHeaderBlock(file, record, name);
  if (record.recordEnd > FileSize(file))
    Fail("not a phonebook: its header block runs past the end of the file");
  Seek(file, record.recordEnd);
  CheckIO("ReadContacts");
  while (!AtEnd(file)) {
    ReadRecordHeader(file, record);
    if (!RecordFound(file, record, name)) break;
    CheckRecordItems(file, record, name);
    // A record cut by the end of the file would go out incomplete.
    if (record.recordEnd > FileSize(file)) ReportDamage(name, record.recordPos);
    ReadItems(file, record, items);
    FillContact(items, contact);
    selected.noteLen = items.length[kNoteItem] + LengthWidths[ItemKind];
    Bytes key = contact.fields[options.keyField];
    Assign(selected.fields[options.keyField], key.data(), key.size());
    contact.offset = record.recordPos;
    if (RecordSelected(selected, options)) visit(contact, context);
    Seek(file, record.recordEnd);
    CheckIO("ReadContacts");
  }
}

}  // namespace

void ReadContacts(std::string_view book, const RecordSelection& selection, ContactVisitor visit,
                  void* context) {
  char path[4096];
  if (book.size() >= sizeof path || book.size() > kShortStringMax) Fail("file name too long");
  book.copy(path, book.size());
  path[book.size()] = 0;
  struct stat st;
  // A name not found as typed may still be found by the reader's letter-case
  // fallback, so only other failures end here.
  if (stat(path, &st) != 0 && errno != ENOENT) Fail("%s", std::strerror(errno));
  if (stat(path, &st) == 0) {
    if (S_ISDIR(st.st_mode)) Fail("is a directory");
    int fd = open(path, O_RDONLY);
    if (fd < 0) Fail("%s", std::strerror(errno));
    close(fd);
  }

  static PosixFileSystem files;
  static NullConsole console;
  static CaptureSink capture;
  capture.used = 0;
  capture.text[0] = 0;
  SetCurrentPlatform(Platform{&files, &console, &capture});
  OpenStandardOutput(ReportStream());
  IoResult();
  FileName name;
  name.shown = name.typed = MakeShortString(book);
  Contact contact;
  contact.book = book;
  static PhonebookFile file;
  try {
    Walk(file, name, selection, visit, context, contact);
  } catch (const ProgramExit&) {
    CloseFile(file);
    IoResult();
    Translate(capture.text);
  } catch (...) {
    CloseFile(file);
    IoResult();
    throw;
  }
  CloseFile(file);
  IoResult();
}
