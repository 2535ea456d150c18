// The built program in the user's locale: in a UTF-8 locale every report
// and the standard-error line are the DOS text decoded (code page 437 to
// UTF-8, CR LF as LF, a CR alone as a space); in the C locale, or with
// --cp437, the DOS bytes. Phonebooks written are the same bytes either way.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "tests/fixture/harness.h"
#include "tests/fixture/phonebook_builder.h"
#include "tests/fixture/process.h"

namespace {

// The rule, written out here with iconv's own table.
std::string Decoded(const std::string& dos) {
  std::string text;
  for (size_t i = 0; i < dos.size(); ++i) {
    if (dos[i] != '\r') text += dos[i];
    else if (i + 1 == dos.size() || dos[i + 1] != '\n') text += ' ';
  }
  iconv_t cd = iconv_open("UTF-8", "CP437");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string utf8(4 * text.size(), '\0');
  char* in = text.data();
  char* out = utf8.data();
  size_t inLeft = text.size(), outLeft = utf8.size();
  EXPECT_NE(iconv(cd, &in, &inLeft, &out, &outLeft), static_cast<size_t>(-1));
  iconv_close(cd);
  utf8.resize(utf8.size() - outLeft);
  return utf8;
}

struct Outcome : ProcessResult {
  std::string written;
};

// The program in `locale` on the files of `dir`; `written` is the file the
// job writes, when it writes one (removed after, for the next run).
Outcome RunIn(const std::string& locale, const std::vector<std::string>& words, const ScratchDir& dir,
              const std::string& written) {
  ProcessOptions options;
  options.args = words;
  options.directory = dir.path;
  options.environment = {"LC_ALL=" + locale};
  Outcome run{RunCaptured(options), ""};
  if (!written.empty()) {
    run.written = dir.Read(written);
    std::remove((dir.path + "/" + written).c_str());
  }
  return run;
}

// A French person: accented names, a company in guillemets, a street of two lines.
FixtureRecord French(const std::string& index, const std::string& last, const std::string& note) {
  FixtureRecord r = Person(index, note);
  r.name = "Jos\x82 " + last;  // é
  r.phone = "555-0101";
  r.fields = {{1, index}, {2, "Jos\x82"}, {3, last}, {6, "Caf\x82 \xAE" "Chez Nous\xAF"},
              {10, "1 Rue du Ch\x83teau\rB\x83timent 2"}, {12, "75011"}, {13, "Paris"}, {14, "IdF"}};
  return r;
}

// Every job: the same text in both locales, decoded in UTF-8, and the same
// phonebook written.
TEST(Locale, Utf8ReportsAreTheDosTextDecoded) {
  ScratchDir dir;
  dir.Write("PHONE.ADR", BuildPhonebook({French("L\xA2PEZ", "L\xA2pez", "Caf\x82 \x9B 3\r\n\xB3 \xF0 \xE1"),
                                         French("M\x81LLER", "M\x81ller", ""),
                                         French("NU\xA4" "EZ", "Nu\xA4" "ez", "x")}));
  dir.Write("OTHER.ADR", BuildPhonebook({French("\x8E" "BERG", "\x8E" "berg", "Gr\x81\xE1" "e")}));
  dir.Write("BAD.ADR", std::string("\x08\0\0\0XXXX\x05\0\0\0zzzz", 16));
  struct Job {
    std::vector<std::string> words;
    std::string written;
  } const jobs[] = {
      {{"PHONE.ADR"}, ""},
      {{"PHONE.ADR", "/N"}, ""},
      {{"PHONE.ADR", "/D"}, ""},
      {{"PHONE.ADR", "/DC"}, ""},
      {{"PHONE.ADR", "/DS"}, ""},
      {{"PHONE.ADR", "/L"}, ""},
      {{"PHONE.ADR", "/LN"}, ""},
      {{"PHONE.ADR", "/NL"}, ""},
      {{"PHONE.ADR", "OTHER.ADR", "MERGED.ADR"}, "MERGED.ADR"},
      {{"PHONE.ADR", "/CU"}, "PHONE.NEW"},
      {{"BAD.ADR"}, ""},
      {{"NONE.ADR", "/D"}, ""},
      {{"?"}, ""},
  };
  for (const Job& job : jobs) {
    SCOPED_TRACE(job.words[0] + (job.words.size() > 1 ? " " + job.words[1] : ""));
    const Outcome dos = RunIn("C", job.words, dir, job.written);
    const Outcome utf8 = RunIn("C.UTF-8", job.words, dir, job.written);
    std::vector<std::string> marked = job.words;
    marked.insert(marked.begin() + 1, "--cp437");
    const Outcome asked = RunIn("C.UTF-8", marked, dir, job.written);

    EXPECT_NE(dos.out.find("\r\n"), std::string::npos);
    EXPECT_EQ(utf8.out, Decoded(dos.out));
    EXPECT_EQ(utf8.err, Decoded(dos.err));
    EXPECT_EQ(utf8.exitCode, dos.exitCode);
    EXPECT_EQ(utf8.written, dos.written);
    EXPECT_EQ(asked.out, dos.out);
    EXPECT_EQ(asked.err, dos.err);
    EXPECT_EQ(asked.exitCode, dos.exitCode);
    EXPECT_EQ(asked.written, dos.written);
  }
}

// What a user sees of it: accented names, frames and the note mark as the
// characters themselves, LF line ends, and a two-line Street on one line
// in the dump (a CR alone as a space), on two in the label.
TEST(Locale, Utf8ListingAndLabelsReadAsTyped) {
  ScratchDir dir;
  dir.Write("PHONE.ADR", BuildPhonebook({French("L\xA2PEZ", "L\xA2pez", "a note")}));
  const Outcome listing = RunIn("C.UTF-8", {"PHONE.ADR"}, dir, "");
  EXPECT_EQ(listing.out.find("┌───"), 0u) << listing.out;
  EXPECT_NE(listing.out.find("\n≡LóPEZ"), std::string::npos) << listing.out;
  EXPECT_NE(listing.out.find("José López"), std::string::npos) << listing.out;
  EXPECT_EQ(listing.out.find('\r'), std::string::npos);
  const Outcome labels = RunIn("C.UTF-8", {"PHONE.ADR", "/L"}, dir, "");
  EXPECT_NE(labels.out.find("\nJosé López\nCafé «Chez Nous»\n1 Rue du Château\nBâtiment 2\nParis, IdF 75011\n"),
            std::string::npos)
      << labels.out;
  const Outcome dump = RunIn("C.UTF-8", {"PHONE.ADR", "/D"}, dir, "");
  EXPECT_NE(dump.out.find("\n10: 1 Rue du Château Bâtiment 2\n"), std::string::npos) << dump.out;
}

// Limits typed in UTF-8 select by their code page 437 bytes; one with a
// character the code page lacks is refused, naming it; a file name is
// opened as typed and shown as typed.
TEST(Locale, Utf8LimitsSelectAccentedKeysAndFileNamesReadAsTyped) {
  ScratchDir dir;
  dir.Write("M\u00FCller.ADR", BuildPhonebook({French("L\xA2PEZ", "L\xA2pez", ""), French("LOPEZ", "Lopez", ""),
                                               French("M\x81LLER", "M\x81ller", "")}));
  const Outcome selected = RunIn("C.UTF-8", {"Müller.ADR", "#3", "'lópez'", "'lópez'"}, dir, "");
  EXPECT_EQ(selected.exitCode, 0);
  EXPECT_NE(selected.out.find("│ Listing main fields of MüLLER.ADR │"), std::string::npos) << selected.out;
  EXPECT_NE(selected.out.find("LóPEZ"), std::string::npos) << selected.out;
  EXPECT_EQ(selected.out.find("LOPEZ"), std::string::npos) << selected.out;
  EXPECT_EQ(selected.out.find("MüLLER "), std::string::npos) << selected.out;

  const Outcome refused = RunIn("C.UTF-8", {"Müller.ADR", "/D", "'€uro'"}, dir, "");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "numbrix: ERROR: limit character U+20AC is not in code page 437\n");

