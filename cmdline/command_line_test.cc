#include "cmdline/command_line.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/failure.h"
#include "driver/command_table.h"

namespace {

// A name as titles show it, with the typed spelling after it when that
// differs: "PHONE.ADR<phone.adr>".
std::string NameText(const FileName& name) {
  std::string shown(View(name.shown));
  if (name.typed == shown) return shown;
  return shown + "<" + name.typed + ">";
}

// Limits hold bytes of value 255; they are shown as <FF>.
std::string LimitText(const ShortString& limit) {
  std::string text;
  for (int i = 0; i < limit.len; ++i)
    text += limit.text[i] == 255 ? std::string("<FF>") : std::string(1, char(limit.text[i]));
  return text;
}

// The slips as "kind@word>role=taken<typed", joined by ",".
std::string SlipsText(const ParsedCommand& c) {
  static const char* const kKinds[] = {"stray", "limit", "dash", "option", "high"};
  static const char* const kRoles[] = {"", ">second", ">output"};
  std::string text;
  for (int i = 0; i < c.slipCount; ++i) {
    const Slip& slip = c.slips[i];
    if (!text.empty()) text += ',';
    text += std::string(kKinds[static_cast<int>(slip.kind)]) + "@" + std::to_string(slip.word) +
            kRoles[static_cast<int>(slip.role)];
    if (slip.taken.len) text += "=" + LimitText(slip.taken);
    if (slip.typed.len) text += "<" + LimitText(slip.typed);
  }
  return text;
}

using Fields = std::map<std::string, std::string>;

Fields Describe(const ParsedCommand& c) {
  const JobOptions& o = c.options;
  return {{"mode", std::to_string(static_cast<int>(c.mode))},
          {"first", NameText(c.first)},
          {"second", NameText(c.second)},
          {"output", NameText(c.output)},
          {"low", LimitText(o.selection.low)},
          {"high", LimitText(o.selection.high)},
          {"notes", std::to_string(o.withNotes)},
          {"only", std::to_string(o.selection.notes == NoteRule::kWhateverKey)},
          {"spacing", std::to_string(o.labelSpacing)},
          {"case", std::to_string(o.caseField)},
          {"key", std::to_string(o.selection.keyField)},
          {"all", std::to_string(o.allTextFields)},
          {"unknown", std::to_string(c.unknownSwitches)},
          {"slips", SlipsText(c)}};
}

// Every field at its start value, then the row's "name=value;..." changes.
Fields Expected(const std::string& changes) {
  Fields fields = Describe(ParsedCommand{});
  fields["output"] = " ";
  std::stringstream in(changes);
  std::string item;
  while (std::getline(in, item, ';')) {
    size_t eq = item.find('=');
    fields[item.substr(0, eq)] = item.substr(eq + 1);
  }
  return fields;
}

struct Outcome {
  std::string error;  // the message of the error box, or "help"
  Fields fields;
};

// Parses by the program's command table; a refusal gives its message.
Outcome Parse(const CommandWords& words) {
  Outcome outcome;
  try {
    ParsedCommand command = ParseCommandLine(words, CommandGrammar());
    if (command.mode == OutputMode::kHelp)
      outcome.error = "help";
    else
      outcome.fields = Describe(command);
  } catch (const Failure& refused) {
    outcome.error = refused.detail;
  }
  return outcome;
}

constexpr const char* kSpacing = "improper label spacing input";
constexpr const char* kSubfield = "improper subfield number";
constexpr const char* kField = "improper field number";
constexpr const char* kQuote = "No closing quote mark found; use ~ for spaces in select string";
constexpr const char* kSame = "output filename is the same as an input filename";
constexpr const char* kNoSecond = "no second phonebook named; limits need their quotes in a shell: \"'able'\"";

struct Row {
  const char* words;
  const char* changes;  // fields that differ from their start values
  const char* error;    // or the message, or "help"
};

const Row kRows[] = {
    {"", "", "help"},
    {"   \t ", "", "help"},
    {"A B C D E F", "", "help"},
    {"?", "", "help"},
    {"/? PHONE.ADR", "", "help"},
    {"? PHONE.ADR", "", "help"},
    {"PHONE.ADR /?", "first=PHONE.ADR;unknown=2", ""},
    {"PHONE.ADR", "first=PHONE.ADR", ""},
    {"phone.adr /l", "mode=2;spacing=2;first=PHONE.ADR<phone.adr>", ""},
    {"phone.adr /l5", "mode=2;spacing=5;first=PHONE.ADR<phone.adr>", ""},
    {"PHONE.ADR /LN12", "mode=2;spacing=12;notes=1;first=PHONE.ADR", ""},
    {"PHONE.ADR /L65538", "mode=2;spacing=2;first=PHONE.ADR", ""},
    {"PHONE.ADR /L2147483647", "mode=2;spacing=65535;first=PHONE.ADR", ""},
    {"PHONE.ADR /L2147483648", "", kSpacing},
    {"PHONE.ADR /LN99999999999", "", kSpacing},
    {"PHONE.ADR /NL", "mode=2;spacing=2;notes=1;only=1;first=PHONE.ADR", ""},
    {"PHONE.ADR /NL5", "mode=2;spacing=5;notes=1;only=1;first=PHONE.ADR", ""},
    {"PHONE.ADR /NL2147483648", "", kSpacing},
    {"PHONE.ADR /N", "notes=1;only=1;first=PHONE.ADR", ""},
    {"PHONE.ADR /D", "mode=3;first=PHONE.ADR", ""},
    {"PHONE.ADR /DC", "mode=4;first=PHONE.ADR", ""},
    {"PHONE.ADR /D,", "mode=4;first=PHONE.ADR", ""},
    {"PHONE.ADR /DS", "mode=5;first=PHONE.ADR", ""},
    {"PHONE.ADR /DX", "mode=3;first=PHONE.ADR;slips=stray@2=/D", ""},
    {"PHONE.ADR /dx5", "mode=3;first=PHONE.ADR;slips=stray@2=/d", ""},
    {"PHONE.ADR /DCX'a'", "mode=4;low=A;first=PHONE.ADR;slips=stray@2=/DC'a'", ""},
    {"PHONE.ADR /LX", "mode=2;spacing=2;first=PHONE.ADR;slips=stray@2=/L", ""},
    {"PHONE.ADR /L3X'a'", "mode=2;spacing=3;low=A;first=PHONE.ADR;slips=stray@2=/L3'a'", ""},
    {"PHONE.ADR /CUX", "mode=6;all=1;first=PHONE.ADR;output=PHONE.NEW;slips=stray@2=/CU", ""},
    {"PHONE.ADR /NX", "notes=1;only=1;first=PHONE.ADR;slips=stray@2=/N", ""},
    {"PHONE.ADR /D,", "mode=4;first=PHONE.ADR", ""},
    {"PHONE.ADR /L#3", "mode=2;spacing=2;key=3;first=PHONE.ADR", ""},
    {"PHONE.ADR lopez", "first=PHONE.ADR;second=LOPEZ<lopez>;slips=limit@2", ""},
    {"PHONE.ADR /D lopez", "", kNoSecond},
    {"PHONE.ADR lopez /D", "mode=3;first=PHONE.ADR;second=LOPEZ<lopez>;slips=limit@2", ""},
    {"PHONE.ADR -D", "first=PHONE.ADR;second=-D;slips=dash@2=/D", ""},
    {"PHONE.ADR -ln3 /L", "mode=2;spacing=2;first=PHONE.ADR;second=-LN3<-ln3>;slips=dash@2=/ln3", ""},
    {"PHONE.ADR -x", "first=PHONE.ADR;second=-X<-x>;slips=limit@2", ""},
    {"PHONE.ADR --version /L", "mode=2;spacing=2;first=PHONE.ADR;second=--VERSION<--version>;slips=option@2", ""},
    {"PHONE.ADR -h /CU", "mode=6;all=1;first=PHONE.ADR;second=-H<-h>;output=-H<-h>;slips=option@2>output", ""},
    {"PHONE.ADR --help C.ADR", "mode=1;first=PHONE.ADR;second=--HELP<--help>;output=C.ADR;slips=option@2>second", ""},
    {"A.ADR B.ADR --help", "mode=1;first=A.ADR;second=B.ADR;output=--HELP<--help>;slips=option@3>output", ""},
    {"A.ADR B.ADR /CU C.ADR", "mode=6;all=1;first=A.ADR;second=B.ADR;output=B.ADR;slips=limit@4", ""},
    {"A.ADR B.ADR C.ADR /CU", "mode=6;all=1;first=A.ADR;second=B.ADR;output=B.ADR;slips=limit@3", ""},
    {"PHONE.ADR 'a' 'san~francisco'", "low=A;high=SAN FRAN;first=PHONE.ADR;slips=high@3=SAN FRAN<SAN FRANCISCO", ""},
    {"PHONE.ADR /D'a''abcdefgh'", "mode=3;low=A;high=ABCDEFGH;first=PHONE.ADR;slips=high@2=ABCDEFGH<ABCDEFGH", ""},
    {"PHONE.ADR 'a' 'abcdefg'", "low=A;high=ABCDEFG<FF>;first=PHONE.ADR", ""},
    {"PHONE.ADR 'abcdefghij'", "low=ABCDEFGH;first=PHONE.ADR", ""},
    {"PHONE.ADR 'a' 'abcdefghij' 'b'", "low=A;high=B<FF><FF><FF><FF><FF><FF><FF>;first=PHONE.ADR", ""},
    {"LONGERNAME.ADR /D", "mode=3;first=LONGERNAME.ADR", ""},
    {"PHONE.ADR /X /", "first=PHONE.ADR;unknown=6", ""},
    {"PHONE.ADR /N /L", "mode=2;spacing=2;notes=1;only=1;first=PHONE.ADR", ""},
    {"PHONE.ADR /L7 /N", "mode=2;spacing=7;notes=1;only=1;first=PHONE.ADR", ""},
    {"PHONE.ADR /LN /D", "mode=3;notes=1;spacing=2;first=PHONE.ADR", ""},
    {"PHONE.ADR /NL5'a'", "mode=2;spacing=5;notes=1;only=1;first=PHONE.ADR", ""},
    {"PHONE.ADR /LNX'b'", "mode=2;spacing=2;notes=1;low=B;first=PHONE.ADR;slips=stray@2=/LN'b'", ""},
    {"PHONE.ADR /CX", "", "X is not a proper case modifier"},
    {"PHONE.ADR /cx", "", "X is not a proper case modifier"},
    {"PHONE.ADR /C", "", " is not a proper case modifier"},
    {"PHONE.ADR /CU3", "", kField},
    {"PHONE.ADR /CU0", "", kField},
    {"PHONE.ADR /CU65538", "", kField},
    {"PHONE.ADR /CU2147483648", "", kField},
    {"PHONE.ADR /CU6", "mode=6;case=6;first=PHONE.ADR;output=PHONE.NEW", ""},
    {"PHONE.ADR /CI1", "mode=9;case=1;first=PHONE.ADR;output=PHONE.NEW", ""},
    {"PHONE.ADR /CF2X", "mode=8;case=2;first=PHONE.ADR;output=PHONE.NEW;slips=stray@2=/CF2", ""},
    {"PHONE.ADR /CU", "mode=6;all=1;first=PHONE.ADR;output=PHONE.NEW", ""},
    {"PHONE.ADR /CL", "mode=7;all=1;first=PHONE.ADR;output=PHONE.NEW", ""},
    {"PHONE.ADR #", "key=2;first=PHONE.ADR", ""},
    {"PHONE.ADR #24", "key=24;first=PHONE.ADR", ""},
    {"PHONE.ADR #25", "", kSubfield},
    {"PHONE.ADR #0", "", kSubfield},
    {"PHONE.ADR #65537", "", kSubfield},
    {"PHONE.ADR #3X", "key=3;first=PHONE.ADR", ""},
    {"PHONE.ADR /L'able''baker'", "mode=2;spacing=2;low=ABLE;high=BAKER<FF><FF><FF>;first=PHONE.ADR",
     ""},
    {"PHONE.ADR /L 'able' 'baker'",
     "mode=2;spacing=2;low=ABLE;high=BAKER<FF><FF><FF>;first=PHONE.ADR", ""},
    {"PHONE.ADR 'a' 'b' 'c'", "low=A;high=C<FF><FF><FF><FF><FF><FF><FF>;first=PHONE.ADR", ""},
    {"PHONE.ADR 'new~york'", "low=NEW YORK;first=PHONE.ADR", ""},
    {"PHONE.ADR 'verylonglimit' 'zebracrossing'",
     "low=VERYLONG;high=ZEBRACRO;first=PHONE.ADR;slips=high@3=ZEBRACRO<ZEBRACROSSING", ""},
    {"PHONE.ADR '' 'm'", "high=M<FF><FF><FF><FF><FF><FF><FF>;first=PHONE.ADR", ""},
    {"PHONE.ADR 'new york'", "", kQuote},
    {"PHONE.ADR 'ABLE'BAKER'", "", kQuote},
    {"PHONE.ADR /L3'A''B'#5",
     "mode=2;spacing=3;low=A;high=B<FF><FF><FF><FF><FF><FF><FF>;key=5;first=PHONE.ADR", ""},
    {"PHONE.ADR 'q' /D'a'", "mode=3;low=A;first=PHONE.ADR", ""},
    {"PHONE.ADR /D#7", "mode=3;key=7;first=PHONE.ADR", ""},
    {"PHONE.ADR /D#25", "", kSubfield},
    {"PHONE /CU", "mode=6;all=1;first=PHONE;output=NEW", ""},
    {"phone.adr /cu", "mode=6;all=1;first=PHONE.ADR<phone.adr>;output=PHONE.NEW<phone.NEW>", ""},
    {"..\\PHONE.ADR /CU", "mode=6;all=1;first=..\\PHONE.ADR;output=..\\PHONE.NEW", ""},
    {"./PHONE.ADR /CU", "mode=6;all=1;first=./PHONE.ADR;output=./PHONE.NEW", ""},
    {"dir.v2/PHONE /CU", "mode=6;all=1;first=DIR.V2/PHONE<dir.v2/PHONE>;output=DIR.V2/NEW<dir.v2/NEW>",
     ""},
    {"PHONE.NEW /CU", "", kSame},
    {"NEW /CU", "", kSame},
    {"A.ADR B.ADR /CU2", "mode=6;case=2;first=A.ADR;second=B.ADR;output=B.ADR", ""},
    {"A.ADR A.ADR /CU2", "", kSame},
    {"A.ADR B.ADR B.ADR", "", kSame},
    {"A.ADR B.ADR A.ADR", "", kSame},
    {"A.ADR B.ADR A.ADR /D", "", kSame},
    {"A.ADR B.ADR B.ADR /D", "mode=3;first=A.ADR;second=B.ADR;output=B.ADR;slips=limit@2,limit@3", ""},
    {"A.ADR A.ADR C.ADR", "mode=1;first=A.ADR;second=A.ADR;output=C.ADR", ""},
    {"A.ADR B.ADR C.ADR /D", "mode=3;first=A.ADR;second=B.ADR;output=C.ADR;slips=limit@2,limit@3", ""},
    {"PHONE.ADR /D OTHER.ADR", "", kNoSecond},
    {"PHONE.ADR 'able' baker", "", kNoSecond},
    {"NOPE.ADR /L able baker", "", kNoSecond},
    {"A.ADR B.ADR C.ADR D.ADR E.ADR", "mode=1;first=A.ADR;second=B.ADR;output=C.ADR;slips=limit@4,limit@5", ""},
};

TEST(ParseCommandLine, WordsGiveModeNamesOptionsOrTheMessage) {
  for (const Row& row : kRows) {
    Outcome outcome = Parse(SplitCommandLine(row.words));
    EXPECT_EQ(outcome.error, row.error) << "words: " << row.words;
    if (*row.error == '\0') {
      EXPECT_EQ(outcome.fields, Expected(row.changes)) << "words: " << row.words;
    }
  }
}

// The shell's words: each argument one word, spaces and all.
TEST(ParseCommandLine, EachArgumentIsOneWord) {
  constexpr const char* kNoName = "no phonebook named; type numbrix --help for help";
  struct Case {
    std::vector<const char*> words;
    const char* changes;
    const char* error;
  };
  const Case cases[] = {
      {{"old book.adr", "new.adr", "merged.adr"},
       "mode=1;first=OLD BOOK.ADR<old book.adr>;second=NEW.ADR<new.adr>;output=MERGED.ADR<merged.adr>", ""},
      {{"PHONE.ADR", "'new york'"}, "low=NEW YORK;first=PHONE.ADR", ""},
      {{"PHONE.ADR", "/L", "'new~york' 'b'"}, "mode=2;spacing=2;low=NEW YORK;high=B<FF><FF><FF><FF><FF><FF><FF>;first=PHONE.ADR", ""},
      {{"/home/me/PHONE.ADR"}, "first=/HOME/ME/PHONE.ADR</home/me/PHONE.ADR>", ""},
      {{"/home/me/PHONE.ADR", "/D"}, "mode=3;first=/HOME/ME/PHONE.ADR</home/me/PHONE.ADR>", ""},
      {{"/a/PHONE.ADR", "/CU"}, "mode=6;all=1;first=/A/PHONE.ADR</a/PHONE.ADR>;output=/A/PHONE.NEW</a/PHONE.NEW>", ""},
      {{"/a/A.ADR", "/b/B.ADR", "/c/C.ADR"},
       "mode=1;first=/A/A.ADR</a/A.ADR>;second=/B/B.ADR</b/B.ADR>;output=/C/C.ADR</c/C.ADR>", ""},
      {{"/x/A.ADR", "/x/A.ADR", "/CL"}, "", kSame},
      {{"--help"}, "", "help"},
      {{"-h"}, "", "help"},
      {{"--help", "PHONE.ADR"}, "", "help"},
      {{"PHONE.ADR", "--help"}, "first=PHONE.ADR;second=--HELP<--help>;slips=option@2", ""},
      {{"PHONE.ADR", ""}, "first=PHONE.ADR", ""},
      {{"--cp437", "PHONE.ADR", "/D", "--cp437"}, "mode=3;first=PHONE.ADR", ""},
      {{"PHONE.ADR", "", "C.ADR"}, "", kNoSecond},
      {{"A", "B", "C", "D", "E", "F"}, "", "help"},
      {{""}, "", kNoName},
      {{" "}, "", kNoName},
      {{"/L"}, "", kNoName},
      {{"/CU"}, "", kNoName},
      {{"", "B.ADR", "C.ADR"}, "", kNoName},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const char* word : c.words) shown += std::string("[") + word + "]";
    Outcome outcome = Parse(WordsOfArguments(c.words));
    EXPECT_EQ(outcome.error, c.error) << shown;
    if (*c.error == '\0') {
      EXPECT_EQ(outcome.fields, Expected(c.changes)) << shown;
    }
  }
}

