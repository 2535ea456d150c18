// The built program as a process, on damaged phonebooks and in the ways a
// run can be cut off from outside: a full standard output, a break from the
// keyboard, a reader that goes away, read-only inputs and outputs that
// would overwrite an input by another name.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/fixture/expected_output.h"
#include "tests/fixture/harness.h"
#include "tests/fixture/phonebook_builder.h"
#include "tests/fixture/process.h"

namespace {

// Starts a program in `directory` without a controlling terminal, its
// standard output and error sent to the given paths.
Process Start(const std::vector<std::string>& argv, const std::string& directory, const std::string& out,
              const std::string& err) {
  ProcessOptions options;
  options.program = argv[0];
  options.args.assign(argv.begin() + 1, argv.end());
  options.directory = directory;
  options.output = out;
  options.error = err;
  return StartProcess(options);
}

std::string SmallPhonebook() {
  return BuildPhonebook({Person("ADAMS", "Call after six\r\nor before nine"), Person("BAKER", ""),
                         Person("COOK", "x")});
}

// About 30 MB: long enough to be broken off in the middle of its listing.
const std::string& LargePhonebook() {
  static const std::string bytes = [] {
    std::string book = BuildPhonebook({});
    char index[16];
    for (int i = 0; i < 400000; ++i) {
      std::snprintf(index, sizeof index, "R%07d", i);
      book += BuildRecord(Person(index, i % 3 == 0 ? "note" : ""));
    }
    return book;
  }();
  return bytes;
}

// What a run broken off by Ctrl-C left: its exit code and standard output.
struct BrokenRun {
  int exitCode = -1;
  std::string shown;
  bool writingOutput = false;  // the signal came while the job wrote its output
};

// The size of the temporary file an unfinished output is written to, or -1.
// A test may ask while the program renames or removes it.
int64_t TemporaryOutputSize(const ScratchDir& dir) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir.path, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().rfind(".numbrix-", 0) != 0) continue;
    const std::uintmax_t size = std::filesystem::file_size(it->path(), ec);
    return ec ? -1 : static_cast<int64_t>(size);
  }
  return -1;
}

// Runs `words` with standard output on a pipe that the test stops reading:
// the job cannot run to its end, so the break is sure to come in the middle
// of it, wherever the program stands. A job that writes the phonebook
// `output` writes too little to the pipe to wait on it: it is stopped as
// soon as its output has grown past two buffers, and meets the
// signal when it goes on.
// The binary on `words` with its standard output on a pipe whose reading
// end is `reader`, standard error in dir/err.
Process StartOnPipe(const ScratchDir& dir, const std::vector<std::string>& words, int& reader) {
  const std::string pipePath = dir.path + "/stdout";
  unlink(pipePath.c_str());
  EXPECT_EQ(mkfifo(pipePath.c_str(), 0644), 0);
  ProcessOptions options;
  options.args = words;
  options.directory = dir.path;
  options.output = pipePath;
  options.error = dir.path + "/err";
  Process process = StartProcess(options);
  reader = open(pipePath.c_str(), O_RDONLY);
  EXPECT_GE(reader, 0);
  return process;
}

BrokenRun BreakInTheMiddle(const ScratchDir& dir, const std::vector<std::string>& words,
                           const std::string& output = "", int signal = SIGINT) {
  int reader = -1;
  Process process = StartOnPipe(dir, words, reader);
  BrokenRun run;
  char chunk[65536];
  ssize_t n;
  if (output.empty()) {
    n = read(reader, chunk, sizeof chunk);
    EXPECT_GT(n, 0);
    if (n > 0) run.shown.append(chunk, static_cast<size_t>(n));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    process.Signal(signal);
  } else {
    while (process.Poll() < 0 && OutputBeingWritten(process.pid, dir.path) <= 2 * 65536) {
    }
    process.Signal(SIGSTOP);
    run.writingOutput = OutputBeingWritten(process.pid, dir.path) > 2 * 65536;
    process.Signal(signal);
    process.Signal(SIGCONT);
  }
  while ((n = read(reader, chunk, sizeof chunk)) > 0) run.shown.append(chunk, static_cast<size_t>(n));
  close(reader);
  run.exitCode = process.Wait();
  return run;
}

