// The built program past the old limits: phonebooks of 2 GiB and more (in
// memory, and one of 5 GiB as a sparse file on the disk), file names longer than 255 bytes, inputs that are not
// regular files, standard descriptors closed at start, a 64 KiB stack, and
// files that are no phonebook at all. Every job must end as it does on a
// small file, within a time bound, with the same output and exit code.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixture/expected_output.h"
#include "tests/fixture/harness.h"
#include "tests/fixture/phonebook_builder.h"
#include "tests/fixture/process.h"
#include "tests/fixture/sparse_disk.h"
#include "tests/fixture/sparse_phonebook.h"

namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr int kReadBound = 60000;  // ms for a job that only reads

// A job that copies writes every byte for real: a minute, and 30 s a GiB.
int CopyBound(uint64_t bytes) { return 60000 + static_cast<int>(bytes * 30 / kGiB * 1000); }

struct Ran {
  int exitCode = -1;  // -1: killed at the time bound
  std::string out;
};

// Runs the program in `directory`, its standard error discarded; it is
// killed when it has not ended within the time. Standard output is a pipe
// read up to its first MiB, and no file it writes may pass `largest` bytes:
// a run that spins writing waits on the pipe or is stopped by SIGXFSZ short
// of filling memory or disk.
Ran RunTimed(const std::string& directory, const std::vector<std::string>& words, int milliseconds,
             uint64_t largest = kGiB, size_t stack = 0) {
  int pipe[2];
  if (pipe2(pipe, O_CLOEXEC) != 0) return {};
  ProcessOptions options;
  options.args = words;
  options.directory = directory;
  options.outputFd = pipe[1];
  options.fileSizeLimit = largest;
  options.stackLimit = stack;
  Process process = StartProcess(options);
  close(pipe[1]);
  Ran ran;
  std::thread reader([&] {
    char chunk[65536];
    for (ssize_t n; ran.out.size() < (1u << 20) && (n = read(pipe[0], chunk, sizeof chunk)) > 0;)
      ran.out.append(chunk, static_cast<size_t>(n));
  });
  ran.exitCode = process.Wait(milliseconds);
  reader.join();
  close(pipe[0]);
  return ran;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
  return line;
}

std::set<std::string> Listing(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) names.insert(entry.path().filename());
  return names;
}

uint64_t FreeBytes(const std::string& directory) {
  struct statvfs fs {};
  return statvfs(directory.c_str(), &fs) == 0 ? uint64_t{fs.f_bavail} * fs.f_frsize : 0;
}

// A person named `name`, with a note or not, and a trailer of its own.
FixtureRecord Named(const std::string& index, const std::string& name, bool note) {
  FixtureRecord r = Person(index, note ? "call after six" : "");
  r.name = name;
  for (auto& [tag, text] : r.fields)
    if (tag == 3) text = name;
  r.trailer = ("Tr" + index + "__").substr(0, 4);  // always the 4 bytes of a trailer
  return r;
}

// A record of a big phonebook: BuildRecord's bytes, `pad` bytes longer.
struct Entry {
  FixtureRecord record;
  uint64_t pad = 0;
};

SparseBook Sparse(const SparseBlock& header, const std::vector<Entry>& entries, bool upper = false) {
  SparseBook book = {header};
  for (const Entry& e : entries) book.push_back(PaddedRecord(upper ? UpperCased(e.record) : e.record, e.pad));
  return book;
}

// The same records without their padding: a small phonebook that every job
// must treat as the big one, but for the bytes it copies.
std::string Twin(const std::vector<Entry>& entries) {
  std::vector<FixtureRecord> records;
  for (const Entry& e : entries) records.push_back(e.record);
  return BuildPhonebook(records);
}

