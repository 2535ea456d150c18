#include "driver/import_lookup.h"

#include <cstdint>
#include <limits>
#include <string>

#include "base/failure.h"
#include "driver/import_book.h"

namespace {

// A name that more than one record holds.
constexpr uint64_t kSeveral = std::numeric_limits<uint64_t>::max();
// The most records indexed in memory.
constexpr uint32_t kIndexedRecords = uint32_t{1} << 17;
// Each of the plan's five tables: 384 KiB at most.
constexpr size_t kLookupRoom = size_t{1} << 14;

struct Plan {
  ImportRun& run;
  SpillSort bookUids, bookNames;  // (key, ordinal, record), (name key, record, 0)
  SpillSort askedUids, askedNames;  // (key, ordinal, contact), (name key, contact, 0)
  uint64_t contact = 0;
};

void SetRoom(SpillSort& sort) { sort.room = kLookupRoom; }

void NoteContact(void* context, const std::string&) {
  Plan& plan = *static_cast<Plan*>(context);
  const MappedContact& m = plan.run.buffers->mapped;
  uint64_t key = 0;
  uint32_t ordinal = 1;
  if (!m.uid.empty() && ParseBookUid(*plan.run.book, m.uid, key, ordinal))
    AddEntry(plan.askedUids, {key, ordinal, plan.contact});
  if (const uint64_t name = ContactNameKey(m)) AddEntry(plan.askedNames, {name, plan.contact, 0});
  ++plan.contact;
}

// The UIDs asked for that a record has.
void JoinUids(Plan& plan, SpillSort& answers) {
  StartReading(plan.bookUids);
  StartReading(plan.askedUids);
  SpillEntry held, asked;
  bool left = NextEntry(plan.bookUids, held);
  while (NextEntry(plan.askedUids, asked)) {
    while (left && (held.first < asked.first || (held.first == asked.first && held.second < asked.second)))
      left = NextEntry(plan.bookUids, held);
    if (left && held.first == asked.first && held.second == asked.second) AddEntry(answers, {asked.third, 0, held.third});
  }
  ClearSpill(plan.bookUids);
  ClearSpill(plan.askedUids);
}

// The names asked for that one record or several have.
void JoinNames(Plan& plan, SpillSort& answers) {
  StartReading(plan.bookNames);
  StartReading(plan.askedNames);
  SpillEntry held, asked;
  bool left = NextEntry(plan.bookNames, held);
  uint64_t name = 0, record = 0;
  bool found = false;
  while (NextEntry(plan.askedNames, asked)) {
    if (!found || name != asked.first) {
      while (left && held.first < asked.first) left = NextEntry(plan.bookNames, held);
      found = left && held.first == asked.first;
      if (!found) continue;
      name = held.first;
      record = held.second;
      while ((left = NextEntry(plan.bookNames, held)) && held.first == name) record = kSeveral;
    }
    AddEntry(answers, {asked.second, 1, record});
  }
  ClearSpill(plan.bookNames);
  ClearSpill(plan.askedNames);
}

// The book's records and the files' contacts walked once each, joined.
void PlanLookups(FileLookups& lookups, ImportRun& run, const std::vector<const char*>& files) {
  Plan plan{run, {}, {}, {}, {}, 0};
  for (SpillSort* sort : {&plan.bookUids, &plan.bookNames, &plan.askedUids, &plan.askedNames, &lookups.answers})
    SetRoom(*sort);
  WalkBookKeys(*run.book, nullptr, run.buffers->decoder, [](void* to, RecordAt at, uint64_t key, uint32_t ordinal,
                                                             uint64_t name) {
    Plan& p = *static_cast<Plan*>(to);
    AddEntry(p.bookUids, {key, ordinal, static_cast<uint64_t>(at)});
    if (name) AddEntry(p.bookNames, {name, static_cast<uint64_t>(at), 0});
  }, &plan);
  // A file that cannot be read stops the walk where the import will stop
  // and say why, after the contacts before it; any other failure (the
  // scratch file's) ends the run here.
  try {
    for (const char* file : files) WalkFile(run, file, true, NoteContact, &plan);
  } catch (const Failure& failure) {
    if (failure.reason != Reason::kCannotOpenInput && failure.reason != Reason::kInputNotRegular) throw;
  }
  JoinUids(plan, lookups.answers);
  JoinNames(plan, lookups.answers);
  StartReading(lookups.answers);
  lookups.left = NextEntry(lookups.answers, lookups.next);
}

// The record of the next contact: by its UID, else by its name; -1 for
// none, -2 for a name that several records hold.
RecordAt NextLookup(FileLookups& lookups) {
  const uint64_t contact = lookups.contact++;
  RecordAt found = -1;
  bool byUid = false;
  for (; lookups.left && lookups.next.first == contact; lookups.left = NextEntry(lookups.answers, lookups.next)) {
    if (byUid) continue;
    byUid = lookups.next.second == 0;
    found = lookups.next.third == kSeveral ? -2 : static_cast<RecordAt>(lookups.next.third);
  }
  return found;
}

}  // namespace

void ImportFiles(ImportRun& run, const std::vector<const char*>& files) {
  // A book this small is indexed in memory (40 bytes a record, 5 MiB at
  // most), which spares the files' second reading.
  if (run.book->recordCount <= kIndexedRecords) {
    IndexBookRecords(*run.book, nullptr, run.buffers->decoder);
    for (const char* file : files)
      WalkFile(run, file, false, [](void* to, const std::string& where) {
        ImportContact(*static_cast<ImportRun*>(to), where);
      }, &run);
    return;
  }
  FileLookups lookups;
  PlanLookups(lookups, run, files);
  struct Walk {
    ImportRun& run;
    FileLookups& lookups;
  } walk{run, lookups};
  for (const char* file : files)
    WalkFile(run, file, false, [](void* to, const std::string& where) {
      Walk& w = *static_cast<Walk*>(to);
      ImportContact(w.run, where, NextLookup(w.lookups));
    }, &walk);
}
