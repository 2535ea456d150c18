#include "merge/merge.h"

#include "base/failure.h"
#include "merge/compare.h"
#include "phonebook/record_walk.h"
#include "phonebook/writer.h"
#include "platform/screen_text.h"

namespace {

// One input of the merge: its file, its current record (read, not yet
// written), the records read so far, and whether a record stands there.
struct MergeInput {
  const FileName* name = nullptr;
  PhonebookFile file;
  PhoneRecord record;
  uint32_t counter = 0;
  RecordVerdict verdict = RecordVerdict::kEnd;
  bool found = false;
  Run* run = nullptr;  // notes a record cut short
};

struct MergeFiles {
  MergeInput first;
  MergeInput second;
  PhonebookFile output;
  uint32_t written = 0;  // the header block and every record written
};

// The loop tests that a record was found rather than the end of the file:
// a record cut short by the end leaves the input at its end, and must still
// be copied so that its copy ends the run with the read error.
void ReadNext(MergeInput& input) {
  input.verdict = ReadNextRecord(input.file, *input.name, input.record, input.counter);
  input.found = input.verdict != RecordVerdict::kEnd;
  if (input.verdict == RecordVerdict::kCutShort)
    NoteDamage(*input.run, *input.name, input.record.recordPos, DamageKind::kCutShort);
}

// The records read from each input and written, the header block aside.
void ShowCounters(Run& run, const MergeFiles& m) {
  ShowMergeProgress(run, m.first.counter, m.second.counter, m.written > 0 ? m.written - 1 : 0);
}

void CopyCurrent(MergeFiles& m, MergeInput& input) {
  CopyBytes(input.file, m.output, input.record.recordPos, input.record.recordLen);
  ++m.written;
  ReadNext(input);
}

void ShowTitle(Run& run, MergeFiles& m, std::string_view lead, const FileName& first, const FileName& second,
               const FileName& output) {
  ShortString title = MakeShortString(lead);
  Append(title, first.shown);
  Append(title, " and ");
  Append(title, second.shown);
  Append(title, " into ");
  Append(title, output.shown);
  ShowTitleBox(run, title, false);
  ShowCounters(run, m);
}

void OpenFiles(FileSystem& files, OutputSet& outputs, MergeFiles& m, const FileName& first, const FileName& second,
               const FileName& output) {
  m.first.name = &first;
  m.second.name = &second;
  OpenPhonebookInput(files, first, m.first.file);
  OpenPhonebookInput(files, second, m.second.file);
  // Only now, with both inputs open, may the output exist.
  OpenPhonebookOutput(files, outputs, output, m.output);
}

// The first input's header block goes to the output; the second's is only
// stepped over.
void CopyHeaderBlocks(MergeFiles& m) {
  CopyHeaderBlock(m.first.file, *m.first.name, m.output);
  ++m.written;
  EnterRecords(m.second.file, *m.second.name);
}

}  // namespace

void MergePhonebooks(Run& run, FileSystem& files, const JobRequest& command, std::string_view title) try {
  const FileName& first = command.first;
  const FileName& second = command.second;
  const FileName& output = command.output;
  const JobOptions options = command.options;  // the job's own copy
  MergeFiles m;
  m.first.run = m.second.run = &run;
  ShowTitle(run, m, title, first, second, output);
  OpenFiles(files, run.outputs, m, first, second, output);
  CopyHeaderBlocks(m);
  ReadNext(m.first);
  ReadNext(m.second);

  while (m.first.found && m.second.found) {
    ShowCounters(run, m);
    int order =
        CompareRecords(m.first.record, m.second.record, m.first.file, m.second.file, options);
    if (order > 0) {
      CopyCurrent(m, m.second);
      continue;
    }
    CopyCurrent(m, m.first);
    if (order == 0) {
      // The second input's copy of a duplicate is stepped over, not written;
      // one cut short by the end of the file is reported as its copy would be.
      Seek(m.second.file, m.second.record.recordEnd);
      if (m.second.verdict == RecordVerdict::kCutShort) FailIo(kReadError, "MergePhonebooks");
      ReadNext(m.second);
    }
  }
  MergeInput& rest = m.first.found ? m.first : m.second;
  while (rest.found) {
    ShowCounters(run, m);
    CopyCurrent(m, rest);
  }
  ShowCounters(run, m);

  CloseFile(m.first.file);
  CloseFile(m.second.file);
  CloseFile(m.output);
} catch (Failure& failure) {
  NameRoutine(failure, "MergePhonebooks");
  throw;
}