// The parser knows the switches only from the grammar it is given: a table
// with other spellings reads them, and the program's own letters are then
// unknown.
TEST(ParseCommandLine, SwitchesComeFromTheGrammarGiven) {
  using enum SwitchTail;
  constexpr Switch kSpaced[] = {{"Q", kSpacingLimits}, {"QN", kSpacing, true, true}};
  constexpr Switch kUpper[] = {{"U", kCaseField}};
  const ModeGrammar grammar[] = {{OutputMode::kListMainFields},
                                 {OutputMode::kMerge, OutputName::kThirdName},
                                 {OutputMode::kLabels, OutputName::kNone, kSpaced},
                                 {OutputMode::kUpperCase, OutputName::kDerived, kUpper}};
  struct Case {
    const char* words;
    const char* changes;
  };
  const Case cases[] = {
      {"PHONE.ADR /q3'a'", "mode=2;spacing=3;low=A;first=PHONE.ADR"},
      {"PHONE.ADR /QN", "mode=2;spacing=2;notes=1;only=1;first=PHONE.ADR"},
      {"PHONE.ADR /U6", "mode=6;case=6;first=PHONE.ADR;output=PHONE.NEW"},
      {"PHONE.ADR /L /CU", "first=PHONE.ADR;unknown=6"},
      {"A B C", "mode=1;first=A;second=B;output=C"},
  };
  for (const Case& c : cases) {
    ParsedCommand command = ParseCommandLine(SplitCommandLine(c.words), grammar);
    EXPECT_EQ(Describe(command), Expected(c.changes)) << c.words;
  }
}

