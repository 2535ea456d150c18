// The records numbrix-import's files name, found in a fixed memory: the
// book's UIDs and names and the files' contacts' are sorted apart
// (export/spill_sort.h) and joined, and the import then takes each
// contact's record in the files' order, as FindContactRecord would find
// it through an index of every record. The files are read twice.
#pragma once

#include <cstdint>
#include <vector>

#include "driver/import_contacts.h"
#include "export/spill_sort.h"

struct FileLookups {
  // (contact's number, 0 by UID or 1 by name, record or kSeveral), sorted.
  SpillSort answers;
  SpillEntry next;
  bool left = false;
  uint64_t contact = 0;  // the next contact's number
};

// Every contact of the files, one after another as WalkFile gives them,
// through ImportContact with the record the lookups found for it; a book
// of up to 131,072 records is indexed in memory instead.
void ImportFiles(ImportRun& run, const std::vector<const char*>& files);
