// The front end through the built program: the help, the error boxes and
// the way standard output is treated when it is a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "tests/fixture/expected_output.h"
#include "tests/fixture/harness.h"
#include "tests/fixture/phonebook_builder.h"
#include "tests/fixture/process.h"

namespace {

// The help pages as they read on screen, each line ended by "\n" here; the
// program ends them by CR LF and puts the prompt after the 24th.
const char kPage1[] = R"(NUMBRIX for SIDEKICK+     Ver. 2.20, 7-15-90

FUNCTION: NUMBRIX provides 5 functions for use with the phonebook files
          used with Borland's SIDEKICK PLUS program: it MERGES two phonebooks
          with removal of most duplicates); it LISTS the Index, Name, and Phone
          Number fields; it DUMPS all 24 address fields of a phonebook in 1 of
          3 formats; it outputs LABELS from a phonebook; and it can change the
          CASE of all or selected text fields.  The output can be redirected.
          Index ranges can be selected for listing, dumping, and labels.

USAGE:    NUMBRIX [1st ph-bk name] {2nd ph-bk name} {3rd ph-bk name} {/option}

            MERGING:    NUMBRIX phone1.adr  phone2.adr  new.adr

            LISTING:    NUMBRIX phone.adr

            DUMPING:    NUMBRIX phone.adr /D  -- vertical list
                                          /DC -- comma delimited list
                                          /DS -- space delimited list

            LABELS:     NUMBRIX phone.adr /L#
                          (where # is an optional number of lines
                          between labels; the default is 5)

)";

const char kPage2[] = R"(
            CASE:       4 suboptions are available that affect the TEXT
                        fields of a phonebook (i.e., INDEX, NAME, and ADDRESS
                        fields), either all at once or one at a time by
                        specifying a field number.

                        NUMBRIX phone.adr /CU  -- Uppercases all text fields

                        NUMBRIX phone.adr /CL  -- Lowercases all text fields

                        NUMBRIX phone.adr /CI  -- Initial caps all words in
                                                  all text fields

                        NUMBRIX phone.adr /CF  -- caps First word in all
                                                  text fields

                        A field number (1 = INDEX, 2 = NAME, 6 = ADDRESS) can
                        be added after any of the above Case options to affect
                        ONLY the designated field.





)";

const char kPage3[] = R"(
    You may select a range of records to output for the LIST, LABEL, and DUMP
    options.  Two range limits are allowed.  Both must be in single quote
    marks.  No spaces are allowed within a pair of single quote marks
    (however, the ~ character can be used to designate a space).  The range
    limits are normally compared to the INDEX field.

                    Example:  NUMBRIX PHONE.ADR /L 'able' 'baker'

    This will output labels where the INDEX value is from "able" to "baker".

    You may choose to select a range based upon a subfield rather than the
    INDEX field by adding #n on the command line (spaced from all other
    options), where "n" is one of the following field numbers:

          1   Index                9   Email              17   Phone1
          2   First Name          10   Street             18   Extn1
          3   Last Name           11   No.                19   Contact2
          4   Phone               12   Zip                20   Phone2
          5   Extn                13   City               21   Extn2
          6   Company             14   State              22   Contact3
          7   Telex               15   Notes              23   Phone3
          8   Fax                 16   Contact1           24   Extn3

)";

const char kPage4[] = R"(
    LABEL has another option: /LN will output an attached NOTE for all
    records having one.  The formating is for a 77-column line.

    An additional output option pair is /N and /NL.  /N will LIST only
    those records having an attached NOTE, and /NL will output a LABEL
    format plus note for ONLY those records having an attached NOTE.

















)";