// Ctrl-C (SIGINT), SIGTERM and SIGHUP end the program alike, each with its
// exit code: 255, and 128 + the signal's number for the others.
TEST(ProcessLevel, EndingSignalDuringALongListingKeepsWhatWasWritten) {
  ScratchDir dir;
  dir.Write("BIG.ADR", LargePhonebook());
  const BinaryResult whole = RunBinary({"BIG.ADR"}, dir.path);
  ASSERT_EQ(whole.exitCode, 0);

  for (auto [signal, code] : {std::pair{SIGINT, 255}, {SIGTERM, 143}, {SIGHUP, 129}}) {
    SCOPED_TRACE(signal);
    const BrokenRun run = BreakInTheMiddle(dir, {"BIG.ADR"}, "", signal);
    ASSERT_EQ(run.exitCode, code);
    EXPECT_LT(run.shown.size(), whole.out.size());
    EXPECT_TRUE(StartsWith(whole.out, run.shown)) << "the text written so far is not the listing's beginning";
    EXPECT_EQ(dir.Read("err"), "");
  }
}

// A signal ends the run even while its report cannot be written: a reader
// that stopped reading (or a paused terminal) holds no signal back.
TEST(ProcessLevel, AnEndingSignalIsNotHeldBackByABlockedReport) {
  ScratchDir dir;
  dir.Write("BIG.ADR", LargePhonebook());
  int reader = -1;
  Process process = StartOnPipe(dir, {"BIG.ADR"}, reader);
  ASSERT_GE(reader, 0);
  char chunk[4096];
  EXPECT_GT(read(reader, chunk, sizeof chunk), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the pipe fills and the write waits
  process.Signal(SIGTERM);
  EXPECT_EQ(process.Wait(5000), 143) << "the signal waited for the blocked write";
  close(reader);
}

// A break, SIGTERM or SIGHUP in the middle of a job that writes a
// phonebook ends it with the signal's exit code and leaves the directory as
// it was: no temporary file, a file that had the output's name as it was,
// the input untouched.
TEST(ProcessLevel, BreakDuringAMergeOrACaseChangeLeavesTheDirectoryAsItWas) {
  ScratchDir dir;
  dir.Write("BIG.ADR", LargePhonebook());
  dir.Write("B.ADR", BuildPhonebook({Person("AARON", "a note"), Person("ZED", "")}));
  // The run's own standard output and error, there before and after.
  dir.Write("stdout", "");
  dir.Write("err", "");
  struct Job {
    std::vector<std::string> words;
    std::string output;
    int signal;
    int code;  // a break ends at 255, another signal at 128 + its number
  };
  const std::vector<std::string> merge = {"BIG.ADR", "B.ADR", "C.ADR"}, upper = {"BIG.ADR", "/CU"},
                                 upperNamed = {"BIG.ADR", "C.ADR", "/CU"};
  const Job jobs[] = {{merge, "C.ADR", SIGINT, 255},      {merge, "C.ADR", SIGTERM, 143},
                      {merge, "C.ADR", SIGHUP, 129},      {upper, "BIG.NEW", SIGINT, 255},
                      {upper, "BIG.NEW", SIGTERM, 143},   {upper, "BIG.NEW", SIGHUP, 129},
                      {upperNamed, "C.ADR", SIGINT, 255}, {upperNamed, "C.ADR", SIGTERM, 143}};
  std::map<std::vector<std::string>, std::string> wholeReports;  // each job run to its end once
  for (const Job& job : jobs) {
    SCOPED_TRACE(job.words.back() + ", signal " + std::to_string(job.signal));
    if (!wholeReports.count(job.words)) {
      const BinaryResult whole = RunBinary(job.words, dir.path);
      ASSERT_EQ(whole.exitCode, 0);
      ASSERT_GT(dir.Read(job.output).size(), LargePhonebook().size() / 2);
      wholeReports[job.words] = whole.out;
    }
    const std::string& wholeReport = wholeReports[job.words];
    dir.Write(job.output, "the file that was there");
    const std::map<std::string, uintmax_t> before = DirectoryListing(dir.path);

    const BrokenRun run = BreakInTheMiddle(dir, job.words, job.output, job.signal);
    EXPECT_TRUE(run.writingOutput) << "the job ended, or wrote nothing, before the signal";
    ASSERT_EQ(run.exitCode, job.code);
    EXPECT_TRUE(StartsWith(wholeReport, run.shown)) << "the text shown so far is not the job's beginning";
    EXPECT_EQ(DirectoryListing(dir.path), before);
    EXPECT_EQ(dir.Read(job.output), "the file that was there");
    EXPECT_EQ(TemporaryOutputSize(dir), -1) << "a temporary file is left";
    EXPECT_EQ(dir.Read("err"), "");
    EXPECT_EQ(dir.Read("BIG.ADR"), LargePhonebook());
  }
}

TEST(ProcessLevel, AReaderThatGoesAwayEndsTheListingSilentlyWith141) {
  ScratchDir dir;
  dir.Write("BIG.ADR", LargePhonebook());
  std::string script = "\"$0\" BIG.ADR | head -1 > first; echo \"${PIPESTATUS[0]}\" > status";
  Process process = Start({"/bin/bash", "-c", script, NumbrixPath()}, dir.path, dir.path + "/out", dir.path + "/err");
  ASSERT_EQ(process.Wait(), 0);
  const std::string title = Box("Listing main fields of BIG.ADR");
  EXPECT_EQ(dir.Read("first"), title.substr(0, title.find('\n') + 1));
  EXPECT_EQ(dir.Read("err"), "");
  // As a filter that SIGPIPE ended.
  EXPECT_EQ(dir.Read("status"), "141\n");
}

// Every job, and the help, on a standard output that takes nothing: a full
// device ends the run with run-time error 101 (the report line cannot reach
// it either: the exit code and standard error tell); a pipe nobody reads
// ends it silently with 141, as a filter that SIGPIPE ended, though an
// error met before the report is written still says why. Either way the
// report, the completion box included, goes out before an output takes its
// name, so the directory stays as it was: the inputs, an old output, no
// temporary file.
TEST(ProcessLevel, AStandardOutputThatTakesNothingEndsTheRunAndKeepsTheDirectory) {
  ScratchDir dir, logs;
  dir.Write("A.ADR", SmallPhonebook());
  dir.Write("B.ADR", SmallPhonebook());
  dir.Write("C.ADR", "the file that was there");
  const std::string kFullDevice = "/dev/full", kNoReader = "";
  const std::string kReportError = "numbrix: Runtime error 101 at report stream.\n";
  struct Case {
    std::vector<std::string> words;
    std::string output;  // kNoReader: a pipe whose reader has gone
    int code;
    std::optional<std::string> err;
  };
  const Case cases[] = {
      {{"A.ADR"}, kFullDevice, 101, kReportError},
      {{"A.ADR", "/D"}, kFullDevice, 101, kReportError},
      {{"A.ADR", "/LN"}, kFullDevice, 101, kReportError},
      {{"A.ADR", "B.ADR", "C.ADR"}, kFullDevice, 101, kReportError},
      {{"A.ADR", "/CU"}, kFullDevice, 101, kReportError},
      {{"A.ADR", "C.ADR", "/CU"}, kFullDevice, 101, std::nullopt},
      {{"?"}, kFullDevice, 101, std::nullopt},
      {{"A.ADR"}, kNoReader, 141, ""},
      {{"A.ADR", "/N"}, kNoReader, 141, ""},
      {{"A.ADR", "/D"}, kNoReader, 141, ""},
      {{"A.ADR", "/DS"}, kNoReader, 141, ""},
      {{"A.ADR", "/LN"}, kNoReader, 141, ""},
      {{"A.ADR", "B.ADR", "C.ADR"}, kNoReader, 141, ""},
      {{"A.ADR", "/CU"}, kNoReader, 141, ""},
      {{"A.ADR", "C.ADR", "/CU"}, kNoReader, 141, std::nullopt},
      {{"?"}, kNoReader, 141, ""},
      {{"--version"}, kNoReader, 141, ""},
      {{"NONE.ADR"}, kNoReader, 141, "numbrix: ERROR: cannot open input file NONE.ADR\n"},
  };
  const std::map<std::string, uintmax_t> before = DirectoryListing(dir.path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.back() + (c.output.empty() ? " on a pipe with no reader" : " on " + c.output));
    ProcessOptions options;
    options.args = c.words;
    options.directory = dir.path;
    options.output = c.output;
    if (c.output.empty()) {
      options.outputFd = PipeWithNoReader();
      ASSERT_GE(options.outputFd, 0);
    }
    options.error = logs.path + "/err";
    Process process = StartProcess(options);
    if (options.outputFd >= 0) close(options.outputFd);
    EXPECT_EQ(process.Wait(), c.code);
    if (c.err) {
      EXPECT_EQ(logs.Read("err"), *c.err);
    }
    EXPECT_EQ(DirectoryListing(dir.path), before);
    EXPECT_EQ(TemporaryOutputSize(dir), -1) << "a temporary file is left";
    EXPECT_EQ(dir.Read("A.ADR"), SmallPhonebook());
    EXPECT_EQ(dir.Read("B.ADR"), SmallPhonebook());
    EXPECT_EQ(dir.Read("C.ADR"), "the file that was there");
  }
}