  const Outcome missing = RunIn("C.UTF-8", {"Nöne.ADR"}, dir, "");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, "numbrix: ERROR: cannot open input file NöNE.ADR\n");

  // Standard error may be the terminal when the report is not: a typed
  // name's control bytes are a stand-in there, and the box keeps the bytes.
  for (auto [locale, shown] : {std::pair{"C", "NO?[2J?.ADR"}, {"C.UTF-8", "NO\uFFFD[2J\u00A2.ADR"}}) {
    const Outcome evil = RunIn(locale, {"no\x1B[2J\x9B.ADR", "/Q\x07"}, dir, "");
    EXPECT_EQ(evil.exitCode, 1);
    EXPECT_EQ(evil.err, std::string("numbrix: warning: /Q? is not a switch of numbrix; ignored\n") +
                            "numbrix: ERROR: cannot open input file " + shown + "\n")
        << locale;
  }
  EXPECT_NE(RunIn("C", {"no\x1B[2J\x9B.ADR"}, dir, "").out.find("NO\x1B[2J\x9B.ADR"), std::string::npos);
}

}  // namespace

namespace {

// --codepage N: the reports and the limits in the phonebook's code page, as
// numbrix-export reads it; the DOS bytes (C locale, --cp437) and the
// phonebooks written are the same with it as without it.
TEST(Locale, CodePageGivenDecodesTheReportsAndTakesTheLimits) {
  ScratchDir dir;
  FixtureRecord danish = Person("\x9DRSTED");  // Ø in code page 850
  danish.name = "S\x9Bren \x9Drsted";          // ø, Ø
  danish.fields = {{1, "\x9DRSTED"}, {2, "S\x9Bren"}, {3, "\x9Drsted"}, {10, "Nyhavn 1"}, {13, "K\x9B" "benhavn"}};
  dir.Write("PHONE.ADR", BuildPhonebook({Person("ADAMS"), danish}));
  const Outcome today = RunIn("C.UTF-8", {"PHONE.ADR"}, dir, "");
  EXPECT_NE(today.out.find("S¢ren ¥rsted"), std::string::npos) << today.out;
  const Outcome listing = RunIn("C.UTF-8", {"PHONE.ADR", "--codepage", "850"}, dir, "");
  EXPECT_EQ(listing.exitCode, 0);
  EXPECT_NE(listing.out.find("Søren Ørsted"), std::string::npos) << listing.out;
  EXPECT_EQ(listing.out.find("┌───"), 0u) << listing.out;
  const Outcome labels = RunIn("C.UTF-8", {"--codepage=850", "PHONE.ADR", "/L", "'Ørsted'"}, dir, "");
  EXPECT_EQ(labels.exitCode, 0);
  EXPECT_NE(labels.out.find("\nSøren Ørsted\n"), std::string::npos) << labels.out;
  EXPECT_NE(labels.out.find("København"), std::string::npos) << labels.out;
  EXPECT_EQ(labels.out.find("ADAMS"), std::string::npos) << labels.out;
  const Outcome refused = RunIn("C.UTF-8", {"PHONE.ADR", "--codepage", "850", "'€'"}, dir, "");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "numbrix: ERROR: limit character U+20AC is not in code page 850\n");