TEST(ParseDigitsAfter, SixteenBitValuesAndTheOverflowPosition) {
  struct Case {
    const char* word;
    int number;
    int error;
    const char* rest;
  };
  const Case cases[] = {
      {"L", 2, 0, ""},
      {"LX5", 2, 0, "X5"},
      {"#07'A'", 7, 0, "'A'"},
      {"#32767", 32767, 0, ""},
      {"#32768", -32768, 0, ""},
      {"#65535", -1, 0, ""},
      {"#65538", 2, 0, ""},
      {"#2147483647", -1, 0, ""},
      {"#2147483648AB", 0, 10, "AB"},
      {"#0002147483648", 0, 13, ""},
      {"#99999999999", 0, 10, ""},
  };
  for (const Case& c : cases) {
    ShortString word = MakeShortString(c.word);
    DigitsResult result = ParseDigitsAfter(word);
    EXPECT_EQ(result.number, c.number) << c.word;
    EXPECT_EQ(result.error, c.error) << c.word;
    EXPECT_EQ(View(word), c.rest) << c.word;
  }
}

TEST(SplitCommandLine, BytesUpTo32SeparateAndOnlyFiveWordsAreKept) {
  CommandWords words = SplitCommandLine(" a\tb\x01\x1f" "c\x20\xff\x80  ");
  ASSERT_EQ(words.count, 4);
  EXPECT_EQ(View(words.words[0]), "a");
  EXPECT_EQ(View(words.words[1]), "b");
  EXPECT_EQ(View(words.words[2]), "c");
  EXPECT_EQ(View(words.words[3]), "\xff\x80");

  words = SplitCommandLine("1 2 3 4 5 6 7");
  EXPECT_EQ(words.count, 7);
  EXPECT_EQ(View(words.words[4]), "5");

  words = SplitCommandLine(std::string(300, 'x'));
  EXPECT_EQ(words.count, 1);
  EXPECT_EQ(words.words[0].len, 255);
}

}  // namespace