// The limits a user sets end a run as failures. Under a tighter and
// tighter address space (ulimit -v) each program runs, or says it has not
// enough memory and exits with 1, its output not begun, or cannot be
// loaded at all (127, said by the loader); a file past its size limit
// (ulimit -f) is a write error that leaves the old file as it was.
TEST(ProcessLevel, MemoryAndFileSizeLimitsEndARunAsAFailure) {
  if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer maps more than any such limit";
  ScratchDir dir;
  std::vector<FixtureRecord> many;
  for (int i = 0; i < 200; ++i) many.push_back(Person("P" + std::to_string(1000 + i), "a note"));
  dir.Write("A.ADR", BuildPhonebook(many));  // past the file size limit in every output
  dir.Write("B.ADR", BuildPhonebook({Person("DAVIS", "")}));
  dir.Write("ANA.VCF", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Ruiz;Ana;;;\r\nFN:Ana Ruiz\r\nEND:VCARD\r\n");
  const std::string kept = std::string(40000, 'k');
  struct Case {
    std::vector<std::string> argv;
    std::string noMemory;
    int tooLargeCode;  // past the file size limit
    std::string tooLarge;
  } cases[] = {
      {{NumbrixPath(), "A.ADR", "B.ADR", "C.ADR"}, "numbrix: ERROR: not enough memory\n", 101,
       "Runtime error 101 at MergePhonebooks"},
      {{NumbrixPath(), "A.ADR", "/CU"}, "numbrix: ERROR: not enough memory\n", 101, "Runtime error 101 at RewriteCase"},
      {{NUMBRIX_EXPORT, "-o", "C.ADR", "A.ADR"}, "numbrix-export: not enough memory\n", 1, "C.ADR: File too large"},
      {{NUMBRIX_IMPORT, "-o", "C.ADR", "ANA.VCF", "A.ADR"}, "numbrix-import: not enough memory\n", 1,
       "numbrix-import: C.ADR: File too large\n"},
      {{NUMBRIX_CHECK, "--repair", "-o", "C.ADR", "A.ADR"}, "numbrix-check: not enough memory\n", 1,
       "numbrix-check: C.ADR: File too large\n"},
  };
  auto run = [&](const Case& c, uint64_t kib, uint64_t largest) {
    dir.Write("C.ADR", kept);
    for (const char* made : {"/A.NEW", "/C.ADR.rest"}) std::filesystem::remove(dir.path + made);
    ProcessOptions options;
    options.program = c.argv[0];
    options.args.assign(c.argv.begin() + 1, c.argv.end());
    options.directory = dir.path;
    options.output = dir.path + "/out";
    options.error = dir.path + "/err";
    options.addressSpaceLimit = kib * 1024;
    options.fileSizeLimit = largest;
    const int code = RunProcess(options);
    // A, B, ANA, C, out and err, and a success's other outputs.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
      files += code != 0 || (entry.path().filename() != "A.NEW" && entry.path().filename() != "C.ADR.rest");
    EXPECT_EQ(files, 6u) << kib << ": an unfinished output is left";
    if (code != 0) {
      EXPECT_EQ(dir.Read("C.ADR"), kept) << kib;
    }
    return code;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv[1] + " " + c.argv.back());
    // The least limit that lets the program run, to 256 KiB; then each
    // step below it for 4 MiB.
    uint64_t fails = 4096, runs = 65536;
    ASSERT_EQ(run(c, runs, 0), 0);
    while (runs - fails > 256) {
      uint64_t middle = (fails + runs) / 2 / 256 * 256;
      (run(c, middle, 0) == 0 ? runs : fails) = middle;
    }
    std::map<int, int> codes;
    for (uint64_t kib = runs; kib + 4096 > runs && kib >= 256; kib -= 256) {
      const int code = run(c, kib, 0);
      ++codes[code];
      const std::string err = dir.Read("err");
      if (code == 127) {
        EXPECT_NE(err.find("error while loading shared libraries"), std::string::npos) << err;
      } else if (code == 1) {
        EXPECT_TRUE(err.ends_with(c.noMemory)) << kib << ": " << err;
      } else {
        EXPECT_EQ(code, 0) << kib << ": " << err;
      }
    }
    EXPECT_GT(codes[1], 0) << "no limit met the program short of memory";

    EXPECT_EQ(run(c, 0, 4096), c.tooLargeCode);
    EXPECT_NE(dir.Read("err").find(c.tooLarge), std::string::npos) << dir.Read("err");
  }
}

