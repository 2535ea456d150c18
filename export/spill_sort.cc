#include "export/spill_sort.h"

#include <algorithm>

#include "base/failure.h"
#include "platform/scratch_file.h"

namespace {

bool Before(const SpillEntry& a, const SpillEntry& b) {
  if (a.first != b.first) return a.first < b.first;
  return a.second != b.second ? a.second < b.second : a.third < b.third;
}

void SpillRun(SpillSort& sort) {
  if (sort.table.empty()) return;
  if (sort.fd < 0) sort.fd = OpenScratchFile();
  std::sort(sort.table.begin(), sort.table.end(), Before);
  AppendScratch(sort.fd, sort.table.data(), sort.table.size() * sizeof(SpillEntry));
  const int64_t count = static_cast<int64_t>(sort.table.size());
  sort.runs.push_back({sort.spilled, sort.spilled + count, 0, 0, 0});
  sort.spilled += count;
  sort.table.clear();
}

// Reads the run's next entries into its share of the table; false when it
// has none left.
bool Refill(SpillSort& sort, SpillSort::Run& run, size_t share) {
  const size_t count = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(share), run.end - run.next));
  if (count == 0) return false;
  ReadScratch(sort.fd, run.next * static_cast<int64_t>(sizeof(SpillEntry)), &sort.table[run.from],
              count * sizeof(SpillEntry));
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

void AddEntry(SpillSort& sort, SpillEntry entry) {
  if (sort.table.size() == sort.room) SpillRun(sort);
  if (sort.table.size() == sort.table.capacity())
    sort.table.reserve(std::min(sort.room, std::max<size_t>(1024, 2 * sort.table.size())));
  sort.table.push_back(entry);
}

void StartReading(SpillSort& sort) {
  sort.taken = 0;
  if (sort.runs.empty()) {
    std::sort(sort.table.begin(), sort.table.end(), Before);
    return;
  }
  SpillRun(sort);
  // Every run reads through its own share of the table.
  if (sort.runs.size() > sort.room) FailIo(kReadError, "scratch file");
  const size_t share = sort.room / sort.runs.size();
  sort.table.resize(sort.room);
  for (uint32_t i = 0; i < sort.runs.size(); ++i) {
    sort.runs[i].from = i * share;
    Refill(sort, sort.runs[i], share);
    sort.heads.push_back(i);
  }
  std::make_heap(sort.heads.begin(), sort.heads.end(), HeadAfter{sort});
}

bool NextEntry(SpillSort& sort, SpillEntry& entry) {
  if (sort.runs.empty()) {
    if (sort.taken == sort.table.size()) return false;
    entry = sort.table[sort.taken++];
    return true;
  }
  if (sort.heads.empty()) return false;
  std::pop_heap(sort.heads.begin(), sort.heads.end(), HeadAfter{sort});
  SpillSort::Run& run = sort.runs[sort.heads.back()];
  entry = sort.table[run.from + run.at++];
  if (run.at == run.held && !Refill(sort, run, sort.room / sort.runs.size())) {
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
  std::vector<SpillEntry>().swap(sort.table);
  sort.runs.clear();
  sort.heads.clear();
  sort.taken = 0;
}