namespace {

// A name longer than 255 bytes is kept whole for the disk (so the file
// opened, created and guarded is the one typed); only what titles show is
// cut. Two names that differ only past byte 255 are not the same name.
TEST(ParseCommandLine, FileNamesAreKeptWhole) {
  const std::string dir(300, 'd');
  ParsedCommand command = ParseCommandLine(SplitCommandLine(dir + "/PHONE.ADR " + dir + "/IMPORTANT.TXT.BACKUP /CU"), CommandGrammar());
  EXPECT_EQ(command.first.typed, dir + "/PHONE.ADR");
  EXPECT_EQ(command.output.typed, dir + "/IMPORTANT.TXT.BACKUP");
  EXPECT_EQ(command.first.shown.len, 255);

  command = ParseCommandLine(SplitCommandLine(dir + "/PHONE.ADR /CU"), CommandGrammar());
  EXPECT_EQ(command.output.typed, dir + "/PHONE.NEW");

  const std::string longName(260, 'a');
  command = ParseCommandLine(SplitCommandLine(longName + "X " + longName + "Y /CU"), CommandGrammar());
  EXPECT_EQ(command.mode, OutputMode::kUpperCase);
  EXPECT_EQ(command.output.typed, longName + "Y");
}

// --cp437 is taken out wherever it stands, before the words are read.
TEST(WordsOfArguments, Cp437WordIsTakenOutAnywhere) {
  struct Case {
    std::vector<const char*> words;
    bool cp437;
    const char* changes;
    const char* error;
  };
  const Case cases[] = {
      {{"PHONE.ADR", "/D"}, false, "mode=3;first=PHONE.ADR", ""},
      {{"--cp437", "PHONE.ADR", "/D"}, true, "mode=3;first=PHONE.ADR", ""},
      {{"PHONE.ADR", "--cp437", "'a'", "'b'"}, true,
       "low=A;high=B<FF><FF><FF><FF><FF><FF><FF>;first=PHONE.ADR", ""},
      {{"A.ADR", "B.ADR", "C.ADR", "--cp437"}, true, "mode=1;first=A.ADR;second=B.ADR;output=C.ADR", ""},
      {{"A", "B", "C", "D", "E", "--cp437"}, true, "mode=1;first=A;second=B;output=C;slips=limit@4,limit@5", ""},
      {{"--cp437", "--help"}, true, "", "help"},
      {{"--cp437"}, true, "", "help"},
      {{"PHONE.ADR", "--CP437"}, false, "first=PHONE.ADR;second=--CP437;slips=limit@2", ""},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const char* word : c.words) shown += std::string("[") + word + "]";
    CommandWords words = WordsOfArguments(c.words);
    EXPECT_EQ(words.cp437, c.cp437) << shown;
    Outcome outcome = Parse(words);
    EXPECT_EQ(outcome.error, c.error) << shown;
    if (*c.error == '\0') {
      EXPECT_EQ(outcome.fields, Expected(c.changes)) << shown;
    }
  }
  EXPECT_TRUE(SplitCommandLine("PHONE.ADR --cp437 /N").cp437);
}