  for (const std::vector<std::string>& words : {std::vector<std::string>{"PHONE.ADR", "/D"}, {"PHONE.ADR", "/CU"}}) {
    const std::string written = words[1] == "/CU" ? "PHONE.NEW" : "";
    const Outcome dos = RunIn("C", words, dir, written);
    std::vector<std::string> given = words;
    given.insert(given.begin(), {"--codepage", "850"});
    EXPECT_EQ(RunIn("C", given, dir, written).out, dos.out);
    EXPECT_EQ(RunIn("C", given, dir, written).written, dos.written);
    given.push_back("--cp437");
    EXPECT_EQ(RunIn("C.UTF-8", given, dir, written).out, dos.out);
  }
}

// A code page numbrix cannot read with is a usage error, before anything
// is read; --codepage list names those it can: numbrix-export's but the
// EBCDIC pages, in which the report's own words would not read.
TEST(Locale, CodePageNotReadIsAUsageError) {
  ScratchDir dir;
  dir.Write("PHONE.ADR", BuildPhonebook({Person("ADAMS")}));
  const std::string tail = " (numbrix --codepage list shows those it reads)\n";
  struct Case {
    std::vector<std::string> words;
    std::string err;
  };
  const Case cases[] = {
      {{"PHONE.ADR", "--codepage", "9999"}, "numbrix: unknown code page '9999'" + tail},
      {{"PHONE.ADR", "--codepage=85o"}, "numbrix: invalid code page '85o'" + tail},
      {{"PHONE.ADR", "--codepage"}, "numbrix: --codepage needs a number" + tail},
      {{"--codepage", "932", "PHONE.ADR"}, "numbrix: code page 932 cannot be read a byte at a time" + tail},
      {{"PHONE.ADR", "--codepage", "1047"},
       "numbrix: code page 1047 is no DOS code page: its letters and digits are not ASCII's" + tail},
  };
  for (const Case& c : cases) {
    const Outcome run = RunIn("C.UTF-8", c.words, dir, "");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
  ProcessOptions exporter;
  exporter.program = NUMBRIX_EXPORT;
  exporter.args = {"--codepage", "list"};
  const Outcome list = RunIn("C", {"--codepage", "list"}, dir, "");
  EXPECT_EQ(list.exitCode, 0);
  // The exporter's list less the EBCDIC pages, whose ASCII bytes are no
  // letters: every page numbrix names is the exporter's, in its order.
  const std::string all = RunCaptured(exporter).out;
  EXPECT_NE(all.find("\n1047\n"), std::string::npos);
  size_t at = 0;
  for (size_t start = 0, end; (end = list.out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = list.out.substr(start, end - start + 1);
    at = ("\n" + all).find("\n" + line, at);
    ASSERT_NE(at, std::string::npos) << line;
  }
  for (const char* ebcdic : {"\n273\n", "\n500\n", "\n1047\n"}) EXPECT_EQ(list.out.find(ebcdic), std::string::npos);
  EXPECT_NE(list.out.find("\n866\n"), std::string::npos);
  EXPECT_NE(list.out.find("\n850\n"), std::string::npos);
}

}  // namespace