// 60,000 headings, each in two records, the second ones in reverse: too
// many repeated keys for the census's memory, so its sorts spill.
std::string TwiceOutOfOrder() {
  std::vector<FixtureRecord> records;
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < 60000; ++i) {
      FixtureRecord r;
      r.index = "H" + std::to_string(pass == 0 ? i : 59999 - i);
      r.name = r.index + " Ann";
      records.push_back(r);
    }
  return BuildPhonebook(records);
}

TEST(ProcessLevel, TheCensusSpillsIntoTmpdirAndSaysWhenItCannot) {
  ScratchDir dir;
  dir.Write("P.ADR", TwiceOutOfOrder());
  std::filesystem::create_directory(dir.path + "/tmp");
  ProcessOptions options;
  options.program = NUMBRIX_EXPORT;
  options.args = {"-f", "jsonl", "P.ADR"};
  options.directory = dir.path;
  options.environment = {"TMPDIR=" + dir.path + "/tmp"};
  ProcessResult spilled = RunCaptured(options);
  ASSERT_EQ(spilled.exitCode, 0) << spilled.err;
  // H7's records: the first in file order is 1, the second 2.
  const size_t first = spilled.out.find("\"Index Heading\":\"H7\"");
  ASSERT_NE(first, std::string::npos);
  const size_t line = spilled.out.rfind('\n', first) + 1;
  const std::string uid = spilled.out.substr(line, spilled.out.find('"', line + 8) - line);
  EXPECT_NE(spilled.out.find(uid + "-2\""), std::string::npos) << uid;
  EXPECT_TRUE(std::filesystem::is_empty(dir.path + "/tmp"));
  options.environment = {"TMPDIR=" + dir.path + "/none"};
  ProcessResult refused = RunCaptured(options);
  EXPECT_NE(refused.exitCode, 0);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("cannot make a scratch file in " + dir.path + "/none"), std::string::npos) << refused.err;
}