const char kClosing[] = R"(
    NUMBRIX only reads the phonebooks it is given: a merge or a case change
    writes a new phonebook and never writes over one of its inputs.

    On Linux:
      Quote the limits for the shell:   numbrix PHONE.ADR /L "'able'" "'baker'"
      numbrix --help      this help (q or Esc leaves it)
      numbrix --version   the version
      numbrix --cp437     the reports as the DOS bytes (code page 437, CR LF)
      numbrix --plain     the report alone: no boxes, no clear screen, no beep
      numbrix --codepage N  the phonebook's code page (850, 866...; else 437)
      numbrix-export      the contacts as vCard or CSV, or labels as a PDF
      man numbrix         every switch in full


)";

const std::string kNoPhonebook = "no phonebook named; type numbrix --help for help";

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string HelpBytes() {
  const std::string prompt = std::string(26, ' ') + "(press any key to continue)";
  std::string help;
  for (const char* page : {kPage1, kPage2, kPage3, kPage4}) help += WithCrLf(page) + prompt;
  return help + WithCrLf(kClosing);
}

TEST(FrontEnd, HelpGoesWholeToARedirectedFileWithExitCode0) {
  const std::vector<std::vector<std::string>> commandLines = {
      {"?"}, {"/?"}, {"?", "PHONE.ADR", "/D"}, {}, {"A", "B", "C", "D", "E", "F"}, {"--help"}, {"-h"},
  };
  ScratchDir dir;
  for (const auto& args : commandLines) {
    BinaryResult result = RunBinary(args, dir.path);
    EXPECT_EQ(result.exitCode, 0) << args.size();
    EXPECT_EQ(result.out, HelpBytes()) << args.size();
    EXPECT_EQ(result.err, "") << args.size();
  }
}

// Each page fills a 25-row screen: 24 lines, then the prompt on the last
// row; the closing page fits on one screen too, and no line is wider than
// the 80 columns.
TEST(FrontEnd, HelpPagesFillTheScreenExactly) {
  ScratchDir dir;
  const std::string help = RunBinary({"--help"}, dir.path).out;
  const std::string prompt = std::string(26, ' ') + "(press any key to continue)";
  std::vector<std::string> pages;
  for (size_t from = 0, at; (at = help.find(prompt, from)) != std::string::npos; from = at + prompt.size())
    pages.push_back(help.substr(from, at - from));
  pages.push_back(help.substr(help.rfind(prompt) + prompt.size()));
  ASSERT_EQ(pages.size(), 5u);
  for (size_t page = 0; page < pages.size(); ++page) {
    SCOPED_TRACE(page + 1);
    int lines = 0;
    for (size_t from = 0, end; (end = pages[page].find("\r\n", from)) != std::string::npos; from = end + 2) {
      ++lines;
      EXPECT_LT(end - from, 80u) << pages[page].substr(from, end - from);
    }
    if (page < 4) {
      EXPECT_EQ(lines, 24);
    } else {
      EXPECT_LE(lines, 24);
    }
  }
}