// The merge of two phonebooks whose index headings ascend, equal headings
// standing for duplicates: the first input's copy is kept.
std::vector<Entry> Merged(const std::vector<Entry>& first, const std::vector<Entry>& second) {
  std::vector<Entry> out;
  size_t i = 0, j = 0;
  while (i < first.size() && j < second.size()) {
    const int order = first[i].record.index.compare(second[j].record.index);
    out.push_back(order <= 0 ? first[i++] : second[j++]);
    if (order == 0) ++j;
  }
  out.insert(out.end(), first.begin() + static_cast<long>(i), first.end());
  out.insert(out.end(), second.begin() + static_cast<long>(j), second.end());
  return out;
}

// A big phonebook of `size` bytes: pairs of small records at the start, at
// each mark and at the very end, and records that span holes between them,
// each made of items of up to 64 KiB and as long as a record may be.
struct Layout {
  const char* name;
  uint64_t size;
  std::vector<uint64_t> marks;  // where a pair of small records begins
};

void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }

const Layout kLayouts[] = {
    // Within the old limits: the same jobs on a phonebook every version reads.
    {"QuarterGiB", kGiB / 4, {kGiB / 8}},
    {"TwoGiBLessOne", 2 * kGiB - 1, {}},
    {"TwoGiB", 2 * kGiB, {}},
    {"TwoGiBAndAPage", 2 * kGiB + 4096, {2 * kGiB}},
    // One pair straddles 2^31, the next begins at 2^32.
    {"FiveGiB", 5 * kGiB, {2 * kGiB - 9, 4 * kGiB}},
};

struct BigBook {
  SparseBlock header = SparseHeader(DefaultHeaderContent(), 0x1010);
  std::vector<Entry> entries;
  std::vector<Entry> fillers;
  uint64_t size = 0x1010;
  int next = 0;

  std::string NextIndex() {
    char index[8];
    std::snprintf(index, sizeof index, "P%03d", next++);
    return index;
  }
  void Add(const Entry& e) {
    entries.push_back(e);
    size += BuildRecord(e.record).size() + e.pad;
  }
  void Pair() {
    Add({Named(NextIndex(), "smith", true)});
    Add({Named(NextIndex(), "jones", false)});
  }
  static uint64_t PairSize() {
    return BuildRecord(Named("P000", "smith", true)).size() + BuildRecord(Named("P000", "jones", false)).size();
  }
  // Records spanning holes up to `target`, each at most 0x7FFFFF00 bytes.
  // They hold an empty note item of 2 bytes, so a twin with one of 8 bytes
  // is their duplicate whatever its length.
  void FillTo(uint64_t target) {
    FixtureRecord filler = Named("P000", "filler", false);
    filler.shortEmptyNote = true;
    const uint64_t base = BuildRecord(filler).size(), cap = 0x7FFFFF00, gap = target - size;
    const uint64_t count = (gap + cap - 1) / cap;
    for (uint64_t k = 0; k < count; ++k) {
      filler.index = NextIndex();
      const uint64_t share = k + 1 < count ? gap / count : target - size;
      Add({filler, share - base});
      fillers.push_back(entries.back());
    }
  }
};

BigBook MakeBigBook(const Layout& layout) {
  BigBook book;
  book.Pair();
  for (uint64_t mark : layout.marks) {
    book.FillTo(mark);
    EXPECT_EQ(book.size, mark);
    book.Pair();
  }
  book.FillTo(layout.size - book.PairSize());
  book.Pair();
  EXPECT_EQ(book.size, layout.size);
  return book;
}

// The small phonebook merged with a big one: a record before all of them,
// one between the first two, the twin of every filler (a duplicate the merge
// steps over when the big phonebook is the second input), a copy of the big
// one's last record but one, and a record after all of them.
std::vector<Entry> SmallEntries(const BigBook& big) {
  std::vector<Entry> small = {{Named("A000", "first", true)}, {Named("P000x", "between", false)}};
  for (Entry twin : big.fillers) {
    twin.pad = 0;
    twin.record.shortEmptyNote = false;
    small.push_back(twin);
  }
  small.push_back({big.entries[big.entries.size() - 2].record});
  small.push_back({Named("Z999", "last", true)});
  std::sort(small.begin(), small.end(),
            [](const Entry& a, const Entry& b) { return a.record.index < b.record.index; });
  return small;
}

