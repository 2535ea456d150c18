// The command line as a Unix shell passes it: each argument one word, an
// absolute path a file name, the GNU words --help, -h and --version, and
// what a shell does to the DOS words.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/fixture/expected_output.h"
#include "tests/fixture/harness.h"
#include "tests/fixture/phonebook_builder.h"

namespace {

// The report less its title box, which shows the names as typed.
std::string AfterTitle(const std::string& report) {
  size_t at = 0;
  for (int line = 0; line < 3 && at != std::string::npos; ++line) at = report.find('\n', at) + 1;
  return report.substr(at);
}

TEST(ShellWords, ANameOrALimitMayHoldSpaces) {
  ScratchDir dir;
  const std::string old = BuildPhonebook({Person("ADAMS"), Person("NEW YORK"), Person("NEW YORKER"), Person("NEWARK")});
  const std::string fresh = BuildPhonebook({Person("BAKER")});
  dir.Write("old book.adr", old);
  dir.Write("new.adr", fresh);
  BinaryResult merge = RunBinary({"old book.adr", "new.adr", "merged.adr"}, dir.path);
  EXPECT_EQ(merge.exitCode, 0) << merge.out;
  EXPECT_EQ(merge.out, Box("Merging OLD BOOK.ADR and NEW.ADR into MERGED.ADR") + kDone);
  EXPECT_EQ(dir.Read("merged.adr"),
            BuildPhonebook({Person("ADAMS"), Person("BAKER"), Person("NEW YORK"), Person("NEW YORKER"),
                            Person("NEWARK")}));
  EXPECT_EQ(dir.Read("new.adr"), fresh);

  // Both limits "NEW Y": the keys that begin with it, and no other.
  BinaryResult listing = RunBinary({"old book.adr", "'new y'", "'new y'"}, dir.path);
  EXPECT_EQ(listing.exitCode, 0);
  EXPECT_EQ(listing.out.find("ADAMS"), std::string::npos) << listing.out;
  EXPECT_EQ(listing.out.find("NEWARK"), std::string::npos) << listing.out;
  EXPECT_NE(listing.out.find(" NEW YORK "), std::string::npos) << listing.out;
  EXPECT_NE(listing.out.find(" NEW YORKER "), std::string::npos) << listing.out;
}

// Every job finds its files by absolute paths and writes what it writes by
// relative ones.
TEST(ShellWords, AbsolutePathsWorkForEveryJob) {
  ScratchDir dir;
  dir.Write("A.ADR", BuildPhonebook({Person("ADAMS", "Call after six"), Person("COOK")}));
  dir.Write("B.ADR", BuildPhonebook({Person("BAKER", "x")}));
  const std::string a = dir.path + "/A.ADR", b = dir.path + "/B.ADR";
  const ScratchDir elsewhere;
  struct Job {
    std::vector<std::string> relative;
    std::vector<std::string> absolute;
    std::string output;
  };
  const Job jobs[] = {
      {{"A.ADR"}, {a}, ""},
      {{"A.ADR", "/N"}, {a, "/N"}, ""},
      {{"A.ADR", "/D", "'b'"}, {a, "/D", "'b'"}, ""},
      {{"A.ADR", "/DC"}, {a, "/DC"}, ""},
      {{"A.ADR", "/DS"}, {a, "/DS"}, ""},
      {{"A.ADR", "/L"}, {a, "/L"}, ""},
      {{"A.ADR", "/LN3"}, {a, "/LN3"}, ""},
      {{"A.ADR", "/NL"}, {a, "/NL"}, ""},
      {{"A.ADR", "B.ADR", "C.ADR"}, {a, b, dir.path + "/C.ADR"}, "C.ADR"},
      {{"A.ADR", "/CU"}, {a, "/CU"}, "A.NEW"},
      {{"A.ADR", "D.ADR", "/CI2"}, {a, dir.path + "/D.ADR", "/CI2"}, "D.ADR"},
  };
  for (const Job& job : jobs) {
    SCOPED_TRACE(job.relative.back());
    const BinaryResult relative = RunBinary(job.relative, dir.path);
    ASSERT_EQ(relative.exitCode, 0) << relative.out;
    const std::string written = job.output.empty() ? "" : dir.Read(job.output);
    if (!job.output.empty()) unlink((dir.path + "/" + job.output).c_str());
    // Run from elsewhere, so only the paths can find the files.
    const BinaryResult absolute = RunBinary(job.absolute, elsewhere.path);
    EXPECT_EQ(absolute.exitCode, 0) << absolute.out;
    EXPECT_EQ(absolute.err, "");
    EXPECT_EQ(AfterTitle(absolute.out), AfterTitle(relative.out));
    if (!job.output.empty()) {
      EXPECT_EQ(dir.Read(job.output), written);
    }
  }
}

// A first word that begins with "-" is a Linux option: the version, or a
// usage error that names the word and points at the help; a file of such a
// name is reached as ./-name.
TEST(ShellWords, FirstWordOfADashIsAnOption) {
  ScratchDir dir;
  dir.Write("-x.ADR", BuildPhonebook({Person("ADAMS")}));
  const std::string version = std::string("numbrix ") + NUMBRIX_VERSION + "\n";
  const std::string usage = "numbrix: -x.ADR: unknown option (a file of that name is ./-x.ADR); type numbrix --help for help\n";
  struct Case {
    std::vector<std::string> words;
    int exitCode;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {{"--version"}, 0, version, ""},
      {{"--version", "/D"}, 0, version, ""},
      {{"-x.ADR"}, 2, "", usage},
      {{"-x.ADR", "/D", "'a'"}, 2, "", usage},
      {{"-"}, 2, "", "numbrix: -: unknown option (a file of that name is ./-); type numbrix --help for help\n"},
      {{"--Help"}, 2, "", "numbrix: --Help: unknown option (a file of that name is ./--Help); type numbrix --help for help\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.front() + " " + std::to_string(c.words.size()));
    BinaryResult result = RunBinary(c.words, dir.path);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
  BinaryResult file = RunBinary({"./-x.ADR"}, dir.path);
  EXPECT_EQ(file.exitCode, 0) << file.out;
  EXPECT_NE(file.out.find(" ADAMS "), std::string::npos) << file.out;
}

// A switch the program does not know is ignored, as on DOS, and named in a
// warning on standard error; the job runs as without it.
TEST(ShellWords, UnknownSwitchIsNamedAndIgnored) {
  ScratchDir dir;
  dir.Write("PHONE.ADR", BuildPhonebook({Person("ADAMS")}));
  const BinaryResult plain = RunBinary({"PHONE.ADR"}, dir.path);
  BinaryResult result = RunBinary({"PHONE.ADR", "/x", "/?"}, dir.path);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, plain.out);
  EXPECT_EQ(result.err,
            "numbrix: warning: /x is not a switch of numbrix; ignored\n"
            "numbrix: warning: /? is not a switch of numbrix; ignored\n");
}

// A common slip is named on standard error, a line each, and the job runs
// as it did without the warning: the report is that of the words it is
// taken as.
TEST(ShellWords, CommonSlipsAreWarnedOfAndRunAsTyped) {
  ScratchDir dir;
  dir.Write("PHONE.ADR", BuildPhonebook({Person("ADAMS", "x"), Person("LOPEZ"), Person("SAN FRANCISCO")}));
  dir.Write("B.ADR", BuildPhonebook({Person("BAKER")}));
  const std::string w = "numbrix: warning: ";
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> sameAs;  // the words whose report it gives
    std::string err;
  };
  const Case cases[] = {
      {{"PHONE.ADR", "/DX"}, {"PHONE.ADR", "/D"}, w + "/DX is taken as /D\n"},
      {{"PHONE.ADR", "/LX"}, {"PHONE.ADR", "/L"}, w + "/LX is taken as /L\n"},
      {{"PHONE.ADR", "/l3x'l'"}, {"PHONE.ADR", "/l3'l'"}, w + "/l3x'l' is taken as /l3'l'\n"},
      {{"PHONE.ADR", "/CUX"}, {"PHONE.ADR", "/CU"}, w + "/CUX is taken as /CU\n"},
      {{"PHONE.ADR", "/CU 2"}, {"PHONE.ADR", "/CU"}, w + "/CU 2 is taken as /CU\n"},
      {{"PHONE.ADR", "/L  5 'b'"}, {"PHONE.ADR", "/L 'b'"}, w + "/L  5 'b' is taken as /L 'b'\n"},
      {{"PHONE.ADR", "lopez"}, {"PHONE.ADR"},
       w + "lopez is taken as a second phonebook name, which a listing does not use; a limit needs its quotes: "
           "\"'lopez'\"\n"},
      {{"PHONE.ADR", "-D"}, {"PHONE.ADR"},
       w + "-D is taken as a second phonebook name, which a listing does not use; a switch begins with /: /D\n"},
      {{"PHONE.ADR", "--PLAIN"}, {"PHONE.ADR"},
       w + "--PLAIN is taken as a second phonebook name, which a listing does not use; numbrix's options are "
           "--plain, --codepage N and --cp437, in lower case\n"},
      {{"PHONE.ADR", "--help", "/D"}, {"PHONE.ADR", "/D"},
       w + "--help is taken as a second phonebook name, which a dump does not use; for the help, type numbrix "
           "--help\n"},
      {{"PHONE.ADR", "--version", "/L"}, {"PHONE.ADR", "/L"},
       w + "--version is taken as a second phonebook name, which a run of labels does not use; for the version, "
           "type numbrix --version\n"},
      {{"PHONE.ADR", "B.ADR", "/DS"}, {"PHONE.ADR", "/DS"},
       w + "B.ADR is taken as a second phonebook name, which a dump does not use\n"},
      {{"PHONE.ADR", "'a'", "'san~francisco'"}, {"PHONE.ADR", "'a'", "'san~fran'"},
       w + "the high limit SAN FRANCISCO is cut to SAN FRAN: longer keys fall outside it\n" + w +
           "the high limit SAN FRAN fills all its 8 characters: longer keys fall outside it\n"},
      {{"PHONE.ADR", "/DC", "'lopez'", "'lopez'"}, {"PHONE.ADR", "/DC", "'lopez'", "'lopez'"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[1] + (c.words.size() > 2 ? " " + c.words[2] : ""));
    const BinaryResult slipped = RunBinary(c.words, dir.path);
    const BinaryResult meant = RunBinary(c.sameAs, dir.path);
    EXPECT_EQ(slipped.out, meant.out);
    EXPECT_EQ(slipped.exitCode, meant.exitCode);
    EXPECT_EQ(slipped.err + meant.err, c.err);
  }
  // The output a case change names --help is written, and the warning says so.
  const BinaryResult named = RunBinary({"PHONE.ADR", "--help", "/CU"}, dir.path);
  EXPECT_EQ(named.exitCode, 0);
  EXPECT_EQ(named.err, w + "--help is taken as the output phonebook's name; for the help, type numbrix --help\n");
  EXPECT_TRUE(dir.Exists("--help"));
}

// A merge needs its second name; when the shell took the quotes of the
// limits, they stand as names and the run stops before it opens a file.
TEST(ShellWords, LimitsWithoutTheirQuotesStopBeforeAnyFileIsOpened) {
  ScratchDir dir;
  dir.Write("PHONE.ADR", BuildPhonebook({Person("ADAMS")}));
  const std::string message = "no second phonebook named; limits need their quotes in a shell: \"'able'\"";
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"PHONE.ADR", "/L", "able", "baker"}, {"NOPE.ADR", "/D", "able"}}) {
    BinaryResult result = RunBinary(words, dir.path);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(EndsWith(result.out, ErrorBlock(message))) << result.out;
    EXPECT_EQ(result.err, "numbrix: ERROR: " + message + "\n");
    EXPECT_FALSE(dir.Exists("ABLE"));
  }
}

}  // namespace