TEST(ProcessLevel, ReadOnlyInputsAreReadLikeAnyOther) {
  ScratchDir dir;
  chmod(dir.Write("A.ADR", SmallPhonebook()).c_str(), 0444);
  chmod(dir.Write("B.ADR", BuildPhonebook({Person("AARON", "")})).c_str(), 0444);
  for (std::vector<std::string> words : {std::vector<std::string>{"A.ADR"}, {"A.ADR", "/DC"}, {"A.ADR", "/LN"},
                                         {"A.ADR", "B.ADR", "C.ADR"}, {"A.ADR", "/CU"}}) {
    BinaryResult run = RunBinary(words, dir.path);
    EXPECT_EQ(run.exitCode, 0) << words[0] << " " << words[1];
    EXPECT_TRUE(EndsWith(run.out, kDone)) << run.out;
  }
  EXPECT_EQ(dir.Read("C.ADR").size(), SmallPhonebook().size() + BuildPhonebook({Person("AARON", "")}).size() -
                                          BuildPhonebook({}).size());
  EXPECT_EQ(dir.Read("A.NEW").size(), SmallPhonebook().size());
}

TEST(ProcessLevel, AnOutputThatReachesAnInputByAnotherNameIsRefused) {
  ScratchDir dir;
  const std::string a = SmallPhonebook();
  const std::string b = BuildPhonebook({Person("AARON", "")});
  dir.Write("A.ADR", a);
  dir.Write("B.ADR", b);
  ASSERT_EQ(symlink("A.ADR", (dir.path + "/LINK.ADR").c_str()), 0);
  ASSERT_EQ(link((dir.path + "/B.ADR").c_str(), (dir.path + "/HARD.ADR").c_str()), 0);
  const std::string viaParent = "../" + std::filesystem::path(dir.path).filename().string() + "/A.ADR";
  const std::vector<std::vector<std::string>> cases = {
      {"A.ADR", "B.ADR", "./A.ADR"},  {"A.ADR", "B.ADR", "./B.ADR"}, {"A.ADR", "B.ADR", "LINK.ADR"},
      {"A.ADR", "B.ADR", "HARD.ADR"}, {"A.ADR", "./A.ADR", "/CU"},   {"A.ADR", "LINK.ADR", "/CL"},
      {"B.ADR", "HARD.ADR", "/CI"},   {"A.ADR", viaParent, "/CF"},    {"a.adr", "B.ADR", "A.ADR"},
      {"b.adr", "./A.ADR", "B.ADR"},  {"a.adr", "LINK.ADR", "/CU"},
  };
  for (const auto& words : cases) {
    BinaryResult run = RunBinary(words, dir.path);
    EXPECT_EQ(run.exitCode, 1) << words[1] << " " << words[2];
    EXPECT_EQ(run.out, ErrorBlock("output filename is the same as an input filename"));
    EXPECT_EQ(dir.Read("A.ADR"), a);
    EXPECT_EQ(dir.Read("B.ADR"), b);
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path + "/LINK.ADR"));
  EXPECT_FALSE(dir.Exists("C.ADR"));
}

