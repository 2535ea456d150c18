// Micro-benchmarks of the inner loops every job runs once per record, on an
// in-memory phonebook of generated records (so the disk plays no part).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/record_maker.h"
#include "phonebook/reader.h"
#include "platform/run_context.h"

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
  std::vector<int64_t> recordOffsets;
  std::vector<int64_t> addressOffsets;
  std::string book;  // the phonebook's bytes, for records parsed in place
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
      s->recordOffsets.push_back(static_cast<int64_t>(at));
      s->addressOffsets.push_back(static_cast<int64_t>(ItemOffset(book, at, 6)));
    }
    s->bytes = static_cast<int64_t>(book.size());
    s->files.Put("BENCH.ADR", book);
    s->book = book;
    return s;
  }();
  return *sample;
}

// The phonebook opened at its first record; the caller closes it.
void OpenSample(PhonebookFile& file) {
  Sample& sample = TheSample();
  OpenExisting(sample.files, file, "BENCH.ADR");
  Seek(file, sample.recordOffsets.front());
}

// One record a pass, read in place and moved past, with what `use` takes
// of it; the sample is walked again from its first record at its end.
template <typename Use>
void WalkSample(benchmark::State& state, Use use) {
  Sample& sample = TheSample();
  static PhonebookFile file;
  OpenSample(file);
  PhoneRecord record;
  uint32_t counter = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    ReadRecord(file, record, counter);
    benchmark::DoNotOptimize(record.itemsFit);
    bytes += use(record);
    Seek(file, record.recordEnd);
    if (AtEnd(file)) Seek(file, sample.recordOffsets.front());
  }
  benchmark::DoNotOptimize(bytes);
  CloseFile(file);
  state.SetItemsProcessed(state.iterations());
}

void BM_ReadRecord(benchmark::State& state) {
  WalkSample(state, [](const PhoneRecord&) { return size_t{0}; });
  state.SetBytesProcessed(state.iterations() * TheSample().bytes / kRecords);
}
BENCHMARK(BM_ReadRecord);

// The listing's walk of one record: the record in place, the damage rule's
// item test, the key field the selection tests, the three headings.
void BM_ListingWalk(benchmark::State& state) {
  WalkSample(state, [](const PhoneRecord& record) {
    return Field(record, kIndexField).size() + record.indexHeading.size() + record.nameHeading.size() +
           record.phoneHeading.size();
  });
}
BENCHMARK(BM_ListingWalk);

// The dump's walk of one record: the record in place and all 24 fields.
void BM_DumpWalk(benchmark::State& state) {
  WalkSample(state, [](const PhoneRecord& record) {
    size_t bytes = 0;
    for (int n = 1; n <= kFieldCount; ++n) bytes += Field(record, n).size();
    return bytes;
  });
}
BENCHMARK(BM_DumpWalk);

// The first `count` records of the sample, parsed where they lie in its
// bytes, so they stay valid together.
std::vector<PhoneRecord>& SampleRecords(size_t count) {
  static std::vector<PhoneRecord> records;
  if (records.size() >= count) return records;
  Sample& sample = TheSample();
  records.resize(count);
  const auto* bytes = reinterpret_cast<const uint8_t*>(sample.book.data());
  for (size_t i = 0; i < count; ++i) {
    PhoneRecord& record = records[i];
    int64_t at = sample.recordOffsets[i];
    int64_t end = sample.recordOffsets[i + 1];
    record.recordPos = at;
    record.recordLen = static_cast<int32_t>(end - at);
    record.recordEnd = end;
    ParseRecord(ByteSpan{bytes + at, static_cast<size_t>(end - at)}, at, sample.bytes, record);
  }
  return records;
}

#ifdef NUMBRIX_HAVE_FILTERS
// Items 1, 2 and 6 of each record, copied into the item buffer before each
// pass, as the rewrite reads them; the copy is part of the figure.
template <CaseFilter filter>
void BM_CaseFilter(benchmark::State& state) {
  Sample& sample = TheSample();
  static PhonebookFile file;
  OpenSample(file);
  struct Item {
    std::vector<uint8_t> bytes;
    uint16_t number;
  };
  std::vector<Item> items;
  for (size_t r = 0; r < 512; ++r)
    for (int number : {1, 2, 6}) {
      int64_t start = static_cast<int64_t>(ItemOffset(sample.book, static_cast<size_t>(sample.recordOffsets[r]), number));
      Seek(file, start);
      int32_t length = ReadLength(file, ItemKind);
      Item item{std::vector<uint8_t>(static_cast<size_t>(length)), static_cast<uint16_t>(number)};
      Seek(file, start);
      BlockRead(file, item.bytes.data(), length);
      items.push_back(std::move(item));
    }
  CloseFile(file);
  JobOptions options;
  options.allTextFields = true;
  options.caseField = 0;
  static uint8_t buffer[kMaxItemLength];
  size_t next = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    const Item& item = items[next];
    std::memcpy(buffer, item.bytes.data(), item.bytes.size());
    filter(buffer, static_cast<uint16_t>(item.bytes.size()), item.number, options);
    benchmark::DoNotOptimize(buffer);
    bytes += static_cast<int64_t>(item.bytes.size());
    if (++next == items.size()) next = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_CaseFilter<UpperFilter>)->Name("BM_UpperFilter");
BENCHMARK(BM_CaseFilter<LowerFilter>)->Name("BM_LowerFilter");
BENCHMARK(BM_CaseFilter<FirstWordFilter>)->Name("BM_FirstWordFilter");
BENCHMARK(BM_CaseFilter<InitialCapsFilter>)->Name("BM_InitialCapsFilter");
#endif

#ifdef NUMBRIX_HAVE_COMPARE
// Each record against the one `step` records after it, in both files.
void CompareLoop(benchmark::State& state, size_t step) {
  std::vector<PhoneRecord>& records = SampleRecords(1024);
  static PhonebookFile first, second;
  OpenSample(first);
  OpenSample(second);
  JobOptions options;
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(CompareRecords(records[next], records[next + step], first, second, options));
    if (++next + step == records.size()) next = 0;
  }
  CloseFile(first);
  CloseFile(second);
  state.SetItemsProcessed(state.iterations());
}

// Neighbouring records, as a merge meets them: most differ in the index
// heading, the rest in the name heading.
void BM_CompareRecordsNeighbours(benchmark::State& state) { CompareLoop(state, 1); }
BENCHMARK(BM_CompareRecordsNeighbours);

// A record against its own copy: every test passes, the 24 fields and the
// note items are compared.
void BM_CompareRecordsDuplicates(benchmark::State& state) { CompareLoop(state, 0); }
BENCHMARK(BM_CompareRecordsDuplicates);
#endif

}  // namespace

BENCHMARK_MAIN();
