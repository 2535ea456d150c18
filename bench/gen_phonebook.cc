// Writes large phonebooks for the benchmarks, streamed record by record.
//
//   gen_phonebook OUT SIZE [SEED]
//       one phonebook of at least SIZE bytes (SIZE may end in K, M or G)
//   gen_phonebook --pair OUT_A OUT_B SIZE [DUP_PERCENT] [SEED]
//       two phonebooks of about SIZE bytes each, cut from one sorted
//       sequence, so that each is sorted and about DUP_PERCENT (default 10)
//       of each one's records also stand, byte for byte, in the other
//   gen_phonebook --twice OUT COUNT [SEED]
//       COUNT distinct headings, each in two records, shuffled: the worst
//       book for the UIDs' census (every heading repeated, none in a row)
//
// The output is the same for the same arguments on every machine.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bench/record_maker.h"

namespace {

// What a generated record takes on average, to spread the headings.
constexpr uint64_t kMeanRecordBytes = 800;

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: gen_phonebook OUT SIZE [SEED]\n"
               "       gen_phonebook --pair OUT_A OUT_B SIZE [DUP_PERCENT] [SEED]\n"
               "       gen_phonebook --twice OUT COUNT [SEED]\n");
  std::exit(2);
}

uint64_t ParseSize(const char* text) {
  char* end = nullptr;
  double value = std::strtod(text, &end);
  uint64_t unit = 1;
  if (*end == 'K' || *end == 'k') unit = 1024;
  if (*end == 'M' || *end == 'm') unit = 1024 * 1024;
  if (*end == 'G' || *end == 'g') unit = 1024ull * 1024 * 1024;
  if (value <= 0) Usage();
  return static_cast<uint64_t>(value * static_cast<double>(unit));
}

struct Output {
  const char* name = nullptr;
  FILE* file = nullptr;
  uint64_t bytes = 0;
  uint64_t records = 0;
};

void Put(Output& out, const std::string& bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), out.file) != bytes.size()) {
    std::perror(out.name);
    std::exit(1);
  }
  out.bytes += bytes.size();
}

void Open(Output& out, const char* name) {
  out.name = name;
  out.file = std::fopen(name, "wb");
  if (!out.file) {
    std::perror(name);
    std::exit(1);
  }
  static char buffers[2][1 << 20];
  static int used = 0;
  std::setvbuf(out.file, buffers[used++], _IOFBF, sizeof buffers[0]);
  std::string header = BuildPhonebook({}, BenchHeaderContent());
  Put(out, header);
}

void Close(Output& out) {
  if (std::fclose(out.file) != 0) {
    std::perror(out.name);
    std::exit(1);
  }
  std::fprintf(stderr, "%s: %llu bytes, %llu records\n", out.name,
               static_cast<unsigned long long>(out.bytes),
               static_cast<unsigned long long>(out.records));
}

int WriteOne(int argc, char** argv) {
  if (argc < 3 || argc > 4) Usage();
  uint64_t size = ParseSize(argv[2]);
  RecordMaker maker;
  maker.seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
  SpreadSurnames(maker, size / kMeanRecordBytes);
  Output out;
  Open(out, argv[1]);
  std::string bytes;
  while (out.bytes < size) {
    Put(out, NextRecordBytes(maker, bytes));
    ++out.records;
  }
  Close(out);
  return 0;
}

int WritePair(int argc, char** argv) {
  if (argc < 5 || argc > 7) Usage();
  uint64_t size = ParseSize(argv[4]);
  double dupShare = (argc > 5 ? std::atof(argv[5]) : 10.0) / 100.0;
  if (dupShare < 0 || dupShare >= 1) Usage();
  RecordMaker maker;
  maker.seed = argc > 6 ? std::strtoull(argv[6], nullptr, 10) : 1;
  // A record goes to both with chance b, else to one of them: each input
  // then holds a share 2b / (1 + b) of records that the other also holds.
  double both = dupShare / (2 - dupShare);
  SpreadSurnames(maker, static_cast<uint64_t>(2.0 * static_cast<double>(size / kMeanRecordBytes) / (1 + both)));
  Output a, b;
  Open(a, argv[2]);
  Open(b, argv[3]);
  std::string bytes;
  uint64_t shared = 0;
  uint64_t choice = maker.seed ^ 0x5DEECE66Dull;
  while (a.bytes + b.bytes < 2 * size) {
    NextRecordBytes(maker, bytes);
    double roll = static_cast<double>(MixBits(choice) >> 11) / 9007199254740992.0;
    bool toA = roll < both || roll < both + (1 - both) / 2;
    bool toB = roll < both || roll >= both + (1 - both) / 2;
    if (toA) Put(a, bytes), ++a.records;
    if (toB) Put(b, bytes), ++b.records;
    if (toA && toB) ++shared;
  }
  Close(a);
  Close(b);
  std::fprintf(stderr, "%llu records in both\n", static_cast<unsigned long long>(shared));
  return 0;
}

int WriteTwice(int argc, char** argv) {
  if (argc < 4 || argc > 5) Usage();
  const uint64_t count = std::strtoull(argv[3], nullptr, 10);
  if (count == 0 || count > (1u << 30)) Usage();
  uint64_t state = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1;
  std::vector<uint32_t> order(2 * count);
  for (uint64_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i / 2);
  for (uint64_t i = order.size() - 1; i > 0; --i) std::swap(order[i], order[MixBits(state) % (i + 1)]);
  Output out;
  Open(out, argv[2]);
  FixtureRecord record;
  char text[32];
  for (uint32_t id : order) {
    std::snprintf(text, sizeof text, "H%08u", id);
    record.index = text;
    record.name = std::string(text) + " Ann";
    record.phone = "555-0100";
    record.fields = {{2, "Ann"}, {3, text}};
    Put(out, BuildRecord(record));
    ++out.records;
  }
  Close(out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--pair") == 0) return WritePair(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--twice") == 0) return WriteTwice(argc, argv);
  return WriteOne(argc, argv);
}