// Damaged phonebooks through every job, one row a damage. Each job ends the
// way the rules give for it: quietly (0), with the damage message naming
// the damaged record's offset (1), or with run-time error 100 at the read
// that ran out. Up to the damage, a job shows and writes what it does for
// the phonebook cut where the damaged record begins.
enum Kind { kReport, kMergeFirst, kMergeSecond, kCaseChange, kKinds };

struct DamageJob {
  std::vector<std::string> words;
  Kind kind;
  std::string title;
  std::string output;  // the phonebook it writes, if any
};

const DamageJob kDamageJobs[] = {
    {{"A.ADR"}, kReport, "Listing main fields of A.ADR", ""},
    {{"A.ADR", "/N"}, kReport, "Listing main fields of A.ADR", ""},
    {{"A.ADR", "/L"}, kReport, "Output labels for A.ADR", ""},
    {{"A.ADR", "/LN"}, kReport, "Output labels for A.ADR", ""},
    {{"A.ADR", "/L0"}, kReport, "Output labels for A.ADR", ""},
    {{"A.ADR", "/D"}, kReport, "Listing all fields of A.ADR", ""},
    {{"A.ADR", "/DC"}, kReport, "Listing all fields of A.ADR", ""},
    {{"A.ADR", "/DS"}, kReport, "Listing all fields of A.ADR", ""},
    {{"A.ADR", "B.ADR", "C.ADR"}, kMergeFirst, "Merging A.ADR and B.ADR into C.ADR", "C.ADR"},
    {{"B.ADR", "A.ADR", "C.ADR"}, kMergeSecond, "Merging B.ADR and A.ADR into C.ADR", "C.ADR"},
    {{"A.ADR", "/CU"}, kCaseChange, "Changing case of text fields for A.ADR", "A.NEW"},
    {{"A.ADR", "/CL"}, kCaseChange, "Changing case of text fields for A.ADR", "A.NEW"},
    {{"A.ADR", "/CI"}, kCaseChange, "Changing case of text fields for A.ADR", "A.NEW"},
};