// --plain and --codepage N (or --codepage=N) are taken out wherever they
// stand, as --cp437 is; the code page's number is kept as typed.
TEST(WordsOfArguments, PlainAndCodePageAreTakenOutAnywhere) {
  struct Case {
    std::vector<const char*> words;
    bool plain;
    bool codePageGiven;
    const char* codePage;
    const char* changes;
  };
  const Case cases[] = {
      {{"--plain", "PHONE.ADR", "/L"}, true, false, "", "mode=2;spacing=2;first=PHONE.ADR"},
      {{"PHONE.ADR", "--codepage", "850", "/D"}, false, true, "850", "mode=3;first=PHONE.ADR"},
      {{"--codepage=866", "PHONE.ADR", "--plain"}, true, true, "866", "first=PHONE.ADR"},
      {{"PHONE.ADR", "--codepage", "--plain"}, false, true, "--plain", "first=PHONE.ADR"},
      {{"PHONE.ADR", "--codepage"}, false, true, "", "first=PHONE.ADR"},
      {{"PHONE.ADR", "--codepagex"}, false, false, "", "first=PHONE.ADR;second=--CODEPAGEX<--codepagex>;slips=limit@2"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const char* word : c.words) shown += std::string("[") + word + "]";
    CommandWords words = WordsOfArguments(c.words);
    EXPECT_EQ(words.plain, c.plain) << shown;
    EXPECT_EQ(words.codePageGiven, c.codePageGiven) << shown;
    EXPECT_EQ(words.codePage, c.codePage) << shown;
    EXPECT_EQ(Parse(words).fields, Expected(c.changes)) << shown;
  }
  EXPECT_TRUE(SplitCommandLine("PHONE.ADR --plain /N").plain);
}

