// The sync's plan at the size of the bench phonebook's folder: a state of
// 130,000 contacts read, every card file listed against it, every record
// claiming its entry and each contact's three-way step decided. The state
// lies in memory (the disk plays no part); the cards' digests are given.
// Here (one core of 15, others busy): the 10.2 MB state loaded in 27 ms,
// planned in 45 ms, a first state made in 46 ms, a next state in 51 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "sync/next_state.h"
#include "sync/record_uid.h"
#include "sync/state_test_support.h"

namespace {

constexpr size_t kContacts = 130000;

struct SyncSample {
  std::string state;
  std::vector<TestEntry> entries;    // in the state's order
};

SyncSample& TheSyncSample() {
  static SyncSample* sample = [] {
    auto* s = new SyncSample;
    const StateHead head = TestHead();
    const uint64_t seed = StateHashSeed(head);
    for (size_t i = 0; i < kContacts; ++i) {
      std::string index = "NAME", name = "First Name ";
      index.append(std::to_string(i * 7 % kContacts));
      name.append(std::to_string(i));
      const ByteSpan x(reinterpret_cast<const uint8_t*>(index.data()), index.size());
      const ByteSpan n(reinterpret_cast<const uint8_t*>(name.data()), name.size());
      const uint64_t key = FoldedHeadingsKey(x, n);
      std::string uid(MakeSyncUid("PHONE.ADR", key, 1).view()), card = uid;
      card.append(".vcf");
      s->entries.push_back({key, HeadingsCheck(x, n, seed), i, i, 1, card, uid});
    }
    std::sort(s->entries.begin(), s->entries.end(), [](const TestEntry& a, const TestEntry& b) { return a.key < b.key; });
    if (MakeState(head, s->entries, s->state)) std::abort();
    return s;
  }();
  return *sample;
}

void BM_SyncStateLoad(benchmark::State& state) {
  SyncSample& s = TheSyncSample();
  auto buffer = std::make_unique<StateReadBuffer>();
  char why[160];
  for (auto _ : state) {
    StateIndex index;
    if (LoadState(SourceOver(s.state), index, *buffer, why)) std::abort();
    benchmark::DoNotOptimize(index.entries);
  }
  state.SetItemsProcessed(state.iterations() * kContacts);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.state.size()));
}
BENCHMARK(BM_SyncStateLoad)->Unit(benchmark::kMillisecond);

// Listing, claiming and deciding; one card in a hundred edited in the
// address book and one record in a hundred edited in the phonebook.
void BM_SyncPlan(benchmark::State& state) {
  SyncSample& s = TheSyncSample();
  auto buffer = std::make_unique<StateReadBuffer>();
  char why[160];
  StateIndex loaded;
  if (LoadState(SourceOver(s.state), loaded, *buffer, why)) std::abort();
  for (auto _ : state) {
    state.PauseTiming();
    StateIndex index = loaded;
    state.ResumeTiming();
    SyncTally tally;
    for (size_t i = 0; i < kContacts; ++i) {
      const TestEntry& e = s.entries[i];
      NoteCard(index, TextBytes(e.name), e.card + (i % 100 == 7));
    }
    for (size_t i = 0; i < kContacts; ++i) {
      const TestEntry& e = s.entries[(i * 7919) % kContacts];  // the book's order is not the state's
      size_t slot = ClaimRecord(index, e.key, e.check);
      uint64_t fields = e.fields + (i % 100 == 3);
      ++tally[PlanExport(SlotSides(index, slot, &fields))];
    }
    benchmark::DoNotOptimize(tally.steps);
  }
  state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_SyncPlan)->Unit(benchmark::kMillisecond);

// A book's first sync: every record new, its ordinal given, then the state
// of 130,000 entries merged and written.
void BM_SyncFirstState(benchmark::State& state) {
  SyncSample& s = TheSyncSample();
  auto buffers = std::make_unique<NextStateBuffers>();
  StateIndex none;
  StartState(none, TestHead());
  std::string out;
  for (auto _ : state) {
    FreshLedger ledger;
    for (size_t i = 0; i < kContacts; ++i) {
      const TestEntry& e = s.entries[(i * 7919) % kContacts];
      AddFresh(ledger, none, {e.key, e.check, e.card, e.fields, 0, 0});
    }
    out.clear();
    StateSink sink{[](const uint8_t* b, size_t n, void* c) { static_cast<std::string*>(c)->append((const char*)b, n); },
                   &out};
    if (WriteNextState(none, ledger.entries, {}, sink, *buffers)) std::abort();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_SyncFirstState)->Unit(benchmark::kMillisecond);

// A run with nothing changed: the next state merged from the old one alone.
void BM_SyncNextState(benchmark::State& state) {
  SyncSample& s = TheSyncSample();
  auto read = std::make_unique<StateReadBuffer>();
  auto buffers = std::make_unique<NextStateBuffers>();
  char why[160];
  StateIndex old;
  if (LoadState(SourceOver(s.state), old, *read, why)) std::abort();
  std::vector<FreshEntry> none;
  std::string out;
  for (auto _ : state) {
    out.clear();
    StateSink sink{[](const uint8_t* b, size_t n, void* c) { static_cast<std::string*>(c)->append((const char*)b, n); },
                   &out};
    if (WriteNextState(old, none, {}, sink, *buffers)) std::abort();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kContacts);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_SyncNextState)->Unit(benchmark::kMillisecond);

}  // namespace