constexpr size_t kNoDamage = static_cast<size_t>(-1);

struct DamageRow {
  std::string name;
  std::string bytes;
  int codes[kKinds];               // the exit code, by Kind
  size_t damaged = kNoDamage;      // the damaged record's offset, for code 1
  bool begun = false;              // the damage lies in its items: a case change has counted the record
};

std::vector<DamageRow> DamageRows() {
  const std::string book = SmallPhonebook();
  const std::vector<size_t> at = RecordOffsets(book);
  auto withLength = [&](size_t record, int32_t length) {
    std::string damaged = book;
    SetInt32At(damaged, at[record], length);
    return damaged;
  };
  auto withItemLength = [&](size_t record, int item, uint16_t length) {
    std::string damaged = book;
    SetUint16At(damaged, ItemOffset(book, at[record], item), length);
    return damaged;
  };
  const size_t addressAt = ItemOffset(book, at[1], 6);
  const uint16_t address = static_cast<uint16_t>(static_cast<uint8_t>(book[addressAt]) |
                                                 static_cast<uint8_t>(book[addressAt + 1]) << 8);
  return {
      {"1 byte", book.substr(0, 1), {0, 0, 0, 0}},
      {"2 bytes", book.substr(0, 2), {0, 0, 0, 0}},
      {"3 bytes", book.substr(0, 3), {0, 0, 0, 0}},
      {"only a header block", BuildPhonebook({}), {0, 0, 0, 0}},
      {"header length 2", withLength(0, 0).replace(0, 4, std::string("\2\0\0\0", 4)), {1, 1, 1, 1}, 0},
      {"record length 0", withLength(0, 0), {1, 1, 1, 1}, at[0]},
      {"record length -5", withLength(1, -5), {1, 1, 1, 1}, at[1]},
      {"record length 7", withLength(1, 7), {1, 1, 1, 1}, at[1]},
      {"record length 19", withLength(0, 19), {1, 1, 1, 1}, at[0]},
      {"name length 0", withItemLength(0, 2, 0), {1, 1, 1, 1}, at[0], true},
      {"name length 1", withItemLength(0, 2, 1), {1, 1, 1, 1}, at[0], true},
      {"phone length 0 in the second record", withItemLength(1, 3, 0), {1, 1, 1, 1}, at[1], true},
      {"address into the trailer", withItemLength(1, 6, address + 1), {1, 1, 1, 1}, at[1], true},
      {"address past the record", withItemLength(1, 6, 4000), {1, 1, 1, 1}, at[1], true},
      // The last record's length ends 2 bytes early: its address item runs
      // past where its trailer should begin, and 2 bytes are left over.
      {"items past the trailer", withLength(2, static_cast<int32_t>(book.size() - at[2] - 2)), {1, 1, 1, 1}, at[2],
       true},
      {"cut inside a note", book.substr(0, ItemOffset(book, at[0], 5) + 12), {0, 100, 100, 100}},
  };
}

