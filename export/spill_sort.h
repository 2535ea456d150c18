// Entries of three numbers sorted in a fixed memory, as sort(1) sorts
// lines: a table of at most `room` entries; each time it fills, it is
// sorted and written to a scratch file as a run, and the runs are merged as they are read
// back, each through its share of the table. A sort that never fills the
// table never makes the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Ordered by `first`, then `second`, then `third`.
struct SpillEntry {
  uint64_t first = 0, second = 0, third = 0;
};

// A table's room unless told (24 bytes an entry): 1.5 MiB, taken only as
// entries come.
constexpr size_t kSpillEntries = size_t{1} << 16;

struct SpillSort {
  SpillSort() = default;
  SpillSort(const SpillSort&) = delete;
  SpillSort& operator=(const SpillSort&) = delete;
  ~SpillSort();
  size_t room = kSpillEntries;  // the table's entries at most, set before the first AddEntry
  std::vector<SpillEntry> table;
  int fd = -1;           // the scratch file, once a run is spilled
  int64_t spilled = 0;   // entries in it
  // A run: its entries in the file [next, end) not yet read, and those read
  // into table[from, from + held), of which `at` are taken.
  struct Run {
    int64_t next = 0, end = 0;
    size_t from = 0, held = 0, at = 0;
  };
  std::vector<Run> runs;
  std::vector<uint32_t> heads;  // the runs not yet taken, a heap by their next entry
  size_t taken = 0;             // unspilled: the entries of `table` given so far
};

void AddEntry(SpillSort& sort, SpillEntry entry);
// Ends the adding: the entries come out sorted from NextEntry.
void StartReading(SpillSort& sort);
bool NextEntry(SpillSort& sort, SpillEntry& entry);
// Forgets every entry and lets go of the table and the file.
void ClearSpill(SpillSort& sort);
