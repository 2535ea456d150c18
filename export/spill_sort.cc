#include "export/spill_sort.h"

#include <algorithm>

#include "base/failure.h"
#include "platform/scratch_file.h"

namespace {

bool Before(const SpillPair& a, const SpillPair& b) {
  return a.first != b.first ? a.first < b.first : a.second < b.second;
}

void SpillRun(SpillSort& sort) {
  if (sort.table.empty()) return;
  if (sort.fd < 0) sort.fd = OpenScratchFile();
  std::sort(sort.table.begin(), sort.table.end(), Before);
  AppendScratch(sort.fd, sort.table.data(), sort.table.size() * sizeof(SpillPair));
  const int64_t count = static_cast<int64_t>(sort.table.size());
  sort.runs.push_back({sort.spilled, sort.spilled + count, 0, 0, 0});
  sort.spilled += count;
  sort.table.clear();
}

// Reads the run's next pairs into its share of the table; false when it
// has none left.
bool Refill(SpillSort& sort, SpillSort::Run& run, size_t share) {
  const size_t count = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(share), run.end - run.next));
  if (count == 0) return false;
  ReadScratch(sort.fd, run.next * static_cast<int64_t>(sizeof(SpillPair)), &sort.table[run.from],
              count * sizeof(SpillPair));
  run.next += static_cast<int64_t>(count);
  run.held = count;
  run.at = 0;
  return true;
}

struct HeadAfter {
  const SpillSort& sort;
  bool operator()(uint32_t a, uint32_t b) const {
    const SpillSort::Run &x = sort.runs[a], &y = sort.runs[b];
    return Before(sort.table[y.from + y.at], sort.table[x.from + x.at]);
  }
};

}  // namespace

SpillSort::~SpillSort() { CloseScratchFile(fd); }

void AddPair(SpillSort& sort, SpillPair pair) {
  if (sort.table.capacity() < kSpillPairs) sort.table.reserve(kSpillPairs);
  if (sort.table.size() == kSpillPairs) SpillRun(sort);
  sort.table.push_back(pair);
}

void StartReading(SpillSort& sort) {
  sort.reading = true;
  sort.taken = 0;
  if (sort.runs.empty()) {
    std::sort(sort.table.begin(), sort.table.end(), Before);
    return;
  }
  SpillRun(sort);
  // Every run reads through its own share of the table.
  if (sort.runs.size() > kSpillPairs) FailIo(kReadError, "scratch file");
  const size_t share = kSpillPairs / sort.runs.size();
  sort.table.resize(kSpillPairs);
  for (uint32_t i = 0; i < sort.runs.size(); ++i) {
    sort.runs[i].from = i * share;
    Refill(sort, sort.runs[i], share);
    sort.heads.push_back(i);
  }
  std::make_heap(sort.heads.begin(), sort.heads.end(), HeadAfter{sort});
}

bool NextPair(SpillSort& sort, SpillPair& pair) {
  if (sort.runs.empty()) {
    if (sort.taken == sort.table.size()) return false;
    pair = sort.table[sort.taken++];
    return true;
  }
  if (sort.heads.empty()) return false;
  std::pop_heap(sort.heads.begin(), sort.heads.end(), HeadAfter{sort});
  SpillSort::Run& run = sort.runs[sort.heads.back()];
  pair = sort.table[run.from + run.at++];
  if (run.at == run.held && !Refill(sort, run, kSpillPairs / sort.runs.size())) {
    sort.heads.pop_back();
    return true;
  }
  std::push_heap(sort.heads.begin(), sort.heads.end(), HeadAfter{sort});
  return true;
}

void ClearSpill(SpillSort& sort) {
  CloseScratchFile(sort.fd);
  sort.fd = -1;
  sort.spilled = 0;
  std::vector<SpillPair>().swap(sort.table);
  sort.runs.clear();
  sort.heads.clear();
  sort.taken = 0;
  sort.reading = false;
}