struct JobRun {
  BinaryResult run;
  std::string written;
  bool outputExists = false;
  bool temporaryLeft = false;
};

JobRun RunJob(const ScratchDir& dir, const DamageJob& job, const std::string& a, const std::string& b) {
  dir.Write("A.ADR", a);
  dir.Write("B.ADR", b);
  if (!job.output.empty()) unlink((dir.path + "/" + job.output).c_str());
  JobRun result{RunBinary(job.words, dir.path), job.output.empty() ? "" : dir.Read(job.output)};
  result.outputExists = !job.output.empty() && dir.Exists(job.output);
  result.temporaryLeft = TemporaryOutputSize(dir) != -1;
  EXPECT_EQ(dir.Read("A.ADR"), a);
  EXPECT_EQ(dir.Read("B.ADR"), b);
  return result;
}

TEST(ProcessLevel, DamagedPhonebooksThroughEveryJob) {
  ScratchDir dir;
  const std::string other = BuildPhonebook({Person("AARON", "a note"), Person("ZED", "")});
  for (const DamageRow& row : DamageRows()) {
    for (const DamageJob& job : kDamageJobs) {
      SCOPED_TRACE(row.name + ": " + job.title + " " + job.words.back());
      const JobRun got = RunJob(dir, job, row.bytes, other);
      const BinaryResult& run = got.run;
      const int code = row.codes[job.kind];
      EXPECT_EQ(run.exitCode, code) << run.out;
      EXPECT_TRUE(StartsWith(run.out, Box(job.title))) << run.out;
      if (code == 0) {
        EXPECT_TRUE(EndsWith(run.out, kDone)) << run.out;
        if (job.kind == kCaseChange) {
          EXPECT_EQ(got.written.size(), row.bytes.size());
        }
      } else if (code == 100) {
        size_t line = run.out.rfind("Runtime error 100 at ");
        EXPECT_TRUE(line != std::string::npos && run.out.find("\r\n", line) == run.out.size() - 2) << run.out;
      } else {
        ASSERT_NE(row.damaged, kNoDamage);
        const std::string error = ErrorBlock(row.damaged == 0 ? "phonebook A.ADR has a damaged header block"
                                                              : "phonebook A.ADR is damaged at byte " + std::to_string(row.damaged));
        const JobRun before = RunJob(dir, job, row.bytes.substr(0, row.damaged), other);
        ASSERT_TRUE(EndsWith(before.run.out, kDone)) << before.run.out;
        // A damaged header: nothing comes before the message but the title.
        const std::string shown = row.damaged == 0 ? Box(job.title)
                                                   : before.run.out.substr(0, before.run.out.size() - kDone.size());
        if (job.kind == kReport) {
          EXPECT_EQ(run.out, shown + error);
        } else if (job.kind == kCaseChange) {
          EXPECT_EQ(run.out, shown + error);
        } else {
          EXPECT_TRUE(EndsWith(run.out, error)) << run.out;
        }
      }
      // A job that fails leaves no output and no temporary file behind.
      EXPECT_FALSE(got.temporaryLeft);
      if (code != 0 && !job.output.empty()) {
        EXPECT_FALSE(got.outputExists);
      }
    }
  }
}

}  // namespace