// Where the jobs on a big phonebook run. On the disk: the built binary on
// sparse files, within a time bound, and its outputs read back from the
// disk. In memory: the program in-process on files whose holes take no
// memory, beside its twin's run on small files, so that every size around a
// limit is tried in seconds.
struct OnDisk {
  ScratchDir big, twin;
  bool Room(uint64_t bytes) const { return FreeBytes(big.path) >= bytes; }
  void Put(const std::string& name, const SparseBook& book) { WriteSparse(big.path + "/" + name, book); }
  void PutTwin(const std::string& name, const std::string& bytes) { twin.Write(name, bytes); }
  Ran Twin(const std::vector<std::string>& words) {
    const BinaryResult ran = RunBinary(words, twin.path);
    return {ran.exitCode, ran.out};
  }
  Ran Run(const std::vector<std::string>& words, int milliseconds, uint64_t largest) {
    return RunTimed(big.path, words, milliseconds, largest);
  }
  uint64_t Size(const std::string& name) const {
    struct stat st {};
    return stat((big.path + "/" + name).c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  }
  int64_t Difference(const std::string& name, const SparseBook& book) const {
    return FirstDifference(big.path + "/" + name, book);
  }
  void Remove(const std::string& name) { unlink((big.path + "/" + name).c_str()); }
};

// Ends a run in memory that loops instead of ending.
struct Watchdog {
  explicit Watchdog(int milliseconds) { alarm(static_cast<unsigned>(milliseconds / 1000 + 1)); }
  ~Watchdog() { alarm(0); }
};

struct InMemory {
  SparseDisk big;
  MemoryFileSystem twin;
  bool Room(uint64_t) const { return true; }
  void Put(const std::string& name, const SparseBook& book) { big.Put(name, book); }
  void PutTwin(const std::string& name, const std::string& bytes) { twin.Put(name, bytes); }
  Ran Twin(const std::vector<std::string>& words) {
    const RunResult ran = RunInProcess(Joined(words), twin);
    return {ran.exitCode, ran.out};
  }
  Ran Run(const std::vector<std::string>& words, int milliseconds, uint64_t) {
    const Watchdog watchdog(milliseconds);
    const RunResult ran = RunInProcess(Joined(words), big);
    return {ran.exitCode, ran.out};
  }
  uint64_t Size(const std::string& name) const {
    const SparseFile* file = big.Find(name);
    return file ? file->size : 0;
  }
  int64_t Difference(const std::string& name, const SparseBook& book) const { return big.FirstDifference(name, book); }
  void Remove(const std::string& name) { big.files.erase(name); }
};

template <typename Where>
void EveryJobEndsAsOnASmallFile(const Layout& layout) {
  Where where;
  // The merge of the big phonebook first and the case change each write a
  // copy of it, one at a time, removed at once.
  if (!where.Room(layout.size + kGiB)) GTEST_SKIP() << "no room for an output of " << layout.size << " bytes";
  const BigBook book = MakeBigBook(layout);
  const std::vector<Entry> small = SmallEntries(book);
  const SparseBlock smallHeader = PlainBlock(BuildPhonebook({}, "the small one's header"));
  where.Put("BIG.ADR", Sparse(book.header, book.entries));
  where.Put("SMALL.ADR", Sparse(smallHeader, small));
  where.PutTwin("BIG.ADR", Twin(book.entries));
  where.PutTwin("SMALL.ADR", Twin(small));

  struct Job {
    std::vector<std::string> words;
    std::string output;
    SparseBook written;
  };
  const Job jobs[] = {
      {{"BIG.ADR"}, "", {}},
      {{"BIG.ADR", "/DC"}, "", {}},
      {{"BIG.ADR", "SMALL.ADR", "OUT.ADR"}, "OUT.ADR", Sparse(book.header, Merged(book.entries, small))},
      {{"SMALL.ADR", "BIG.ADR", "OUT.ADR"}, "OUT.ADR", Sparse(smallHeader, Merged(small, book.entries))},
      {{"BIG.ADR", "/CU"}, "BIG.NEW", Sparse(book.header, book.entries, true)},
  };
  for (const Job& job : jobs) {
    SCOPED_TRACE(Joined(job.words));
    const Ran expected = where.Twin(job.words);
    ASSERT_EQ(expected.exitCode, 0) << expected.out;
    const uint64_t copied = BookSize(job.written);
    const Ran ran = where.Run(job.words, copied > 0 ? CopyBound(copied) : kReadBound, copied + kGiB);
    EXPECT_EQ(ran.exitCode, 0) << "-1 is a run killed at the time bound";
    EXPECT_EQ(ran.out, expected.out);
    if (!job.output.empty()) {
      EXPECT_EQ(where.Difference(job.output, job.written), -1) << "of an output of " << copied << " bytes";
      where.Remove(job.output);
    }
  }
}

// Every size around a limit, in memory; one phonebook past 4 GiB, with a
// pair of records across 2^31 and one at 2^32, for real on the disk.
class HugePhonebook : public testing::TestWithParam<Layout> {};

TEST_P(HugePhonebook, EveryJobEndsAsOnASmallFile) { EveryJobEndsAsOnASmallFile<InMemory>(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Sizes, HugePhonebook, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<Layout>& row) { return row.param.name; });

TEST(HugePhonebookOnDisk, EveryJobEndsAsOnASmallFile) {
  for (const Layout& layout : kLayouts)
    if (std::string(layout.name) == "FiveGiB") EveryJobEndsAsOnASmallFile<OnDisk>(layout);
}

// A record of 0x7FFFF000 bytes after a header block of 0x1010 takes the
// position past 2^31 while it is copied; its six items are small and the
// rest of it is a hole, trailer included.
TEST(HugePhonebookMerge, ARecordThatEndsPast2GiBIsCopiedWhole) {
  InMemory where;
  FixtureRecord a;
  a.index = "A";
  a.name = "A";
  a.shortEmptyNote = true;
  a.rawAddress = "";
  const SparseBlock header = SparseHeader(DefaultHeaderContent(), 0x1010);
  const SparseBlock huge = RecordWithGap(a, 0x7FFFF000);
  FixtureRecord b = Named("B", "baker", true);
  where.Put("BIG.ADR", {header, huge});
  where.Put("ONE.ADR", {PlainBlock(BuildPhonebook({b}))});
  where.PutTwin("BIG.ADR", BuildPhonebook({a}));
  where.PutTwin("ONE.ADR", BuildPhonebook({b}));
  const SparseBook written[] = {{header, huge, PlainBlock(BuildRecord(b))},
                                {PlainBlock(BuildPhonebook({})), huge, PlainBlock(BuildRecord(b))}};
  const std::vector<std::string> orders[] = {{"BIG.ADR", "ONE.ADR", "OUT.ADR"}, {"ONE.ADR", "BIG.ADR", "OUT.ADR"}};
  for (int order = 0; order < 2; ++order) {
    SCOPED_TRACE(orders[order][0]);
    const Ran expected = where.Twin(orders[order]);
    const Ran ran = where.Run(orders[order], CopyBound(2 * kGiB), 3 * kGiB);
    EXPECT_EQ(ran.exitCode, 0) << "-1 is a run killed at the time bound";
    EXPECT_EQ(ran.out, expected.out);
    EXPECT_EQ(where.Size("OUT.ADR"), BookSize(written[order]));
    EXPECT_EQ(where.Difference("OUT.ADR", written[order]), -1);
    where.Remove("OUT.ADR");
  }
}

std::vector<FixtureRecord> People() {
  return {Named("ADAMS", "adams", true), Named("BAKER", "baker", false), Named("COOK", "cook", true)};
}

std::vector<FixtureRecord> UpperPeople() {
  std::vector<FixtureRecord> records = People();
  for (FixtureRecord& r : records) r = UpperCased(r);
  return records;
}

// Only what a title shows is cut at 255 bytes; the file names are whole.
TEST(LongNames, NamesOf256BytesAndMoreReachTheFilesTheyName) {
  ScratchDir dir, shortNames;
  const std::string folder(241, 'D');
  const std::string longInput = folder + "/" + std::string(60, 'L') + ".ADR";
  const std::string longOutput = folder + "/" + std::string(60, 'M') + ".ADR";
  ASSERT_EQ(mkdir((dir.path + "/" + folder).c_str(), 0755), 0);
  const std::string book = BuildPhonebook(People());
  dir.Write(folder + "/PHONE.ADR", book);
  dir.Write(folder + "/IMPORTANT.TXT", "a file the user keeps\n");
  dir.Write(longInput, book);
  dir.Write("OTHER.ADR", BuildPhonebook({Named("ALLEN", "allen", false)}));
  shortNames.Write("PHONE.ADR", book);
  shortNames.Write("OTHER.ADR", dir.Read("OTHER.ADR"));

  struct Case {
    std::vector<std::string> words;
    std::string title;  // the title box's text, whole
    std::vector<std::string> shortWords;  // the same job on short names
    std::string shortTitle;
    std::string output = {}, shortOutput = {};  // the phonebook written
  };
  const std::string phone = folder + "/PHONE.ADR";
  const Case cases[] = {
      {{phone, folder + "/IMPORTANT.TXT.BACKUP", "/CU"}, "Changing case of text fields for " + phone,
       {"PHONE.ADR", "/CU"}, "Changing case of text fields for PHONE.ADR", folder + "/IMPORTANT.TXT.BACKUP",
       "PHONE.NEW"},
      {{longInput}, "Listing main fields of " + longInput, {"PHONE.ADR"}, "Listing main fields of PHONE.ADR"},
      {{longInput, "/DC"}, "Listing all fields of " + longInput, {"PHONE.ADR", "/DC"},
       "Listing all fields of PHONE.ADR"},
      {{phone, "OTHER.ADR", longOutput}, "Merging " + phone + " and OTHER.ADR into " + longOutput,
       {"PHONE.ADR", "OTHER.ADR", "OUT.ADR"}, "Merging PHONE.ADR and OTHER.ADR into OUT.ADR", longOutput, "OUT.ADR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const BinaryResult expected = RunBinary(c.shortWords, shortNames.path);
    ASSERT_TRUE(StartsWith(expected.out, Box(c.shortTitle))) << expected.out;
    ASSERT_EQ(expected.exitCode, 0);
    const BinaryResult run = RunBinary(c.words, dir.path);
    EXPECT_EQ(run.exitCode, 0);
    // The title box shows the first 255 bytes of the title; what follows it
    // is the short-named job's.
    const std::string box = Box(c.title.substr(0, 255));
    EXPECT_EQ(run.out, box + expected.out.substr(Box(c.shortTitle).size()));
    if (!c.output.empty()) {
      EXPECT_EQ(dir.Read(c.output), shortNames.Read(c.shortOutput));
    }
  }
  EXPECT_EQ(dir.Read(folder + "/IMPORTANT.TXT"), "a file the user keeps\n");
  const std::set<std::string> names = {"PHONE.ADR", "IMPORTANT.TXT", "IMPORTANT.TXT.BACKUP",
                                       std::filesystem::path(longInput).filename(),
                                       std::filesystem::path(longOutput).filename()};
  EXPECT_EQ(Listing(dir.path + "/" + folder), names);
}

// An input that is not a regular file is refused by name, whether or not a
// writer holds the pipe open, and opening it never waits for one. The report
// is the one of an input that does not exist, with this message.
TEST(NonRegularInputs, APipeOrADeviceIsRefusedByName) {
  ScratchDir dir;
  const std::string book = BuildPhonebook(People());
  dir.Write("PHONE.ADR", book);
  ASSERT_EQ(mkfifo((dir.path + "/F.ADR").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir.path + "/ZERO.ADR").c_str()), 0);
  ASSERT_EQ(symlink("/dev/urandom", (dir.path + "/RANDOM.ADR").c_str()), 0);
  ASSERT_EQ(mkdir((dir.path + "/DIR.ADR").c_str(), 0755), 0);
  struct Case {
    std::vector<std::string> words;
    std::string name;  // the input refused
    bool writer;       // cat feeds the FIFO
    std::string message = "is not a regular file";
  };
  const Case cases[] = {
      {{"F.ADR", "PHONE.ADR", "OUT.ADR"}, "F.ADR", true},
      {{"PHONE.ADR", "F.ADR", "OUT.ADR"}, "F.ADR", true},
      {{"F.ADR"}, "F.ADR", true},
      {{"F.ADR"}, "F.ADR", false},
      {{"F.ADR", "/CU"}, "F.ADR", false},
      {{"PHONE.ADR", "F.ADR", "OUT.ADR"}, "F.ADR", false},
      {{"ZERO.ADR"}, "ZERO.ADR", false},
      {{"ZERO.ADR", "/DC"}, "ZERO.ADR", false},
      {{"RANDOM.ADR", "/CU"}, "RANDOM.ADR", false},
      {{"DIR.ADR"}, "DIR.ADR", false, "does not exist in current directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.words) + (c.writer ? ", fed by cat" : ""));
    for (const char* output : {"OUT.ADR", "F.NEW", "RANDOM.NEW"}) unlink((dir.path + "/" + output).c_str());
    ProcessOptions cat;
    cat.program = "/bin/cat";
    cat.args = {"PHONE.ADR"};
    cat.directory = dir.path;
    cat.output = dir.path + "/F.ADR";  // cat waits in its open until a reader comes
    Process writer;
    if (c.writer) writer = StartProcess(cat);

    // The same job on a name of the same length that does not exist.
    const std::string nope = std::string(c.name.size() - 4, 'Q') + ".ADR";
    std::vector<std::string> missing = c.words;
    std::replace(missing.begin(), missing.end(), c.name, nope);
    const BinaryResult absent = RunBinary(missing, dir.path);
    const std::string absentError = ErrorBlock("cannot open input file " + nope);
    ASSERT_TRUE(EndsWith(absent.out, absentError)) << absent.out;
    std::string before = absent.out.substr(0, absent.out.size() - absentError.size());
    for (size_t at; (at = before.find(nope)) != std::string::npos;) before.replace(at, nope.size(), c.name);

    const Ran run = RunTimed(dir.path, c.words, 5000);
    EXPECT_EQ(run.exitCode, 1) << "-1 is a run killed at the time bound";
    EXPECT_EQ(run.out, before + ErrorBlock("input file " + c.name + " " + c.message));
    EXPECT_FALSE(dir.Exists("OUT.ADR"));
    EXPECT_FALSE(dir.Exists("F.NEW"));
    EXPECT_FALSE(dir.Exists("RANDOM.NEW"));
  }
}

// With standard input, output and error closed at start, no file the
// program opens takes their place: the report goes nowhere, and the
// phonebook written holds exactly its records.
TEST(ClosedDescriptors, TheOutputPhonebookHoldsNoReport) {
  ScratchDir dir;
  dir.Write("BIG.ADR", BuildPhonebook(People()));
  dir.Write("B.ADR", BuildPhonebook({Named("ALLEN", "allen", false)}));
  std::vector<FixtureRecord> merged = People();
  merged.insert(merged.begin() + 1, Named("ALLEN", "allen", false));
  struct Case {
    std::vector<std::string> words;
    std::vector<int> closed;
    std::string output;
    std::string bytes;
  };
  const Case cases[] = {
      {{"BIG.ADR", "/CU"}, {0, 1}, "BIG.NEW", BuildPhonebook(UpperPeople())},
      {{"BIG.ADR", "/CU"}, {0, 1, 2}, "BIG.NEW", BuildPhonebook(UpperPeople())},
      {{"BIG.ADR", "B.ADR", "C.ADR"}, {0, 1, 2}, "C.ADR", BuildPhonebook(merged)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output + " with " + std::to_string(c.closed.size()) + " descriptors closed");
    unlink((dir.path + "/" + c.output).c_str());
    ProcessOptions options;
    options.args = c.words;
    options.directory = dir.path;
    options.closedDescriptors = c.closed;
    EXPECT_EQ(RunProcess(options, kReadBound), 0);
    EXPECT_EQ(dir.Read(c.output), c.bytes);
  }
}

// Every job with a stack of 64 KiB, as `ulimit -s 64` gives it: the same
// report, phonebook and exit code as with the usual stack.
TEST(SmallStack, EveryJobRunsIn64KiB) {
  ScratchDir usual, small;
  for (const ScratchDir* dir : {&usual, &small}) {
    dir->Write("A.ADR", BuildPhonebook(People()));
    dir->Write("B.ADR", BuildPhonebook({Named("ALLEN", "allen", false), Named("COOK", "cook", true)}));
  }
  const std::vector<std::string> jobs[] = {
      {"A.ADR"},        {"A.ADR", "/N"},  {"A.ADR", "/L"},  {"A.ADR", "/LN"},
      {"A.ADR", "/D"},  {"A.ADR", "/DC"}, {"A.ADR", "/DS"}, {"A.ADR", "B.ADR", "C.ADR"},
      {"A.ADR", "/CU"}, {"A.ADR", "/CL"}, {"A.ADR", "/CI"}, {"A.ADR", "/CF"},
      {"?"},
  };
  for (const std::vector<std::string>& words : jobs) {
    SCOPED_TRACE(Joined(words));
    for (const ScratchDir* dir : {&usual, &small})
      for (const char* output : {"C.ADR", "A.NEW"}) unlink((dir->path + "/" + output).c_str());
    const Ran expected = RunTimed(usual.path, words, kReadBound);
    ASSERT_EQ(expected.exitCode, 0);
    const Ran run = RunTimed(small.path, words, kReadBound, kGiB, 64 * 1024);
    EXPECT_EQ(run.exitCode, 0) << "139 is a run ended by SIGSEGV";
    EXPECT_EQ(run.out, expected.out);
    for (const char* output : {"C.ADR", "A.NEW"}) EXPECT_EQ(small.Read(output), usual.Read(output)) << output;
  }
}

// A header block that runs past the end of the file: a text file, random
// bytes or a phonebook cut inside its header block is no phonebook.
TEST(NotAPhonebook, AHeaderBlockPastTheEndIsSaidSo) {
  ScratchDir dir;
  dir.Write("GOOD.ADR", BuildPhonebook(People()));
  std::mt19937 random(14);
  std::string noise(3000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  noise[3] = 0x35;  // a positive header length, far past the end
  const std::string header = BuildPhonebook(People());
  const std::pair<std::string, std::string> files[] = {
      {"a text file", "Dear Ann,\r\nthe phone numbers are in the other file.\r\n"},
      {"random bytes", noise},
      {"a header block 1 byte longer than the file", header.substr(0, RecordOffsets(header)[0] - 1)},
  };
  const std::vector<std::string> jobs[] = {
      {"X.ADR"}, {"X.ADR", "/DC"}, {"X.ADR", "/CU"}, {"X.ADR", "GOOD.ADR", "C.ADR"}, {"GOOD.ADR", "X.ADR", "C.ADR"},
  };
  const std::string titles[] = {"Listing main fields of X.ADR", "Listing all fields of X.ADR",
                                "Changing case of text fields for X.ADR", "Merging X.ADR and GOOD.ADR into C.ADR",
                                "Merging GOOD.ADR and X.ADR into C.ADR"};
  for (const auto& [what, bytes] : files) {
    dir.Write("X.ADR", bytes);
    for (size_t j = 0; j < std::size(jobs); ++j) {
      SCOPED_TRACE(what + ": " + titles[j]);
      const BinaryResult run = RunBinary(jobs[j], dir.path);
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_EQ(run.out, Box(titles[j]) + ErrorBlock("phonebook X.ADR has a header block that runs past the end of the file"));
      EXPECT_EQ(dir.Read("X.ADR"), bytes);
    }
  }
}

}  // namespace
