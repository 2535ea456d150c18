// The record composer per record on the generated records: a record given
// back unchanged, one with a field and a heading changed, a new record, and
// the learning of the shared parts and the heading rules.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/record_maker.h"
#include "phonebook/heading_rules.h"

namespace {

const std::vector<std::string>& Records() {
  static const std::vector<std::string> records = [] {
    std::vector<std::string> all;
    RecordMaker maker;
    std::string record;
    for (int i = 0; i < 4000; ++i) all.push_back(NextRecordBytes(maker, record));
    return all;
  }();
  return records;
}

ByteSpan Of(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

template <typename Compose>
void ComposeLoop(benchmark::State& state, Compose compose) {
  static auto* composer = new RecordComposer;
  const auto& records = Records();
  size_t i = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    ComposedRecord composed = compose(*composer, Of(records[i]));
    benchmark::DoNotOptimize(composed.length);
    bytes += composed.length;
    i = (i + 1) % records.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(bytes);
}

void BM_ComposeUnchanged(benchmark::State& state) {
  ComposeLoop(state, [](RecordComposer& c, ByteSpan r) { return ComposeRecord(c, r, RecordEdit{}); });
}
BENCHMARK(BM_ComposeUnchanged);

void BM_ComposeEdit(benchmark::State& state) {
  static const std::string phone = "+1 510 555 0199";
  static const std::string name = "Wei Chen";
  RecordEdit edit;
  SetText(edit.fields[kPhoneField], Of(phone));
  SetText(edit.fields[kEmailField], Of(phone));
  SetText(edit.headings[1], Of(name));
  ComposeLoop(state, [&](RecordComposer& c, ByteSpan r) { return ComposeRecord(c, r, edit); });
}
BENCHMARK(BM_ComposeEdit);

void BM_ComposeNew(benchmark::State& state) {
  static const SharedParts shared;
  static const std::string last = "Chen";
  RecordEdit values;
  SetText(values.fields[kLastNameField], Of(last));
  SetText(values.headings[0], Of(last));
  ComposeLoop(state, [&](RecordComposer& c, ByteSpan) { return ComposeNewRecord(c, shared, values); });
}
BENCHMARK(BM_ComposeNew);

// Both walks of the heading rules and the shared parts' count, per record.
void BM_LearnBook(benchmark::State& state) {
  static auto* shared = new SharedPartsLearner;
  static auto* headings = new HeadingLearner;
  const auto& records = Records();
  PhoneRecord record;
  size_t i = 0;
  for (auto _ : state) {
    ReadRecordBytes(Of(records[i]), record);
    LearnSharedParts(*shared, Of(records[i]));
    ProposeHeadingRules(*headings, record);
    CountHeadingRules(*headings, record);
    i = (i + 1) % records.size();
  }
  HeadingRules rules;
  TakeHeadingRules(*headings, rules);
  std::string label;
  for (const LearntHeading& h : rules.headings) {
    ShortString words;
    DescribeRule(h.rule, words);
    label += std::string(View(words)) + "; ";
  }
  state.SetLabel(label);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LearnBook);

}  // namespace
