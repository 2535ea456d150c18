/*
 * Carries contacts from vCard or CSV files into changes kept on an open phonebook. WalkFile reads
 * a file card by card or row by row into the run's one mapped buffer and hands each to a visitor.
 * ImportContact takes that buffer, settles which record it belongs to, composes the record's new
 * bytes and keeps them in the book, or refuses the contact with a line on standard error. The
 * steps share the run's buffers, so one contact must be finished before the next is mapped. No
 * phonebook file is written here: the changes wait in the book for its writer.
 */
#include "driver/import_contacts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/failure.h"
#include "driver/export_output.h"
#include "driver/failure_words.h"

namespace {

constexpr const char* kProgram = "numbrix-import";

// Slots 0 to 2 are the index, name and phone headings, and the others but the note are fields
// shifted by two: slot 3 reads fields[1]. The note has to be told apart first, as it is no entry
// of `fields`.
ByteSpan SlotText(const Contact& c, int slot) {
  if (slot < 3) return slot == 0 ? c.indexHeading : slot == 1 ? c.nameHeading : c.phoneHeading;
  if (slot == kNoteSlot) return c.note;
  return c.fields[slot - 2];
}

std::string Shown(TextDecoder& decoder, ByteSpan bytes) {
  std::string text(Decode(decoder, bytes));
  // Keeps each shown text on one line. The step of 2 passes the backslash and the n just put in.
  for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.replace(at, 1, "\\n");
  return text;
}

// How the run names the contact: its record's name heading, else the name
// the address book gives it, else where it stands.
std::string ContactName(ImportRun& run, const Contact* record, const std::string& where) {
  TextDecoder& decoder = run.buffers->decoder;
  if (record) {
    // The first heading or field with text wins, decoded from the book's code page. A record with
    // all three empty falls through to the address book's names below.
    for (ByteSpan text : {record->nameHeading, record->indexHeading, record->fields[kLastNameField]})
      if (!text.empty()) return std::string(Decode(decoder, text));
  }
  const MappedContact& m = run.buffers->mapped;
  const std::string_view first = m.texts[FieldSlot(kFirstNameField)], last = m.texts[FieldSlot(kLastNameField)];
  if (IsGiven(m, HeadingSlot(1)) && !m.texts[HeadingSlot(1)].empty()) return std::string(m.texts[HeadingSlot(1)]);
  if (!first.empty() || !last.empty()) return std::string(first) + (first.empty() || last.empty() ? "" : " ") + std::string(last);
  if (!m.texts[FieldSlot(kCompanyField)].empty()) return std::string(m.texts[FieldSlot(kCompanyField)]);
  // FillNewHeadings builds this same string to tell that no name was found, so the two wordings
  // must change together.
  return "the contact of " + where;
}

// Prints even in a quiet run: a refusal means that the contact did not go in.
void Refuse(ImportRun& run, const std::string& name, const std::string& where, const std::string& why) {
  ++run.tally.refused;
  PrintError("%s: %s (%s): %s\n", kProgram, name.c_str(), where.c_str(), why.c_str());
}

// The record found for the mapped contact: by its UID, else by its name;
// -1 for a new contact, -2 for a name that several records hold.
RecordAt FindRecord(const ImportBook& book, const MappedContact& m) {
  // A UID that no record has is no end to the search: the contact is then looked for by name like
  // one without a UID.
  if (!m.uid.empty())
    if (RecordAt record = FindByUid(book, m.uid); record >= 0) return record;
  return FindByName(book, ContactNameKey(m));
}

bool SameAsRecord(const ComposedRecord& composed, ByteSpan record) {
  // The composed record comes in two pieces. The sizes are compared first, which keeps both memcmp
  // calls inside the record: a front of 40 and a rest of 60 bytes are compared only with a record
  // of 100.
  return composed.front.size() + composed.rest.size() == record.size() &&
         std::memcmp(composed.front.data(), record.data(), composed.front.size()) == 0 &&
         std::memcmp(composed.rest.data(), record.data() + composed.front.size(), composed.rest.size()) == 0;
}

// What the contact's run says beyond the change itself: values no field
// takes, texts transliterated, headings that follow no rule.
void SayAlso(ImportRun& run, const std::string& name, unsigned keptHeadings, bool isNew, bool changed) {
  if (run.options->quiet) return;
  const MappedContact& m = run.buffers->mapped;
  if (m.leftoverCount) {
    std::string what;
    for (int i = 0; i < m.leftoverCount; ++i) (what += i ? ", " : "") += m.leftovers[i].what;
    // The list of leftovers may be cut short, so the rest is given as a number: three listed and
    // two not read "a, b, c and 2 more". The verb below goes by the sum of both.
    if (m.leftoversNotListed) what += " and " + std::to_string(m.leftoversNotListed) + " more";
    PrintError("%s: %s: no field takes %s; %s in the address book only\n", kProgram, name.c_str(),
               what.c_str(), m.leftoverCount + m.leftoversNotListed == 1 ? "it stays" : "they stay");
  }
  // One bit a slot, the lowest for slot 0: the value 9 names slots 0 and 3.
  if (uint32_t bits = run.buffers->encoder.transliterated) {
    std::string slots;
    for (int slot = 0; slot < kSlotCount; ++slot)
      if (bits >> slot & 1) (slots += slots.empty() ? "" : ", ") += SlotName(slot);
    PrintError("%s: %s: transliterated into the code page: %s\n", kProgram, name.c_str(), slots.c_str());
  }
  static const char* const kHeadings[3] = {"index", "name", "phone"};
  // Concerns changed records alone: a heading the address book itself gives is no surprise, and in
  // an unchanged record nothing was at stake.
  for (int h = 0; !isNew && changed && h < 3; ++h)
    if (keptHeadings >> h & 1 && !IsGiven(m, HeadingSlot(h)))
      PrintError("%s: %s: its %s heading follows no rule of the book's: kept as it was\n", kProgram,
                 name.c_str(), kHeadings[h]);
  for (int h = 0; isNew && h < 3; ++h) {
    // Reads buffers.after, so for a new contact the kept record must have been read into it before
    // this call. An empty phone heading passes without a word.
    const ByteSpan made = run.buffers->after.wholeHeadings[h];
    if (made.empty() && h < 2)
      PrintError("%s: %s: its %s heading is empty: the address book gives nothing it is made of%s\n",
                 kProgram, name.c_str(), kHeadings[h], keptHeadings >> h & 1 ? " (the book follows no rule)" : "");
  }
}

// --dry-run: each text the record's change makes, old and new.
void PrintChange(ImportRun& run, const std::string& name, const Contact* before, ByteSpan after) {
  // Read into a record of its own, which leaves the run's `before` and `after` as they are for the
  // caller.
  PhoneRecord read;
  ReadRecordBytes(after, read);
  Contact now;
  ContactOfRecord(read, now);
  if (!before) PrintShown("%s: new contact\n", name.c_str());
  for (int slot = 0; slot < kSlotCount; ++slot) {
    // With no old record each old text is empty, so a new contact lists just the slots that hold
    // something.
    const ByteSpan old = before ? SlotText(*before, slot) : ByteSpan{};
    if (SameBytes(old, SlotText(now, slot))) continue;
    const std::string was = Shown(run.buffers->decoder, old);
    const std::string is = Shown(run.buffers->decoder, SlotText(now, slot));
    PrintShown("%s: %.*s: \"%s\" \xE2\x86\x92 \"%s\"\n", name.c_str(), static_cast<int>(SlotName(slot).size()),
               SlotName(slot).data(), was.c_str(), is.c_str());
  }
}

// A new contact from an address book seldom says the headings or the
// Index field: its name heading is its name as the export's FN shows it,
// its index its last name (else its company) in capitals, the way the
// export's own index headings read, its phone heading its phone. Each is said when it is made so;
// a book's learnt rule makes them instead wherever it can.
void FillNewHeadings(ImportRun& run, MappedContact& m, std::string (&texts)[2], const std::string& where) {
  const std::string_view last = m.texts[FieldSlot(kLastNameField)], company = m.texts[FieldSlot(kCompanyField)];
  const HeadingRule& index = run.book->rules.headings[0].rule;
  // The one field that a rule of a single part copies, or 0 when the rule has no part or several.
  const int indexField = index.partCount == 1 ? index.parts[0].field : 0;
  // A rule of several parts is left to make the heading whatever its fields hold. A rule of one
  // field counts only when that field has text, since it would otherwise make an empty heading.
  const bool indexMade = index.partCount && (indexField == 0 || !m.texts[FieldSlot(indexField)].empty());
  if (!IsGiven(m, HeadingSlot(0)) && !indexMade) {
    texts[0] = std::string(last.empty() ? company : last);
    // Only ASCII letters are raised; the bytes of other letters stay, so "Müller" gives "MüLLER".
    for (char& c : texts[0])
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    // Where the rule copies one empty field, the text goes into that field and the rule then makes
    // the heading from it, so that field and heading agree. With no rule it goes straight into the
    // heading.
    const int slot = indexField ? FieldSlot(indexField) : HeadingSlot(0);
    SetSlot(m, slot, texts[0]);
    if (!run.options->quiet && !texts[0].empty())
      PrintError("%s: %s: %s \"%s\", made of its name\n", kProgram, ContactName(run, nullptr, where).c_str(),
                 std::string(SlotName(slot)).c_str(), texts[0].c_str());
  }
  if (!IsGiven(m, HeadingSlot(2)) && !run.book->rules.headings[2].rule.partCount &&
      !m.texts[FieldSlot(kPhoneField)].empty())
    SetSlot(m, HeadingSlot(2), m.texts[FieldSlot(kPhoneField)]);
  // The name heading is known not to be given here, so ContactName joins first and last name, or
  // takes the company.
  if (!IsGiven(m, HeadingSlot(1)) && !run.book->rules.headings[1].rule.partCount) {
    texts[1] = ContactName(run, nullptr, where);
    if (texts[1] == "the contact of " + where) return;
    SetSlot(m, HeadingSlot(1), texts[1]);
    if (!run.options->quiet)
      PrintError("%s: %s: the book's name headings follow no rule: \"%s\", made of its name\n", kProgram,
                 texts[1].c_str(), texts[1].c_str());
  }
}

}  // namespace

