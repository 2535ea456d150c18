// Micro-benchmarks of the inner loops every job runs once per record, on an
// in-memory phonebook of generated records (so the disk plays no part).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/record_maker.h"
#include "phonebook/reader.h"
#include "platform/platform.h"

#if __has_include("casefix/filters.h")
#include "casefix/filters.h"
#define NUMBRIX_HAVE_FILTERS 1
#endif
#if __has_include("merge/compare.h")
#include "merge/compare.h"
#define NUMBRIX_HAVE_COMPARE 1
#endif

namespace {

constexpr int kRecords = 4000;

// One phonebook for every benchmark, with the offsets the loops need.
struct Sample {
  MemoryFileSystem files;
  Platform platform;
  std::vector<int32_t> recordOffsets;
  std::vector<int32_t> addressOffsets;
  int64_t bytes = 0;
};

Sample& TheSample() {
  static Sample* sample = [] {
    auto* s = new Sample;
    RecordMaker maker;
    std::string book = BuildPhonebook({}, BenchHeaderContent());
    std::string record;
    for (int i = 0; i < kRecords; ++i) {
      size_t at = book.size();
      NextRecordBytes(maker, record);
      book += record;
      s->recordOffsets.push_back(static_cast<int32_t>(at));
      s->addressOffsets.push_back(static_cast<int32_t>(ItemOffset(book, at, 6)));
    }
    s->bytes = static_cast<int64_t>(book.size());
    s->files.Put("BENCH.ADR", book);
    s->platform.files = &s->files;
    return s;
  }();
  SetCurrentPlatform(sample->platform);
  return *sample;
}

// The phonebook opened at its first record; the caller closes it.
void OpenSample(PhonebookFile& file) {
  Sample& sample = TheSample();
  OpenExisting(file, MakeShortString("BENCH.ADR"));
  Seek(file, sample.recordOffsets.front());
}

void BM_ReadRecord(benchmark::State& state) {
  Sample& sample = TheSample();
  static PhonebookFile file;
  OpenSample(file);
  PhoneRecord record;
  uint32_t counter = 0;
  for (auto _ : state) {
    ReadRecord(file, record, counter);
    Seek(file, record.recordEnd);
    if (AtEnd(file)) Seek(file, sample.recordOffsets.front());
    benchmark::DoNotOptimize(record);
  }
  CloseFile(file);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * sample.bytes / kRecords);
}
BENCHMARK(BM_ReadRecord);

void BM_ReadAddressFields(benchmark::State& state) {
  Sample& sample = TheSample();
  static PhonebookFile file;
  OpenSample(file);
  PhoneRecord record;
  size_t next = 0;
  for (auto _ : state) {
    Seek(file, sample.addressOffsets[next]);
    ReadAddressFields(file, record);
    benchmark::DoNotOptimize(record);
    if (++next == sample.addressOffsets.size()) next = 0;
  }
  CloseFile(file);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadAddressFields);

}  // namespace

BENCHMARK_MAIN();