TEST(FrontEnd, EachMessageInItsErrorBoxWithExitCode1) {
  ScratchDir dir;
  const std::string phonebook = BuildPhonebook({});
  dir.Write("A.ADR", phonebook);
  dir.Write("B.ADR", phonebook);
  ASSERT_EQ(symlink("A.ADR", (dir.path + "/LINK.ADR").c_str()), 0);
  ASSERT_EQ(link((dir.path + "/A.ADR").c_str(), (dir.path + "/HARD.ADR").c_str()), 0);
  const std::string same = "output filename is the same as an input filename";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"A.ADR", "/L2147483648"}, "improper label spacing input"},
      {{"A.ADR", "/NL99999999999"}, "improper label spacing input"},
      {{"A.ADR", "#25"}, "improper subfield number"},
      {{"A.ADR", "/D'a'#0"}, "improper subfield number"},
      {{"A.ADR", "/cq"}, "Q is not a proper case modifier"},
      {{"A.ADR", "/C"}, " is not a proper case modifier"},
      {{"A.ADR", "/CU7"}, "improper field number"},
      {{"A.ADR", "'new york"}, "No closing quote mark found; use ~ for spaces in select string"},
      {{"A.ADR", "'new york'"}, ""},
      {{"A.ADR", "B.ADR", "a.adr"}, same},
      {{"A.ADR", "B.ADR", "B.ADR"}, same},
      {{"A.NEW", "/CU"}, same},
      {{"A.ADR", "./A.ADR", "/CU2"}, same},
      {{"A.ADR", "B.ADR", "LINK.ADR"}, same},
      {{"A.ADR", "HARD.ADR", "/CL"}, same},
      {{"A.ADR", "B.ADR", "./B.ADR", "/D", "'x'"}, ""},
      {{"B.ADR", "A.ADR", "../" + dir.path.substr(dir.path.rfind('/') + 1) + "/HARD.ADR"}, same},
      {{"A.ADR", dir.path + "/A.NEW", "/CU"}, ""},
      {{"A.ADR", dir.path + "/A.ADR", "/CU"}, same},
      {{"NOPE.ADR"}, "cannot open input file NOPE.ADR"},
      {{dir.path + "/NOPE.ADR", "/D"}, "cannot open input file " + Upper(dir.path) + "/NOPE.ADR"},
      {{"/L"}, kNoPhonebook},
      {{""}, kNoPhonebook},
      {{" "}, kNoPhonebook},
      {{"", "A.ADR", "C.ADR"}, kNoPhonebook},
  };
  for (const Case& c : cases) {
    BinaryResult result = RunBinary(c.args, dir.path);
    std::string words;
    for (const std::string& a : c.args) words += a + " ";
    if (c.message.empty()) {
      EXPECT_EQ(result.exitCode, 0) << words;
      EXPECT_EQ(result.out.find("ERROR"), std::string::npos) << words;
      continue;
    }
    EXPECT_EQ(result.exitCode, 1) << words;
    // The title box of a job that got as far as opening its input comes first.
    EXPECT_TRUE(EndsWith(result.out, ErrorBlock(c.message))) << words;
    EXPECT_EQ(result.err, "numbrix: ERROR: " + c.message + "\n") << words;
  }
  // The guard runs before any file is made: the inputs are whole.
  EXPECT_EQ(dir.Read("A.ADR"), phonebook);
  EXPECT_EQ(dir.Read("B.ADR"), phonebook);
  EXPECT_FALSE(dir.Exists("A.NEW.NEW"));
}

// The console calls and the clear-screen line, in-process: only when
// standard output is the terminal; elsewhere the help goes out whole.
TEST(FrontEnd, ClearScreenAndKeyWaitsOnlyOnTheTerminal) {
  for (bool terminal : {false, true}) {
    MemoryFileSystem files;
    RunResult result = RunInProcess("?", files, terminal);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, (terminal ? std::string("\x1b[2J\r\n") : std::string()) + HelpBytes());
    const std::vector<std::string> screen = {"clear", "beep 560 50", "key", "clear", "key", "clear",
                                             "key", "clear", "key", "clear"};
    EXPECT_EQ(result.console, terminal ? screen : std::vector<std::string>{});
  }
}

TEST(FrontEnd, FinishedJobEndsWithTheCompletionBoxAndItsBeep) {
  FixtureRecord record;
  record.index = "SMITH";
  record.name = "John Smith";
  record.phone = "555-1234";
  ScratchDir dir;
  dir.Write("PHONE.ADR", BuildPhonebook({record}));
  BinaryResult result = RunBinary({"PHONE.ADR"}, dir.path);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out.substr(0, 1), "\xDA");
  EXPECT_TRUE(EndsWith(result.out, kDone)) << result.out;

  MemoryFileSystem files;
  files.Put("PHONE.ADR", BuildPhonebook({record}));
  RunResult inProcess = RunInProcess("PHONE.ADR", files, true);
  EXPECT_EQ(inProcess.out.substr(0, 7), "\x1b[2J\r\n\xDA");
  EXPECT_EQ(inProcess.console.back(), "beep 560 50");
}

}  // namespace

