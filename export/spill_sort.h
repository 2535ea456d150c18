// Pairs of numbers sorted in a fixed memory, as sort(1) sorts lines: a
// table of kSpillPairs pairs; each time it fills, it is sorted and written
// to a scratch file as a run, and the runs are merged as they are read
// back, each through its share of the table. A sort that never fills the
// table never makes the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Ordered by `first`, then `second`.
struct SpillPair {
  uint64_t first = 0, second = 0;
};

// The table's pairs (16 bytes each): 1 MiB.
constexpr size_t kSpillPairs = size_t{1} << 16;

struct SpillSort {
  SpillSort() = default;
  SpillSort(const SpillSort&) = delete;
  SpillSort& operator=(const SpillSort&) = delete;
  ~SpillSort();
  std::vector<SpillPair> table;
  int fd = -1;           // the scratch file, once a run is spilled
  int64_t spilled = 0;   // pairs in it
  // A run: its pairs in the file [next, end) not yet read, and those read
  // into table[from, from + held), of which `at` are taken.
  struct Run {
    int64_t next = 0, end = 0;
    size_t from = 0, held = 0, at = 0;
  };
  std::vector<Run> runs;
  std::vector<uint32_t> heads;  // the runs not yet taken, a heap by their next pair
  size_t taken = 0;             // unspilled: the pairs of `table` given so far
  bool reading = false;
};

void AddPair(SpillSort& sort, SpillPair pair);
// Ends the adding: the pairs come out sorted from NextPair.
void StartReading(SpillSort& sort);
bool NextPair(SpillSort& sort, SpillPair& pair);
// Forgets every pair and lets go of the table and the file.
void ClearSpill(SpillSort& sort);