RecordAt FindContactRecord(const ImportBook& book, const MappedContact& mapped) { return FindRecord(book, mapped); }

// Texts that were not given count as empty. Both the search in memory and the planned lookups take
// their name key from here, so they match names alike.
uint64_t ContactNameKey(const MappedContact& m) {
  auto given = [&](int slot) { return IsGiven(m, slot) ? m.texts[slot] : std::string_view{}; };
  return NameKey(given(FieldSlot(kLastNameField)), given(FieldSlot(kFirstNameField)), given(FieldSlot(kCompanyField)),
                 given(HeadingSlot(1)));
}

void ImportContact(ImportRun& run, const std::string& where, RecordAt given) {
  ImportBuffers& b = *run.buffers;
  ImportBook& book = *run.book;
  const MappedContact& m = b.mapped;
  // From here on -1 means a new contact, whether the caller asked for one or the search found
  // none.
  const RecordAt record = given == kFindRecord ? FindRecord(book, m) : given;
  Contact before;
  if (record >= 0) ReadBookRecord(book, record, b.before, before);
  const Contact* old = record >= 0 ? &before : nullptr;
  const std::string name = ContactName(run, old, where);
  if (record == -2) return Refuse(run, name, where, "more than one record has this name; give the card its UID");
  std::string newHeadings[2];
  // Must come before MakeBookEdit: `m` is the same buffer, so the edit takes in the headings
  // filled here. The strings are held in this function so that they last until the record is
  // composed.
  if (!old) FillNewHeadings(run, b.mapped, newHeadings, where);
  BookTextRefusal refusal;
  if (!MakeBookEdit(b.encoder, b.decoder, old, m, refusal)) return Refuse(run, name, where, DescribeRefusal(refusal).text);
  // A copy, as RemakeHeadings adds the remade headings to it; `made` has to live until the
  // composing below is done.
  RecordEdit edit = b.encoder.edit;
  ShortString made[3];
  const unsigned kept = RemakeHeadings(book.rules, old ? &b.before : nullptr, edit, made);
  const ComposedRecord composed = old ? ComposeRecord(b.composer, RecordBytes(book, record), edit)
                                      : ComposeNewRecord(b.composer, book.shared, edit);
  if (composed.refusal != ComposeRefusal::kNone) return Refuse(run, name, where, RefusalReason(composed.refusal));
  // A contact that composes to the very bytes of its record is not kept as a change, so importing
  // the same data again leaves the record alone.
  if (old && SameAsRecord(composed, RecordBytes(book, record))) {
    ++run.tally.unchanged;
    SayAlso(run, name, kept, false, false);
    return;
  }
  // A new record has no place yet. A changed one moves only when its index or name heading
  // differs, the two the merge orders by; a new phone number alone leaves it where it lies.
  bool placed = !old;
  if (old) {
    ReadRecordBytes(composed.front, b.after);
    placed = !SameBytes(b.after.wholeHeadings[0], before.indexHeading) ||
             !SameBytes(b.after.wholeHeadings[1], before.nameHeading);
  }
  // The first change of a record in a run stands; a later contact for the same record is refused.
  // This holds in a dry run too, as changes are kept there as well.
  if (!KeepChange(book, record, composed.front, composed.rest, placed))
    return Refuse(run, name, where, "an earlier card or row of the run is this contact too");
  ++(old ? run.tally.changed : run.tally.added);
  // Read back from the kept bytes, whole: SayAlso looks at the headings in `after`, and for a new
  // contact nothing has filled it yet.
  ReadRecordBytes(ChangeBytes(book, book.changes.back()), b.after);
  if (run.options->dryRun) PrintChange(run, name, old, ChangeBytes(book, book.changes.back()));
  SayAlso(run, name, kept, !old, true);
}