namespace {

// The report less its title box and the completion box after it.
std::string WithoutBoxes(const std::string& report) {
  size_t at = 0;
  for (int line = 0; line < 3; ++line) at = report.find('\n', at) + 1;
  EXPECT_TRUE(EndsWith(report, kDone)) << report;
  return report.substr(at, report.size() - at - kDone.size());
}

// --plain: every job's standard output is its report alone, so a listing
// has a line a record and the first label starts at line 1; an error is
// said on standard error only. The phonebooks written are the same.
TEST(FrontEnd, PlainRunWritesTheReportAlone) {
  ScratchDir dir;
  const std::string phonebook = BuildPhonebook({Person("ADAMS", "Call after six"), Person("BAKER"), Person("COOK")});
  dir.Write("PHONE.ADR", phonebook);
  dir.Write("OTHER.ADR", BuildPhonebook({Person("DAVIS")}));
  struct Job {
    std::vector<std::string> words;
    std::string written;
  };
  const Job jobs[] = {
      {{"PHONE.ADR"}, ""},     {{"PHONE.ADR", "/N"}, ""},  {{"PHONE.ADR", "/D"}, ""},
      {{"PHONE.ADR", "/DC"}, ""}, {{"PHONE.ADR", "/DS"}, ""}, {{"PHONE.ADR", "/L"}, ""},
      {{"PHONE.ADR", "/LN3"}, ""}, {{"PHONE.ADR", "/NL"}, ""}, {{"PHONE.ADR", "/CU"}, "PHONE.NEW"},
      {{"PHONE.ADR", "OTHER.ADR", "MERGED.ADR"}, "MERGED.ADR"},
  };
  for (const Job& job : jobs) {
    SCOPED_TRACE(job.words.back());
    const BinaryResult boxed = RunBinary(job.words, dir.path);
    const std::string written = job.written.empty() ? "" : dir.Read(job.written);
    std::vector<std::string> words = job.words;
    words.insert(words.begin() + 1, "--plain");
    const BinaryResult plain = RunBinary(words, dir.path);
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(plain.out, WithoutBoxes(boxed.out));
    EXPECT_EQ(job.written.empty() ? "" : dir.Read(job.written), written);
  }
  const BinaryResult listing = RunBinary({"--plain", "PHONE.ADR"}, dir.path);
  EXPECT_EQ(std::count(listing.out.begin(), listing.out.end(), '\n'), 3) << listing.out;
  EXPECT_TRUE(StartsWith(RunBinary({"PHONE.ADR", "/L", "--plain"}, dir.path).out, "Ann ADAMS\r\n"));

  const BinaryResult missing = RunBinary({"--plain", "NONE.ADR"}, dir.path);
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "numbrix: ERROR: cannot open input file NONE.ADR\n");
  // A run-time error's line too goes to standard error alone.
  dir.Write("CUT.ADR", phonebook.substr(0, phonebook.size() - 5));
  const BinaryResult cut = RunBinary({"--plain", "CUT.ADR", "/CU"}, dir.path);
  EXPECT_EQ(cut.exitCode, 100);
  EXPECT_EQ(cut.out, "");
  EXPECT_TRUE(StartsWith(cut.err, "numbrix: Runtime error 100 at ")) << cut.err;
  EXPECT_NE(RunBinary({"CUT.ADR", "/CU"}, dir.path).out.find("Runtime error 100 at "), std::string::npos);

  // On the terminal: no clear, no beep, and the error on standard error.
  MemoryFileSystem files;
  files.Put("PHONE.ADR", phonebook);
  RunResult screen = RunInProcess("--plain PHONE.ADR", files, true);
  EXPECT_EQ(screen.out, listing.out);
  EXPECT_EQ(screen.console, std::vector<std::string>{});
  screen = RunInProcess("--plain NONE.ADR", files, true);
  EXPECT_EQ(screen.out, "");
  EXPECT_EQ(screen.exitCode, 1);
}

}  // namespace