// A limit typed in UTF-8 is taken into the code page given, and the
// refusal names that page.
TEST(ParseCommandLine, LimitsAreTakenIntoTheCodePageGiven) {
  CodePage page;
  ASSERT_TRUE(LoadCodePage(850, page));
  const std::vector<const char*> accented = {"PHONE.ADR", "'\u00D8rsted'"}, euro = {"PHONE.ADR", "'\u20AC'"};
  ParsedCommand command = ParseCommandLine(WordsOfArguments(accented), CommandGrammar(), &page);
  EXPECT_EQ(LimitText(command.options.selection.low), "\x9DRSTED");
  try {
    ParseCommandLine(WordsOfArguments(euro), CommandGrammar(), &page);
    ADD_FAILURE() << "a limit with U+20AC is taken in code page 850";
  } catch (const Failure& refused) {
    EXPECT_EQ(refused.detail, "limit character U+20AC is not in code page 850");
  }
}

// Limits typed in UTF-8 are taken into code page 437 before they are cut
// to 8 bytes and compared; a character the code page lacks is refused by
// its number. File names are opened as typed, and shown in the code page.
TEST(ParseCommandLine, Utf8LimitsAreTakenIntoTheCodePage) {
  CodePage page;
  ASSERT_TRUE(LoadCodePage(437, page));
  struct Case {
    std::vector<const char*> words;
    const char* changes;
    const char* error;
  };
  const Case cases[] = {
      {{"PHONE.ADR", "#3", "'l\u00F3pez'", "'l\u00F3pez'"},
       "key=3;low=L\xA2PEZ;high=L\xA2PEZ\xFF\xFF\xFF;first=PHONE.ADR", ""},
      {{"PHONE.ADR", "/L'm\u00FCller~\u00E4\u00DF'"}, "mode=2;spacing=2;low=M\x81LLER \x84;first=PHONE.ADR", ""},
      {{"PHONE.ADR", "'\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9'"}, "low=\x82\x82\x82\x82\x82\x82\x82\x82;first=PHONE.ADR", ""},
      {{"m\u00FCller.adr", "'\u00FC'", "/CU"}, "mode=6;all=1;low=\x81;first=M\x81LLER.ADR<m\u00FCller.adr>;output=M\x81LLER.NEW<m\u00FCller.NEW>", ""},
      {{"\u20AC.ADR", "\xA2.ADR", "x.adr"}, "mode=1;first=?.ADR<\u20AC.ADR>;second=\xA2.ADR;output=X.ADR<x.adr>", ""},
      {{"PHONE.ADR", "'\xA2'"}, "low=\xA2;first=PHONE.ADR", ""},
      {{"PHONE.ADR", "'a\u20ACb'"}, "", "limit character U+20AC is not in code page 437"},
      {{"PHONE.ADR", "/D'a'", "'\U0001F600'"}, "", "limit character U+1F600 is not in code page 437"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const char* word : c.words) shown += std::string("[") + word + "]";
    Outcome outcome;
    try {
      outcome.fields = Describe(ParseCommandLine(WordsOfArguments(c.words), CommandGrammar(), &page));
    } catch (const Failure& refused) {
      outcome.error = refused.detail;
    }
    EXPECT_EQ(outcome.error, c.error) << shown;
    if (*c.error == '\0') {
      Fields expected = Expected(c.changes);
      for (auto& [name, value] : expected)  // the bytes of value 255 as LimitText shows them
        for (size_t at; (at = value.find('\xFF')) != std::string::npos;) value.replace(at, 1, "<FF>");
      EXPECT_EQ(outcome.fields, expected) << shown;
    }
  }
}

}  // namespace