namespace {

// Whether the bytes begin as a vCard does (after a byte order mark and
// blank lines); else they are read as CSV.
bool LooksLikeVcard(ByteSpan bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), std::min<size_t>(bytes.size(), 4096));
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  while (!text.empty() && (text[0] == '\r' || text[0] == '\n' || text[0] == ' ' || text[0] == '\t')) text.remove_prefix(1);
  constexpr std::string_view kBegin = "BEGIN:VCARD";
  if (text.size() < kBegin.size()) return false;
  // Clearing bit 0x20 folds the case of ASCII letters: 'b' (0x62) becomes 'B' (0x42).
  for (size_t i = 0; i < kBegin.size(); ++i)
    if ((text[i] & ~0x20) != (kBegin[i] & ~0x20) && kBegin[i] != ':') return false;
  return true;
}

std::string Where(const char* path, uint64_t line) { return std::string(path) + " line " + std::to_string(line); }

// The file read a block at a time, so that memory stays what the readers
// hold whatever its size.
struct FileSource {
  int fd = -1;
  const char* path = nullptr;
  // The file's beginning, read ahead to tell vCard from CSV and then given to the reader ahead of
  // the rest, so the file need not be rewound.
  uint8_t first[4096];
  size_t firstLength = 0, firstTaken = 0;
  ~FileSource() {
    if (fd >= 0) close(fd);
  }
};

size_t FillFromFile(void* target, uint8_t* into, size_t room) {
  FileSource& f = *static_cast<FileSource*>(target);
  // The bytes read ahead go out first, perhaps fewer than there is room for; the next call goes on
  // from there or from the file. 0 means the end of the file.
  if (f.firstTaken < f.firstLength) {
    const size_t n = std::min(room, f.firstLength - f.firstTaken);
    std::memcpy(into, f.first + f.firstTaken, n);
    f.firstTaken += n;
    return n;
  }
  for (;;) {
    const ssize_t n = read(f.fd, into, room);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) FailOn(Reason::kCannotOpenInput, ExportFileName(f.path), errno);
  }
}

void OpenSource(FileSource& f, const char* path) {
  f.path = path;
  // O_NONBLOCK keeps the open from waiting on a pipe without a writer. Once the file is known to
  // be a regular one, the flag is taken off again.
  f.fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  if (f.fd < 0 || fstat(f.fd, &st) != 0) FailOn(Reason::kCannotOpenInput, ExportFileName(path), errno);
  if (S_ISDIR(st.st_mode)) FailOn(Reason::kCannotOpenInput, ExportFileName(path), EISDIR);
  if (!S_ISREG(st.st_mode)) FailOn(Reason::kInputNotRegular, ExportFileName(path));
  fcntl(f.fd, F_SETFL, 0);
  while (f.firstLength < sizeof f.first) {
    const size_t n = FillFromFile(&f, f.first + f.firstLength, sizeof f.first - f.firstLength);
    if (n == 0) break;
    f.firstLength += n;
    // Marks what has been read as taken, so that the next FillFromFile reads on from the file
    // instead of copying these bytes again. After 1000 bytes, it asks for the other 3096.
    f.firstTaken = f.firstLength;
  }
  f.firstTaken = 0;
}

}  // namespace

void WalkFile(ImportRun& run, const char* path, bool looking, MappedVisitor visit, void* context) {
  FileSource file;
  OpenSource(file, path);
  const VcardSource source{FillFromFile, &file};
  ImportBuffers& b = *run.buffers;
  if (LooksLikeVcard({file.first, file.firstLength})) {
    StartVcardReader(b.vcards, source);
    for (VcardStatus status; (status = ReadVcard(b.vcards, b.card)) != VcardStatus::kEnd;) {
      const std::string where = Where(path, b.card.line);
      if (status != VcardStatus::kCard) {
        // An unreadable card is not visited in either kind of walk. ImportFiles' planned lookups
        // count visits, so both walks must number the contacts alike.
        if (!looking) Refuse(run, "a card", where, std::string(VcardStatusText(status)));
        continue;
      }
      MapCardBack(b.card, b.mapped);
      visit(context, where);
    }
    CloseVcardReader(b.vcards);
    return;
  }
  StartCsvReader(b.csv, source);
  CsvStatus status = ReadCsvHeader(b.csv);
  if (status != CsvStatus::kRow) {
    if (looking) return;
    FailSaying(Reason::kWriteFailed, std::string(path) + ": " + std::string(CsvStatusText(status)));
  }
  while ((status = ReadCsvRow(b.csv)) == CsvStatus::kRow) {
    MapCsvRow(b.csv, b.mapped);
    visit(context, Where(path, b.csv.rowLine));
  }
  // The rows before the failure have been visited by now. A looking walk ends quietly here, and
  // the import's own walk meets the same row and says why.
  if (status != CsvStatus::kEnd && !looking)
    FailSaying(Reason::kWriteFailed, Where(path, b.csv.rowLine) + ": " + std::string(CsvStatusText(status)));
}
